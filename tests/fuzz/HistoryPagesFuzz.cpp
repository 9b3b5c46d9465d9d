// Fuzz targets of the history pages: the daily-history lines (each line of
// the input) and the one-day page, and the intraday-history page.
// readers: Daily Intraday
#include "engine/HistoryPages.h"
#include "engine/TickRecords.h"
#include "foundation/PtrBlocks.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzzsupport::Text(data, size);
#if defined(FUZZ_READER_Daily)
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        GenericTickRec tick{};
        ParseYahooHistoricalQuote(line.c_str(), &tick);
        start = end + 1;
    }
    GenericTickRec day{};
    std::strcpy(day.symbol, "IBM");
    ParseFoolHistoricalQuote(text.c_str(), &day);
#else
    GenericTickRec day{};
    day.price = 93.1f;
    day.dayChange = 1.1f;
    const GenericTickRec* const days[] = {nullptr, &day};
    for (const GenericTickRec* with : days) {
        Ptr block = ParseHistoricalIntradayData(text.c_str(), with);
        if (block && GetPtrSize(block) % sizeof(GenericTickRec) != 0)
            std::abort();
        DisposePtr(block);
    }
#endif
    return 0;
}
