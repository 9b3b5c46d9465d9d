/*
 * Builds web addresses for symbol and lookup pages from a configurable host, a fixed path and
 * query, and for symbol pages the encoded symbol. Each symbol page's prefix ends just where the
 * symbol belongs, so one shared step at the end appends it for every page. Only the charts have
 * more query text after it. Nothing is opened here: callers get a string, and an empty one from
 * SymbolPageURL means there is no page to open.
 */
#include "engine/SymbolPages.h"

#include "engine/QuoteRequests.h"
#include "engine/TickRecords.h"
#include "toolbox/Preferences.h"

namespace {

// A setting that is absent, not a string or empty gives the fallback, so clearing it restores the
// default.
std::string PageServer(const char* key, const char* fallback)
{
    if (auto value = toolbox::CopyAppValue(key); value && value->asString() && !value->asString()->empty())
        return *value->asString();
    return fallback;
}

}  // namespace

std::string SymbolPageURL(SymbolPage page, const char* symbol)
{
    std::string prefix;
    const char* rest = "";
    switch (page) {
    // Each host is the setting "QuotePageServer_<page>"; the quote source's
    // own pages default to its server.
    case SymbolPage::OptionChain:
        prefix = ServerSetting("QuotePageServer_OptionChain", QuoteServerForTickType(kYahooDelayedDetailedTickType)) +
                 "/q/os?s=";
        break;
    case SymbolPage::DetailedQuote:
        prefix =
            ServerSetting("QuotePageServer_DetailedQuote", QuoteServerForTickType(kYahooDelayedDetailedTickType)) +
            "/q?d=t&s=";
        break;
    case SymbolPage::MessageBoard:
        prefix = ServerSetting("QuotePageServer_MessageBoard", "http://messages.finance.yahoo.com") +
                 "/?action=q&board=";
        break;
    case SymbolPage::StockDetails:
        prefix = ServerSetting("QuotePageServer_StockDetails", "http://www.nasdaq.com") + "/cgi-bin/details?Symbol=";
        break;
    case SymbolPage::Earnings:
        prefix = ServerSetting("QuotePageServer_Earnings", "http://www.earnings.com") + "/stocks.asp?symbol=";
        break;
    case SymbolPage::Chart1Day:
    case SymbolPage::Chart5Days:
    case SymbolPage::Chart3Months:
        // Unlike the other settings, this one holds a folder address and not just a host: the page
        // name is joined on directly, so the value must end with a slash.
        prefix = PageServer("ChartPageLocation", "http://www.chartpages.example.com/charts/") +
                 "html-intchart-rt.asp?symb=";
        rest = page == SymbolPage::Chart1Day
                   ? "&time=1dy&freq=5mi&type=4&ma=2&maval=&uf=8&lf=4&lf2=268435456&lf3=32&x=26&y=4"
               : page == SymbolPage::Chart5Days
                   ? "&time=5dy&freq=15mi&type=4&ma=2&maval=&uf=8&lf=4&lf2=268435456&lf3=32&x=0&y=0"
                   : "&time=3mo&freq=1dy&type=4&ma=2&maval=&uf=8&lf=4&lf2=268435456&lf3=32&x=0&y=0";
        break;
    }
    // The symbol goes in before rest is added: "ABC" on a one-day chart gives "symb=ABC&time=1dy"
    // and so on. A null, empty or unencodable symbol gives no address at all, not one with a blank
    // query.
    if (!symbol || !symbol[0] || !AppendEncodedSymbol(prefix, symbol))
        return {};
    return prefix + rest;
}

std::string LookupPageURL(LookupPage page)
{
    if (page == LookupPage::Futures)
        return ServerSetting("QuotePageServer_FuturesLookup", QuoteServerForSource("FutureSource")) +
               "/quotes/symbols.jsp?s=&x=20&y=7";
    return ServerSetting("QuotePageServer_SymbolLookup", QuoteServerForTickType(kYahooDelayedDetailedTickType)) + "/l";
}
