// One-page PDF files: a drawing context whose user space is the page's
// media box in points, origin at the bottom left and y up, like the
// chart image. The page is made in memory and written atomically.
#pragma once

#include "toolbox/Drawing.h"
#include "toolbox/Status.h"

#include <memory>
#include <string>

namespace toolbox {

class PdfContext {
public:
    // A page with the media box {0, 0, width, height} for the file at path.
    PdfContext(const std::string& path, double width, double height);
    ~PdfContext();
    PdfContext(const PdfContext&) = delete;
    PdfContext& operator=(const PdfContext&) = delete;

    bool IsValid() const;
    DrawContext& Context();
    // The whole bitmap over rect, pixel for pixel, without lossy compression.
    void DrawBitmapLossless(const RectF& rect, const BitmapContext& bitmap);
    // Ends the page and writes the file through a temporary one and a
    // rename; the old file stays whole on failure. Once only.
    OSStatus Finish();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

}  // namespace toolbox
