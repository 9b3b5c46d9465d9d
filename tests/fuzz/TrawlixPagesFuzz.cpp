// Fuzz targets of the Trawlix scanner's inputs: the multi-quote pages and
// the exchange's symbol-list documents.
// readers: Quotes SymbolList
#include "script/Trawlix.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = fuzzsupport::Text(data, size);
#if defined(FUZZ_READER_Quotes)
    std::vector<FullTickRec> records;
    long count = 0;
    YahooTrawlixParseProc(text.c_str(), &records, &count);
    if (count < 0 || size_t(count) > records.size())
        std::abort();
#else
    const std::string list = ParseSymbolListDocument(text.c_str());
    (void)list;
#endif
    return 0;
}
