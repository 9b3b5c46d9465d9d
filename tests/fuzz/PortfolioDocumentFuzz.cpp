// Fuzz targets of portfolio documents (.folio): the packed header, tab and
// row records decoded from bytes (and encoded back), and a document opened
// end to end in a portfolio window, which is then closed. Documents with a
// password are decoded only: opening them asks the user.
// readers: Decode Open
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "windows/PortfolioDocument.h"

#include <algorithm>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PortfolioDocumentContents contents;
    const OSStatus decoded = DecodePortfolioDocument(data, size, &contents);
#if defined(FUZZ_READER_Decode)
    if (decoded == noErr) {
        // What was read writes and reads back to the same records.
        const std::vector<unsigned char> again = EncodePortfolioDocument(contents);
        PortfolioDocumentContents back;
        if (DecodePortfolioDocument(again.data(), again.size(), &back) != noErr || back.tabs.size() != contents.tabs.size())
            std::abort();
    }
#else
    if (decoded == noErr && HasPortfolioPassword(contents.header.password))
        return 0;
    fuzzsupport::Application();
    static const bool quiet = [] {
        toolbox::SetAlertHook([](const std::string&, const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string path = fuzzsupport::WriteScratch("Fuzz.folio", data, size);
    toolbox::FSRef ref{};
    if (toolbox::FSPathMakeRef(path, &ref) != noErr)
        std::abort();
    {
        fakefolio::PortfolioWindowScope scope;
        OpenTickerWindowDocument(&ref);
        for (toolbox::WindowRef w : toolbox::WindowsInOrder()) {
            const toolbox::Rect bounds = toolbox::GetWindowBounds(w);
            const toolbox::Rect screen = toolbox::GetMainScreenAvailableBounds();
            // A document never sizes a window past the screen (or the
            // window's own least size, above the headless screen's width).
            if (bounds.width() > std::max(screen.width(), 1024) || bounds.height() > std::max(screen.height(), 768))
                std::abort();
        }
    }
#endif
    return 0;
}
