// Symbols as the user typed them, made ready for the quote sources: the
// index names that the quote service knows only with a caret, the spelling
// an explicitly requested source expects, and the choice of a source when
// none was asked for.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"

#include <string>
#include <string_view>

// No quote source: the symbol is too long for a ticker.
enum { kRefusedSymbolTickType = 0 };

// The symbol with the caret that the quote service needs on the index
// names "DJI", "IXIC" and "SPX": the one rewriting of a symbol registered
// without a chosen source (tick type 0). Header-only, so that plug-ins,
// which link none of the application's code, compare symbols as the
// application registers them.
inline std::string WithIndexCaret(std::string_view symbol)
{
    if (symbol == "DJI" || symbol == "IXIC" || symbol == "SPX")
        return "^" + std::string(symbol);
    return std::string(symbol);
}

// The tick type to use for symbol. `symbol` is rewritten in place and needs
// room for two more characters than it holds. A symbol longer than
// kMaxSymbolLength, or one that the rewriting would make longer, is left
// as it was and gets kRefusedSymbolTickType.
short BestTickTypeForSymbol(char* symbol, short tickType);
