// Symbols as the user typed them, made ready for the quote sources: the
// index names that the quote service knows only with a caret, the spelling
// an explicitly requested source expects, and the choice of a source when
// none was asked for.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"

// No quote source: the symbol is too long for a ticker.
enum { kRefusedSymbolTickType = 0 };

// The tick type to use for symbol. `symbol` is rewritten in place and needs
// room for two more characters than it holds. A symbol longer than
// kMaxSymbolLength, or one that the rewriting would make longer, is left
// as it was and gets kRefusedSymbolTickType.
short BestTickTypeForSymbol(char* symbol, short tickType);
