// The start-up information windows: the quote of the day, the tip of the
// day and a new announcement, from text files of "Application Data" (Mac
// Roman, CR or LF lines). The files' download addresses are settings,
// empty by default: then the file already there is used.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"

#include <cstdio>
#include <string>

inline constexpr char kQuoteOfTheDayURLKey[] = "QuoteOfTheDayURL";
inline constexpr char kTipOfTheDayURLKey[] = "TipOfTheDayURL";
inline constexpr char kAnnouncementsURLKey[] = "AnnouncementsURL";

void DisplayQuoteOfTheDay(Boolean keepFile);
void DisplayTipOfTheDay(Boolean keepFile);
void DisplayAnnouncement();
OSStatus TipOfTheDayWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* userData);

// The entries, as UTF-8. The entry picked is `clock` modulo N; false for a
// count of 0 or less, a bad count, or a file that ends before the entry.
struct QuoteEntry {
    std::string quote, author;
};
bool PickQuote(FILE* file, UInt32 clock, QuoteEntry* entry);
struct TipEntry {
    std::string title, text, third, linkTitle, linkURL;
    OSType command = 0;  // 0: none ("XXXX", or one the tip may not give)
};
bool PickTip(FILE* file, UInt32 clock, TipEntry* entry);
// Only commands that open a window or a help page come from a tip.
bool IsTipCommandAllowed(OSType command);
struct AnnouncementEntry {
    UInt32 id = 0, version = 0;
    std::string title, text, link, download;
};
// The first entry newer than both appVersion and lastID; false when the
// file ends first or a header is malformed.
bool FindAnnouncement(FILE* file, UInt32 appVersion, UInt32 lastID, AnnouncementEntry* entry);
