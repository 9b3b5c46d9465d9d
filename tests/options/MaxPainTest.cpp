// The Max Pain window: the pain of every strike, a chain of the fixture
// server, the replay of an option history log, the moving average and the
// graph drawn into the window's image.
#include "engine/HistoryLogs.h"
#include "engine/MarketClock.h"
#include "engine/TickLog.h"
#include "options/MaxPainWindow.h"
#include "options/OptionLinks.h"
#include "tests/options/OptionsTestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/RunLoop.h"
#include "toolbox/View.h"

#include <cmath>
#include <cstring>
#include <fstream>

using namespace optionstest;
using testsupport::FixtureResponse;

namespace {

struct Row {
    float strike;
    UInt32 callInterest;
    UInt32 putInterest;
};

std::vector<GenericOptionTickRec> Chain(const std::vector<Row>& rows, UInt32 time, UInt32 expiration,
                                        float underlying)
{
    std::vector<GenericOptionTickRec> records;
    for (const Row& row : rows)
        for (char kind : {'C', 'P'}) {
            GenericOptionTickRec r{};
            std::strcpy(r.symbol, "MSFT");
            r.time = time;
            r.underlyingPrice = underlying;
            r.expiration = expiration;
            r.strike = row.strike;
            r.callPut = kind;
            std::snprintf(r.optionSymbol, sizeof r.optionSymbol, "MQ%c%d", kind, int(row.strike * 10));
            r.openInterest = kind == 'C' ? row.callInterest : row.putInterest;
            r.price = 1;
            records.push_back(r);
        }
    return records;
}

Ptr Table(const std::vector<GenericOptionTickRec>& records)
{
    Ptr table = NewPtrClear(records.size() * kOptionTickRecSize);
    std::memcpy(table, records.data(), records.size() * kOptionTickRecSize);
    return table;
}

class MaxPainTest : public OptionsWindowTest {
protected:
    MaxPainWindowInfoStruct* Open(const char* symbol)
    {
        WindowRef window = NewMaxPainWindow(symbol);
        EXPECT_NE(window, nullptr);
        return window ? static_cast<MaxPainWindowInfoStruct*>(GetWindowStorage(window)) : nullptr;
    }
    void Command(WindowRef w, FourCC command)
    {
        toolbox::Event e = toolbox::MakeCommandEvent(command);
        toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(w));
    }
    void Show(MaxPainWindowInfoStruct* record, const std::vector<GenericOptionTickRec>& records)
    {
        Ptr table = Table(records);
        DisplayMaxPainGraphUsingOptionsArray(record, table);
        DisposePtr(table);
    }
    const UInt32 expiration = At(2007, 3, 16, 16);
};

TEST_F(MaxPainTest, PainOfEveryStrike)
{
    MaxPainWindowInfoStruct* record = Open("MSFT");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->strikeCount, 0);  // the failed fetch shows nothing
    // Calls: at 25, the 20 call's 100 x 5; at 30, 100 x 10 + 200 x 5.
    // Puts: at 20, 60 x 5 + 70 x 10; at 25, 70 x 5.
    Show(record, Chain({{20, 100, 50}, {25, 200, 60}, {30, 300, 70}}, At(2007, 3, 5, 15, 45), expiration, 27.5f));
    ASSERT_EQ(record->strikeCount, 3);
    const float calls[] = {0, 500, 2000}, puts[] = {1000, 350, 0}, strikes[] = {20, 25, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(record->calls[i].strike, strikes[i]);
        EXPECT_FLOAT_EQ(record->puts[i].strike, strikes[i]);
        EXPECT_FLOAT_EQ(record->calls[i].pain, calls[i]) << i;
        EXPECT_FLOAT_EQ(record->puts[i].pain, puts[i]) << i;
    }
    EXPECT_FLOAT_EQ(record->underlyingPrice, 27.5f);
    EXPECT_EQ(record->chainTime, At(2007, 3, 5, 15, 45));
    EXPECT_EQ(Text(record->window, 'STxt', 0), "$27.50");
    EXPECT_EQ(Text(record->window, 'STxt', 1), "3/5/07 15:45");

    // A record neither 'C' nor 'P' gives its strike to the put side and no pain.
    auto odd = Chain({{20, 100, 50}, {25, 200, 60}, {30, 300, 70}}, At(2007, 3, 5, 15, 45), expiration, 27.5f);
    odd[3].callPut = 'X';
    Show(record, odd);
    EXPECT_FLOAT_EQ(record->puts[1].strike, 25);
    EXPECT_FLOAT_EQ(record->puts[1].pain, 0);
    EXPECT_FLOAT_EQ(record->puts[0].pain, 700);  // 70 x 10: the odd one adds nothing
    // An empty table keeps what is shown; one record draws the page only.
    DisplayMaxPainGraphUsingOptionsArray(record, nullptr);
    EXPECT_EQ(record->strikeCount, 3);
    Show(record, {odd[0]});
    EXPECT_EQ(record->strikeCount, 0);
}

TEST_F(MaxPainTest, ChainOfTheFixtureServer)
{
    server.on("/q/os", FixtureResponse::Text(
                           enginetest::ReadFile(testsupport::FixturePath("pages/msft_max_pain_chain.html"))));
    SetClockSource([] { return At(2007, 3, 5, 16); });  // the chain fetch asks the clock for its year
    MaxPainWindowInfoStruct* record = Open("msft");
    SetClockSource(nullptr);
    ASSERT_TRUE(record);
    EXPECT_EQ(toolbox::GetWindowTitle(record->window), "Max Pain - MSFT");
    EXPECT_EQ(server.requests().back().query, "s=MSFT&m=2007-03");
    EXPECT_EQ(OptionsLinkURL(record->window), server.url("/q/os?s=MSFT&m=2007-03"));
    EXPECT_EQ(OptionsLinkTitle(record->window), "Option Table");
    // By hand, open interest x distance to each lower call strike and each
    // higher put strike (calls 1200, 3400, 5100, 2600, 900; puts 800,
    // 2500, 4300, 1500, 300 at 25, 27.5, 30, 32.5, 35):
    //   calls 0, 3000, 14500, 38750, 69500
    //   puts  42000, 20500, 5250, 750, 0
    //   total 42000, 23500, 19750, 39500, 69500: least at 30.
    ASSERT_EQ(record->strikeCount, 5);
    const float calls[] = {0, 3000, 14500, 38750, 69500}, puts[] = {42000, 20500, 5250, 750, 0};
    int least = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(record->calls[i].pain, calls[i]) << i;
        EXPECT_FLOAT_EQ(record->puts[i].pain, puts[i]) << i;
        if (record->calls[i].pain + record->puts[i].pain < record->calls[least].pain + record->puts[least].pain)
            least = i;
    }
    EXPECT_FLOAT_EQ(record->calls[least].strike, 30);
    EXPECT_FLOAT_EQ(record->underlyingPrice, 29.10f);

    EXPECT_EQ(Text(record->window, 'STxt', 9), "");
    // A fetch without a chain keeps the graph, and says why above it.
    server.on("/q/os", FixtureResponse::Text("gone", 404));
    Command(record->window, 'ok  ');
    EXPECT_EQ(record->strikeCount, 5);
    EXPECT_EQ(Text(record->window, 'STxt', 9), "The option chain did not download: HTTP 404 from " + server.url(""));
    server.on("/q/os", FixtureResponse::Text("<html>Nothing for this month</html>"));
    Command(record->window, 'ok  ');
    EXPECT_EQ(Text(record->window, 'STxt', 9),
              "The option chain did not download: no option chain in the page from " + server.url(""));
    // A symbol the engine would not send beeps and fetches nothing.
    const size_t asked = server.requests().size();
    SetControlCString(record->window, 'ETxt', 0, "../etc");
    Command(record->window, 'ok  ');
    Command(record->window, 'Play');
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_EQ(record->playFile, nullptr);
}

TEST_F(MaxPainTest, CloseDuringTheFetch)
{
    server.on("/q/os", FixtureResponse::Chunked(
                           {{400, enginetest::ReadFile(testsupport::FixturePath("pages/msft_max_pain_chain.html"))}}));
    toolbox::EventLoopTimerRef timer = nullptr;
    toolbox::InstallEventLoopTimer(0.1, 0, [](toolbox::EventLoopTimerRef) {
        WindowRef open = nullptr;
        GetWindowOfType('Pain', &open, nullptr);
        if (open)
            SendWindowCloseEvent(open);
    }, &timer);
    EXPECT_EQ(NewMaxPainWindow("MSFT"), nullptr);
    toolbox::RemoveEventLoopTimer(timer);  // a one-shot timer stays until removed
    WindowRef open = nullptr;
    GetWindowOfType('Pain', &open, nullptr);
    EXPECT_EQ(open, nullptr);
}

// How many of this process's descriptors are open on the file.
int OpenDescriptorsOn(const std::string& path)
{
    int open = 0;
    std::error_code ec;
    const std::filesystem::path wanted = std::filesystem::canonical(path, ec);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        if (std::filesystem::read_symlink(fd.path(), linkError) == wanted)
            ++open;
    }
    return open;
}

class MaxPainReplayTest : public MaxPainTest {
protected:
    void SetUp() override
    {
        MaxPainTest::SetUp();
        g.now = At(2007, 3, 5, 9, 0);
        // Tables of one day at 10:00, 12:00, 13:00 (April's), 14:30 and 16:00.
        std::string log;
        auto add = [&](UInt32 time, UInt32 expires, float underlying) {
            for (const GenericOptionTickRec& r : Chain({{25, 100, 100}, {30, 100, 100}}, time, expires, underlying)) {
                char line[kTickLogLineSize];
                log.append(line, FormatOptionLogLine(&r, line));
            }
        };
        add(At(2007, 3, 5, 10), expiration, 27);
        add(At(2007, 3, 5, 12), expiration, 27.5f);
        add(At(2007, 3, 5, 13), At(2007, 4, 20, 16), 28);
        add(At(2007, 3, 5, 14, 30), expiration, 28.5f);
        add(At(2007, 3, 5, 16), expiration, 29);
        enginetest::WriteFile(logs + "MSFT_Option_Hist.log", log);
        record = Open("MSFT");
        ASSERT_TRUE(record);
        toolbox::SetTimerTimeScale(1000);  // the replay's timer fires at once, then waits
    }
    void TearDown() override
    {
        toolbox::SetTimerTimeScale(1);
        MaxPainTest::TearDown();
    }
    // Each step of a running replay, as its timer would run it.
    UInt32 Next()
    {
        PlayMaxPainGraphTimerTask(record->playTimer, record);
        return record->chainTime;
    }
    MaxPainWindowInfoStruct* record = nullptr;
};

TEST_F(MaxPainReplayTest, PlayShowsEveryFourHoursAndEachClose)
{
    SetControlValueByID(record->window, 'PopM', 0, 3);
    Command(record->window, 'Play');
    ASSERT_NE(record->playTimer, nullptr);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return record->chainTime != 0; }, 2000));
    EXPECT_EQ(record->expiration, expiration);
    EXPECT_EQ(record->chainTime, At(2007, 3, 5, 10));
    EXPECT_EQ(Next(), At(2007, 3, 5, 14, 30));  // 12:00 is too near; 13:00 is April's
    EXPECT_FLOAT_EQ(record->underlyingPrice, 28.5f);
    EXPECT_EQ(Next(), At(2007, 3, 5, 16));      // a close always shows
    Next();
    EXPECT_EQ(record->playTimer, nullptr);       // the end of the log stops it
    EXPECT_EQ(record->playFile, nullptr);

    // 'Play' during a replay starts again at the beginning.
    Command(record->window, 'Play');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return record->chainTime == At(2007, 3, 5, 10); }, 2000));
    EXPECT_EQ(Next(), At(2007, 3, 5, 14, 30));
    Command(record->window, 'Play');
    ASSERT_TRUE(testsupport::PumpUntil([&] { return record->chainTime == At(2007, 3, 5, 10); }, 2000));
    // Closing stops the timer and closes the log: the window is gone, no
    // descriptor stays open on the log, and no step runs afterwards (its
    // record is freed: a step would read it).
    ASSERT_EQ(OpenDescriptorsOn(logs + "MSFT_Option_Hist.log"), 1);
    SendWindowCloseEvent(record->window);
    record = nullptr;
    testsupport::PumpFor(50);
    WindowRef open = nullptr;
    GetWindowOfType('Pain', &open, nullptr);
    EXPECT_EQ(open, nullptr);
    EXPECT_EQ(OpenDescriptorsOn(logs + "MSFT_Option_Hist.log"), 0);
}

TEST_F(MaxPainReplayTest, StepShowsEachTableThenStartsAgain)
{
    SetControlValueByID(record->window, 'PopM', 0, 3);
    const UInt32 shown[] = {At(2007, 3, 5, 10), At(2007, 3, 5, 12), At(2007, 3, 5, 14, 30), At(2007, 3, 5, 16)};
    for (UInt32 time : shown) {
        Command(record->window, 'Step');
        EXPECT_EQ(record->chainTime, time);
        EXPECT_NE(record->playFile, nullptr);
        EXPECT_EQ(record->playTimer, nullptr);
    }
    Command(record->window, 'Step');  // past the last: the log closes
    EXPECT_EQ(record->playFile, nullptr);
    Command(record->window, 'Step');
    EXPECT_EQ(record->chainTime, shown[0]);

    // A symbol without a log: an empty one, and nothing new shown.
    SetControlCString(record->window, 'ETxt', 0, "intc");
    record->chainTime = 1;
    Command(record->window, 'Play');
    testsupport::PumpFor(50);
    EXPECT_EQ(record->playTimer, nullptr);
    EXPECT_TRUE(std::filesystem::exists(logs + "INTC_Option_Hist.log"));
    EXPECT_EQ(toolbox::GetWindowTitle(record->window), "Max Pain - INTC");
}

TEST_F(MaxPainReplayTest, MovingAverageOfTheDailyCloses)
{
    // Newest first: the oldest line (10.00) is passed over.
    server.on("/table.csv", FixtureResponse::Text("Date,Open,High,Low,Close,Volume,Adj Close\n"
                                                  "2-Mar-07,28.00,29.00,27.00,29.00,1000,29.00\n"
                                                  "1-Mar-07,27.00,28.00,26.00,27.00,1000,27.00\n"
                                                  "28-Feb-07,26.00,27.00,25.00,10.00,1000,10.00\n"));
    Command(record->window, 'Step');  // strikes 25 and 30
    for (const char* days : {"1", "0", ""}) {
        SetControlCString(record->window, 'ETxt', 1, days);
        Command(record->window, 'MA  ');
        EXPECT_EQ(record->movingAverage, 0) << days;
    }
    EXPECT_EQ(server.requestCount("/table.csv"), 0);
    SetControlCString(record->window, 'ETxt', 1, "50");
    Command(record->window, 'MA  ');
    EXPECT_DOUBLE_EQ(record->movingAverage, 28);
    ASSERT_EQ(server.requestCount("/table.csv"), 1);
    // 51 calendar days back from 5 March 2007: 13 January.
    EXPECT_EQ(server.requests().back().query, "s=MSFT&a=0&b=13&c=2007&d=2&e=5&f=2007&g=d&ignore=.csv");
    // A line that does not parse gives no marker.
    server.on("/table.csv", FixtureResponse::Text("Date,Open\n2-Mar-07,x\n1-Mar-07,1\n28-Feb-07,1\n"));
    Command(record->window, 'MA  ');
    EXPECT_EQ(record->movingAverage, 0);
    // A huge day count is held at the clock's start.
    SetControlCString(record->window, 'ETxt', 1, "99999999");
    Command(record->window, 'MA  ');
    EXPECT_NE(server.requests().back().query.find("&c=1904&"), std::string::npos);
}

TEST_F(MaxPainTest, Rendering)
{
    struct LabelCase {
        float value;
        const char* text;
    } values[] = {{9000, "9000"}, {250000, "250K"}, {1500000, "1.5M"}, {10000, "10K"}, {0, "0"}};
    for (const LabelCase& c : values) {
        char text[32];
        FormatMaxPainValueLabel(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }

    MaxPainWindowInfoStruct* record = Open("MSFT");
    ASSERT_TRUE(record);
    const auto strikeLabels = [&](const std::vector<Row>& rows) {
        labels.clear();
        Show(record, Chain(rows, At(2007, 3, 5, 15, 45), expiration, 27.5f));
        std::vector<Label> out;
        for (const Label& l : labels)
            if (l.box.bottom == record->image->Height() - 3)
                out.push_back(l);
        return out;
    };
    const int left = 32;
    const int width = record->image ? record->image->Width() : 0;
    ASSERT_GT(width, 100);
    const int dx = (width - 20 - left) / 2;
    auto fractional = strikeLabels({{20, 100, 50}, {22.5f, 200, 60}, {25, 300, 70}});
    ASSERT_EQ(fractional.size(), 3u);
    EXPECT_EQ(fractional[0].text, "20.0");
    EXPECT_EQ(fractional[1].text, "22.5");
    EXPECT_EQ(fractional[2].text, "25.0");
    EXPECT_EQ(fractional[1].box.left, left + dx - 11);
    auto whole = strikeLabels({{20, 100, 50}, {25, 200, 60}, {30, 300, 70}});
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole[0].text, "20");
    EXPECT_EQ(whole[2].text, "30");
    EXPECT_EQ(whole[1].box.left, left + dx - 5);
    EXPECT_TRUE(HasLabel("2000"));  // the top of the value scale

    // Price 27.50 between 25 and 30: the blue marker halfway between their lines.
    auto blueColumns = [&]() {
        std::vector<int> columns;
        const int y = record->image->Height() / 2;
        for (int x = 0; x < record->image->Width(); ++x) {
            const uint32_t p = record->image->PixelAt(x, y);
            if ((p & 0xFF) > ((p >> 16) & 0xFF) + 0x30)
                columns.push_back(x);
        }
        return columns;
    };
    const auto marker = blueColumns();
    ASSERT_FALSE(marker.empty());
    const double middle = left + dx + dx / 2.0 - 0.5;
    EXPECT_LE(std::fabs(marker.front() - middle), 1.5);
    EXPECT_LE(std::fabs(marker.back() - middle), 1.5);
    // At the top strike: no marker.
    Show(record, Chain({{20, 100, 50}, {25, 200, 60}, {30, 300, 70}}, At(2007, 3, 5, 15, 45), expiration, 30));
    EXPECT_TRUE(blueColumns().empty());

    // The help button follows a resize.
    toolbox::SizeWindow(record->window, 900, 420);
    toolbox::SendWindowBoundsChanged(record->window, {0, 0, 420, 900});
    ControlRef help = nullptr;
    ASSERT_EQ(GetControlBySigAndID(record->window, 'Help', 0, &help), noErr);
    const int contentWidth = int(toolbox::GetWindowContentSize(record->window).width);
    EXPECT_EQ(toolbox::GetControlBounds(help).left, contentWidth - 28);
    EXPECT_EQ(record->image->Width(), contentWidth);
}

}  // namespace
