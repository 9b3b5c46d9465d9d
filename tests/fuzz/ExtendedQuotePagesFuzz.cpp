// Fuzz target of the extended quote page readers (the detailed stock page,
// the real-time stock quote and the underlying price of an option page).
#include "engine/ExtendedQuotePages.h"
#include "engine/TickRecords.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page = fuzzsupport::Text(data, size);
    struct {
        ExtendedTickRec extended;
        unsigned char guard[32];
    } r{};
    std::memset(r.guard, 0x5A, sizeof r.guard);
    ParseExtendedYahooStockProc("IBM", page.c_str(), &r.extended);
    ParseFreeRealTimeStockQuote("IBM", page.c_str(), &r.extended);
    ParseYahooDelayedUnderlyingPrice(page.c_str());
    for (unsigned char b : r.guard)
        if (b != 0x5A)
            std::abort();
    return 0;
}
