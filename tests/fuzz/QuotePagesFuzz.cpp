// Fuzz targets of the single-symbol quote page readers, one program each:
// the page as text, read for the symbol its fixture is about, into a tick
// and an extended quote with guard bytes after them.
// readers: Futures Detailed FRTOption BigChartsFast BigChartsFund FRTStock
#include "engine/QuotePageParsers.h"
#include "engine/TickRecords.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

namespace {

#if defined(FUZZ_READER_Futures)
constexpr auto kParse = ParseFutureSourcePage;
constexpr char kSymbol[] = "ESH07";
#elif defined(FUZZ_READER_Detailed)
constexpr auto kParse = ParseYahooDetailedPage;
constexpr char kSymbol[] = "IBM";
#elif defined(FUZZ_READER_FRTOption)
constexpr auto kParse = ParseFreeRealTimeOptionPage;
constexpr char kSymbol[] = "IBM_CR";
#elif defined(FUZZ_READER_BigChartsFast)
constexpr auto kParse = ParseBigChartsFastPage;
constexpr char kSymbol[] = "IBM";
#elif defined(FUZZ_READER_BigChartsFund)
constexpr auto kParse = ParseBigChartsFundPage;
constexpr char kSymbol[] = "FMAGX";
#else
constexpr auto kParse = ParseFreeRealTimeStockPage;
constexpr char kSymbol[] = "IBM";
#endif

struct Guarded {
    GenericTickRec tick{};
    unsigned char tickGuard[32];
    ExtendedTickRec extended{};
    unsigned char extendedGuard[32];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page = fuzzsupport::Text(data, size);
    Guarded r;
    std::memset(r.tickGuard, 0x5A, sizeof r.tickGuard);
    std::memset(r.extendedGuard, 0x5A, sizeof r.extendedGuard);
    kParse(page.c_str(), kSymbol, &r.tick, &r.extended);
    for (size_t i = 0; i < sizeof r.tickGuard; ++i)
        if (r.tickGuard[i] != 0x5A || r.extendedGuard[i] != 0x5A)
            std::abort();
    return 0;
}
