/*
 * Checks how a ticker's tick type and symbol become a quote request: which type is chosen, which
 * server and path the URL gets, and whether the ticker joins a shared batch or has a request of
 * its own. The fixture points the server at a local host, empties the global ticker list and
 * records alerts, so outcomes depend only on what a test sets up. Most tests call BuildHTTPCommand
 * on a handmade ticker, then read the request it attached. Later tests take tickers out with
 * LeaveQuoteRequest and look requests up by ID, since a request stops being live before
 * FreeDeadQuoteRequests releases it. The request table, ticker list, settings and environment are
 * process-wide, so each test must put back what it changed.
 */
#include "engine/QuoteRequests.h"
#include "engine/Tickers.h"

#include "engine/QuoteParsers.h"
#include "foundation/Globals.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kHost = "http://127.0.0.1:9";
// The two prefixes differ only in the final "d" of the field list, the dividend field, which type
// 3 asks for and type 2 does not.
const std::string kCSV2 = "/d/quotes.csv?f=snd1t5l9c6b1a3om2ghwvc8&e=.csv&s=";
const std::string kCSV3 = "/d/quotes.csv?f=snd1t5l9c6b1a3om2ghwvc8d&e=.csv&s=";

// Tickers made by hand, optionally linked into g.tickerList as the
// registry would; everything is undone at the end of each test.
class QuoteRequests : public testing::Test {
protected:
    void SetUp() override
    {
        // The override must be in place before any request is built, because the expected URLs
        // start with this host.
        setenv("VANTREL_QUOTE_HOST", kHost.c_str(), 1);
        toolbox::SetAlertHook([this](const std::string& message, const std::string&) { fAlerts.push_back(message); });
        // With the list emptied, no ticker registered elsewhere can influence the type chosen for
        // a test's symbols.
        fSavedList = g.tickerList;
        g.tickerList = nullptr;
    }
    void TearDown() override
    {
        // Requests are disposed of first, while the tickers that point to them are still
        // allocated.
        DisposeAllQuoteRequests();
        g.tickerList = fSavedList;
        for (TickerRec* t : fTickers)
            std::free(t);
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        toolbox::SetAlertHook({});
        unsetenv("VANTREL_QUOTE_HOST");
    }

    TickerRec* NewTicker(const char* symbol, UInt32 tickType = 0)
    {
        // Zeroed memory means the ticker starts with no request. Symbols are cut at 11 characters,
        // and IDs run 1000, 1001 and so on, unique within one test.
        auto* t = static_cast<TickerRec*>(std::calloc(1, sizeof(TickerRec)));
        std::strncpy(t->symbol, symbol, 11);
        t->tickType = tickType;
        t->tickerID = UInt32(fTickers.size() + 1000);
        fTickers.push_back(t);
        return t;
    }
    // Appends the ticker at the tail of g.tickerList.
    void Link(TickerRec* ticker)
    {
        // Nodes are held by pointer, so their addresses stay valid in the linked list when the
        // vector grows.
        fNodes.push_back(std::make_unique<TickerLLRec>());
        fNodes.back()->ticker = ticker;
        LinkTickerNode(&g.tickerList, fNodes.back().get());
    }
    // Builds the request first and links the ticker afterwards, so the ticker is not yet in
    // g.tickerList while its own type is being chosen. A refused ticker is linked as well; its
    // error is only visible through result.
    TickerRec* Built(const char* symbol, UInt32 type, OSErr* result = nullptr)
    {
        TickerRec* t = NewTicker(symbol);
        const OSErr err = BuildHTTPCommand(t, type);
        if (result)
            *result = err;
        Link(t);
        return t;
    }

    std::vector<std::string> fAlerts;
    // Owns the tickers, which come from calloc and are therefore released with free in TearDown.
    std::vector<TickerRec*> fTickers;
    std::vector<std::unique_ptr<TickerLLRec>> fNodes;
    TickerLLRec* fSavedList = nullptr;
};

TEST_F(QuoteRequests, TickTypeTable)
{
    // Tickers of the single-symbol types already registered: a new ticker of
    // their symbol is given their type again.
    const struct {
        const char* symbol;
        UInt32 type;
    } registered[] = {{"ZYX", 1}, {"QQQ_AB", 7}, {"FAST", 9}, {"FUND", 10}, {"FRT", 12}, {"PAGE", 5}, {"BCS", 8},
                      {"CHART", 11}};
    // These tickers are linked without building a request, so they contribute a symbol and a type
    // but no batch that a case could join.
    for (const auto& r : registered)
        Link(NewTicker(r.symbol, r.type));

    struct Case {
        const char* symbol;
        UInt32 asked;
        UInt32 chosen;
        UInt32 capacity;  // 0: no request
        UInt32 minBytes;
        std::string url;
    };
    // Asking for a type does not guarantee it. MSFT asked as 7 ends as 3, while FMAGX asked as 9
    // ends as 2 and is sent as FMAGX.X. The asked type 0 leaves the choice to the symbol and to
    // the registered tickers, so ZYX gets its registered type 1.
    const Case cases[] = {
        {"IBM", 3, 3, 50, 144, kHost + kCSV3 + "IBM"},
        {"FMAGX.X", 2, 2, 50, 144, kHost + kCSV2 + "FMAGX.X"},
        {"ESH06", 4, 4, 1, 64000, kHost + "/quotes/options.jsp?s=ESH06"},
        {"^DJI", 0, 3, 50, 144, kHost + kCSV3 + "%5EDJI"},
        {"EURUSD=X", 0, 3, 50, 144, kHost + kCSV3 + "EURUSD%3DX"},
        {"MSFT", 1, 3, 50, 144, kHost + kCSV3 + "MSFT"},     // a new symbol gets a CSV type
        {"MSFT", 7, 3, 50, 144, kHost + kCSV3 + "MSFT"},
        {"MSFT", 12, 3, 50, 144, kHost + kCSV3 + "MSFT"},
        {"FMAGX", 9, 2, 50, 144, kHost + kCSV2 + "FMAGX.X"},
        {"ZYX", 0, 1, 1, 0, kHost + "/q?d=t&s=ZYX"},
        {"QQQ_AB", 0, 7, 1, 28000, kHost + "/dl/frt/M?IM=quotes&type=Quote&symbol=QQQ_AB"},
        {"FAST", 0, 9, 1, 6270, kHost + "/custom/quote-fast.asp?symb=FAST"},
        {"FUND", 0, 10, 1, 5560, kHost + "/custom/quote-fast.asp?symb=FUND"},
        {"FRT", 0, 12, 1, 28000, kHost + "/dl/frt/M?IM=quotes&type=Quote&symbol=FRT"},
        {"ABC+", 0, 6, 0, 0, ""},
        {"PAGE", 0, 5, 0, 0, ""},
        {"BCS", 0, 8, 0, 0, ""},
        {"CHART", 0, 11, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " asked " + std::to_string(c.asked));
        fAlerts.clear();
        TickerRec* t = NewTicker(c.symbol);
        ASSERT_EQ(BuildHTTPCommand(t, c.asked), noErr);
        EXPECT_EQ(t->tickType, c.chosen);
        // A type without an implementation still returns noErr and is stored in the ticker. The
        // missing request and the single alert are the only signs.
        if (c.capacity == 0) {
            EXPECT_EQ(t->request, nullptr);
            ASSERT_EQ(fAlerts.size(), 1u);
            EXPECT_EQ(fAlerts[0], "BuildHTTPCommand - TickType: " + std::to_string(c.chosen) +
                                      " not implemented. Reenter '" + c.symbol + "'");
            continue;
        }
        ASSERT_NE(t->request, nullptr);
        EXPECT_TRUE(fAlerts.empty());
        EXPECT_EQ(t->request->capacity, c.capacity);
        EXPECT_EQ(t->request->minBytes, c.minBytes);
        EXPECT_EQ(std::string(t->request->url), c.url);
        // A batch counts its members in symbolCount and leaves tickCount at 0; a single-symbol
        // request does the reverse.
        EXPECT_EQ(t->request->symbolCount, c.capacity == 1 ? 0u : 1u);
        EXPECT_EQ(t->request->tickCount, c.capacity == 1 ? 1u : 0u);
        EXPECT_EQ(t->request->updateTimer, nullptr);
        EXPECT_NE(t->request->requestID, 0u);
        if (c.capacity > 1) {
            EXPECT_EQ(t->request->parseProc, &YahooRealTimeParseProc);
        }
        // Without this, ^DJI would join the batch left by IBM, and its URL would end in
        // "IBM,%5EDJI" instead of the symbol alone.
        DisposeAllQuoteRequests();  // every case starts without batches
        // Keeps the ticker from pointing at the request just disposed of.
        t->request = nullptr;
    }
}

TEST_F(QuoteRequests, TypesAboveTwelveAreRefusedUnchanged)
{
    for (UInt32 type : {13u, 14u, 15u, 0xFFFFFFFFu}) {
        // The starting type 99 is a marker: finding it afterwards proves that the refusal came
        // before tickType was written.
        TickerRec* t = NewTicker("IBM", 99);
        EXPECT_EQ(BuildHTTPCommand(t, type), kTickTypeOutOfRangeErr);
        EXPECT_EQ(t->tickType, 99u);
        EXPECT_EQ(t->request, nullptr);
    }
    EXPECT_EQ(CountQuoteRequests(), 0u);
}

TEST_F(QuoteRequests, SymbolsThatCannotBeSentAreRefused)
{
    struct {
        const char* symbol;
        const char* encoded;  // NULL: refused
    } const cases[] = {
        {"IBM", "IBM"},         {"BRK.B", "BRK.B"},   {"^GSPC", "%5EGSPC"}, {"A&B", "A%26B"},
        {"A#B", "A%23B"},       {"A/B", "A%2FB"},     {"Q?s=x", "Q%3Fs%3Dx"}, {"A%", "A%25"},
        {"A,B", nullptr},       {"A B", nullptr},     {"A\tB", nullptr},     {"A\x7F", nullptr},
        {"\xC3\xA9", nullptr},  {"", nullptr},
    };
    for (const auto& c : cases) {
        // The leading "x" shows that encoding appends to existing text, and that a refused symbol
        // leaves the string exactly as it was.
        std::string url = "x";
        EXPECT_EQ(AppendEncodedSymbol(url, c.symbol), c.encoded != nullptr) << c.symbol;
        EXPECT_EQ(url, c.encoded ? std::string("x") + c.encoded : "x") << c.symbol;
    }

    OSErr err = noErr;
    // A comma separates symbols within a batch URL, so "A,B" would read as two symbols there.
    TickerRec* comma = Built("A,B", 3, &err);
    EXPECT_EQ(err, paramErr);
    EXPECT_EQ(comma->request, nullptr);
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_NE(fAlerts[0].find("'A,B'"), std::string::npos);
    // A batch built before it is untouched by the refusal.
    TickerRec* ibm = Built("IBM", 3);
    Built("A B", 3, &err);
    EXPECT_EQ(err, paramErr);
    EXPECT_EQ(ibm->request->symbolCount, 1u);
    EXPECT_EQ(std::string(ibm->request->url), kHost + kCSV3 + "IBM");
}

TEST_F(QuoteRequests, FiftySymbolsFillABatch)
{
    std::vector<TickerRec*> tickers;
    std::string symbols;
    for (int i = 0; i < 50; ++i) {
        const std::string symbol = "S" + std::to_string(i);
        tickers.push_back(Built(symbol.c_str(), 3));
        symbols += (i ? "," : "") + symbol;
        EXPECT_EQ(tickers.back()->request, tickers.front()->request);
        // Each symbol adds 144 to the expected minimum reply size, so a full batch of 50 reaches
        // 7200.
        EXPECT_EQ(tickers.back()->request->minBytes, 144u * (i + 1));
    }
    QuoteRequestRec* batch = tickers.front()->request;
    EXPECT_EQ(batch->symbolCount, 50u);
    EXPECT_EQ(std::string(batch->url), kHost + kCSV3 + symbols);
    EXPECT_STREQ(batch->symbols[49], "S49");

    TickerRec* next = Built("S50", 3);
    ASSERT_NE(next->request, batch) << "a full batch is not joined";
    EXPECT_EQ(next->request->symbolCount, 1u);
    EXPECT_EQ(std::string(next->request->url), kHost + kCSV3 + "S50");

    // A symbol leaving makes room again, and the next ticker takes it.
    LeaveQuoteRequest(tickers[10]);
    EXPECT_EQ(tickers[10]->request, nullptr);
    EXPECT_EQ(batch->symbolCount, 49u);
    EXPECT_EQ(batch->minBytes, 144u * 49);
    // The symbols behind the gap move down one place: S11 goes from index 11 to 10 and S49 to 48.
    // That frees index 49, where LATE lands below.
    EXPECT_STREQ(batch->symbols[10], "S11");
    TickerRec* late = Built("LATE", 3);
    EXPECT_EQ(late->request, batch);
    EXPECT_STREQ(batch->symbols[49], "LATE");
}

TEST_F(QuoteRequests, LongBatchURLsGrowTheirBlock)
{
    // 50 symbols of 11 characters, each "%5E"-encoded at the front.
    std::vector<TickerRec*> tickers;
    for (int i = 0; i < 50; ++i) {
        char symbol[12];
        // One caret, seven letters and three digits make 11 characters, which with the terminator
        // exactly fill the 12-byte buffer.
        std::snprintf(symbol, sizeof symbol, "^ABCDEFG%03d", i);
        tickers.push_back(Built(symbol, 3));
    }
    const std::string url = tickers.front()->request->url;
    // Each symbol takes 13 characters once the caret becomes "%5E", so 50 symbols and 49 commas
    // add 699 characters to the prefix.
    EXPECT_EQ(url.size(), kHost.size() + kCSV3.size() + 50 * 13 + 49);
    EXPECT_EQ(url.substr(url.size() - 13), "%5EABCDEFG049");
}

TEST_F(QuoteRequests, TypeTwoJoinsATypeThreeBatchWithoutLosingTheDividend)
{
    TickerRec* ibm = Built("IBM", 3);
    TickerRec* fund = Built("FMAGX.X", 2);
    // The ticker keeps its own type 2 although the batch it joined still reports type 3.
    EXPECT_EQ(fund->tickType, 2u);
    ASSERT_EQ(fund->request, ibm->request);
    EXPECT_EQ(std::string(ibm->request->url), kHost + kCSV3 + "IBM,FMAGX.X") << "the dividend field stays asked";
    EXPECT_EQ(QuoteRequestTickType(ibm->request), 3u);
}

TEST_F(QuoteRequests, ABatchMadeByTypeTwoIsNeverJoined)
{
    TickerRec* fund = Built("FMAGX.X", 2);
    EXPECT_EQ(std::string(fund->request->url), kHost + kCSV2 + "FMAGX.X");
    // Joining the type-2 batch would cost this ticker its dividend, as that URL does not ask for
    // the field, so a second batch is started.
    TickerRec* ibm = Built("IBM", 3);
    EXPECT_NE(ibm->request, fund->request);
    TickerRec* fund2 = Built("FCNTX.X", 2);
    EXPECT_EQ(fund2->request, ibm->request) << "type 2 looks for type-3 batches only";
    EXPECT_EQ(fund->request->symbolCount, 1u);
}

TEST_F(QuoteRequests, ARequestLivesWhileItHasTickers)
{
    TickerRec* a = Built("AAA", 3);
    TickerRec* b = Built("BBB", 3);
    TickerRec* single = Built("ESH06", 4);
    QuoteRequestRec* batch = a->request;
    QuoteRequestRec* one = single->request;
    // IDs are copied out up front so that later lookups need not read a record that may have been
    // freed.
    const UInt32 batchID = batch->requestID;
    const UInt32 oneID = one->requestID;
    ASSERT_NE(batchID, oneID);
    EXPECT_EQ(FindLiveQuoteRequest(batchID), batch);
    EXPECT_EQ(QuoteRequestTicker(batch), a);

    // The ticker that made the batch leaves: the batch goes on.
    LeaveQuoteRequest(a);
    EXPECT_EQ(FindLiveQuoteRequest(batchID), batch);
    // The lookup gives the ticker that made the batch, not just any member, so it is null here
    // although BBB is still in it.
    EXPECT_EQ(QuoteRequestTicker(batch), nullptr);
    // A null callback means that no download holds a request. Both requests survive because each
    // still has a ticker.
    FreeDeadQuoteRequests(nullptr);
    EXPECT_EQ(CountQuoteRequests(), 2u);

    LeaveQuoteRequest(b);
    LeaveQuoteRequest(single);
    EXPECT_EQ(FindLiveQuoteRequest(batchID), nullptr);
    EXPECT_EQ(FindLiveQuoteRequest(oneID), nullptr);
    // A download still holding one keeps it until it lets go.
    static UInt32 sHeld;
    sHeld = batchID;
    // Only the batch is reported as held, so the single request is freed and the count drops from
    // 2 to 1.
    FreeDeadQuoteRequests([](UInt32 id) { return id == sHeld; });
    EXPECT_EQ(CountQuoteRequests(), 1u);
    EXPECT_EQ(FindLiveQuoteRequest(batchID), nullptr) << "held, but not live";
    FreeDeadQuoteRequests(nullptr);
    EXPECT_EQ(CountQuoteRequests(), 0u);
}

TEST_F(QuoteRequests, ASingleRequestDiesWithItsTicker)
{
    TickerRec* single = Built("ESH06", 4);
    const UInt32 id = single->request->requestID;
    EXPECT_NE(FindLiveQuoteRequest(id), nullptr);
    // Unlinked from the registry without a word (the registry frees it).
    g.tickerList = nullptr;
    // A single request is live only while its ticker can be found in g.tickerList, so emptying the
    // list is enough to end it.
    EXPECT_EQ(FindLiveQuoteRequest(id), nullptr);
    // A later ticker at the same address is not taken for it.
    Link(single);
    // The record and its address are unchanged, but the ID is now 1001 where the request was built
    // for 1000, so the lookup must fail.
    single->tickerID += 1;
    EXPECT_EQ(FindLiveQuoteRequest(id), nullptr);
}

TEST_F(QuoteRequests, TheLastSymbolTakesTheUpdateTimerWithIt)
{
    TickerRec* a = Built("AAA", 3);
    TickerRec* b = Built("BBB", 3);
    QuoteRequestRec* batch = a->request;
    ASSERT_EQ(toolbox::InstallEventLoopTimer(100, 100, [](toolbox::EventLoopTimerRef) {}, &batch->updateTimer), noErr);
    EXPECT_EQ(FindQuoteRequestByUpdateTimer(batch->updateTimer), batch);
    LeaveQuoteRequest(a);
    EXPECT_NE(batch->updateTimer, nullptr);
    LeaveQuoteRequest(b);
    // The record can still be read here, because leaving does not free it; that waits for
    // FreeDeadQuoteRequests.
    EXPECT_EQ(batch->updateTimer, nullptr);
}

TEST_F(QuoteRequests, ServersAreSettings)
{
    // The fixture's override would hide both the stored settings and the built-in defaults.
    unsetenv("VANTREL_QUOTE_HOST");
    EXPECT_EQ(QuoteServerForTickType(3), "http://download.finance.yahoo.com");
    // A usable setting is a scheme and host with an optional port, and one trailing slash is
    // dropped. A path with a query, a user name, an empty host or an eight-digit port brings back
    // the default server.
    struct {
        const char* setting;
        const char* server;
    } const cases[] = {
        {"http://quotes.example.net", "http://quotes.example.net"},
        {"https://quotes.example.net:8443/", "https://quotes.example.net:8443"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"file:///etc/passwd", "http://download.finance.yahoo.com"},
        {"http://evil.example/path?x=", "http://download.finance.yahoo.com"},
        {"http://user@host", "http://download.finance.yahoo.com"},
        {"http://", "http://download.finance.yahoo.com"},
        {"http://host:99999999", "http://download.finance.yahoo.com"},
    };
    for (const auto& c : cases) {
        toolbox::SetAppValue("QuoteServer_YahooCSV", toolbox::PlistValue(c.setting));
        EXPECT_EQ(QuoteServerForTickType(2), c.server) << c.setting;
    }
    toolbox::SetAppValue("QuoteServer_YahooCSV", toolbox::PlistValue("http://csv.example.net"));
    EXPECT_EQ(QuoteServerForTickType(4), "http://www.futuresource.com") << "each source has its own";

    // The environment override outranks the settings and applies to every source tested, unlike
    // the setting above, which left type 4 alone.
    setenv("VANTREL_QUOTE_HOST", "http://127.0.0.1:5555", 1);
    EXPECT_EQ(QuoteServerForTickType(3), "http://127.0.0.1:5555");
    EXPECT_EQ(QuoteServerForTickType(4), "http://127.0.0.1:5555");
    setenv("VANTREL_QUOTE_HOST", "javascript:alert(1)", 1);
    // The fallback is the stored setting, not the built-in default.
    EXPECT_EQ(QuoteServerForTickType(3), "http://csv.example.net") << "a bad override is ignored";
    // Settings outlast the fixture, so they are removed by hand.
    toolbox::SetAppValue("QuoteServer_YahooCSV", std::nullopt);

    // The custom chart pages' paths are settings that must end in "symb=".
    setenv("VANTREL_QUOTE_HOST", kHost.c_str(), 1);
    toolbox::SetAppValue("QuotePath_BigChartsFast", toolbox::PlistValue("/my/page.asp?x=1&symb="));
    EXPECT_EQ(QuoteURLPrefix(9), kHost + "/my/page.asp?x=1&symb=");
    toolbox::SetAppValue("QuotePath_BigChartsFast", toolbox::PlistValue("/my/page.asp?s="));
    // Types 9 and 10 share this path setting, and one with the wrong ending gives way to the
    // default path.
    EXPECT_EQ(QuoteURLPrefix(10), kHost + "/custom/quote-fast.asp?symb=");
    toolbox::SetAppValue("QuotePath_BigChartsFast", std::nullopt);
    // Type 0 yields a placeholder text with no server in front, and a type above 12 yields an
    // empty string.
    EXPECT_EQ(QuoteURLPrefix(0), "kUndefinedTickType");
    EXPECT_EQ(QuoteURLPrefix(13), "");
}

}  // namespace
