// Internal to the toolbox: the Qt side of drawing, for the services that
// show images. Never included outside toolbox/.
#pragma once

#include "toolbox/Drawing.h"

class QImage;

namespace toolbox {

// The decoded picture; null for a null image.
const QImage* ImagePixels(const Image& image);

}  // namespace toolbox
