// The drawing tools' colour conversions, colour picker and event senders.
#include "charts/DrawUtilities.h"

#include "toolbox/ColorPicker.h"

#include <algorithm>
#include <cmath>

// Converts between 16-bit colour components and those of CGrgba, runs the colour picker on such a
// colour, and sends command and hit events to their targets. PickSomeColor goes through both
// conversions, so its result falls on steps of 1/65535.
void ConvertRGBColorToCGrgba(const RGBColor* rgb, float alpha, CGrgba* out)
{
    if (!rgb || !out)
        return;
    out->red = float(rgb->red) / 65535.0f;
    out->green = float(rgb->green) / 65535.0f;
    out->blue = float(rgb->blue) / 65535.0f;
    out->alpha = alpha;
}

void ConvertCGrgbaToRGB(const CGrgba* color, RGBColor* out)
{
    if (!color || !out)
        return;
    // Out-of-range (or NaN) components would not fit 16 bits.
    auto component = [](float v) {
        // NaN is tested first because clamp would let it through, and converting it to an integer
        // is undefined. The product is cut off, not rounded: 0.5 gives 32767.5 and so 32767.
        const float held = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        return uint16_t(std::trunc(held * 65535.0f));
    };
    out->red = component(color->red);
    out->green = component(color->green);
    out->blue = component(color->blue);
}

OSErr PickSomeColor(CGrgba* color)
{
    if (!color)
        return paramErr;
    RGBColor start{};
    ConvertCGrgbaToRGB(color, &start);
    toolbox::Color chosen{start.red / 65535.0, start.green / 65535.0, start.blue / 65535.0, 1};
    // The picker works on a local colour, so an error or a cancel leaves the caller's as it was.
    const OSStatus err = toolbox::PickColor("", &chosen);
    if (err != noErr)
        return OSErr(err);
    // Through 16-bit components, as the picker answers.
    const RGBColor picked{uint16_t(std::lround(std::clamp(chosen.red, 0.0, 1.0) * 65535)),
                          uint16_t(std::lround(std::clamp(chosen.green, 0.0, 1.0) * 65535)),
                          uint16_t(std::lround(std::clamp(chosen.blue, 0.0, 1.0) * 65535))};
    // Source alpha and destination are the same colour; this works because the alpha is passed by
    // value.
    ConvertRGBColorToCGrgba(&picked, color->alpha, color);
    return noErr;
}

void SendWindowCommandEvent(toolbox::WindowRef window, const toolbox::HICommand* command)
{
    if (!toolbox::IsValidWindowRef(window) || !command)
        return;
    toolbox::Event e(toolbox::kEventClassCommand, toolbox::kEventCommandProcess);
    e.setTime(toolbox::GetCurrentEventTime());
    e.Set(toolbox::kEventParamDirectObject, toolbox::typeHICommand, *command);
    toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(window));
}

void SendControlEventHit(toolbox::ControlRef control)
{
    if (!control)
        return;
    toolbox::Event e(toolbox::kEventClassControl, toolbox::kEventControlHit);
    e.Set(toolbox::kEventParamDirectObject, toolbox::typeControlRef, control);
    toolbox::SendEventToEventTarget(e, toolbox::GetControlEventTarget(control));
}
