// Portfolio sorting: the list's compare callback. The list keeps the sort
// column and direction and applies the direction itself; this answers only
// whether one row sorts before another in increasing order.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/ListView.h"

struct TickerWindowStruct;

// True when row `one` sorts strictly before row `two` by sortProperty.
// A strict weak ordering for every column: never true both ways, false for
// equal values. Rows the window does not know sort after the known ones;
// the drawn columns (TickerBar, Graph) and unknown properties leave every
// row equal, so the list keeps the order it has.
Boolean TickerWindowDataBrowserItemCompare(toolbox::ListViewRef browser, UInt32 one, UInt32 two,
                                           OSType sortProperty);
// The same on the window's record (the list's owner's).
Boolean ComparePortfolioRows(TickerWindowStruct* tw, UInt32 one, UInt32 two, OSType sortProperty);

// Texts in alphabetical order ignoring case and the accents of Latin
// letters: negative, 0 or positive.
int CompareTextsIgnoringCaseAndMarks(const char* a, size_t aLength, const char* b, size_t bLength);

// Start-up: the portfolio window's compare entry.
void InstallPortfolioSortService();
