// The web pages opened about a symbol by double-clicks and contextual
// menus: the portfolio window's, the result list's and the option scan's.
#pragma once

#include <string>

// The pages opened for a symbol by double-clicks and the contextual menu.
enum class SymbolPage {
    OptionChain,
    DetailedQuote,
    MessageBoard,
    StockDetails,
    Earnings,
    Chart1Day,
    Chart5Days,
    Chart3Months,
};
// The page's address with the symbol percent-encoded; empty for a symbol
// that cannot go into an address. The hosts are settings.
std::string SymbolPageURL(SymbolPage page, const char* symbol);

// The symbol lookup pages of the add-symbols sheet: the quote source's
// ("QuotePageServer_SymbolLookup", "/l") and the futures source's
// ("QuotePageServer_FuturesLookup", "/quotes/symbols.jsp?s=&x=20&y=7").
// Each host defaults to its source's quote server.
enum class LookupPage { Symbols, Futures };
std::string LookupPageURL(LookupPage page);
