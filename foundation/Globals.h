// The one process-wide record `g` and the stored preferences record.
//
// `g` is zeroed as a whole at the start of start-up and never freed; every
// subsystem of the application reads and writes it between yields (there
// is one OS thread; cooperative threads switch only at explicit yields).
// Plug-ins never see it.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <array>
#include <cstddef>
#include <vector>

struct TickerLLRec;
struct ModuleRec;
struct WindowStorageRec;

using WindowRef = toolbox::WindowRef;
using EventLoopTimerRef = toolbox::EventLoopTimerRef;
using Rect = toolbox::Rect;

#pragma pack(push, 2)

// One trading holiday or early close.
struct TradingVacationRec {
    UInt32 date;       // midnight at the start of the day, seconds since 1904
    UInt32 closeTime;  // seconds after midnight at which trading ends
    char name[20];     // NUL-terminated, at most 19 characters
};
static_assert(sizeof(TradingVacationRec) == 28);

// A window to reopen at the next start.
struct SavedWindowRec {
    OSType windowType;  // 'TikV' or 'TWin'
    SInt16 aliasResID;  // 'alis' resource id in the preferences file, 0 when none
    Rect bounds;        // port rectangle: origin 0,0, carries the size
};
static_assert(sizeof(SavedWindowRec) == 14);

enum { kMaxSavedWindows = 32, kCurrentPrefsVersion = 7, kPrefsRecordSize = 512 };

// The preferences record, stored whole (big-endian, 512 bytes) as resource
// 'pref' 6969 of the preferences file.
struct PrefsRec {
    UInt32 version;
    UInt8 showQuoteOfTheDay;
    UInt8 syncHistoricalIntraday;
    UInt32 noConfirmFlags;  // bit 0: deleting tickers, bit 1: deleting a tab
    UInt32 lastAnnouncementID;
    UInt32 showStatusWindow;
    SInt16 savedWindowCount;
    SavedWindowRec savedWindows[kMaxSavedWindows];
    SInt16 refreshSeconds;
    SInt16 priceDecimals;
    UInt32 launchCount;
    UInt32 lastVacationUpdate;
    UInt16 showTipOfTheDay;
    UInt8 reserved[30];
};
static_assert(sizeof(PrefsRec) == kPrefsRecordSize);
static_assert(offsetof(PrefsRec, noConfirmFlags) == 6);
static_assert(offsetof(PrefsRec, savedWindowCount) == 18);
static_assert(offsetof(PrefsRec, savedWindows) == 20);
static_assert(offsetof(PrefsRec, refreshSeconds) == 468);
static_assert(offsetof(PrefsRec, launchCount) == 472);
static_assert(offsetof(PrefsRec, showTipOfTheDay) == 480);

#pragma pack(pop)

enum { kPrefsResourceID = 6969 };
constexpr ResType kPrefsResourceType = 'pref';
constexpr ResType kAliasResourceType = 'alis';

// Bits of g.flags.
enum : UInt32 { kQuittingFlag = 1u << 0 };

using URLSystemEventProcPtr = OSStatus (*)(void* userContext, UInt32 event, void* info);

struct GlobalsRec {
    UInt32 testMode;             // test-mode switch of the tick engine; always 0
    const char* mainBundle;      // the resources folder, null when none was found
    const char* mainNib;         // the main interface file, "Larkspire"
    WindowStorageRec* windowStorageList;
    UInt8 quitFlag;              // 1 once the quit sequence closed every window
    SInt32 threadCount;          // live cooperative threads
    SInt32 systemVersion;
    // The colour table, in this order.
    RGBColor white, lightGray, gray, mediumGray, darkGray, black, blue, darkBlue, pink, lightRed, red, darkRed,
        lightBlue, paleGreen, lightGreen, green, darkGreen;
    RGBColor hiliteColor;
    UInt32 flags;                // kQuittingFlag
    WindowRef statusWindow;
    WindowRef chartCursorLineWindow;
    WindowRef chartCursorLabelWindow;
    PrefsRec prefs;
    EventLoopTimerRef minuteTimer, fifteenMinuteTimer, hourTimer;
    EventLoopTimerRef clockTimer;
    UInt32 now;                  // New York time, seconds since 1 January 1904
    SInt32 exchangeTimeOffset;   // local time minus New York time, seconds
    UInt32 ticksProcessed;
    TickerLLRec* tickerList;
    TickerLLRec* endOfDayTickerList;
    ModuleRec* moduleList;
    UInt32 lastMetricsTime;
    // 32 bits: with the metrics window closed for a while the counts run
    // past 65535 before the next refresh divides them.
    UInt32 ticksReceived, ticksAdded;
    UInt16 networkTimeouts;
    SInt16 maxConnections;
    SInt16 connectionSetting;
    SInt16 vacationCount;
    TradingVacationRec vacations[128];
    UInt8 marketOpen;
    SInt32 errorCount;
    URLSystemEventProcPtr urlSystemEventUPP;
};

extern GlobalsRec g;

// The main interface file: g.mainNib, or "Larkspire" while it is unset.
const char* MainNib();

// Zeroes `g` and fills its colour table (the first steps of start-up).
void ResetGlobals();

// The colour table by index 0 (white) to 16 (darkGreen).
const RGBColor& ColorTableEntry(int index);

// The preferences record as its 512 stored bytes, and back. A block shorter
// than 512 bytes keeps zeros beyond its end.
std::array<unsigned char, kPrefsRecordSize> PrefsToBytes(const PrefsRec& prefs);
PrefsRec PrefsFromBytes(const unsigned char* data, size_t size);

// The start-up defaults and version upgrades, launch counting included.
void UpgradePrefs(PrefsRec& prefs);
