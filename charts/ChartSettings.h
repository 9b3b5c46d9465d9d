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
// How a kind of chart window keeps its settings: the intraday window
// 'sQuo' under "SQ_"; the multi-symbol window 'mQuo' its time and scale
// settings under "MQ_", reading the intraday window's indicator settings
// and never writing them; the end-of-day window 'eQuo' every setting under
// "EOD_", always on daily bars.
struct ChartSettingsKind {
    const char* prefix;       // of the time and scale keys
    bool ownIndicatorKeys;    // the indicator keys carry the prefix too
    bool writesIndicators;    // OK stores the indicator settings as well
    bool dailyOnly;           // Sampling 20000: no sampling key, field or radio
    UInt32 startLookBack;     // seconds: the default start is the next open after now less these
    SInt32 volumeMAPeriod;    // the default
};
const ChartSettingsKind& ChartSettingsKindOf(OSType graphType);
// The key prefix of a window kind: "SQ_", "MQ_" or "EOD_".
const char* ChartKeyPrefix(OSType graphType);
// Charts start again from their default settings: every key under "SQ_",
// "MQ_" and "EOD_" and the charts' unprefixed keys ("AutoScroll",
// "VolumeMAPeriod", ...) are removed and the preferences written; every
// other setting (quote hosts, addresses, alert entries) stays.
void ResetChartSettings();
inline constexpr SInt32 kEndOfDaySampling = 20000;
// The alphas of a fade in (true) or out, each within 0..1.
std::vector<float> SettingsFadeSteps(bool in);
