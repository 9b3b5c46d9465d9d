// One page of a PDF document drawn into a rectangle of a DrawContext.
#pragma once

#include "toolbox/Drawing.h"
#include "toolbox/Status.h"

#include <string>

namespace toolbox {

// Draws page pageIndex (from 0) of the document at path, scaled to fit
// rect (the context's own coordinates) with its proportions kept. fnfErr
// when the document cannot be read, paramErr for a page it does not have.
OSStatus DrawPdfPage(DrawContext& context, const std::string& path, int pageIndex, const RectF& rect);

// The number of pages of the document; 0 when it cannot be read.
int CountPdfPages(const std::string& path);

}  // namespace toolbox
