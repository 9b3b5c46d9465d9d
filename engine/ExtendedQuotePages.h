// The extended quote pages: the detailed quote page that the Get-Info
// window reads into an ExtendedTickRec, a second quote service's page of
// the same facts, and the underlying price of a delayed option page; and
// the servers of the information windows (quote site, logos, chart images,
// order book), which are settings like the quote sources'.
//
// The parsers find fixed text markers in order and read the value after
// each; a search that starts some characters before a marker never starts
// before the page. Fields they do not reach stay as the caller left them.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"

#include <string>

enum : short {
    kExtendedQuoteNoHeadingErr = 601,    // the symbol's heading is missing
    kExtendedQuoteNoLabelErr = 602,      // "Trade Time", "Avg Vol" or "Market Cap" missing
    kExtendedQuoteNoTimeErr = 603,       // the trade time has no ':'
    kExtendedQuoteNoChangeColorErr = 1,  // the after-hours block lacks its change colour
    kFreeRealTimeNoSymbolErr = 11,
    kFreeRealTimeNoCellErr = 12,
};

short ParseExtendedYahooStockProc(const char* symbol, const char* page, ExtendedTickRec* extended);
short ParseFreeRealTimeStockQuote(const char* symbol, const char* page, ExtendedTickRec* extended);
// The first number after "<big><b>"; 0.0 without it.
float ParseYahooDelayedUnderlyingPrice(const char* page);

// The servers of the information windows: the setting
// "QuoteServer_<source>", or VANTREL_QUOTE_HOST for all of them (tests).
// The quote site is the quote pages' own server ("YahooPages"); the logo
// server ("Logos"), the chart-image service ("ChartImages", its page's path
// the setting "QuotePath_ChartImages", "/chart" by default) and the order-book server
// ("Level2Book") have no built-in host: empty until set.
std::string InformationServer(const char* source);
std::string ChartImagePagePath();

// The symbol percent-encoded for a query; empty for one that cannot be
// sent (blanks, control characters, ',').
std::string PercentEncodeSymbol(const char* symbol);
