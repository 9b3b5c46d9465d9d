// The economic calendar window: the week's economic releases read from the
// calendar site's page, fetched once when the window opens.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <vector>

struct EcoCalendarInfoRec {
    char date[50];
    char time[50];
    char news[50];
    char month[50];
    char actual[50];
    char forecast[50];
    char expectation[50];
    char prior[50];
    char revisedFrom[50];
    char importance[50];  // always "-"; its column stays blank
};

// The rows of the calendar page (NUL-terminated), in the page's order: the
// nine cells of each row after the "From" heading, up to "</table>" or the
// page's end. A row without all its cells ends the list.
std::vector<EcoCalendarInfoRec> ReadEconomicCalendarRows(char* page);

class DBCalObject {
public:
    explicit DBCalObject(toolbox::WindowRef window);
    virtual ~DBCalObject();
    OSStatus AddDataToList(const EcoCalendarInfoRec* row, unsigned long);
    void DrawListWindow();  // nothing calls it: the list keeps the interface file's place

    toolbox::WindowRef window = nullptr;
    toolbox::ListViewRef browser = nullptr;  // 'Brow' 0
    UInt32 count = 0;
    std::vector<EcoCalendarInfoRec> rows;
};

class EcoCalendarView {
public:
    EcoCalendarView();  // `window` stays null when nothing could be shown
    virtual ~EcoCalendarView();
    void ParseEconomicCalendar(char* page);
    void CreateHelpWindow();

    toolbox::WindowRef window = nullptr;
    toolbox::WindowRef helpWindow = nullptr;
    DBCalObject* list = nullptr;
    Boolean flag = true;
    toolbox::EventHandlerRef handler = nullptr;
};

// Opens a new window; the view when it was shown, else null (after a beep).
EcoCalendarView* ShowEconomicCalendarWindow();
