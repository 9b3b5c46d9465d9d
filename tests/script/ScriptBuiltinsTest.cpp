// The built-in library run from compiled scripts against a script module
// with one subscription: field words, bars back, printf, named numbers,
// confidence, the graph and list calls through a recording service table,
// Tamsel against the fixture server, and the alert-script built-ins.
#include "ScriptTestSupport.h"

#include "engine/Modules.h"
#include "foundation/DataFolders.h"
#include "foundation/HTTPGetter.h"
#include "foundation/AlertScripts.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptModules.h"
#include "script/ScriptMachine.h"
#include "tests/support/FixtureHttpServer.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"

#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

using scripttest::Compile;
using scripttest::Compiled;

namespace {

// One line of text per service call, in call order, so a test can compare the whole sequence with
// a single string. The fixture clears it before each test.
struct Recorded {
    std::vector<std::string> calls;
};
Recorded gRecorded;

// The separator is added only once out holds something, so empty parts at the front leave no
// trace: "", "a" gives "a", while "a", "", "b" gives "a||b".
std::string Join(const std::vector<std::string>& parts)
{
    std::string out;
    for (const std::string& s : parts)
        out += (out.empty() ? "" : "|") + s;
    return out;
}

// A script module with a subscription to AAPL holding the given prices,
// newest first.
struct ScriptModule {
    ModuleRec module{};
    // Zeroed by calloc and owned by this struct; the destructor frees it.
    TickerRec* ticker = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
    TickerLLRec link{};
    std::vector<GenericTickRec> ring = std::vector<GenericTickRec>(kSubscriptionTickArraySize);
    // The context points at module, module at link, and link at ticker and ring, all inside or
    // owned by this object. It must stay where it was built: a copy would still point into the
    // first one, and both destructors would free the same ticker.
    RTLModuleStruct context{};

    explicit ScriptModule(std::vector<float> newestFirst)
    {
        std::strcpy(ticker->symbol, "AAPL");
        link.ticker = ticker;
        link.ticks.size = kSubscriptionTickArraySize;
        link.ticks.ticks = ring.data();
        std::memset(ring.data(), 0, ring.size() * sizeof(GenericTickRec));
        // Walks the prices from oldest to newest so the newest ends up at head. For {10, 11, 12}
        // the head starts at 0, 12 goes to slot 1, 11 to slot 2 and 10 to slot 3, leaving head 3
        // and count 3.
        for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) {
            link.ticks.head = SInt16((link.ticks.head + 1) % kSubscriptionTickArraySize);
            GenericTickRec& bar = ring[size_t(link.ticks.head)];
            bar.price = *it;
            // Volume follows price, so a bar can be recognised by either: price 11 has volume
            // 11000.
            bar.volume = UInt32(*it * 1000);
            bar.dividend = 99;  // what a read past the bar's fields would find
            ++link.ticks.count;
        }
        module.subscriptions = &link;
        module.confidence = 0.5f;
        context.module = &module;
        // The script number and name come back in the recorded calls, as in "conf 3 1" and "graph
        // p Breakout", and the quote's symbol is what GetSymbol returns.
        context.scriptNumber = 3;
        std::strcpy(context.name, "Breakout");
        std::strcpy(context.quote.symbol, "AAPL");
    }
    ~ScriptModule()
    {
        std::free(ticker);
        // Null until a script sets a global, which free accepts. The look-up index is not released
        // here; the test that has one built calls ReleaseRTLLookups itself.
        std::free(context.globals);
    }
    // Runs the text once; the kept values joined by "|".
    std::string Run(const std::string& text, OSStatus* status = nullptr)
    {
        // Text that does not compile returns the message with "error: " in front and leaves
        // *status as the caller set it.
        Compiled c = Compile(text);
        if (c.status != 0)
            return "error: " + c.error;
        // Emptied just before the run, so the result holds this run's values only. Values kept
        // before a run stopped early are still returned.
        scripttest::gKept.clear();
        // The same context is passed on each call, so globals and confidence set by one Run are
        // seen by the next.
        OSStatus st = dmachine(c.block(), &context);
        if (status)
            *status = st;
        return Join(scripttest::gKept);
    }
};

// The recorders note their arguments as text and return fixed numbers, 7 for a graph and 8 for a
// sub-graph, so a script that keeps the result shows which service answered.
UInt32 RecordNewGraph(ModuleRec*, const char* series, const char* window, float min, float max, short type,
                      UInt32 secs, UInt32 flags)
{
    char line[256];
    std::snprintf(line, sizeof line, "graph %s %s %g %g %d %u %u", series, window, min, max, type, secs, flags);
    gRecorded.calls.push_back(line);
    return 7;
}
UInt32 RecordSubGraph(ModuleRec*, const char* series, UInt32 graph, float min, float max, short type, UInt32 flags)
{
    char line[256];
    std::snprintf(line, sizeof line, "sub %s %u %g %g %d %u", series, graph, min, max, type, flags);
    gRecorded.calls.push_back(line);
    return 8;
}
void RecordPlot(ModuleRec*, UInt32 graph, UInt32 time, float a, float b, float c, float d)
{
    char line[256];
    std::snprintf(line, sizeof line, "plot %u %u %g %g %g %g", graph, time, a, b, c, d);
    gRecorded.calls.push_back(line);
}
void RecordLine(ModuleRec*, UInt32 graph, float value)
{
    gRecorded.calls.push_back("line " + std::to_string(graph) + " " + scripttest::FormatNumber(value));
}
// Writes both the value argument and the quote's listValue, so the test sees that the value
// reached the quote as well.
OSErr RecordList(ModuleRec*, FullTickRec* quote, const char* title, float value)
{
    gRecorded.calls.push_back(std::string("list ") + quote->symbol + " " + title + " " +
                              scripttest::FormatNumber(value) + " " + scripttest::FormatNumber(quote->listValue));
    return 0;
}
// The symbol is read from the link, which shows which subscription the built-in found. Returning
// shares lets the script keep a number that comes from this call.
double RecordTrade(ModuleRec*, TickerLLRec* link, UInt32 time, float price, float shares, UInt32 graph)
{
    gRecorded.calls.push_back(std::string("trade ") + link->ticker->symbol + " " + std::to_string(time) + " " +
                              scripttest::FormatNumber(price) + " " + scripttest::FormatNumber(shares) + " " +
                              std::to_string(graph));
    return shares;
}
void RecordConfidence(long number, float value)
{
    gRecorded.calls.push_back("conf " + std::to_string(number) + " " + scripttest::FormatNumber(value));
}
std::vector<std::string> gScriptRuns;
// The message "fail" gives an error code, so a test can check that the same number comes out as
// the status of the run.
OSErr RecordScriptRun(const char* name, const char* message)
{
    gScriptRuns.push_back(std::string(name) + ":" + message);
    return std::string(message) == "fail" ? OSErr(-1753) : OSErr(noErr);
}

std::string AlertFolder()
{
    toolbox::FSSpec spec{};
    long dirID = 0;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns a string.
    EXPECT_EQ(GetSpecialAppFolderSpec(&spec, &dirID, 0, kAppFolderAlertAppleScripts), noErr);
    std::string path;
    toolbox::FSpGetPath(spec, &path);
    return path;
}

void WriteFile(const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is written before the
    // next step. An existing file is emptied first but keeps its permissions.
    std::ofstream(path) << text;
}

class ScriptBuiltins : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scripttest::RegisterTestBuiltins();
        // The files must be in place before InitializeRealTimeLanguage, which turns NotifyDesk
        // into a name scripts can call. The hidden file, the name with spaces and the folder are
        // there to be passed over.
        std::string folder = AlertFolder();
        WriteFile(folder + "/NotifyDesk", "#!/bin/sh\n");
        WriteFile(folder + "/.hidden", "#!/bin/sh\n");
        WriteFile(folder + "/Not an identifier", "#!/bin/sh\n");
        toolbox::CreateFolder(folder + "/Sub");
        InitializeRealTimeLanguage();
    }
    void SetUp() override
    {
        gRecorded.calls.clear();
        gScriptRuns.clear();
        // The service table is shared by the whole process, so a test starts with an empty one and
        // sets just the entries it needs.
        gScriptServices = ScriptServices{};
    }
    // Also emptied afterwards, so tests outside this fixture do not call a recorder or an
    // installed service.
    void TearDown() override { gScriptServices = ScriptServices{}; }
};

TEST_F(ScriptBuiltins, QuoteFieldsAndBarsBack)
{
    // Newest first: 0 bars back is 10, 1 is 11 and 2 is 12.
    ScriptModule m({10, 11, 12});
    // A bars-back of -2 reads the same bar as 2, and 3 lies past the oldest bar and gives 0.
    // Symbols must match whole and in case, field words in any case. DIV gives 0 although the bars
    // hold 99 there, since a bar does not answer for that field. The bid row shows the field word
    // upper-cased in the script's own variable. A sum over 4 bars with 3 held gives 0, not a
    // partial 33.
    struct Case {
        const char* text;
        const char* kept;
    } cases[] = {
        {"Keep(GetQuoteData('AAPL', 'PRICE'));", "10"},
        {"Keep(GetQuoteData('AAPL', 'price'));", "10"},
        {"Keep(GetQuoteData('AAPL', 'price', 2));", "12"},
        {"Keep(GetQuoteData('AAPL', 'price', -2));", "12"},
        {"Keep(GetQuoteData('AAPL', 'price', 3));", "0"},
        {"Keep(GetQuoteData('aapl', 'price'));", "0"},
        {"Keep(GetQuoteData('AAP', 'price'), GetQuoteData('AAPLX', 'price'), GetQuoteData('', 'price'));", "0|0|0"},
        {"Keep(GetQuoteData('AAPLAAPLAAPLAAPL', 'price'));", "0"},
        {"Keep(GetQuoteData('AAPL', 'VOLUME', 1));", "11000"},
        {"Keep(GetQuoteData('AAPL', 'NOSUCH'));", "0"},
        {"Keep(GetQuoteData('AAPL', 'DIV'));", "0"},
        {"Keep(GetQuoteData('AAPL', 'AVERAGEVOLUME'));", "0"},
        {"w = 'bid'; GetQuoteData('AAPL', w); Keep(w);", "BID"},
        {"Keep(GetSymbol());", "AAPL"},
        {"Keep(Sum('AAPL', 'PRICE', 3), Sum('AAPL', 'PRICE', 4), Sum('AAPL', 'PRICE', -1));", "33|0|0"},
        {"Keep(MovingAverage('AAPL', 'PRICE', 3), MovingAverage('AAPL', 'PRICE', 2, 'weighted'));", "11|10.3333"},
        {"Keep(MovingAverage('AAPL', 'PRICE', 0/0), MovingAverage('AAPL', 'PRICE', 99999999999999));", "0|0"},
        {"Keep(PercentChange('AAPL', 1), PercentChange('AAPL', -1), PercentChange('AAPL', 1, 'volume'));",
         "-0.0909091|0|-0.0909091"},
        {"Keep(RSI('AAPL', 'PRICE', 5));", "0"},
        {"lo = 0; hi = 0; b = BollingerBands('AAPL', 'PRICE', 3, &lo, &hi, 1.5); Keep(b, lo, hi);", "1.22474|9.77526|12.2247"},
        {"s = 0; l = 0; m = MACD('AAPL', 'PRICE', 1, 2, 1, &s, &l); Keep(m, s, l);", "0|-0.5|-0.5"},
    };
    // For 10, 11, 12 the weighted average of two bars is (2*10 + 1*11) / 3 = 10.3333, and the
    // change over one bar is (10 - 11) / 11 = -0.0909091. The Bollinger mean is 11 with a
    // deviation of sqrt(2/3) = 0.816497; times 1.5 that is 1.22474, giving bands at 9.77526 and
    // 12.2247. For MACD the averages are 10 and 10.5, so the line is -0.5, its one-bar signal is
    // -0.5 too, and the returned difference is 0.
    for (const Case& c : cases)
        EXPECT_EQ(m.Run(c.text), c.kept) << c.text;
}

TEST_F(ScriptBuiltins, TrawlixQuoteFields)
{
    ScriptModule m({10});
    // With this module type the fields come from the context's quote and the symbol is ignored:
    // PRICE gives 42.5 and not the bar's 10, for a symbol nobody subscribes to. DIV and
    // AVERAGEVOLUME, which give 0 from bars, have values here.
    m.module.moduleType = kTrawlixModuleType;
    m.context.quote.price = 42.5f;
    m.context.quote.averageVolume = 123456;
    m.context.quote.dividend = 1.25f;
    EXPECT_EQ(m.Run("Keep(GetQuoteData('ZZZ', 'PRICE'), GetQuoteData('X', 'AVERAGEVOLUME'), GetQuoteData('', 'DIV'));"),
              "42.5|123456|1.25");
}

TEST_F(ScriptBuiltins, PrintfGlobalsAndConfidence)
{
    ScriptModule m({10});
    gScriptServices.setConfidence = RecordConfidence;
    OSStatus status = 0;
    // A % takes the next argument; numbers print with two decimals, so 1 becomes "1.00".
    EXPECT_EQ(m.Run("Keep(printf('a%b%', 1, 'x'));"), "a1.00bx");
    EXPECT_EQ(m.Run("Keep(printf('%,%', 1 > 0, 1 < 0));"), "true,false");
    EXPECT_EQ(m.Run("Keep(printf('x=%', 3));"), "x=3.00");
    EXPECT_EQ(m.Run("n = 0; Keep(printf('%%', &n, 2));"), "");
    // Two % with one argument stops the run with status 1: the first Keep has happened, the last
    // one never does.
    EXPECT_EQ(m.Run("Keep(1); Keep(printf('%%', 1)); Keep(2);", &status), "1");
    EXPECT_EQ(status, 1);
    std::string big(1500, 'y');
    // 600 + 600 characters would make 1200; the text is cut to 1023, which with its NUL fills a
    // 1024-byte string buffer.
    EXPECT_EQ(m.Run("Keep(printf('" + std::string(600, 'a') + "%', '" + std::string(600, 'b') + "'));").size(), 1023u);
    (void)big;

    // Reading an unknown global gives 0 and adds no entry: after the two sets of 'hits' below the
    // count is still 1.
    EXPECT_EQ(m.Run("Keep(GetGlobal('never'));"), "0");
    EXPECT_EQ(m.Run("SetGlobal('hits', 1); SetGlobal('hits', 2); Keep(GetGlobal('hits'));"), "2");
    EXPECT_EQ(m.context.globalCount, 1);
    // Only the whole name finds a global: neither a prefix nor a longer name.
    EXPECT_EQ(m.Run("Keep(GetGlobal('hit'), GetGlobal('hitsx'), GetGlobal(''));"), "0|0|0");
    // Names are cut to 31 characters on setting and on reading. The 40 n's are stored as 31, and
    // the name read, 31 n's and a z, loses its z and finds the same entry.
    std::string longName(40, 'n');
    EXPECT_EQ(m.Run("SetGlobal('" + longName + "', 5); Keep(GetGlobal('" + longName.substr(0, 31) + "z'));"), "5");
    EXPECT_EQ(m.context.globalCount, 2);
    EXPECT_EQ(std::strlen(m.context.globals[1].name), 31u);

    // Confidence is held between 0 and 1: 1.7 becomes 1, -3 becomes 0, and the not-a-number from
    // 0/0 becomes 0. The leading 0.5 is the value the module started with.
    EXPECT_EQ(m.Run("Keep(GetConfidence()); SetConfidence(1.7); Keep(GetConfidence()); SetConfidence(-3);"
                    "Keep(GetConfidence()); SetConfidence(0/0); Keep(GetConfidence());"),
              "0.5|1|0|0");
    // The service gets the limited value, not the one the script passed, and is called for setting
    // only, not for reading.
    EXPECT_EQ(Join(gRecorded.calls), "conf 3 1|conf 3 0|conf 3 0");
}

// A module that follows many symbols and keeps many named numbers: the
// look-ups go through an index, and find what a walk of the lists finds
// (the first live link of a symbol, the first entry of a name), also after
// the lists changed under it.
TEST_F(ScriptBuiltins, LongSymbolAndNameListsAreLookedUpAsAWalkWould)
{
    ScriptModule m({10});
    // 40 more subscriptions before AAPL's, S00 .. S39 (S39 the newest), each
    // with one bar priced by its number; S07 twice, its newer link unlinked.
    struct Extra {
        // Ticker, link and bars sit in one heap object because the list holds their addresses;
        // when the vector grows, only the unique_ptrs move.
        TickerRec ticker{};
        TickerLLRec link{};
        GenericTickRec bars[4]{};
    };
    std::vector<std::unique_ptr<Extra>> extras;
    TickerLLRec* head = &m.link;
    for (int i = 0; i < 41; ++i) {
        auto e = std::make_unique<Extra>();
        std::snprintf(e->ticker.symbol, sizeof e->ticker.symbol, "S%02d", i == 40 ? 7 : i);
        e->link.ticker = &e->ticker;
        // A ring of four slots with its single bar in slot 1, where the head points.
        e->link.ticks = {4, 1, 0, 1, e->bars};
        e->bars[1].price = float(i == 40 ? 700 : 100 + i);
        e->link.unlinked = i == 40;
        // Links are put in front, so the unlinked S07 priced 700 ends up first of all. A look-up
        // that missed the flag would give 700 where 107 is expected.
        e->link.next = head;
        head = &e->link;
        extras.push_back(std::move(e));
    }
    m.module.subscriptions = head;
    // S40 was never made and S3 is just the beginning of other symbols, so both give 0. S07 is
    // asked for twice to show that a repeated look-up gives the same answer.
    EXPECT_EQ(m.Run("Keep(GetQuoteData('S07', 'PRICE'), GetQuoteData('S39', 'PRICE'), GetQuoteData('AAPL', 'PRICE'),"
                    "GetQuoteData('S40', 'PRICE'), GetQuoteData('S3', 'PRICE'), GetQuoteData('S07', 'PRICE'));"),
              "107|139|10|0|0|107");
    ASSERT_NE(m.context.lookups, nullptr) << "a list of 42 links is indexed";

    // A newer subscription at the head is found, and its symbol's older link is
    // no longer the first.
    Extra newer;
    std::snprintf(newer.ticker.symbol, sizeof newer.ticker.symbol, "S39");
    newer.link.ticker = &newer.ticker;
    newer.link.ticks = {4, 1, 0, 1, newer.bars};
    newer.bars[1].price = 939;
    newer.link.next = m.module.subscriptions;
    // The list is changed directly and the context is not told, so the next run has to notice that
    // its index no longer fits. A stale index would still give 139 for S39.
    m.module.subscriptions = &newer.link;
    EXPECT_EQ(m.Run("Keep(GetQuoteData('S39', 'PRICE'), GetQuoteData('S38', 'PRICE'));"), "939|138");
    // A link marked unlinked is passed over at once.
    newer.link.unlinked = 1;
    // With the new link passed over, the older S39 counts again, with 100 + 39 = 139.
    EXPECT_EQ(m.Run("Keep(GetQuoteData('S39', 'PRICE'));"), "139");

    // 30 names, then each read back and changed; names made after the index
    // are found too, and a prefix finds nothing.
    std::string set, get;
    // Builds two scripts: set gives n0 to n29 their own numbers, and get lists the thirty reads as
    // arguments of a single Keep.
    for (int i = 0; i < 30; ++i) {
        set += "SetGlobal('n" + std::to_string(i) + "', " + std::to_string(i) + ");";
        get += std::string(i ? ", " : "") + "GetGlobal('n" + std::to_string(i) + "')";
    }
    m.Run(set);
    EXPECT_EQ(m.context.globalCount, 30);
    std::string all;
    for (int i = 0; i < 30; ++i)
        all += (i ? "|" : "") + std::to_string(i);
    EXPECT_EQ(m.Run("Keep(" + get + ");"), all);
    // n3 goes from 3 to 103 in place, so only 'later' adds an entry and the count becomes 31. 'n'
    // begins every numbered name and 'n30' is one past the last; neither is found.
    EXPECT_EQ(m.Run("SetGlobal('n3', GetGlobal('n3') + 100); SetGlobal('later', 5);"
                    "Keep(GetGlobal('n3'), GetGlobal('later'), GetGlobal('n'), GetGlobal('n30'));"),
              "103|5|0|0");
    EXPECT_EQ(m.context.globalCount, 31);
    // Releasing drops the index only. The globals and subscriptions remain, so the next run finds
    // the same values.
    ReleaseRTLLookups(&m.context);
    EXPECT_EQ(m.context.lookups, nullptr);
    EXPECT_EQ(m.Run("Keep(GetGlobal('later'), GetQuoteData('S07', 'PRICE'));"), "5|107");
    // The run above may have built the index again, and the destructor of ScriptModule does not
    // release it.
    ReleaseRTLLookups(&m.context);
}

TEST_F(ScriptBuiltins, GraphListAndTradeThroughTheServiceTable)
{
    ScriptModule m({10, 11});
    // While the table is empty every call gives 0 and nothing happens.
    EXPECT_EQ(m.Run("Keep(NewGraphContext('p', 0, 100, 60), Plot(1, 2, 3), AddToList(4), Trade('AAPL', 1, 2, 3));"),
              "0|0|0|0");
    gScriptServices.newGraphContext = RecordNewGraph;
    gScriptServices.newGraphSubContext = RecordSubGraph;
    gScriptServices.plot = RecordPlot;
    gScriptServices.plotReferenceLine = RecordLine;
    gScriptServices.addQuoteToList = RecordList;
    gScriptServices.trade = RecordTrade;
    // The type word becomes a number: BAR 4, RSI 0, bollinger 7. For 'r' the unknown word would
    // give 0, but the later 'candlestick' sets 5. Seconds are held to 32 bits without sign, so -60
    // becomes 0 and 999999999999 becomes 4294967295. Flags left out are 0, and the window is named
    // after the script.
    EXPECT_EQ(m.Run("Keep(NewGraphContext('p', 0, 100, 60, 'BAR', 5)); Keep(NewGraphContext('q', 1, 2, 0 - 60, 'RSI'));"
                    "Keep(NewGraphContext('r', 1, 2, 999999999999, 'whatever', 3, 'candlestick'));"
                    "Keep(NewGraphSubContext('s', 7, 0, 1, 'bollinger'));"),
              "7|7|7|8");
    // Plot values left out, and the text 'x', are passed as 0, and so are a time of 0/0 and a
    // graph of -1. A trade price of -1 is replaced by the newest price, 10. MSFT has no
    // subscription, so that Trade gives 0 and the service is not called.
    EXPECT_EQ(m.Run("Plot(7, 100, 1.5); Plot(7, 0/0, 1, 2, 'x', 4); PlotReferenceLine(0 - 1, 70); AddToList();"
                    "AddToList(2.5); Keep(Trade('AAPL', 5, -1, 100, 7)); Keep(Trade('MSFT', 5, 1, 1)); Keep(Trade('AAPL', 6, 9.5, -50));"),
              "100|0|-50");
    // Eleven calls in script order. Neither the run with the empty table nor the MSFT trade left a
    // line.
    EXPECT_EQ(Join(gRecorded.calls),
              "graph p Breakout 0 100 4 60 5|graph q Breakout 1 2 0 0 0|graph r Breakout 1 2 5 4294967295 3|"
              "sub s 7 0 1 7 0|plot 7 100 1.5 0 0 0|plot 7 0 1 2 0 4|line 0 70|list AAPL Breakout 0 0|"
              "list AAPL Breakout 2.5 2.5|trade AAPL 5 10 100 7|trade AAPL 6 9.5 -50 0");
}

TEST_F(ScriptBuiltins, TamselAsksTheServerAndRetriesOnce)
{
    ScriptModule m({10});
    // No server set: no download at all.
    EXPECT_EQ(m.Run("Keep(Tamsel('AAPL'));"), "0");

    // Shortens the download timeouts to a twentieth, so the unanswered requests below do not hold
    // up the test. The scale is process-wide and is set back at the end.
    SetSimpleDownloadTimeScale(0.05);
    testsupport::FixtureHttpServer server;
    ASSERT_TRUE(server.isListening());
    std::vector<std::string> queries;
    int calls = 0;
    // The first request gets no answer and later ones get "ok", so a result depends on a second
    // try.
    server.on("/options.j", [&](const testsupport::FixtureRequest& request) {
        queries.push_back(request.query);
        return ++calls == 1 ? testsupport::FixtureResponse::NoAnswer() : testsupport::FixtureResponse::Text("ok");
    });
    toolbox::SetAppValue(kTamselServerKey, toolbox::PlistValue(server.url("")));
    EXPECT_EQ(m.Run("Keep(Tamsel('BRK/B&'));"), "10");
    // One unanswered request and one retry. ASSERT, because the next line reads the first entry.
    ASSERT_EQ(queries.size(), 2u);
    // The slash and the ampersand of the symbol are escaped as %2F and %26; a bare & would end the
    // ticker value and start another parameter.
    EXPECT_EQ(queries[0], "ticker=BRK%2FB%26&R=0&top_lookup__is__sent=1");
    // From here no request is answered, so the retry fails as well and the result is 0.
    server.on("/options.j", testsupport::FixtureResponse::NoAnswer());
    EXPECT_EQ(m.Run("Keep(Tamsel('AAPL'));"), "0");
    // The server setting outlives this object, so it is removed; otherwise later scripts would ask
    // a server that is gone.
    toolbox::SetAppValue(kTamselServerKey, std::nullopt);
    SetSimpleDownloadTimeScale(1.0);
}

TEST_F(ScriptBuiltins, AlertScriptsRunOnlyPlainFilesOfTheFolder)
{
    ScriptModule m({10});
    // The recorder takes the place of the real runner, so no program is started in this test.
    gScriptServices.runAppleScript = RecordScriptRun;
    OSStatus status = 0;
    EXPECT_EQ(m.Run("NotifyDesk('AAPL broke out'); Keep(1);", &status), "1");
    EXPECT_EQ(status, noErr);
    EXPECT_EQ(Join(gScriptRuns), "NotifyDesk:AAPL broke out");
    // A failing script stops the run.
    EXPECT_EQ(m.Run("NotifyDesk('fail'); Keep(1);", &status), "");
    EXPECT_EQ(status, -1753);
    // Unregistered names do not compile.
    EXPECT_NE(m.Run("hidden('x');").find("error"), std::string::npos);
    EXPECT_NE(m.Run("Sub('x');").find("error"), std::string::npos);

    // The file replaced by a link, then missing: refused, the runner never called.
    std::string folder = AlertFolder();
    // Cleared so that the empty check at the end speaks for the refused calls alone.
    gScriptRuns.clear();
    toolbox::DeleteItem(folder + "/NotifyDesk");
    // The link leads to a program that exists and would succeed, so the refusal is due to the link
    // itself. The name still compiles, because it was registered when the suite started; the file
    // is checked again at the call.
    ASSERT_EQ(std::system(("ln -s /bin/true '" + folder + "/NotifyDesk'").c_str()), 0);
    EXPECT_EQ(m.Run("NotifyDesk('x');", &status), "");
    EXPECT_EQ(status, fnfErr);
    toolbox::DeleteItem(folder + "/NotifyDesk");
    EXPECT_EQ(m.Run("NotifyDesk('x');", &status), "");
    EXPECT_EQ(status, fnfErr);
    EXPECT_TRUE(gScriptRuns.empty());
    // Put back, since the name stays registered and the next test uses the same file.
    WriteFile(folder + "/NotifyDesk", "#!/bin/sh\n");
}

TEST_F(ScriptBuiltins, AnAlertScriptRunsAsAProgramWithTheMessage)
{
    ScriptModule m({10});
    // The fixture emptied the service table, so the real script runner has to be installed for a
    // program to run.
    InstallScriptModules();
    std::string folder = AlertFolder();
    // Written beside the alert folder and not into it, so the output does not stand among the
    // alert scripts.
    const std::string out = folder + "/../alert-output.txt";
    WriteFile(folder + "/NotifyDesk", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > '" + out + "'\n");
    // A file made by ofstream is not executable; without this the script could not be started as a
    // program.
    std::filesystem::permissions(folder + "/NotifyDesk", std::filesystem::perms::owner_all);
    // Starts as an error value, so noErr below has to come from the run.
    OSStatus status = 1;
    // The semicolon, the quotes and $HOME would change meaning if the message passed through a
    // shell. The check below expects them back unchanged, as the single second argument after
    // "vtlentry".
    EXPECT_EQ(m.Run("NotifyDesk('AAPL; rm -rf \"$HOME\" broke out'); Keep(1);", &status), "1");
    EXPECT_EQ(status, noErr);
    std::ifstream in(out);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, "vtlentry|AAPL; rm -rf \"$HOME\" broke out");
    // A script that fails stops the run.
    WriteFile(folder + "/NotifyDesk", "#!/bin/sh\nexit 3\n");
    EXPECT_EQ(m.Run("NotifyDesk('x'); Keep(1);", &status), "");
    EXPECT_NE(status, noErr);
    WriteFile(folder + "/NotifyDesk", "#!/bin/sh\n");
}

// Calls the word and number helpers directly. RSI and unknown words both give graph type 0, the
// same as "line", so a caller cannot tell them apart by the result.
TEST(ScriptBuiltinHelpers, WordsAndCounts)
{
    struct {
        const char* word;
        short type;
    } graphs[] = {{"line", 0}, {"Percent", 1}, {"DOTS", 2}, {"trade", 3}, {"BAR", 4}, {"candlesticks", 5},
                  {"OHLC", 6}, {"BollingerBands", 7}, {"MACD", 8}, {"RSI", 0}, {"sto", 10}, {"other", 0}};
    for (auto& g : graphs) {
        // The helpers take a writable char pointer, so they get a copy and not the literal, which
        // must not be written to.
        std::string w = g.word;
        EXPECT_EQ(GetGraphType(w.data()), g.type) << g.word;
    }
    std::string weighted = "weighted", exp = "Exp", other = "x";
    EXPECT_EQ(GetMovingAverageType(weighted.data()), OSType(kTAWeightedAverage));
    EXPECT_EQ(GetMovingAverageType(exp.data()), OSType(kTAExponentialAverage));
    EXPECT_EQ(GetMovingAverageType(other.data()), OSType(kTASimpleAverage));
    // A null word is accepted and, like an unknown one, means the simple average.
    EXPECT_EQ(GetMovingAverageType(nullptr), OSType(kTASimpleAverage));
    // Every field word in any case, the word upper-cased where it stands;
    // a prefix, a longer word or a field name with more after it is none.
    struct {
        const char* word;
        size_t offset;
        TAFieldKind kind;
    } fields[] = {
        {"time", offsetof(FullTickRec, time), kTAUnsignedField},
        {"Volume", offsetof(FullTickRec, volume), kTAUnsignedField},
        {"PRICE", offsetof(FullTickRec, price), kTAFloatField},
        {"bid", offsetof(FullTickRec, bid), kTAFloatField},
        {"aSK", offsetof(FullTickRec, ask), kTAFloatField},
        {"dayChange", offsetof(FullTickRec, dayChange), kTAFloatField},
        {"DAYHIGH", offsetof(FullTickRec, dayHigh), kTAFloatField},
        {"daylow", offsetof(FullTickRec, dayLow), kTAFloatField},
        {"IntraQuoteLow", offsetof(FullTickRec, intraQuoteLow), kTAFloatField},
        {"intraquotehigh", offsetof(FullTickRec, intraQuoteHigh), kTAFloatField},
        {"INTRAQUOTEOPEN", offsetof(FullTickRec, intraQuoteOpen), kTAFloatField},
        {"lastTradeSize", offsetof(FullTickRec, lastTradeSize), kTAUnsignedField},
        {"AveTradeSize", offsetof(FullTickRec, aveTradeSize), kTAUnsignedField},
        {"numberoftrades", offsetof(FullTickRec, numberOfTrades), kTAUnsignedField},
        {"dayopen", offsetof(FullTickRec, dayOpen), kTAFloatField},
        {"YearHigh", offsetof(FullTickRec, yearHigh), kTAFloatField},
        {"yearlow", offsetof(FullTickRec, yearLow), kTAFloatField},
        {"averageVolume", offsetof(FullTickRec, averageVolume), kTAUnsignedField},
        {"marketcap", offsetof(FullTickRec, marketCap), kTAFloatField},
        {"pe", offsetof(FullTickRec, PE), kTAFloatField},
        {"Eps", offsetof(FullTickRec, EPS), kTAFloatField},
        {"div", offsetof(FullTickRec, dividend), kTAFloatField},
    };
    for (auto& f : fields) {
        std::string w = f.word;
        // Offset and kind start out wrong on purpose, kind as the opposite of the expected one, so
        // a call that returned noErr without writing them would fail.
        size_t offset = 999;
        TAFieldKind kind = f.kind == kTAFloatField ? kTAUnsignedField : kTAFloatField;
        ASSERT_EQ(GetOffsetAndType(w.data(), &offset, &kind), noErr) << f.word;
        EXPECT_EQ(offset, f.offset) << f.word;
        EXPECT_EQ(kind, f.kind) << f.word;
        std::string upper = f.word;
        for (char& c : upper)
            c = char(std::toupper((unsigned char)c));
        EXPECT_EQ(w, upper);
    }
    // A failed look-up must leave the offset alone, so it is still 999 afterwards. Spaces are not
    // trimmed, and the beginning of a longer word, such as DAY, does not count.
    for (const char* none : {"", "P", "PRIC", "PRICES", "PRICE ", " PRICE", "DAY", "INTRAQUOTE", "PEE", "time2"}) {
        std::string w = none;
        size_t offset = 999;
        TAFieldKind kind = kTAFloatField;
        EXPECT_EQ(GetOffsetAndType(w.data(), &offset, &kind), OSStatus(kUnknownFieldWordErr)) << none;
        EXPECT_EQ(offset, 999u) << none;
    }
    size_t offset = 0;
    TAFieldKind kind = kTAFloatField;
    EXPECT_EQ(GetOffsetAndType(nullptr, &offset, &kind), OSStatus(kUnknownFieldWordErr));
    // Counts are limited, not wrapped: negative and not-a-number give 0, fractions are dropped so
    // 7.9 gives 7, and values above 32 bits give the largest one. Converting such doubles with a
    // plain cast would be undefined.
    EXPECT_EQ(ScriptCount(-5), 0u);
    EXPECT_EQ(ScriptCount(std::nan("")), 0u);
    EXPECT_EQ(ScriptCount(7.9), 7u);
    EXPECT_EQ(ScriptCount(1e20), 0xFFFFFFFFu);
}

} // namespace
