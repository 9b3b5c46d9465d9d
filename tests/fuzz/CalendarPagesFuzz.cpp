// Fuzz targets of the earnings and economic calendar pages: every cell a
// row holds stays within its field.
// readers: Earnings Economic
#include "tests/fuzz/FuzzSupport.h"
#include "windows/EarningsCalendar.h"
#include "windows/EconomicCalendar.h"

#include <cstring>
#include <vector>

namespace {

template <size_t N>
void CheckField(const char (&field)[N])
{
    if (!std::memchr(field, 0, N))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string page = fuzzsupport::Text(data, size);
#if defined(FUZZ_READER_Earnings)
    std::vector<EarningsCalendarInfoRec> rows;
    ReadEarningsCalendarRows(page.data(), &rows);
    for (const EarningsCalendarInfoRec& r : rows) {
        CheckField(r.date);
        CheckField(r.company);
        CheckField(r.symbol);
        CheckField(r.eps);
        CheckField(r.time);
    }
#else
    for (const EcoCalendarInfoRec& r : ReadEconomicCalendarRows(page.data())) {
        CheckField(r.date);
        CheckField(r.news);
        CheckField(r.revisedFrom);
    }
#endif
    // The page itself is never written.
    if (page != fuzzsupport::Text(data, size))
        std::abort();
    return 0;
}
