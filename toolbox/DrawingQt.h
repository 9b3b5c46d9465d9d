// Internal to the toolbox: the Qt side of drawing, for the services that
// show images. Never included outside toolbox/.
#pragma once

#include "toolbox/Drawing.h"

class QImage;
class QWidget;

namespace toolbox {

// The decoded picture; null for a null image.
const QImage* ImagePixels(const Image& image);

// The widget's pixels as its window last showed them, into the bitmap's
// top-left corner; paramErr for a widget that is not shown.
OSStatus CopyWidgetShownPixels(QWidget* widget, BitmapContext& bitmap);

}  // namespace toolbox
