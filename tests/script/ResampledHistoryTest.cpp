// Resampled history on real temporary tick logs: the 60-second buckets,
// appending, the volume table and its smoothing.
#include "engine/TickLog.h"
#include "script/ResampledHistory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr UInt32 kDay = 86400u * 44000u;  // a day's midnight, seconds since 1904
UInt32 At(UInt32 day, int h, int m, int s) { return kDay + day * 86400 + UInt32(h * 3600 + m * 60 + s); }

class ResampledHistory : public testing::Test {
protected:
    void SetUp() override
    {
        folder = (std::filesystem::temp_directory_path() / ("vantrel-resample-" + std::to_string(std::random_device{}()))).string();
        std::filesystem::create_directories(folder);
        SetEngineFolderPathOverride(kTickLogFolderID, folder);
        ticker = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
        std::strcpy(ticker->symbol, "ACME");
    }
    void TearDown() override
    {
        std::free(ticker);
        std::filesystem::remove_all(folder);
    }
    struct Tick {
        UInt32 time;
        float price;
        UInt32 volume;
        float bid = 1, ask = 2;
    };
    void AppendTicks(const std::vector<Tick>& ticks)
    {
        FILE* file = std::fopen((folder + "/ACME.log").c_str(), "ab");
        for (const Tick& t : ticks) {
            GenericTickRec tick{};
            tick.time = t.time;
            tick.price = t.price;
            tick.volume = t.volume;
            tick.bid = t.bid;
            tick.ask = t.ask;
            tick.dayHigh = t.price + 1;
            tick.dayLow = t.price - 1;
            tick.lastTradeSize = 100;
            WriteTickerToFile(file, &tick);
        }
        std::fclose(file);
    }
    std::vector<GenericTickRec> Lines()
    {
        std::vector<GenericTickRec> lines;
        FILE* file = std::fopen((folder + "/ACME 60 Secs.log").c_str(), "rb");
        if (!file)
            return lines;
        GenericTickRec t{};
        while (GetTickFromFile(file, &t) == 0)
            lines.push_back(t);
        std::fclose(file);
        return lines;
    }
    void Resample()
    {
        HistorySecsTaskRec task{ticker, 60, false};
        EXPECT_EQ(CreateHistorySecsFile(&task), 0);
    }
    std::string folder;
    TickerRec* ticker = nullptr;
};

TEST_F(ResampledHistory, BucketsGapsAndAppending)
{
    AppendTicks({{At(0, 9, 30, 5), 10, 1000, 1.0f, 2.0f},
                 {At(0, 9, 30, 40), 12, 1500, 0.5f, 2.5f},
                 {At(0, 9, 31, 10), 11, 1700},
                 // ten minutes without ticks
                 {At(0, 9, 42, 0), 13, 2000},
                 {At(0, 9, 42, 30), 15, 2100}});
    Resample();
    std::vector<GenericTickRec> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].time, At(0, 9, 31, 0));
    EXPECT_FLOAT_EQ(lines[0].price, 11);
    EXPECT_EQ(lines[0].volume, 1500u);
    EXPECT_FLOAT_EQ(lines[0].bid, 0.5f);
    EXPECT_FLOAT_EQ(lines[0].ask, 2.5f);
    EXPECT_EQ(lines[0].lastTradeSize, 100u);
    EXPECT_EQ(lines[1].time, At(0, 9, 32, 0));
    EXPECT_FLOAT_EQ(lines[1].price, 11);
    // The final bucket is the mean of its own ticks.
    EXPECT_EQ(lines[2].time, At(0, 9, 43, 0));
    EXPECT_FLOAT_EQ(lines[2].price, 14);
    EXPECT_EQ(lines[2].volume, 2100u);

    // Appending: later ticks only, a tick on a bucket's end kept.
    AppendTicks({{At(0, 9, 43, 0), 20, 2500}, {At(0, 9, 43, 20), 22, 2600}});
    Resample();
    lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].time, At(0, 9, 44, 0));
    EXPECT_FLOAT_EQ(lines[3].price, 21);
    // Nothing new: the file stays as it is.
    Resample();
    EXPECT_EQ(Lines().size(), 4u);
}

// A damaged line timed in the last seconds of the 32-bit clock has no
// bucket a line can name: it is skipped, and the resampling ends.
TEST_F(ResampledHistory, ATickAtTheEndOfTheClockIsSkipped)
{
    AppendTicks({{At(0, 9, 30, 5), 10, 1000},
                 {0xFFFFFFFFu - 5, 11, 1100},
                 {0xFFFFFFFFu, 12, 1200},
                 {At(0, 9, 31, 5), 13, 1300}});  // read after the damaged lines, in its own bucket
    Resample();
    const std::vector<GenericTickRec> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].time, At(0, 9, 31, 0));
    EXPECT_FLOAT_EQ(lines[0].price, 10);
    EXPECT_EQ(lines[1].time, At(0, 9, 32, 0));
    EXPECT_FLOAT_EQ(lines[1].price, 13);
}

TEST_F(ResampledHistory, MissingLogMakesNoFile)
{
    Resample();
    EXPECT_TRUE(Lines().empty());
}

// A row of 390 cumulative volumes: the given minutes from `from` on, small
// rising values before them and large rising ones after.
std::vector<UInt32> Row(int from, std::vector<UInt32> values)
{
    std::vector<UInt32> v(kVolumeTableMinutes);
    for (int i = 0; i < kVolumeTableMinutes; ++i)
        v[size_t(i)] = i < from ? 1 + UInt32(i) : 100000 + UInt32(i);
    for (size_t k = 0; k < values.size(); ++k)
        v[size_t(from) + k] = values[k];
    return v;
}

TEST(SmoothVolumes, GapsAndDips)
{
    struct Case {
        const char* what;
        std::vector<UInt32> row;
        int from;
        std::vector<UInt32> want;
    };
    std::vector<Case> cases = {
        {"gap filled in steps", Row(10, {100, 0, 0, 400}), 10, {100, 200, 300, 400}},
        {"leading gap", Row(0, {0, 0, 300}), 0, {100, 200, 300}},
        {"swap then fill", Row(10, {100, 0, 50}), 10, {50, 75, 100}},
        {"dip smoothed", Row(1, {100, 300, 200, 400}), 1, {100, 300, 350, 400}},
    };
    for (Case& c : cases) {
        SmoothVolumes(c.row.data());
        std::vector<UInt32> got(c.row.begin() + c.from, c.row.begin() + c.from + long(c.want.size()));
        EXPECT_EQ(got, c.want) << c.what;
    }
    // Trailing zeros survive the gap step.
    std::vector<UInt32> early(kVolumeTableMinutes, 0);
    for (int i = 0; i < 200; ++i)
        early[size_t(i)] = 100 + UInt32(i);
    SmoothVolumes(early.data());
    EXPECT_EQ(early[389], 0u);
    EXPECT_EQ(early[0], 100u);
    EXPECT_EQ(early[1], 101u);
}

TEST_F(ResampledHistory, VolumeTableFromTheSixtySecondFile)
{
    // Three days; volume at a minute = day * 100000 + minute.
    std::vector<Tick> ticks;
    for (UInt32 day = 0; day < 3; ++day)
        for (int minute = 0; minute < 390; minute += 5)
            ticks.push_back({At(day, 9, 30, 0) + UInt32(minute) * 60 + 1, 10, (day + 1) * 100000 + UInt32(minute)});
    // A tick before the open and one timed 9:29:30 write lines skipped by the table.
    ticks.insert(ticks.begin(), {At(0, 9, 0, 0), 10, 5});
    AppendTicks(ticks);

    TickerLLRec link{};
    link.ticker = ticker;
    const UInt32 now = At(2, 10, 0, 30);
    EXPECT_EQ(CreateHistoricalVolumeAverages(&link, now, 2), noErr);
    auto* table = reinterpret_cast<HistoricalVolumeTableRec*>(link.volumeAverages);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->dayCount, 2u);
    EXPECT_EQ(table->newestRow, 2);
    EXPECT_EQ(table->volumes[0][0], 100000u);
    EXPECT_EQ(table->volumes[1][10], 200010u);
    // The complete days are smoothed: minute 2 lies between 0 and 5.
    EXPECT_GT(table->volumes[0][2], table->volumes[0][0]);
    EXPECT_LT(table->volumes[0][2], table->volumes[0][5]);
    // Today's row stays as read, up to now.
    EXPECT_EQ(table->volumes[2][25], 300025u);
    EXPECT_EQ(table->volumes[2][30], 0u) << "its bucket ends after now";
    EXPECT_EQ(table->volumes[2][2], 0u);
    EXPECT_EQ(table->volumes[2][35], 0u);

    // Through the library: the two days before at 10:00:30 (minute 31 of
    // the library's counting, the 10:00 bucket of the table).
    InstallResampledHistory();
    double average = 0, value = 0;
    EXPECT_EQ(TAGetHistoricalVolumeAverage(&link, now, 0, 2, kTASimpleAverage, &average, &value), noErr);
    // Today's volume: its newest line at or before now, 9:55.
    EXPECT_EQ(value, 300025);
    // The days before at the bucket ended 10:00, smoothed between 9:55 and 10:00.
    EXPECT_GT(average, (100025 + 200025) / 2.0);
    EXPECT_LT(average, (100030 + 200030) / 2.0);
    // Since five and ten minutes back (the lines of 9:51 and 9:46).
    EXPECT_EQ(TAGetHistoricalVolumeAverage(&link, now, 5, 1, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(TAGetHistoricalVolumeAverage(&link, now, 10, 1, kTASimpleAverage, &average, &value), noErr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(TAGetHistoricalVolumeAverage(&link, now, 0, 3, kTASimpleAverage, &average, &value), kTATooFewDaysErr);
    // A later day rebuilds the table.
    EXPECT_EQ(TAGetHistoricalVolumeAverage(&link, At(3, 10, 0, 0), 0, 2, kTASimpleAverage, &average, &value), noErr);
    table = reinterpret_cast<HistoricalVolumeTableRec*>(link.volumeAverages);
    EXPECT_EQ(table->day, (kDay / 86400) + 3);
    EXPECT_EQ(table->dayCount, 2u);
    std::free(link.volumeAverages);
}

} // namespace
