// The earnings calendar window: the companies reporting on a day, or the
// coming reports of one company, read from the calendar site's pages.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <vector>

struct EarningsCalendarInfoRec {
    char date[30];
    char company[200];
    char symbol[20];
    char eps[100];
    char time[200];
};

// The rows of a calendar page (NUL-terminated) into *rows, in the page's
// order, each dated by the page's heading. False when the page has no list
// (a window then keeps the rows it shows).
bool ReadEarningsCalendarRows(char* page, std::vector<EarningsCalendarInfoRec>* rows);

constexpr UInt32 kEarningsCalFirstItem = 1000;  // row i is item 1000 + i

class EarningsCalObject {
public:
    explicit EarningsCalObject(toolbox::WindowRef window);
    virtual ~EarningsCalObject();
    OSStatus AddDataToList(const EarningsCalendarInfoRec* row, unsigned long);
    void ClearList();
    void DrawListWindow();

    toolbox::WindowRef window = nullptr;
    toolbox::ListViewRef browser = nullptr;  // 'Brow' 0
    UInt32 count = 0;
    std::vector<EarningsCalendarInfoRec> rows;
    toolbox::EventHandlerRef handler = nullptr;
};

class EarningsCalendarView {
public:
    // Opens the window and fills it with today's calendar (symbol null or
    // empty) or the symbol's; `window` stays null when that failed.
    explicit EarningsCalendarView(const char* symbol);
    virtual ~EarningsCalendarView();
    void ParseEarningsCalendar(char* page);
    // symbol: length-prefixed. False when the page could not be fetched.
    bool GetEarningCalendarForQuote(const unsigned char* symbol);
    void CreateHelpWindow();

    toolbox::WindowRef window = nullptr;
    toolbox::WindowRef helpWindow = nullptr;
    EarningsCalObject* list = nullptr;
    Boolean flag = true;
    toolbox::EventHandlerRef handler = nullptr;
};

// Opens a new window; the view when it was shown, else null (after a beep).
EarningsCalendarView* ShowEarningsCalendarWindow(const char* symbol);

// Sets gMarketWindows' calendar entries.
void InstallCalendarWindowServices();
