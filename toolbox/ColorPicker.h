// The desktop's colour chooser, run modally.
#pragma once

#include "toolbox/Drawing.h"
#include "toolbox/Status.h"

#include <functional>
#include <optional>
#include <string>

namespace toolbox {

// Starts from `color`; when the user chooses one, its red, green and blue
// replace the colour's (the alpha is kept) and the answer is noErr;
// userCanceledErr when cancelled (the colour is unchanged).
OSStatus PickColor(const std::string& prompt, Color* color);

// Tests choose instead of the user: the hook answers the chosen colour, or
// nullopt for a cancel. Cleared with {}.
using ColorPickerHook = std::function<std::optional<Color>(const Color& start)>;
void SetColorPickerHook(ColorPickerHook hook);

}  // namespace toolbox
