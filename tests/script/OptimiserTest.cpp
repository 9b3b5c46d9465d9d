// The genetic optimiser with a fixed seed: the first table, truncation,
// ranking with ties, the four kinds of breeding, refinement, the result
// file's records (two in a row, very long ones, short ones), unsafe names,
// the bounded search for a new table, and the same tables from the same
// seed.
#include "engine/Modules.h"
#include "foundation/DataFolders.h"
#include "foundation/Strings.h"
#include "script/Optimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Debug log lines caught since SetUp. Tests use it to tell a search that ended quietly from one
// that gave up.
std::vector<std::string> gLog;
void RecordLog(const char* line)
{
    gLog.push_back(line);
}

// Field 0 takes the score, fields 1 and 2 stay 0, and the rest get fill plus a thousandth of their
// number, so neighbouring fields differ within the three digits a record keeps. Table(0, 7) has
// 7.003 in field 3.
AITableRec Table(float score, float fill)
{
    AITableRec t{};
    for (int i = 3; i < kAIFieldCount; ++i)
        t.weights[AIFieldAt(i)] = fill + float(i) / 1000.0f;
    t.weights[0] = score;
    return t;
}

// Each test starts with an empty result folder, a fixed seed and a new module. Tests usually write
// results through SaveResults, let CreateTheDaemon read them back and choose a kind of breeding,
// then check the origin in field 2 and the values from field 3 on.
class Optimiser : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // SetUp deletes everything in the result folder, so the data home is moved to a folder of
        // the tests' own first. The final 1 replaces a value already in the environment.
        setenv("XDG_DATA_HOME", (std::string(std::getenv("HOME")) + "/Optimiser").c_str(), 1);
    }
    void SetUp() override
    {
        char path[kAppFolderPathSize];
        ASSERT_EQ(GetSpecialAppFolderPath(path, kBesideApplicationPathID, kAppFolderBesideApplication), noErr);
        // The path must end in a separator, because ResultFile and the name tests append the file
        // name directly.
        folder = path;
        // The number of recorded results decides how the next table is bred, so records left by
        // another test would change the outcome.
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove_all(e.path());
        // Reseeding for each test keeps its random values independent of which tests ran before
        // it.
        SeedOptimiserRandom(42);
        module = ModuleRec{};
        module.pluginID = 'Mid7';
        std::snprintf(module.name, sizeof module.name, "%s", "Weights");
        // Generation also selects the kind of breeding once ten results exist; the ten-result test
        // switches it to 0 and 5.
        module.generation = 1;
        gLog.clear();
        SetDebugLogSink(RecordLog);
    }
    // The sink is a plain function pointer held outside the fixture, so it is taken out again
    // after each test.
    void TearDown() override { SetDebugLogSink(nullptr); }
    // Records `count` tables with scores count, count-1, ... 1.
    void Record(int count)
    {
        // The cash, not the table's own score of 0, becomes the recorded score. Record(7) writes
        // 7000 with field 3 at 7.003, then 6000 with 6.003, down to 1000, so the file runs from
        // best to worst.
        for (int i = count; i >= 1; --i) {
            module.current = Table(0, float(i));
            module.cash = float(i) * 1000.0f;
            ASSERT_EQ(SaveResults(&module), noErr);
        }
    }
    std::string ResultFile() const { return folder + "Weights"; }

    std::string folder;
    ModuleRec module{};
};

TEST_F(Optimiser, TheFirstTableOfAModuleWithoutResults)
{
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 1.0f), noErr);
    const float* w = module.current.weights;
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[1], 0);
    EXPECT_EQ(w[2], 0) << "origin 0";
    EXPECT_EQ(w[3], 100.0f);
    EXPECT_EQ(w[4], 0.0f);
    EXPECT_EQ(w[5], 12.5f);
    for (int i = 6; i < 159; ++i)
        EXPECT_EQ(w[i], 0) << i;
    // A score of -1 marks an empty place in the ranking. It is below every score the tests record,
    // so any of them can take the place.
    for (const AITableRec& best : module.best)
        EXPECT_EQ(best.weights[0], -1.0f);
    EXPECT_EQ(module.optimiserLog, nullptr) << "the file is open only while read or written";
}

TEST_F(Optimiser, NumbersAreTruncatedTowardZeroToThreeDigits)
{
    // Truncation toward zero turns -0.0009 into 0, where rounding down would give -0.001. At
    // 123456.789 neighbouring floats lie more than 0.001 apart, so the value has to come back as
    // it went in.
    struct Case {
        float in, out;
    } const cases[] = {{0.12345f, 0.123f}, {-0.12345f, -0.123f}, {1.9999f, 1.999f}, {0.0f, 0.0f},
                       {-0.0009f, 0.0f},   {123456.789f, 123456.789f},
                       // Already three digits, though no float holds them exactly.
                       {4.003f, 4.003f}, {6.503f, 6.503f}, {-2.501f, -2.501f}, {0.0019999f, 0.001f}};
    for (const Case& c : cases) {
        float v = c.in;
        // The result is returned and also written back through the pointer, so both are checked.
        EXPECT_FLOAT_EQ(TruncateTo3Digits(&v), c.out) << c.in;
        EXPECT_FLOAT_EQ(v, c.out) << c.in;
    }
    // The generator's values lie within the scale.
    for (int i = 0; i < 1000; ++i) {
        const float r = GenerateRandom(2.0f);
        EXPECT_GE(r, -2.0f);
        EXPECT_LE(r, 2.0f);
    }
    EXPECT_EQ(GenerateRandom(0.0f), 0.0f);
}

TEST_F(Optimiser, RankingTiesAndTheComparator)
{
    // The new module's scores are all 0; -1 makes the places empty, as loading without a result
    // file does.
    for (AITableRec& best : module.best)
        best.weights[0] = -1.0f;
    struct Case {
        float score;
        short place;
    } const cases[] = {{10, 0}, {5, 1}, {10, 0}, {7.5f, 2}, {0.5f, 4}, {0.2f, 5}};
    // The cases build on one another. The second 10 goes in front of the first, giving 10, 10, 5;
    // then 7.5 takes place 2 and pushes 5 to place 3, so 0.5 lands at 4 and 0.2 at 5.
    for (const Case& c : cases) {
        AITableRec t = Table(c.score, c.score);
        EXPECT_EQ(InsertAIIntoList(&module, &t), c.place) << c.score;
    }
    EXPECT_EQ(module.best[0].weights[3], Table(10, 10).weights[3]);
    const float scores[] = {10, 10, 7.5f, 5, 0.5f, 0.2f, -1, -1, -1, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(module.best[i].weights[0], scores[i]) << i;
    // A full list takes only what beats its tenth.
    for (AITableRec& best : module.best)
        best.weights[0] = 3;
    AITableRec low = Table(3, 0);
    // Inside the list a tie goes in front of its equal, but a tie with the tenth of a full list is
    // turned away with -1.
    EXPECT_EQ(InsertAIIntoList(&module, &low), -1);

    // Scores less than 1 apart still order.
    AITableRec a = Table(0.5f, 0), b = Table(0.2f, 0), c = Table(0.9f, 0);
    // The array holds pointers, so qsort hands AICompareFunc pointers to pointers. A difference
    // such as 0.5 - 0.2 cut to a whole number would be 0 and make the two look equal.
    AITableRec* tables[] = {&b, &a, &c};
    std::qsort(tables, 3, sizeof(AITableRec*), AICompareFunc);
    EXPECT_EQ(tables[0], &c);
    EXPECT_EQ(tables[1], &a);
    EXPECT_EQ(tables[2], &b);
}

TEST_F(Optimiser, TwoRecordsInARowReadBackAsTwo)
{
    module.current = Table(0, 1.5f);
    module.cash = 26000;
    ASSERT_EQ(SaveResults(&module), noErr);
    module.current = Table(0, 2.5f);
    module.cash = 24000;
    ASSERT_EQ(SaveResults(&module), noErr);
    std::ifstream in(ResultFile(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // Each record ends in one zero byte, so two of them mean that the second save appended and did
    // not overwrite the first.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\0'), 2);
    // The record opens with the cash as the score and the two fields Table leaves at 0; the first
    // weight, 1.503, starts right after them.
    EXPECT_EQ(text.substr(0, 24), "26000.000\t0.000\t0.000\t1.");

    ModuleRec fresh{};
    std::snprintf(fresh.name, sizeof fresh.name, "%s", "Weights");
    ASSERT_EQ(FillResultsArrayFromFile(&fresh), noErr);
    EXPECT_EQ(fresh.best[0].weights[0], 26000.0f);
    EXPECT_EQ(fresh.best[1].weights[0], 24000.0f);
    EXPECT_EQ(fresh.best[2].weights[0], -1.0f);
    EXPECT_TRUE(EqualAI(&fresh.best[1], &module.current));
}

TEST_F(Optimiser, RecordsOfAnyLengthAndShortRecords)
{
    // The largest values, written in full, and a record whose groups are
    // separated by more whitespace.
    module.current = Table(0, -3.4e38f);
    module.cash = 1;
    ASSERT_EQ(SaveResults(&module), noErr);
    // Near the float limit a value takes 44 characters: a sign, 39 digits, the point and three
    // decimals. This confirms that the record on disk really is that long.
    EXPECT_GT(fs::file_size(ResultFile()), 3700u);
    {
        std::ofstream out(ResultFile(), std::ios::binary | std::ios::app);
        std::string spaced = FormatAIRecord(&module.current);
        spaced.insert(0, "  ");
        // A complete record follows the short one, so an empty third place shows that reading
        // stopped there and did not skip ahead.
        out << spaced << "5.000\t6.000\t7.000\n" << FormatAIRecord(&module.current);
    }
    ModuleRec fresh{};
    std::snprintf(fresh.name, sizeof fresh.name, "%s", "Weights");
    ASSERT_EQ(FillResultsArrayFromFile(&fresh), noErr);
    EXPECT_EQ(fresh.best[0].weights[0], 1.0f);
    EXPECT_TRUE(EqualAI(&fresh.best[0], &module.current));
    EXPECT_TRUE(EqualAI(&fresh.best[1], &module.current));
    EXPECT_EQ(fresh.best[2].weights[0], -1.0f) << "the short record ends the reading";
}

TEST_F(Optimiser, ResultFileNames)
{
    module.current = Table(0, 1);
    std::snprintf(module.name, sizeof module.name, "%s", "../escape");
    // Both a path that climbs out of the folder and a name with a leading dot are refused with an
    // error, not altered to fit.
    EXPECT_EQ(SaveResults(&module), bdNamErr);
    EXPECT_FALSE(fs::exists(folder + "../escape"));
    std::snprintf(module.name, sizeof module.name, "%s", ".hidden");
    EXPECT_EQ(SaveResults(&module), bdNamErr);
    module.name[0] = 0;
    // An empty name is no error: the file is then named after the plug-in ID with .AILog added.
    EXPECT_EQ(SaveResults(&module), noErr);
    EXPECT_TRUE(fs::exists(folder + "Mid7.AILog"));
    std::string path;
    ASSERT_EQ(GetAIResultFilePath(&module, &path), noErr);
    EXPECT_NE(path.find("Vantrel X Data/Vantrel Optimizer Data/Mid7.AILog"), std::string::npos) << path;
}

TEST_F(Optimiser, WithFourResultsTheBestIsMutatedWithoutLookingAtTheFile)
{
    Record(4);
    module.best[0].weights[0] = 0;  // not loaded yet
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 0.0f), noErr);
    // A mutation of rate 0 repeats the best table, which the file holds.
    EXPECT_TRUE(EqualAI(&module.current, &module.best[0]));
    // The origin tells this apart from a plain copy, since at rate 0 the values are the same.
    EXPECT_EQ(module.current.weights[2], float(kOriginMutationOfBest));
    EXPECT_EQ(module.current.weights[0], 0);
    // The table repeats a recorded one, yet nothing was logged: this path accepts a duplicate
    // without searching for a new table.
    EXPECT_TRUE(gLog.empty());
}

TEST_F(Optimiser, WithSevenResultsTheTwoBestAreAveragedUntilTheChildIsNew)
{
    Record(7);
    module.best[0].weights[0] = 0;
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 0.0f), noErr);
    AITableRec child{};
    // The expected child comes from the same callback that the breeding uses, so its truncation
    // steps match exactly. The next check ties it to the mean of 7.003 and 6.003, which is 6.503.
    SpawnChildItteratorCallBackFunc(&child.weights[3], &module.best[0].weights[3], &module.best[1].weights[3], 2);
    EXPECT_EQ(module.current.weights[3], child.weights[3]);
    EXPECT_NEAR(module.current.weights[3], 6.503f, 0.0015f);
    EXPECT_EQ(module.current.weights[2], float(kOriginChildOfTwoBest));
    EXPECT_TRUE(gLog.empty());

    // Recorded already, and a rate of 0 can never make it new: the search
    // gives up after a bounded number of tries and says so.
    module.cash = 1;
    // Saved with a cash of 1, the child ranks below the seven others. The two best therefore stay
    // the same and every try produces this same recorded child.
    ASSERT_EQ(SaveResults(&module), noErr);
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 0.0f), noErr);
    // Giving up still returns noErr; the single log line is the only sign of it.
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_NE(gLog[0].find("1000 tries"), std::string::npos) << gLog[0];
}

TEST_F(Optimiser, WithTenResultsAScriptModuleBreedsTheChildOfTheTwoBest)
{
    Record(12);
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 0.0f), noErr);
    // Of twelve results, 12000 down to 1000, the ranking keeps ten, so the last place holds 3000.
    // The two best have 12.003 and 11.003 in field 3, whose mean is 11.503.
    EXPECT_EQ(module.best[9].weights[0], 3000.0f);
    EXPECT_EQ(module.current.weights[2], float(kOriginChildOfTwoBest));
    EXPECT_NEAR(module.current.weights[3], 11.503f, 0.0015f);
    // Generation 0 (another module) mutates the best; 5 refines three of the ten.
    module.generation = 0;
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 0.001f), noErr);
    EXPECT_EQ(module.current.weights[2], float(kOriginMutationOfBest));
    // The small rate lets the table differ from the recorded best, while the tolerance still shows
    // that it came from 12.003.
    EXPECT_NEAR(module.current.weights[3], 12.003f, 0.0015f);
    module.generation = 5;
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 0.001f), noErr);
    EXPECT_EQ(module.current.weights[2], float(kOriginRefined));
}

TEST_F(Optimiser, AParentIsCopiedAndMutatedWhenTheFileHoldsIt)
{
    Record(2);
    module.best[0].weights[0] = 0;
    AITableRec parent = Table(0, 50);
    ASSERT_EQ(CreateTheDaemon(&module, nullptr, 1.0f), noErr);  // loads the results
    ASSERT_EQ(CreateTheDaemon(&module, &parent, 1.0f), noErr);
    EXPECT_TRUE(EqualAI(&module.current, &parent));
    EXPECT_EQ(module.current.weights[2], float(kOriginCopyOfParent));
    // Apart from the score, this is the table Record(2) wrote first. The match ignores the score,
    // so the parent counts as recorded and must be changed.
    AITableRec recorded = Table(0, 2);
    ASSERT_EQ(CreateTheDaemon(&module, &recorded, 1.0f), noErr);
    EXPECT_FALSE(EqualAI(&module.current, &recorded));
    EXPECT_EQ(module.current.weights[2], float(kOriginMutatedParent));
}

TEST_F(Optimiser, RefinementReflectsTheAverageThroughTheBest)
{
    // The result is twice the best minus the average: 2 * 2 - 1.5 = 2.5, and 2 * 1 - 1.5 = 0.5. It
    // moves away from the worst whichever side that lies on.
    struct Case {
        float average, best, worst, out;
    } const cases[] = {{1.5f, 2.0f, 1.0f, 2.5f}, {1.5f, 1.0f, 2.0f, 0.5f}};
    for (const Case& c : cases) {
        float a = c.average, b = c.best, w = c.worst;
        RefineItteratorCallBackFunc(&a, &b, &w, 0);
        EXPECT_FLOAT_EQ(a, c.out);
    }
    // Outside the two: a step of at most 0.3 from the best.
    float a = 3.0f, b = 2.0f, w = 1.0f;
    // An average of 3 is not between 1 and 2. Reflecting it would give 1, the worst value itself,
    // so a small random step from the best is taken instead.
    RefineItteratorCallBackFunc(&a, &b, &w, 0);
    EXPECT_NEAR(a, 2.0f, 0.3001f);

    AITableRec one = Table(30, 2.0f), two = Table(10, 1.0f), three = Table(20, 1.5f);
    // Table would add 0.003 to field 3; exact values keep the sum below easy to follow.
    for (AITableRec* t : {&one, &two, &three})
        t->weights[3] = t == &one ? 2.0f : t == &two ? 1.0f : 1.5f;
    // The parents are handed over out of order on purpose: the function sorts this pointer array
    // in place, and the best and worst are taken from its ends.
    AITableRec* parents[] = {&two, &three, &one};
    AITableRec child{};
    RefineAttributesOfChild(&child, parents, 3);
    EXPECT_EQ(parents[0], &one) << "sorted by score, highest first";
    EXPECT_EQ(parents[2], &two);
    // (0.666 + 0.5 + 0.333) truncated at each step is 1.499, reflected to 2.501.
    EXPECT_FLOAT_EQ(child.weights[3], 2.501f);
}

TEST_F(Optimiser, TheSameSeedGivesTheSameTables)
{
    Record(12);
    // Each run starts with an unloaded module and reads the same twelve records, since creating
    // tables does not save them. The seed is then the only thing that differs between runs.
    auto run = [&](uint32_t seed) {
        ModuleRec m{};
        std::snprintf(m.name, sizeof m.name, "%s", "Weights");
        m.generation = 5;
        SeedOptimiserRandom(seed);
        std::vector<AITableRec> tables;
        for (int i = 0; i < 4; ++i) {
            CreateTheDaemon(&m, nullptr, 0.5f);
            tables.push_back(m.current);
            // Only the stored copy is mutated, not the module's table. The call also draws from
            // the generator, so Mutate is part of what must repeat.
            Mutate(&tables.back(), 0.25f);
        }
        return tables;
    };
    const std::vector<AITableRec> first = run(7), second = run(7), other = run(8);
    for (size_t i = 0; i < first.size(); ++i) {
        // Comparing bytes covers the score and origin too, which EqualAI does not settle.
        EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof(AITableRec)), 0) << i;
        EXPECT_FALSE(EqualAI(&first[i], &other[i])) << i;
    }
}

}  // namespace
