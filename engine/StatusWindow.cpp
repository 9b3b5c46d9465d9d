// The status window and its list.
#include "engine/StatusWindow.h"

#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "toolbox/ListView.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps task names and texts in one in-memory row list and shows them through a list view that
// asks for each cell by item number. SetStatus is the way in: it opens the window when allowed,
// then updates the row with the same name or appends one. Rows live only as long as the window, so
// opening and closing both empty them. Row data must change before the list is told, because the
// list's callback reads that data.
constexpr toolbox::ControlID kStatusListID = {'Stat', 1};
constexpr size_t kTaskNameLength = 64;
constexpr uint16_t kStatusRowHeight = 14;

// Kept in the window's storage, so the event handler can reach the list and its own handler
// reference from the window alone.
struct StatusWindowRec {
    WindowRef window;
    toolbox::ListViewRef list;
    toolbox::EventHandlerRef handler;
};

// The rows of the open window, in the order they came; row i is item i + 1.
std::vector<std::pair<std::string, std::string>> sRows;

// A null task becomes the empty name, which is matched like any other. Names that agree in their
// first 64 bytes share one row.
std::string TaskName(const char* task)
{
    return std::string(task ? task : "", task ? strnlen(task, kTaskNameLength) : 0);
}

toolbox::ListViewRef StatusList()
{
    return g.statusWindow ? toolbox::GetListViewByID(g.statusWindow, kStatusListID) : nullptr;
}

// Each column gets half the width but at least 30: a width of 301 gives 150 each, a width of 50
// gives 30 each.
void SizeColumns(toolbox::ListViewRef list, int width)
{
    const auto half = uint16_t(std::max(30, width / 2));
    toolbox::SetListViewColumnWidth(list, kStatusTaskColumn, half);
    toolbox::SetListViewColumnWidth(list, kStatusTextColumn, half);
}

}  // namespace

toolbox::WindowRef NewStatusWindow()
{
    WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib(MainNib(), "StatusWindow", &window) != noErr)
        return nullptr;
    auto* state = static_cast<StatusWindowRec*>(NewWindowStorage(window, kStatusWindowType, sizeof(StatusWindowRec)));
    toolbox::ListViewRef list = nullptr;
    // The list is attempted only once the storage exists; if either fails, both storage and window
    // are undone and the global stays unset.
    if (!state || toolbox::CreateListViewInControl(window, kStatusListID, &list) != noErr) {
        RemoveWindowStorage(window);
        toolbox::DisposeWindow(window);
        return nullptr;
    }
    state->window = window;
    state->list = list;
    toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window), StatusWindowEventHandlerProc,
                                 {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowBoundsChanged},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowClose}},
                                 window, &state->handler);
    toolbox::ListColumnDesc task;
    task.property = kStatusTaskColumn;
    task.title = "Task";
    task.flags = toolbox::kListColumnResizable;
    // Copied from the first column so that the resizable flag carries over.
    toolbox::ListColumnDesc text = task;
    text.property = kStatusTextColumn;
    text.title = "Status";
    toolbox::AddListViewColumn(list, task);
    toolbox::AddListViewColumn(list, text);
    toolbox::SetListViewRowHeight(list, kStatusRowHeight);
    toolbox::SetListViewSelectionMode(list, toolbox::ListSelectionMode::None);
    toolbox::ListViewCallbacks callbacks;
    callbacks.itemData = [](toolbox::ListViewRef, uint32_t item, FourCC property, toolbox::ListCellData& data) {
        // Items count from 1, so 0 must be refused before the subtraction below would wrap around;
        // item 1 reads sRows[0].
        if (item == 0 || item > sRows.size())
            return OSStatus(paramErr);
        data.text = property == kStatusTaskColumn ? sRows[item - 1].first : sRows[item - 1].second;
        return OSStatus(noErr);
    };
    toolbox::SetListViewCallbacks(list, callbacks);
    SizeColumns(list, toolbox::GetWindowBounds(window).width());
    sRows.clear();
    g.statusWindow = window;
    toolbox::ShowWindow(window);
    return window;
}

OSStatus StatusWindowEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* window)
{
    auto* self = static_cast<WindowRef>(window);
    if (event.eventClass() == toolbox::kEventClassCommand) {
        const auto command = toolbox::GetCommandFromEvent(event);
        // The command is turned into a close event, so the cleanup has one place, the close case
        // below.
        if (command && command->commandID == 'clos') {
            SendWindowCloseEvent(self);
            return noErr;
        }
        return eventNotHandledErr;
    }
    switch (event.kind()) {
    case toolbox::kEventWindowBoundsChanged:
        if (auto* state = static_cast<StatusWindowRec*>(GetWindowStorage(self)))
            SizeColumns(state->list, toolbox::GetWindowBounds(self).width());
        break;
    case toolbox::kEventWindowClose:
        // The handler reference is read from the storage, so the handler has to be removed before
        // the storage is.
        if (auto* state = static_cast<StatusWindowRec*>(GetWindowStorage(self))) {
            toolbox::RemoveEventHandler(state->handler);
            RemoveWindowStorage(self);
        }
        if (g.statusWindow == self)
            g.statusWindow = nullptr;
        sRows.clear();
        break;
    default:
        break;
    }
    // Passed on, so the window closes the ordinary way.
    return eventNotHandledErr;
}

OSErr SetStatus(const char* task, const char* text, Boolean create, ThreadID)
{
    // A window that went away without its close event leaves a stale reference; dropping it with
    // its rows lets the code below treat it as closed.
    if (g.statusWindow && !toolbox::IsValidWindowRef(g.statusWindow)) {
        g.statusWindow = nullptr;
        sRows.clear();
    }
    if (!g.statusWindow) {
        // The text is dropped, not kept for later, and this counts as success.
        if (!create || g.prefs.showStatusWindow == 0)
            return noErr;
        if (!NewStatusWindow())
            return -1;
    }
    const std::string name = TaskName(task);
    toolbox::ListViewRef list = StatusList();
    for (size_t i = 0; i < sRows.size(); ++i) {
        if (sRows[i].first == name) {
            sRows[i].second = text ? text : "";
            if (list)
                toolbox::UpdateListViewItems(list, {uint32_t(i + 1)});
            return noErr;
        }
    }
    // Appending first makes the new size the item number: the third row is item 3.
    sRows.emplace_back(name, text ? text : "");
    if (list)
        toolbox::AddListViewItems(list, {uint32_t(sRows.size())});
    return noErr;
}

// A stale window reference gives an empty text here but is left for SetStatus to clear.
std::string GetStatusText(const char* task)
{
    if (!g.statusWindow || !toolbox::IsValidWindowRef(g.statusWindow))
        return {};
    const std::string name = TaskName(task);
    for (const auto& row : sRows)
        if (row.first == name)
            return row.second;
    return {};
}
