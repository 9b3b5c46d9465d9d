// Text readers for the calendar pages of the business-news site, shared by
// the earnings and economic calendar windows.
//
// The pages are outside input: every reader copies at most the size of its
// field (cutting longer text) and stops at the page's terminating NUL.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

struct ColumnInfo;

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Moves p just past the next '>' and past any tags right after it. Without
// a '>' p stays where it was.
void SkipHTMLTagUntilText(char** p);

// Copies the text from p up to the first '<' or the next "/td" into out
// (at most outSize - 1 bytes, NUL-terminated) and moves p to that "/td".
// False, with p unmoved and out empty, when there is no "/td".
bool GetTextUntilEndTable(char** p, char* out, size_t outSize);

// The text from p to the next '<' (a leading LF left out). When that tag is
// not a closing cell tag, the text after it (and any adjacent tags) up to
// the next '<' is joined on. *length is the joined text's length.
void GetTextFromHTML(const char* p, char* out, size_t outSize, int* length);

// The calendar site's server: the setting "QuoteServer_Calendar" (or
// VANTREL_QUOTE_HOST); empty when none is set.
std::string CalendarServer();

// A symbol percent-encoded as one path segment ('/' and '.' included), so
// that it cannot walk the site; its case is kept.
std::string EncodeCalendarPathSegment(const std::string& text);

// One custom-drawn cell: the selection's highlight or, on odd rows, a pale
// tint, then the text in black.
void DrawCalendarCell(toolbox::DrawContext& context, const toolbox::ListDrawInfo& cell, const char* text);

// Fetches a page of the calendar site in text mode: within 1 s, else once
// more within 11 s (progressFirst: the first try shows the progress window).
OSStatus FetchCalendarPage(const std::string& path, std::vector<char>& page, Boolean progressFirst);

// The window `windowName` of the "graph" interface file, with the calendar
// page at path fetched into page (as FetchCalendarPage). Null when either
// fails: a window whose page did not come goes again.
toolbox::WindowRef OpenCalendarWindow(const char* windowName, const std::string& path, Boolean progressFirst,
                                      std::vector<char>& page);

// The text of a calendar row's cell; null when the item or column has none.
using CalendarCellText = std::function<const char*(uint32_t item, FourCC property)>;

// Sets a calendar window's list up: custom-drawn text cells from cellText,
// the columns (sortable, movable, resizable, 20 to 400 pixels wide), rows
// 16 pixels high, several selectable. sortByText: a header click sorts the
// rows by that column's text; otherwise they keep the order they came in.
// centreByPosition: a column whose defaultPosition is 1 is centred.
void SetUpCalendarList(toolbox::ListViewRef browser, CalendarCellText cellText, const ColumnInfo* columns,
                       size_t columnCount, bool sortByText, bool centreByPosition);
