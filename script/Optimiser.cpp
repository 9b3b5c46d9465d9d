// The genetic optimiser of module weights.
#include "script/Optimiser.h"

#include "foundation/DataFolders.h"
#include "foundation/Strings.h"
#include "toolbox/Files.h"

#include <charconv>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The traversal order: 0, 2, 1, 3, 4, 5, then each group's 9 weights.
struct Traversal {
    // Maps a traversal position to an index in the 159-float table. The memory walks and the
    // record lines share it, so a new order would also change what recorded files mean.
    int fields[kAIFieldCount];
    Traversal()
    {
        const int head[] = {0, 2, 1, 3, 4, 5};
        int n = 0;
        for (int f : head)
            fields[n++] = f;
        // Group g starts at 6 + 17g and its evolved weights are its places 8 to 16: group 0 gives
        // 14 to 22, and group 8 ends at 158, the table's last float. With the six head fields, 6 +
        // 9 x 9 fills the 87 positions exactly.
        for (int g = 0; g < kAIGroupCount; ++g)
            for (int w = kAIFirstWeightInGroup; w < kAIGroupSize; ++w)
                fields[n++] = 6 + g * kAIGroupSize + w;
    }
};
const Traversal kTraversal;

// Compared with == elsewhere, which works because -1 is exact in a float. Since insertion needs a
// strictly higher score, a table scoring -1 or less takes no empty place.
constexpr float kEmptyPlace = -1.0f;

// A small generator of our own (xorshift), 16 bits a draw.
uint32_t sRandomState = 0;
bool sSeeded = false;

uint16_t NextRandom16()
{
    // The seed is taken on the first draw, unless SeedOptimiserRandom ran before it and made the
    // sequence repeatable.
    if (!sSeeded)
        SeedOptimiserRandom(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    uint32_t x = sRandomState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    sRandomState = x;
    return uint16_t(x >> 16);
}

// The mutation amplitude of the field callback running now.
float sMutationRate = 0;

float& Score(AITableRec& t)
{
    return t.weights[0];
}

// Must be written after Mutate, which walks field 2 as well and leaves noise in it.
float& Origin(AITableRec& t)
{
    return t.weights[2];
}

// The handle is cleared with the close, so a second call does nothing; CreateTheDaemon relies on
// that at its end.
void CloseLog(ModuleRec* module)
{
    if (module->optimiserLog) {
        std::fclose(module->optimiserLog);
        module->optimiserLog = nullptr;
    }
}

// Closing first keeps a module to one open log, and makes each "rb" pass start at the first
// record. A failed fopen is reported as fnfErr, whatever its cause.
OSErr OpenLog(ModuleRec* module, const char* mode)
{
    CloseLog(module);
    std::string path;
    if (OSStatus err = GetAIResultFilePath(module, &path))
        return OSErr(err);
    module->optimiserLog = std::fopen(path.c_str(), mode);
    return module->optimiserLog ? OSErr(noErr) : OSErr(fnfErr);
}

// One line of any length (CR or LF ends it), then the NULs and line ends
// up to the next record. False at the end of the file.
bool ReadRecordLine(FILE* file, std::string* line)
{
    line->clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF && c != '\r' && c != '\n') {
        any = true;
        line->push_back(char(c));
    }
    // A last line without a line end still counts; only an end of file with nothing read before it
    // gives false.
    if (c == EOF && !any)
        return false;
    // A record ends in "\n" and a NUL. Left unread, that NUL would open the next line and make its
    // first number unreadable. The first other character is put back for the next call.
    while ((c = std::fgetc(file)) != EOF && (c == 0 || c == '\r' || c == '\n')) {
    }
    if (c != EOF)
        std::ungetc(c, file);
    return true;
}

// 87 numbers, each followed by exactly one character, whitespace allowed
// before each.
bool ParseRecord(const std::string& line, AITableRec* table)
{
    const char* p = line.data();
    const char* end = p + line.size();
    // Filled aside and copied at the end, so a malformed line leaves the caller's table as it was.
    AITableRec t{};
    for (int i = 0; i < kAIFieldCount; ++i) {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
        // from_chars takes a minus sign but refuses a plus, so a plus is stepped over here.
        if (p < end && *p == '+')
            ++p;
        float value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        // The number must have a character after it, the last one too: FormatAIRecord writes a tab
        // after all 87. A line cut off inside its last number is therefore refused.
        if (ec != std::errc() || next >= end)
            return false;
        t.weights[kTraversal.fields[i]] = value;
        p = next + 1;
    }
    *table = t;
    return true;
}

AITableRec ChildOf(const AITableRec& one, const AITableRec& two)
{
    // Starting from a copy gives the 72 fields outside the traversal the first parent's values.
    // The callback writes only through its first pointer, so the casts below change neither
    // parent.
    AITableRec child = one;
    ItterateAI(&child, const_cast<AITableRec*>(&one), const_cast<AITableRec*>(&two), 2,
               SpawnChildItteratorCallBackFunc);
    return child;
}

// k chooses the recipe: 0 mutates the best table, 1 to 3 cross the two best, and other values
// refine three random ones. The last needs all ten places filled, which Breed checks before it
// passes such a k.
void BreedOnce(ModuleRec* module, float rate, long k)
{
    AITableRec& current = module->current;
    if (k == 0) {
        current = module->best[0];
        Mutate(&current, rate);
        Origin(current) = kOriginMutationOfBest;
    } else if (k >= 1 && k <= 3) {
        current = ChildOf(module->best[0], module->best[1]);
        Mutate(&current, rate);
        Origin(current) = kOriginChildOfTwoBest;
    } else {
        const int i = NextRandom16() % kAIBestCount;
        int j = 0, l = 0;
        // Both are drawn again until the three places differ; a table picked twice would weigh
        // double in the average.
        do {
            j = NextRandom16() % kAIBestCount;
            l = NextRandom16() % kAIBestCount;
        } while (j == i || l == i || j == l);
        // Pointers, because RefineAttributesOfChild sorts this array; the ranking in module->best
        // keeps its order.
        AITableRec* parents[] = {&module->best[i], &module->best[j], &module->best[l]};
        RefineAttributesOfChild(&current, parents, 3);
        Mutate(&current, rate / 2);
        Origin(current) = kOriginRefined;
    }
}

}  // namespace

int AIFieldAt(int i)
{
    return i >= 0 && i < kAIFieldCount ? kTraversal.fields[i] : -1;
}

void SeedOptimiserRandom(uint32_t seed)
{
    // Xorshift maps a zero state to zero for ever, so seed 0 is replaced by a fixed non-zero one.
    sRandomState = seed ? seed : 0x9E3779B9u;
    sSeeded = true;
}

float TruncateTo3Digits(float* value)
{
    // A float stands for the three-digit number it is nearest to when it
    // lies within its own precision of it (4.003 is stored as 4.00299978):
    // that number is kept rather than cut to 4.002 at every operation.
    const double scaled = double(*value) * 1000.0;
    // The tolerance is about 4.8e-7 of the scaled value. For 1.2345 the scaled 1234.5 lies 0.5
    // from a whole number, far outside it, and is cut to 1.234; negative values are cut towards
    // zero as well.
    const double nearest = std::round(scaled);
    const double digits =
        std::fabs(scaled - nearest) <= std::fabs(scaled) * 4.0 * double(FLT_EPSILON) ? nearest : std::trunc(scaled);
    *value = float(digits / 1000.0);
    return *value;
}

float GenerateRandom(float scale)
{
    // Draw 0 gives +scale, 32768 gives 0 and 65535 stops just short of -scale.
    const uint16_t r = NextRandom16();
    return (1.0f - float(r) / 32768.0f) * scale;
}

void ItterateAI(AITableRec* a, AITableRec* b, AITableRec* c, long n, AIFieldCallback callback)
{
    if (!a || !callback)
        return;
    // A missing second or third table is replaced by the first, so callbacks get valid pointers
    // even for arguments they ignore. n is passed through untouched.
    b = b ? b : a;
    c = c ? c : a;
    for (int field : kTraversal.fields)
        callback(&a->weights[field], &b->weights[field], &c->weights[field], n);
}

void SpawnChildItteratorCallBackFunc(float* child, float* one, float* two, long)
{
    // The halved sum is cut, not rounded: 1.001 and 2.002 average 1.5015 and give 1.501.
    float v = (*one + *two) / 2.0f;
    *child = TruncateTo3Digits(&v);
}

void MutateItteratorCallBackFunc(float* field, float*, float*, long)
{
    float v = *field + GenerateRandom(sMutationRate);
    *field = TruncateTo3Digits(&v);
}

void AverageItteratorCallBackFunc(float* sum, float* parent, float*, long n)
{
    // The running sum is cut after each parent, so the steps lose a little: three parents at 1.0
    // give 0.333, 0.666 and 0.999.
    float v = *sum + *parent / float(n > 0 ? n : 1);
    *sum = TruncateTo3Digits(&v);
}

void RefineItteratorCallBackFunc(float* average, float* best, float* worst, long)
{
    // When the average lies strictly between worst and best, the step goes on past the best by the
    // same distance: worst 1, average 2, best 4 give 2 x 4 - 2 = 6. Otherwise there is no clear
    // direction, and the best value gets noise of up to 0.3.
    const float a = *average, b = *best, w = *worst;
    float v = (w < a && a < b) || (b < a && a < w) ? 2.0f * b - a : b + GenerateRandom(0.3f);
    *average = TruncateTo3Digits(&v);
}

void ClearWeirdWeights(AITableRec* table)
{
    // The walks treat these two like weights, so they hold noise or a parent's score until they
    // are cleared.
    table->weights[0] = 0;
    table->weights[1] = 0;
}

void Mutate(AITableRec* table, float rate)
{
    // The callback's signature has no place for a rate, so it travels in this static; two
    // mutations must not run at the same time.
    sMutationRate = rate;
    ItterateAI(table, nullptr, nullptr, 0, MutateItteratorCallBackFunc);
    ClearWeirdWeights(table);
}

// The elements being sorted are table pointers, hence the double indirection.
int AICompareFunc(const void* one, const void* two)
{
    const float a = (*static_cast<AITableRec* const*>(one))->weights[0];
    const float b = (*static_cast<AITableRec* const*>(two))->weights[0];
    // Higher scores first; a NaN score sorts last.
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) - std::isnan(b);
    return (b > a) - (b < a);
}

void RefineAttributesOfChild(AITableRec* child, AITableRec** parents, short n)
{
    if (!child || !parents || n < 1)
        return;
    // Sorting reorders the caller's array and puts the best parent first and the worst last, as
    // the refining walk below expects.
    std::qsort(parents, size_t(n), sizeof(AITableRec*), AICompareFunc);
    // Starts at zero and is filled only along the traversal, so the child's other fields become 0.
    // Its score and origin are by-products that the caller overwrites.
    AITableRec average{};
    for (short k = 0; k < n; ++k)
        ItterateAI(&average, parents[k], parents[k], n, AverageItteratorCallBackFunc);
    ItterateAI(&average, parents[0], parents[n - 1], 0, RefineItteratorCallBackFunc);
    *child = average;
}

short InsertAIIntoList(ModuleRec* module, AITableRec* table)
{
    const float score = table->weights[0];
    // Written as a negation so that a NaN score is refused too. A tie with the tenth table does
    // not get in.
    if (!(score > module->best[kAIBestCount - 1].weights[0]))
        return -1;
    short place = 0;
    // Stops at the first score that is not higher, so a newcomer goes ahead of its equals: 7
    // entering 9, 7, 5 takes place 1.
    while (place < kAIBestCount && module->best[place].weights[0] > score)
        ++place;
    // Moves from the end upwards so that nothing is overwritten before it is copied; the tenth
    // table drops out.
    for (int j = kAIBestCount - 1; j > place; --j)
        module->best[j] = module->best[j - 1];
    module->best[place] = *table;
    return place;
}

Boolean EqualAI(const AITableRec* a, const AITableRec* b)
{
    // Positions 0 to 2 are the score, the origin and the cleared field, which say nothing about
    // what the table does. The rest is compared exactly, which suits values kept to three digits,
    // as a record line holds them.
    for (int i = 3; i < kAIFieldCount; ++i) {
        const int field = kTraversal.fields[i];
        if (a->weights[field] != b->weights[field])
            return false;
    }
    return true;
}

std::string FormatAIRecord(const AITableRec* table)
{
    std::string line;
    // Wide enough for the largest float, whose 39 digits before the point need about 45 characters
    // here.
    char number[64];
    for (int field : kTraversal.fields) {
        std::snprintf(number, sizeof number, "%.3f\t", double(table->weights[field]));
        line += number;
    }
    line += '\n';
    // Adds the NUL as a counted character, so size() includes it and SaveResults writes it out.
    line += '\0';
    return line;
}

OSStatus GetAIResultFilePath(ModuleRec* module, std::string* path)
{
    if (!module || !path)
        return paramErr;
    // The name may fill its array without a NUL, so its length is bounded by the array.
    std::string name(module->name, strnlen(module->name, sizeof module->name));
    if (name.empty()) {
        // The id's four bytes, highest first, become the letters of the file name.
        const OSType id = module->pluginID;
        char text[16];
        std::snprintf(text, sizeof text, "%c%c%c%c.AILog", char(id >> 24), char(id >> 16), char(id >> 8), char(id));
        name = text;
    }
    // The name comes from a script file or a module id: it must stay one
    // file in the optimiser's folder.
    if (!toolbox::IsSafeFileName(name))
        return bdNamErr;
    char folder[kAppFolderPathSize];
    if (OSErr err = GetSpecialAppFolderPath(folder, kBesideApplicationPathID, kAppFolderBesideApplication))
        return err;
    std::string base = folder;
    if (!base.empty() && base.back() == '/')
        base.pop_back();
    return toolbox::MakePathInFolder(base, name, path);
}

OSErr GetNextAIRecFromFile(AITableRec* table, ModuleRec* module)
{
    if (!module->optimiserLog)
        return fnfErr;
    std::string line;
    if (!ReadRecordLine(module->optimiserLog, &line))
        return eofErr;
    // Both reading loops stop at any non-zero result, so a malformed line ends a pass just as the
    // end of the file does.
    return ParseRecord(line, table) ? OSErr(noErr) : OSErr(paramErr);
}

OSErr FillResultsArrayFromFile(ModuleRec* module)
{
    // Only the scores mark the places as empty; their other fields keep old values and must not be
    // read as tables.
    for (AITableRec& best : module->best)
        best.weights[0] = kEmptyPlace;
    if (OpenLog(module, "rb") != noErr)
        return -1;
    bool any = false;
    AITableRec table{};
    while (GetNextAIRecFromFile(&table, module) == noErr) {
        InsertAIIntoList(module, &table);
        any = true;
    }
    CloseLog(module);
    return any ? OSErr(noErr) : OSErr(-1);
}

Boolean DidChildAlreadyExists(const AITableRec* table, ModuleRec* module)
{
    // Reads the file from the start on each call, since the module keeps only the ten best. With
    // no file to open, the table counts as new.
    if (OpenLog(module, "rb") != noErr)
        return false;
    bool found = false;
    AITableRec record{};
    while (!found && GetNextAIRecFromFile(&record, module) == noErr)
        found = EqualAI(&record, table);
    CloseLog(module);
    return found;
}

void Breed(ModuleRec* module, float rate)
{
    AITableRec& current = module->current;
    // Place 4 empty means fewer than five ranked tables, too few to cross. The best one, or the
    // current table when there is none, is mutated without a look at the recorded ones.
    if (module->best[4].weights[0] == kEmptyPlace) {
        if (module->best[0].weights[0] != kEmptyPlace)
            current = module->best[0];
        Mutate(&current, rate);
        Origin(current) = kOriginMutationOfBest;
        return;
    }
    // With five to nine ranked tables only the crossing of the two best is used. With ten, the
    // generation's last digit decides: 0 mutates, 1 to 3 cross, 4 to 9 refine.
    const long k = module->best[kAIBestCount - 1].weights[0] == kEmptyPlace ? 1 : module->generation % 10;
    for (int attempt = 1;; ++attempt) {
        BreedOnce(module, rate, k);
        if (!DidChildAlreadyExists(&current, module))
            return;
        // A mutation too small to leave the recorded tables would never end.
        if (attempt == kAIBreedAttempts) {
            DebugLog(("Optimiser: no new table for \"" + std::string(module->name) + "\" after " +
                      std::to_string(kAIBreedAttempts) + " tries; the last one is used")
                         .c_str(),
                     0, 0);
            return;
        }
    }
}

OSErr CreateTheDaemon(ModuleRec* module, AITableRec* parent, float rate)
{
    if (!module)
        return paramErr;
    AITableRec& current = module->current;
    // A best score of exactly 0 stands for a ranking not yet loaded; once the file has been tried,
    // the first place holds a real score or -1.
    if (Score(module->best[0]) == 0.0f) {
        current = AITableRec{};
        if (FillResultsArrayFromFile(module) == noErr) {
            Breed(module, rate);
        } else {
            for (AITableRec& best : module->best)
                Score(best) = kEmptyPlace;
            current = AITableRec{};
            // The starting point when there is no usable record: three set parameters and all
            // weights at zero.
            current.weights[3] = 100.0f;
            current.weights[4] = 0.0f;
            current.weights[5] = 12.5f;
        }
    } else if (!parent) {
        Breed(module, rate);
    } else {
        // The parent's own numbers are tried first, unchanged. Only when they are already on
        // record are they mutated, once and without a second check.
        current = *parent;
        Origin(current) = kOriginCopyOfParent;
        if (DidChildAlreadyExists(&current, module)) {
            Mutate(&current, rate);
            Origin(current) = kOriginMutatedParent;
        }
    }
    ClearWeirdWeights(&current);
    CloseLog(module);
    return noErr;
}

OSErr SaveResults(ModuleRec* module)
{
    if (!module)
        return paramErr;
    // The score must be in place before ranking and writing, as both read it from the table.
    Score(module->current) = module->cash;
    // Ranked before the file is opened, so the table keeps its place in memory even when writing
    // fails.
    InsertAIIntoList(module, &module->current);
    if (OSErr err = OpenLog(module, "ab")) {
        DebugLog(("Optimiser: the results of \"" + std::string(module->name) + "\" cannot be written (" +
                  std::to_string(err) + ")")
                     .c_str(),
                 0, 0);
        return err;
    }
    const std::string record = FormatAIRecord(&module->current);
    // fwrite may only fill the buffer; the flush brings a full disk to light while the error can
    // still be returned.
    const bool written = std::fwrite(record.data(), 1, record.size(), module->optimiserLog) == record.size() &&
                         std::fflush(module->optimiserLog) == 0;
    CloseLog(module);
    return written ? OSErr(noErr) : OSErr(ioErr);
}
