// The colour chooser on QColorDialog.
#include "toolbox/ColorPicker.h"

#include "toolbox/Application.h"

#include <QColorDialog>

#include <algorithm>

namespace toolbox {

namespace {

// Gets a colour by one of two routes, the hook kept in a function-local static or, when that is
// empty, Qt's modal dialog, and PickColor copies the answer back.
ColorPickerHook& Hook()
{
    static ColorPickerHook sHook;
    return sHook;
}

}  // namespace

void SetColorPickerHook(ColorPickerHook hook)
{
    Hook() = std::move(hook);
}

OSStatus PickColor(const std::string& prompt, Color* color)
{
    if (!color)
        return paramErr;
    std::optional<Color> chosen;
    if (Hook()) {
        chosen = Hook()(*color);
    } else {
        InitApplication();
        // Components outside 0 to 1 are pulled to the nearer end, 1.2 to 1.0, since fromRgbF
        // expects that range.
        auto clamp = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
        const QColor start = QColor::fromRgbF(clamp(color->red), clamp(color->green), clamp(color->blue));
        const QColor picked = QColorDialog::getColor(start, nullptr, QString::fromStdString(prompt));
        if (picked.isValid())
            chosen = Color{picked.redF(), picked.greenF(), picked.blueF(), 1};
    }
    if (!chosen)
        return userCanceledErr;
    // The 1 that the dialog route puts into chosen's alpha is dropped here.
    color->red = chosen->red;
    color->green = chosen->green;
    color->blue = chosen->blue;
    return noErr;
}

}  // namespace toolbox
