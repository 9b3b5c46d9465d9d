// The earnings calendar window and its list.
#include "windows/EarningsCalendar.h"

#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/HelpWindows.h"
#include "foundation/TextDrawing.h"
#include "toolbox/Dialogs.h"
#include "toolbox/System.h"
#include "windows/CalendarPages.h"
#include "windows/EconomicCalendar.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"

#include <cstring>
#include <string>

using namespace toolbox;

namespace {

constexpr ControlID kBrowserID = {'Brow', 0};

// The codes tie the columns to Field: a column whose code has no case there gets no text. 'eps '
// needs its trailing blank to make four characters, here and in Field alike.
const ColumnInfo kEarningsColumns[] = {
    {'date', "Date", 1, 'TEXT', 0, 130},
    {'comp', "Company Name", 2, 'TEXT', 1, 300},
    {'symb', "Symbol", 4, 'TEXT', 2, 80},
    {'eps ', "EPS", 8, 'TEXT', 3, 80},
    {'time', "Time", 16, 'TEXT', 4, 250},
};

// The result points into the row itself, so it holds only until the row is moved or removed. The
// list's callbacks therefore look it up afresh on every call.
const char* Field(const EarningsCalendarInfoRec& row, FourCC property)
{
    switch (property) {
    case 'date': return row.date;
    case 'comp': return row.company;
    case 'symb': return row.symbol;
    case 'eps ': return row.eps;
    case 'time': return row.time;
    default: return nullptr;
    }
}

// The page of one company's coming reports.
std::string SymbolCalendarPath(const std::string& symbol)
{
    // The first letter is a directory of its own: "abc" gives "/research/earncal/a/abc.html". Both
    // parts are encoded, so a '/' in a typed symbol stays within its segment.
    return "/research/earncal/" + EncodeCalendarPathSegment(symbol.substr(0, 1)) + "/"
           + EncodeCalendarPathSegment(symbol) + ".html";
}

// Turns a list item number into a row, the first item being row 0. The lower bound is tested
// first, since the unsigned subtraction would wrap for smaller numbers. Null for an item without a
// row.
const EarningsCalendarInfoRec* RowOf(const EarningsCalObject* self, uint32_t item)
{
    if (item < kEarningsCalFirstItem || item - kEarningsCalFirstItem >= self->count)
        return nullptr;
    return &self->rows[item - kEarningsCalFirstItem];
}

OSStatus EarningsCalListEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* self = static_cast<EarningsCalObject*>(userData);
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowBoundsChanged)
        self->DrawListWindow();
    return eventNotHandledErr;
}

OSStatus EarningsCalendarEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* self = static_cast<EarningsCalendarView*>(userData);
    if (event.eventClass() == kEventClassCommand) {
        const auto command = GetCommandFromEvent(event);
        if (!command)
            return eventNotHandledErr;
        if (command->commandID == 'earn') {
            Str255 symbol;
            GetControlPString(self->window, 'edit', 0, symbol);
            self->GetEarningCalendarForQuote(symbol);
            return noErr;
        }
        // Unlike 'earn', this command is still reported as not handled after the help window is
        // made.
        if (command->commandID == 'hell')
            self->CreateHelpWindow();
        return eventNotHandledErr;
    }
    // Closing the window ends the view, and its destructor deletes the list. Nothing may read self
    // after this; the result is a constant.
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose)
        delete self;
    return eventNotHandledErr;
}

}  // namespace

// ---- List -------------------------------------------------------------------

EarningsCalObject::EarningsCalObject(WindowRef w) : window(w)
{
    // Without a list control the object still collects rows; the methods that touch browser test
    // it first.
    if (CreateListViewInControl(window, kBrowserID, &browser) != noErr) {
        browser = nullptr;
        return;
    }
    SetUpCalendarList(
        browser,
        [this](uint32_t item, FourCC property) {
            // Looks the row up through this on each call, so rows may be added or cleared without
            // setting the callbacks again. It also means the callbacks must not outlive the
            // object.
            const EarningsCalendarInfoRec* row = RowOf(this, item);
            return row ? Field(*row, property) : nullptr;
        },
        kEarningsColumns, std::size(kEarningsColumns), true, false);
    SetListViewSortProperty(browser, 'date');
    InstallEventHandler(GetWindowEventTarget(window), EarningsCalListEventHandlerProc,
                        {{kEventClassWindow, kEventWindowBoundsChanged}}, this, &handler);
}

EarningsCalObject::~EarningsCalObject()
{
    // The handler was installed with this as its user data, so it must go before the object does.
    if (handler)
        RemoveEventHandler(handler);
    // The list may draw once more before its window goes: not from these rows.
    if (browser && IsValidListViewRef(browser))
        SetListViewCallbacks(browser, {});
}

OSStatus EarningsCalObject::AddDataToList(const EarningsCalendarInfoRec* row, unsigned long)
{
    // The row is stored and counted before the list hears of its item, so that a callback made
    // during the insertion already finds it. For the first row count becomes 1, and the item
    // number is kEarningsCalFirstItem + 1 - 1.
    rows.push_back(*row);
    ++count;
    if (browser)
        AddListViewItems(browser, {kEarningsCalFirstItem + count - 1});
    return noErr;
}

void EarningsCalObject::ClearList()
{
    // Items go before the rows, so the list never holds an item whose row is gone.
    if (browser)
        RemoveAllListViewItems(browser);
    rows.clear();
    count = 0;
}

void EarningsCalObject::DrawListWindow()
{
    // The interface file's layout keeps the list at the window's width,
    // 36 pixels below its top; only the cells need drawing again.
    if (browser)
        UpdateListViewItems(browser, {});
}

// ---- View -------------------------------------------------------------------

EarningsCalendarView::EarningsCalendarView(const char* symbol)
{
    const std::string path = symbol && symbol[0] ? SymbolCalendarPath(symbol) : "/research/earncal/today.html";
    std::vector<char> page;
    window = OpenCalendarWindow("EarningsCalWindow", path, false, page);
    // A null window is the sign of failure that ShowEarningsCalendarWindow checks for.
    if (!window)
        return;
    // The list must exist before the page is parsed, or the rows are dropped. The window is shown
    // last, already filled.
    list = new EarningsCalObject(window);
    ParseEarningsCalendar(page.data());
    InstallEventHandler(GetWindowEventTarget(window), EarningsCalendarEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassCommand, kEventCommandProcess}}, this,
                        &handler);
    ShowWindow(window);
}

EarningsCalendarView::~EarningsCalendarView()
{
    if (handler)
        RemoveEventHandler(handler);
    delete list;
}

// Collects the rows of the calendar table, walking p from cell to cell. False means that no page
// or no table heading was found; true can still come with no rows. A row is added only once its
// four cells and its end have been read, so a page cut short loses its last row but keeps those
// before it.
bool ReadEarningsCalendarRows(char* page, std::vector<EarningsCalendarInfoRec>* rows)
{
    rows->clear();
    if (!page)
        return false;
    // Zeroed, so that rows have an empty date when the heading is missing. It has the size of the
    // record's field because the whole array is copied into each row.
    char date[sizeof(EarningsCalendarInfoRec::date)] = {};
    static const char kHeading[] = "Earnings Calendar for";
    if (const char* heading = std::strstr(page, kHeading)) {
        int length = 0;
        // sizeof counts the NUL as well: 22 - 1 = 21 characters are passed, which leaves the text
        // right after "for".
        GetTextFromHTML(heading + sizeof kHeading - 1, date, sizeof date, &length);
    }
    // The '<' in the pattern makes the word stand at the end of its text, right before a tag. The
    // first skip in the loop then moves from there to the first cell.
    char* p = std::strstr(page, "Call<");
    if (!p)
        p = std::strstr(page, "Calendar<");
    if (!p)
        return false;
    char* end = std::strstr(p, "</table>");
    if (!end)
        end = p + std::strlen(p);
    do {
        SkipHTMLTagUntilText(&p);
        // After the last row the skip runs over "</td></tr></table>" and lands beyond end. The
        // difference is then negative, and this test ends the loop too.
        if (end - p < 30)
            break;
        EarningsCalendarInfoRec row = {};
        std::memcpy(row.date, date, sizeof row.date);
        if (!GetTextUntilEndTable(&p, row.company, sizeof row.company))
            break;
        SkipHTMLTagUntilText(&p);
        if (!GetTextUntilEndTable(&p, row.symbol, sizeof row.symbol))
            break;
        SkipHTMLTagUntilText(&p);
        if (!GetTextUntilEndTable(&p, row.eps, sizeof row.eps))
            break;
        SkipHTMLTagUntilText(&p);
        if (!GetTextUntilEndTable(&p, row.time, sizeof row.time))
            break;
        // p is at the time cell's "/td": its row ends there or after more cells.
        char* rowEnd = std::strstr(p - 1, "</td></tr>");
        if (!rowEnd || rowEnd > end)
            break;
        // Left on the row's closing tags: the next skip passes "</td></tr><tr><td>" at once and
        // reaches the next row's first cell.
        p = rowEnd;
        rows->push_back(row);
    } while (p < end);
    return true;
}

void EarningsCalendarView::ParseEarningsCalendar(char* page)
{
    std::vector<EarningsCalendarInfoRec> rows;
    // A page without a calendar table leaves the rows on show as they are; a table without rows
    // empties the list.
    if (!list || !ReadEarningsCalendarRows(page, &rows))
        return;
    list->ClearList();
    for (const EarningsCalendarInfoRec& row : rows)
        list->AddDataToList(&row, 0);
}

bool EarningsCalendarView::GetEarningCalendarForQuote(const unsigned char* symbol)
{
    // A Pascal string: the first byte is the length and the text follows, without a NUL.
    std::string s(reinterpret_cast<const char*>(symbol + 1), symbol[0]);
    if (s.empty())
        return false;
    std::vector<char> page;
    const WeakWindowRef weak(window);
    // If the window closed during the fetch, its close handler has deleted this view. The weak
    // reference is a local, so it can be tested, and the return touches no member.
    if (FetchCalendarPage(SymbolCalendarPath(s), page, false) != noErr || !weak)
        return false;
    ParseEarningsCalendar(page.data());
    // Tells that the page came, not that it held any rows.
    return true;
}

void EarningsCalendarView::CreateHelpWindow()
{
    helpWindow = CreateHelpTextWindow("EarningsCalendarView.txn");
}

// The view returned belongs to its window, whose closing deletes it; callers must not delete it or
// keep the pointer past that. On failure the view is deleted here and null is returned after a
// beep.
EarningsCalendarView* ShowEarningsCalendarWindow(const char* symbol)
{
    auto* view = new EarningsCalendarView(symbol);
    if (!view->window) {
        delete view;
        SysBeep();
        return nullptr;
    }
    return view;
}

void InstallCalendarWindowServices()
{
    // The view is not passed on, as it lives until its window closes.
    gMarketWindows.showEarningsCalendarWindow = [](const char* symbol) { ShowEarningsCalendarWindow(symbol); };
    gMarketWindows.showEconomicCalendarWindow = [] { ShowEconomicCalendarWindow(); };
}
