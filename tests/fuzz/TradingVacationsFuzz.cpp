// Fuzz target of the "TradingVacations" holiday list: the text as read from
// the file (at most its read limit), cut short or whole.
#include "engine/TradingVacations.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<TradingVacationRec> table(kMaxTradingVacations + 1);
    table.back().date = 0xDEADBEEF;
    for (bool cut : {false, true}) {
        const TradingVacationsParse p =
            ParseTradingVacations(reinterpret_cast<const char*>(data), size, 0, table.data(), cut);
        if (p.count < 0 || p.count > kMaxTradingVacations || table.back().date != 0xDEADBEEF)
            std::abort();
        for (SInt16 i = 0; i < p.count; ++i)
            if (!std::memchr(table[size_t(i)].name, 0, sizeof table[size_t(i)].name))
                std::abort();
    }
    return 0;
}
