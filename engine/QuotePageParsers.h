// The page parsers of the tick types that fetch one symbol's HTML quote
// page: each finds fixed markers in the page in a fixed order and reads the
// value behind each into the request's tick; the company name goes to the
// ticker's extended quote the first time it is found. A missing marker
// returns the parser's code at once (the tick is then not used); every copy
// is bounded and no look before a marker starts before the page.
#pragma once

#include "foundation/MacTypes.h"

struct IORec;
struct GenericTickRec;
struct ExtendedTickRec;

enum : short {
    kPageFirstMarkerErr = 11,
    kPageCellMarkerErr = 12,
    kPageFundChangeErr = 13,
    kPageFundRangeErr = 16,
    kPageYahooLabelErr = 339,
    kPageBigChartsTimeErr = 533,
    kPageSymbolErr = 567,
    kPageFutureCellErr = 568,
    kPageYahooHeadingErr = 601,
    kPageYahooPriceErr = 602,
    kPageTradeTimeErr = 603,
    kPageYahooChangeErr = 605,
    kPageYahooSymbolPartErr = -500,
    kPageBigChartsPriceErr = -826,
};

short FutureSourceDelayedParseProc(IORec* slot);          // type 4
short YahooDelayedDetailedParseProc(IORec* slot);         // type 1
short FreeRealTimeDelayedOptionParseProc(IORec* slot);    // type 7
short BigChartsFastRealTimeParseProc(IORec* slot);        // type 9
short BigChartsFundFastRealTimeParseProc(IORec* slot);    // type 10
short FreeRealTimeDelayedParseProc(IORec* slot);          // type 12

// The same readers on a page held anywhere: the tick is the request's, the
// extended quote the ticker's (NULL when none).
short ParseFutureSourcePage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended);
short ParseYahooDetailedPage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended);
short ParseFreeRealTimeOptionPage(const char* page, const char* symbol, GenericTickRec* tick,
                                  ExtendedTickRec* extended);
short ParseBigChartsFastPage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended);
short ParseBigChartsFundPage(const char* page, const char* symbol, GenericTickRec* tick, ExtendedTickRec* extended);
short ParseFreeRealTimeStockPage(const char* page, const char* symbol, GenericTickRec* tick,
                                 ExtendedTickRec* extended);

// Start-up: the parsers of types 1, 4, 7, 9, 10 and 12 into the tick-type
// table.
void InstallQuotePageParsers();
