// The Max Pain window: for one symbol and expiration month, what option
// writers would pay at expiration if the underlying closed at each strike
// (calls below it, puts above it, weighted by open interest), drawn as two
// areas; the symbol's option history log can be replayed table by table.
#pragma once

#include "engine/HistoryLogs.h"
#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"
#include "toolbox/Events.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <cstddef>
#include <cstdio>

using Rect = toolbox::Rect;

constexpr OSType kMaxPainWindowType = 'Pain';

struct StrikePainRec {
    float strike;
    float pain;
};

struct MaxPainWindowInfoStruct {
    toolbox::WindowRef window;
    UInt32 expiration;                  // the expiration the replay and the step read
    FILE* playFile;                     // the option history log while replaying or stepping
    toolbox::EventLoopTimerRef playTimer;
    float underlyingPrice;              // of the chain shown
    UInt32 chainTime;                   // quote time of the chain shown; 0 before any
    double movingAverage;               // end-of-day moving average to mark; 0 = none
    SInt16 strikeCount;
    StrikePainRec* puts;                // strikeCount records, ascending strikes
    StrikePainRec* calls;
    toolbox::BitmapContext* image;      // the window's content as last drawn
};

toolbox::WindowRef NewMaxPainWindow(const char* symbol);
OSStatus MaxPainWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* record);
// The upper-cased symbol of 'ETxt' 0 titles the window and goes to
// symbolOut (at least 32 bytes) when given.
void SetMaxPainWindowTitle(toolbox::WindowRef window, char* symbolOut);
OSErr DisplayMaxPainGraph(MaxPainWindowInfoStruct* record);
void DisplayMaxPainGraphUsingOptionsArray(MaxPainWindowInfoStruct* record, Ptr table);
OSErr PlayMaxPainGraph(MaxPainWindowInfoStruct* record);
OSErr SingleStepMaxPainGraph(MaxPainWindowInfoStruct* record);
void StopPlayingMaxPainGraph(MaxPainWindowInfoStruct* record);
void PlayMaxPainGraphTimerTask(toolbox::EventLoopTimerRef timer, void* record);
// The moving average of the daily closes of the last calendarDays days;
// 0 when it cannot be computed.
double GetEODMovingAverage(const char* symbol, unsigned long calendarDays, OSType type);

// The Max Pain graph (the window's content image).
void DrawMaxPainGraph(MaxPainWindowInfoStruct* record);
void DrawMaxPainLegend(MaxPainWindowInfoStruct* record, toolbox::DrawContext* context, const Rect* plot, float low,
                       float high);
// A value label of the pain scale: 1.5M, 250K, 9000.
void FormatMaxPainValueLabel(float value, char* text, size_t size);

// Sets the Max Pain entry in gOptionWindows.
void InstallMaxPainWindow();
