// Symbol normalisation and the choice of a quote source (tick type).
#include "engine/SymbolNormalisation.h"

#include "engine/Tickers.h"
#include "foundation/Globals.h"

#include <cstring>
#include <string>

namespace {

// The tick type of the first registered ticker of this symbol; 0 when none.
short RegisteredTickType(const std::string& symbol)
{
    if (symbol.size() > kMaxSymbolLength)
        return 0;  // no ticker's symbol is that long
    const TickerRec* ticker = GetTickerFromSymbol(symbol.c_str());
    return ticker ? short(ticker->tickType) : 0;
}

bool Contains(const std::string& s, const char* part)
{
    return s.find(part) != std::string::npos;
}

// Chosen from the symbol's shape; may remove a '_' and append ".X".
short TickTypeFromShape(std::string& s)
{
    if (const size_t underscore = s.find('_'); underscore != std::string::npos)
        s.erase(underscore, 1);
    if (!s.empty() && s[0] == '^')
        return 3;
    if (Contains(s, "+"))
        return 6;
    if (Contains(s, ".") || Contains(s, "=X") || s.size() < 5)
        return 3;
    if (!Contains(s, ".X"))
        s += ".X";
    return 2;
}

}  // namespace

short BestTickTypeForSymbol(char* symbol, short tickType)
{
    if (!symbol)
        return kRefusedSymbolTickType;
    size_t length = 0;
    while (length <= kMaxSymbolLength && symbol[length] != '\0')
        ++length;
    if (length > kMaxSymbolLength)
        return kRefusedSymbolTickType;

    // Worked on a copy, so a symbol that would not fit is left untouched.
    std::string s = WithIndexCaret(std::string_view(symbol, length));

    switch (tickType) {
    case 0:
    case 9:
    case 10:  // these sources are no longer asked for: choose again
        tickType = RegisteredTickType(s);
        if (tickType == 0)
            tickType = TickTypeFromShape(s);
        break;
    case 7:  // option symbols as ROOT_SUFFIX
        if (!Contains(s, "_"))
            s.insert(s.size() >= 2 ? s.size() - 2 : 0, "_");
        break;
    case 2:  // funds carry ".X"
        if (!Contains(s, ".X"))
            s += ".X";
        break;
    case 4:  // futures with a two-digit year
        if (!Contains(s, "0"))
            s.insert(s.empty() ? 0 : s.size() - 1, "0");
        break;
    default:
        break;
    }

    if (s.size() > kMaxSymbolLength)
        return kRefusedSymbolTickType;
    std::memcpy(symbol, s.c_str(), s.size() + 1);
    return tickType;
}
