// Fuzz targets of the two option-chain page readers. The records sit at an
// address that is 2 modulo 4, as packed records in a table may, so that a
// float written through a pointer into one shows as misaligned.
// readers: Yahoo FRT
#include "engine/HistoryLogs.h"
#include "engine/OptionChainPages.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string page = fuzzsupport::Text(data, size);
    constexpr short kCapacity = 24;
    constexpr size_t kGuard = 16;
    std::vector<unsigned char> room(2 + kCapacity * kOptionTickRecSize + kGuard + 4, 0x5A);
    // The vector's block is aligned for any type: 2 past it is 2 modulo 4.
    auto* records = reinterpret_cast<GenericOptionTickRec*>(room.data() + 2);
    std::memset(records, 0, kCapacity * kOptionTickRecSize);
    const unsigned char* guard = reinterpret_cast<unsigned char*>(records) + kCapacity * kOptionTickRecSize;
#if defined(FUZZ_READER_Yahoo)
    short count = 0;
    ParseYahooDelayedOptionQuoteTable(page.c_str(), "IBM", records, kCapacity, &count);
    if (count < 0 || count > kCapacity)
        std::abort();
    for (short i = 0; i < 4; ++i)
        ParseYahooDelayedOptionQuotePart(page.c_str(), &records[i], i);
#else
    for (short i = 0; i < kCapacity; ++i) {
        records[i].callPut = i % 2 ? 'P' : 'C';
        if (ParseFRTDelayedOptionTableQuotePart(page.c_str(), &records[i], i) != 0)
            break;
    }
#endif
    for (size_t i = 0; i < kGuard; ++i)
        if (guard[i] != 0x5A)
            std::abort();
    return 0;
}
