// The genetic optimiser of module weights: before a run it prepares the
// module's next weight table (CreateTheDaemon), after the run it scores the
// table with the module's paper cash and records it (SaveResults). The ten
// best tables live in the module, every recorded table in the module's
// result file. Nothing in the application calls it.
//
// A table (AITableRec, 159 floats): 0 the score (-1 an empty place among
// the ten best), 1 cleared with the score, 2 how the table was made
// (kOrigin...), 3..5 three evolved parameters, then 9 groups of 17 floats
// whose last 9 are evolved weights. Every operation walks the 87 fields in
// the traversal order 0, 2, 1, 3, 4, 5, then the groups' weights.
//
// Result file: the module's name (or "%c%c%c%c.AILog" of its id) in the
// optimiser folder (path id 2012, in the data folder); one record per line,
// the 87 fields in traversal order as "%.3f\t", then "\n" and one NUL.
#pragma once

#include "engine/Modules.h"
#include "foundation/MacTypes.h"

#include <cstdint>
#include <string>

enum {
    kAIFieldCount = 87,
    kAIBestCount = 10,
    kAIGroupCount = 9,
    kAIGroupSize = 17,
    kAIFirstWeightInGroup = 8,
    kAIBreedAttempts = 1000,  // tables bred before giving up on a new one
};

enum AIOrigin {
    kOriginMutationOfBest = 0,
    kOriginChildOfTwoBest = 1,
    kOriginRefined = 2,
    kOriginCopyOfParent = 3,
    kOriginMutatedParent = 4,
};

// The field index of traversal position i (0..86).
int AIFieldAt(int i);

// Prepares module->current; parent may be NULL; rate is the mutation
// amplitude. Always 0.
OSErr CreateTheDaemon(ModuleRec* module, AITableRec* parent, float rate);
// Scores module->current with the module's cash, ranks it and appends it
// to the result file. 0, or the file's error (bdNamErr for a module whose
// name cannot name a file).
OSErr SaveResults(ModuleRec* module);

void Breed(ModuleRec* module, float rate);
void Mutate(AITableRec* table, float rate);
void RefineAttributesOfChild(AITableRec* child, AITableRec** parents, short n);
// The place (0..9) the table took among the ten best, or -1.
short InsertAIIntoList(ModuleRec* module, AITableRec* table);
Boolean EqualAI(const AITableRec* a, const AITableRec* b);
// 0 when at least one valid record was read, else -1.
OSErr FillResultsArrayFromFile(ModuleRec* module);
// The next record of the open result file; 0 for a valid one.
OSErr GetNextAIRecFromFile(AITableRec* table, ModuleRec* module);
Boolean DidChildAlreadyExists(const AITableRec* table, ModuleRec* module);
void ClearWeirdWeights(AITableRec* table);
// (1 - r / 32768) x scale for the generator's next 16-bit r.
float GenerateRandom(float scale);
float TruncateTo3Digits(float* value);
// Highest score first; qsort's form.
int AICompareFunc(const void* one, const void* two);

using AIFieldCallback = void (*)(float* a, float* b, float* c, long n);
void ItterateAI(AITableRec* a, AITableRec* b, AITableRec* c, long n, AIFieldCallback callback);
void SpawnChildItteratorCallBackFunc(float* child, float* one, float* two, long n);
void MutateItteratorCallBackFunc(float* field, float* unused1, float* unused2, long n);
void AverageItteratorCallBackFunc(float* sum, float* parent, float* unused, long n);
void RefineItteratorCallBackFunc(float* average, float* best, float* worst, long n);

// The generator is seeded once, from the clock on first use; tests give
// their own seed.
void SeedOptimiserRandom(uint32_t seed);
// The record line of a table, and the module's result file's path.
std::string FormatAIRecord(const AITableRec* table);
OSStatus GetAIResultFilePath(ModuleRec* module, std::string* path);
