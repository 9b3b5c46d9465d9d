// Fuzz target of the level-2 book reply: the reply in the window record's
// buffer (without a window), read into its bid and ask rows.
#include "tests/fuzz/FuzzSupport.h"
#include "windows/Level2Window.h"

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::Application();
    auto info = std::make_unique<Level2WindowInfoStruct>();
    std::memset(info.get(), 0, sizeof *info);
    const size_t n = size < sizeof info->buffer - 1 ? size : sizeof info->buffer - 1;
    std::memcpy(info->buffer, data, n);
    info->bytesReceived = SInt32(n);
    ParseArchapelagoLevel2QuotesBuffer(info.get());
    if (info->bidRowCount < 0 || info->bidRowCount > kLevel2MaxRows || info->askRowCount < 0 ||
        info->askRowCount > kLevel2MaxRows)
        std::abort();
    for (const Level2Row& row : info->bidRows)
        if (!std::memchr(row.participant, 0, sizeof row.participant) || !std::memchr(row.time, 0, sizeof row.time))
            std::abort();
    return 0;
}
