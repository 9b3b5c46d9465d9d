// The historical-intraday download dialog: a symbol and a range of dates,
// handed to the download of day archives, which merges the archived ticks
// into the symbol's tick log. Opened by the command 'DHIn' ("Download
// Historical Intraday…").
#pragma once

#include "foundation/DateTexts.h"
#include "foundation/MacTypes.h"
#include "toolbox/Events.h"

inline constexpr FourCC kDownloadHistoricalIntradayCommand = 'DHIn';

// Shows the dialog and returns when it is closed.
void DoDownloadHistoricalIntradayFilesDialog();
OSStatus DownloadHistoricalIntradayFilesEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                         void* window);

// month/day/year into date, as seconds since 1904 (midnight); 0 when the
// text lacks either '/', or for a month outside 1-12, a day outside 1-31 or
// a year before 1904 (a two-digit year is one) or after 2039 (the seconds
// would wrap).
UInt32 ParseDate(DateTimeRec* date, const char* text);
