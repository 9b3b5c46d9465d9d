// Fuzz targets of the logs read back: tick logs (line by line, up to a
// time, the search by time and the last line) and the daily and option
// history logs (lines, tables by expiration, the last quote).
// readers: Tick History
#include "engine/HistoryLogs.h"
#include "engine/TickLog.h"
#include "foundation/PtrBlocks.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* file = std::tmpfile();
    if (!file)
        std::abort();
    if (size)
        std::fwrite(data, 1, size, file);
    std::rewind(file);
    // Enough reads for every line of the largest input, and then some.
    const size_t lines = size + 2;
#if defined(FUZZ_READER_Tick)
    GenericTickRec tick{};
    for (size_t i = 0; i < lines && GetTickFromFile(file, &tick) == 0; ++i) {
    }
    std::rewind(file);
    UInt32 until = 0;
    std::memcpy(&until, data, size < 4 ? size : 4);
    for (size_t i = 0; i < lines && GetTickFromFileWithTime(file, &tick, until) == noErr; ++i)
        until += 60;
    SetLocationInTickFile(file, tick.time, 0, long(size));
    GetTickFromFile(file, &tick);
    ReadLastTickOfFile(file, &tick, false);
#else
    GenericTickRec day{};
    for (size_t i = 0; i < lines && GetEndOfDayTickFromFile(file, &day) == 0; ++i) {
    }
    std::rewind(file);
    GenericOptionTickRec option{};
    for (size_t i = 0; i < lines && GetOptionTickerFromFile(file, &option) == noErr; ++i) {
    }
    std::rewind(file);
    UInt32 expiration = option.expiration;
    for (size_t i = 0; i < lines; ++i) {
        Ptr table = nullptr;
        const OSErr err = ReadOptionsTableFromFile(file, &table, expiration);
        if (table && GetPtrSize(table) % kOptionTickRecSize != 0)
            std::abort();
        DisposePtr(table);
        if (err != noErr)
            break;
    }
    ReadLastOptionsQuoteFromFile(file, &option);
#endif
    std::fclose(file);
    return 0;
}
