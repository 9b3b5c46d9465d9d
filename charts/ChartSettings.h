// The chart settings' small pure parts: reading a number from a settings
// field or from the preferences, the key prefix of a window kind and the
// alpha steps of the floating settings window's fades.
#pragma once

#include "foundation/MacTypes.h"

#include <optional>
#include <string>
#include <vector>

inline constexpr float kFloatingSettingsAlpha = 0.4f;

// A field's text as a decimal number truncated to a whole one, when it is
// one and lies in minimum..maximum; nullopt for empty text, letters or a
// value out of range.
std::optional<SInt32> ParseSettingNumber(const std::string& text, SInt32 minimum, SInt32 maximum);
// The stored number of a key (integer, real or boolean); nullopt when the
// key is missing or holds something else.
std::optional<SInt64> StoredSettingNumber(const std::string& key);
// "SQ_" for the intraday window 'sQuo', "MQ_" for any other.
const char* ChartKeyPrefix(OSType graphType);
// The alphas of a fade in (true) or out, each within 0..1.
std::vector<float> SettingsFadeSteps(bool in);
