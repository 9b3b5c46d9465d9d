// Fuzz targets of graph documents (.vtl): the property list read and
// checked as a document, its drawing records decoded, and what loads
// rendered into an image as a chart draws it.
// readers: Read Render
#include "charts/DrawObjects.h"
#include "charts/DrawRendering.h"
#include "charts/GraphDocument.h"
#include "tests/fuzz/FuzzSupport.h"
#include "toolbox/Drawing.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::WriteScratch("Fuzz.vtl", data, size);
    GraphDocument document;
    std::string why;
    if (ReadGraphDocument(path, &document, &why) != noErr) {
        if (why.empty())
            std::abort();  // every refusal says why
        return 0;
    }
#if defined(FUZZ_READER_Read)
    for (const auto& [key, value] : document.settings)
        if (!GraphDocumentSettingRange(key, document.endOfDay))
            std::abort();
    if (!IsAcceptableChartSymbol(document.symbol))
        std::abort();
#endif
    if (!document.drawingObjects)
        return 0;
    DrawObjList list;
    LoadFromArrayDrawingObjects(&list, nullptr, *document.drawingObjects);
#if defined(FUZZ_READER_Render)
    fuzzsupport::Application();
    toolbox::BitmapContext bitmap(64, 64, toolbox::Origin::BottomLeft);
    RenderDrawObjList(&bitmap, &list, 1);
#endif
    ReleaseDrawObjList(&list);
    return 0;
}
