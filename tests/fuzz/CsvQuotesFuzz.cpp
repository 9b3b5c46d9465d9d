// Fuzz target of the CSV quote answers: the answer in a connection slot of
// a batch of symbols, read once while it still arrives and once at its
// end; at most one tick a symbol, each within the batch's room.
#include "engine/DownloadQueue.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequest.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kSymbols[] = {"IBM", "MSFT", "AAPL", "^DJI", "BRK.B"};
    constexpr UInt32 kCapacity = 8;
    std::vector<std::array<char, 12>> symbols(kCapacity);
    for (size_t i = 0; i < std::size(kSymbols); ++i)
        std::strncpy(symbols[i].data(), kSymbols[i], 11);
    std::vector<GenericTickRec> ticks(kCapacity + 1);
    ticks.back().time = 0xDEADBEEF;
    QuoteRequestRec request{};
    request.capacity = kCapacity;
    request.symbolCount = UInt32(std::size(kSymbols));
    request.symbols = reinterpret_cast<char(*)[12]>(symbols.data());
    request.ticks = ticks.data();
    request.parseProc = YahooRealTimeParseProc;
    request.requestID = 7;
    auto slot = std::make_unique<IORec>();
    std::memset(slot.get(), 0, sizeof(IORec));
    slot->request.quoteRequest = &request;
    slot->request.requestID = 7;
    const size_t n = std::min(size, sizeof slot->buffer - 1);
    std::memcpy(slot->buffer, data, n);
    slot->buffer[n] = 0;
    slot->bytesRead = UInt32(n);
    for (bool final : {false, true}) {
        request.tickCount = 0;
        slot->finalParse = final;
        YahooRealTimeParseProc(slot.get());
        if (request.tickCount > request.symbolCount || ticks.back().time != 0xDEADBEEF)
            std::abort();
    }
    return 0;
}
