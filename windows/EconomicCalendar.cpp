// The economic calendar window and its list.
#include "windows/EconomicCalendar.h"

#include "foundation/ControlUtils.h"
#include "foundation/HelpWindows.h"
#include "toolbox/Dialogs.h"
#include "windows/CalendarPages.h"
#include "windows/PortfolioRecords.h"

#include <cstring>
#include <string>

using namespace toolbox;

namespace {

// Shows a page of economic releases as a list in a window of its own. The view's constructor opens
// the window together with the page text, creates the list object, then parses the page and hands
// the rows over one at a time. The list control is given only item numbers and asks back for each
// cell's text, which is looked up in the list object's rows. Those rows must therefore outlive the
// callbacks. A view that was shown deletes itself when its window gets the close event.
constexpr ControlID kBrowserID = {'Brow', 0};
constexpr UInt32 kFirstItem = 1000;

const ColumnInfo kEcoColumns[] = {
    {'date', "Date", 1, 'TEXT', 0, 80},          {'time', "Time", 2, 'TEXT', 0, 75},
    {'news', "News", 4, 'TEXT', 0, 120},         {'mont', "Month", 8, 'TEXT', 0, 50},
    {'actu', "Actual", 16, 'TEXT', 1, 70},       {'fcst', "Forecast", 32, 'TEXT', 1, 70},
    {'expt', "Expectation", 64, 'TEXT', 1, 70},  {'prio', "Prior", 128, 'TEXT', 1, 70},
    {'revi', "Revised From", 256, 'TEXT', 1, 70}, {'impo', "Importance", 512, 'TEXT', 1, 70},
};  // defaultPosition holds the justification here: 0 default, 1 centred

const char* Field(const EcoCalendarInfoRec& row, FourCC property)
{
    switch (property) {
    case 'date': return row.date;
    case 'time': return row.time;
    case 'news': return row.news;
    case 'mont': return row.month;
    case 'actu': return row.actual;
    case 'fcst': return row.forecast;
    case 'expt': return row.expectation;
    case 'prio': return row.prior;
    case 'revi': return row.revisedFrom;
    default: return nullptr;  // 'impo' stays blank
    }
}

// Turns a list item number into its row. With 3 rows, items 1000 to 1002 give rows[0] to rows[2],
// and 999 or 1003 gives null.
const EcoCalendarInfoRec* RowOf(const DBCalObject* self, uint32_t item)
{
    if (item < kFirstItem || item - kFirstItem >= self->count)
        return nullptr;
    return &self->rows[item - kFirstItem];
}

OSStatus EcoCalendarEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* self = static_cast<EcoCalendarView*>(userData);
    if (event.eventClass() == kEventClassCommand) {
        const auto command = GetCommandFromEvent(event);
        if (!command)
            return eventNotHandledErr;
        if (command->commandID == 'Scan') {
            SetControlCFString(self->window, 'scan', 0, "Start Scan");
            return noErr;
        }
        // Opening the help still falls through to the unhandled result, so the command goes on to
        // other handlers.
        if (command->commandID == 'hell')
            self->CreateHelpWindow();
        return eventNotHandledErr;
    }
    // The view ends here, and its destructor removes this very handler. Nothing may touch self
    // afterwards, and the unhandled result lets the default close go on.
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose)
        delete self;
    return eventNotHandledErr;
}

}  // namespace

DBCalObject::DBCalObject(WindowRef w) : window(w)
{
    // Without the list control the object stays usable: rows are still stored, but nothing is
    // displayed.
    if (CreateListViewInControl(window, kBrowserID, &browser) != noErr) {
        browser = nullptr;
        return;
    }
    // The callback captures this object and returns pointers into its rows, which is why the
    // destructor has to clear it.
    SetUpCalendarList(
        browser,
        [this](uint32_t item, FourCC property) {
            const EcoCalendarInfoRec* row = RowOf(this, item);
            return row ? Field(*row, property) : nullptr;
        },
        kEcoColumns, std::size(kEcoColumns), false, true);
}

DBCalObject::~DBCalObject()
{
    // The list may draw once more before its window goes: not from these rows.
    if (browser && IsValidListViewRef(browser))
        SetListViewCallbacks(browser, {});
}

OSStatus DBCalObject::AddDataToList(const EcoCalendarInfoRec* row, unsigned long)
{
    // The row and the count come before the new item, so that RowOf already finds it when the list
    // asks for text. The third row makes count 3 and adds item 1002.
    rows.push_back(*row);
    ++count;
    if (browser)
        AddListViewItems(browser, {kFirstItem + count - 1});
    return noErr;
}

void DBCalObject::DrawListWindow() {}

EcoCalendarView::EcoCalendarView()
{
    std::vector<char> page;
    window = OpenCalendarWindow("EcoCalendarWindow", "/c/e.html", true, page);
    if (!window)
        return;
    // The list must exist before the parse, which does nothing without one.
    list = new DBCalObject(window);
    ParseEconomicCalendar(page.data());
    InstallEventHandler(GetWindowEventTarget(window), EcoCalendarEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassCommand, kEventCommandProcess}}, this,
                        &handler);
    ShowWindow(window);
}

EcoCalendarView::~EcoCalendarView()
{
    // The handler holds a bare pointer to this view, so it goes first.
    if (handler)
        RemoveEventHandler(handler);
    delete list;
}

std::vector<EcoCalendarInfoRec> ReadEconomicCalendarRows(char* page)
{
    std::vector<EcoCalendarInfoRec> rows;
    if (!page)
        return rows;
    char* p = std::strstr(page, "From");
    if (!p)
        return rows;
    char* end = std::strstr(p, "</table>");
    if (!end)
        end = p + std::strlen(p);
    // Each step must pass a '>' before the list's end: a page cut inside a
    // tag (a dropped connection) leaves nothing more to read.
    const auto nextText = [end](char** at) {
        char* before = *at;
        SkipHTMLTagUntilText(at);
        return *at != before && *at <= end;
    };
    // Each round reads one row of nine cells. The step at its head already stands on the first
    // cell's text, so only the later cells move on before reading. All nine fields have the same
    // size, so one sizeof bounds them all. A cell that reaches the list's end counts as cut short.
    do {
        if (!nextText(&p))
            break;
        EcoCalendarInfoRec row = {};
        char* cells[] = {row.date,   row.time,     row.news,        row.month,      row.actual,
                         row.forecast, row.expectation, row.prior, row.revisedFrom};
        bool whole = true;
        for (size_t i = 0; i < std::size(cells) && whole; ++i) {
            if (i > 0 && !nextText(&p))
                whole = false;
            else
                whole = GetTextUntilEndTable(&p, cells[i], sizeof row.date) && p < end;
        }
        if (!whole)
            break;  // a row cut short ends the list
        std::strcpy(row.importance, "-");
        rows.push_back(row);
    } while (p < end);
    return rows;
}

void EcoCalendarView::ParseEconomicCalendar(char* page)
{
    if (!list)
        return;
    for (const EcoCalendarInfoRec& row : ReadEconomicCalendarRows(page))
        list->AddDataToList(&row, 0);
}

void EcoCalendarView::CreateHelpWindow()
{
    helpWindow = CreateHelpTextWindow("EcoCalendarView.txn");
}

EcoCalendarView* ShowEconomicCalendarWindow()
{
    auto* view = new EcoCalendarView();
    if (!view->window) {
        delete view;
        SysBeep();
        return nullptr;
    }
    // The caller must not delete this view: its close event does.
    return view;
}
