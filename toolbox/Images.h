// Image views and link text views: controls that show what was fetched from
// the web. Both are plain labels in the interface file (a QLabel named
// "SIGN:id").
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/Status.h"

#include <string>

namespace toolbox {

enum class ImageScaling {
    None,         // at its own size, top-left in the view
    ScaleToFit,   // the whole image in the view, its proportions kept
};

// Shows the image in the view and redraws it; a null image or a control
// that is no label is refused with paramErr and the view keeps what it had.
OSStatus SetImageViewImage(ControlRef control, const Image& image, ImageScaling scaling);
// The size of the image shown; 0 x 0 when none.
int ImageViewImageWidth(ControlRef control);
int ImageViewImageHeight(ControlRef control);
// A serial number that changes with every image shown (tests tell one
// image from the next by it).
unsigned ImageViewImageSerial(ControlRef control);

// A link: the text, underlined, opens the URL in the browser when clicked
// (through OpenURLInBrowser, so only http and https addresses open).
OSStatus SetLinkTextView(ControlRef control, const std::string& url, const std::string& text);
std::string GetLinkTextViewURL(ControlRef control);
std::string GetLinkTextViewText(ControlRef control);
// A click on the link, as the mouse would make it.
OSStatus ClickLinkTextView(ControlRef control);

}  // namespace toolbox
