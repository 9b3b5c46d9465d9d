// List views: a table of items by uint32_t id and columns by four-character
// property code, placed in a window's placeholder control.
//
// Nothing is cached in the rows: the texts of plain cells come from the
// item-data callback and custom-drawn cells from the draw callback, both
// asked whenever a cell is drawn. Sorting asks the compare callback for the
// sort column; the list applies the direction and keeps the order of items
// that neither sorts before the other. Items are reported in display order.
#pragma once

#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/FourCC.h"
#include "toolbox/Status.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace toolbox {

struct ListViewData;
using ListViewRef = ListViewData*;

constexpr uint32_t kListViewNoItem = 0;
constexpr int kListViewEnd = -1;  // column position: after the last one

enum ListColumnFlags : uint32_t {
    kListColumnSortable = 1u << 0,     // a click on its header sorts by it
    kListColumnMovable = 1u << 1,      // the user may drag it to another place
    kListColumnResizable = 1u << 2,    // the user may drag its edge
    kListColumnCustomDrawn = 1u << 3,  // cells drawn by the draw callback
    kListColumnCheckBox = 1u << 4,     // cells are check boxes (value non-zero: on) the user may toggle
};

enum class ListJustification { Default, Left, Center, Right };

struct ListColumnDesc {
    FourCC property = 0;  // not 0; unique in the list
    std::string title;
    uint16_t width = 100;
    uint16_t minWidth = 30;  // bounds of every width, the user's and the code's
    uint16_t maxWidth = 400;
    ListJustification justification = ListJustification::Default;  // Default is left
    uint32_t flags = kListColumnSortable | kListColumnMovable | kListColumnResizable;
};

// Sort orders, numbered as the documents store them.
enum ListSortOrder : uint16_t {
    kListSortUndefined = 0,
    kListSortIncreasing = 1,
    kListSortDecreasing = 2,
};

enum class ListSelectionMode {
    None,
    Single,
    Multiple,  // Ctrl-click toggles an item, Shift-click extends
};

enum class ListSelectionOp { Assign, Add, Remove, Toggle };

enum class ListNotification {
    ItemAdded,
    ItemRemoved,
    ItemSelected,
    ItemDeselected,
    SelectionChanged,  // once after a change's Selected/Deselected messages; item 0
    ItemDoubleClicked,
};

// What a plain cell shows. `value` is for readers and the default sort.
struct ListCellData {
    std::string text;
    double value = 0;
    bool hasValue = false;
};

// What the draw callback gets for one cell. `rect` is the whole cell in
// the context's coordinates (top-left origin, y down); drawing is clipped
// to it. `row` is the display row from 0.
struct ListDrawInfo {
    uint32_t item = kListViewNoItem;
    FourCC property = 0;
    Rect rect;
    int row = 0;
    bool selected = false;
    bool active = false;  // the list's window is the active one
};

// Fills `data`; anything but noErr shows an empty cell.
using ListItemDataProc = std::function<OSStatus(ListViewRef list, uint32_t item, FourCC property, ListCellData& data)>;
using ListNotificationProc = std::function<void(ListViewRef list, uint32_t item, ListNotification message)>;
// True when `one` sorts before `two` in the increasing order of `property`.
using ListCompareProc = std::function<bool(ListViewRef list, uint32_t one, uint32_t two, FourCC property)>;
using ListDrawProc = std::function<void(ListViewRef list, DrawContext& context, const ListDrawInfo& cell)>;
// A contextual click at global (x, y), on `item` (kListViewNoItem: below
// the rows). The handler shows its own menu.
using ListContextualMenuProc = std::function<void(ListViewRef list, uint32_t item, int x, int y)>;

// The user toggled a check-box cell to `checked`. The callback may rebuild
// the list.
using ListCheckChangedProc = std::function<OSStatus(ListViewRef list, uint32_t item, FourCC property, bool checked)>;

struct ListViewCallbacks {
    ListItemDataProc itemData;          // null: empty plain cells
    ListNotificationProc notification;  // null: no messages
    ListCompareProc compare;            // null: by cell value, else cell text
    ListDrawProc draw;                  // null: custom cells stay empty
    ListContextualMenuProc contextualMenu;
    ListCheckChangedProc checkChanged;  // null: check boxes cannot be toggled
};

// Toggles a check-box cell as a click on it does. paramErr when the item
// is not listed or the column has no check boxes.
OSStatus ToggleListViewCheckBox(ListViewRef list, uint32_t item, FourCC property);

// The list in the window's control `id`: the placeholder widget itself
// when it is a tree view in the interface file, otherwise a list that
// fills it. The list lives as long as its window. Asking again gives the
// same list. errUnknownControl when the window has no such control.
OSStatus CreateListViewInControl(WindowRef window, ControlID id, ListViewRef* outList);
// The list already made in that control; null when none.
ListViewRef GetListViewByID(WindowRef window, ControlID id);
ListViewRef GetListViewFromControl(ControlRef control);
ControlRef GetListViewControl(ListViewRef list);
WindowRef GetListViewOwner(ListViewRef list);
// False once the list's window is gone.
bool IsValidListViewRef(ListViewRef list);

OSStatus SetListViewCallbacks(ListViewRef list, const ListViewCallbacks& callbacks);

// Columns. Positions are display positions from 0.
OSStatus AddListViewColumn(ListViewRef list, const ListColumnDesc& column, int position = kListViewEnd);
OSStatus RemoveListViewColumn(ListViewRef list, FourCC property);
std::vector<FourCC> GetListViewColumns(ListViewRef list);  // display order
bool ListViewHasColumn(ListViewRef list, FourCC property);
OSStatus GetListViewColumnPosition(ListViewRef list, FourCC property, int* outPosition);
OSStatus SetListViewColumnPosition(ListViewRef list, FourCC property, int position);
// Widths are kept within the column's bounds.
OSStatus GetListViewColumnWidth(ListViewRef list, FourCC property, uint16_t* outWidth);
OSStatus SetListViewColumnWidth(ListViewRef list, FourCC property, uint16_t width);
std::string GetListViewColumnTitle(ListViewRef list, FourCC property);
OSStatus SetListViewColumnTitle(ListViewRef list, FourCC property, const std::string& title);
OSStatus SetListViewColumnJustification(ListViewRef list, FourCC property, ListJustification justification);

// Items. Id 0 is refused; an id already in the list is skipped.
OSStatus AddListViewItems(ListViewRef list, const std::vector<uint32_t>& items);
// Ids not in the list are skipped and give paramErr; the others are removed.
OSStatus RemoveListViewItems(ListViewRef list, const std::vector<uint32_t>& items);
OSStatus RemoveAllListViewItems(ListViewRef list);
std::vector<uint32_t> GetListViewItems(ListViewRef list);  // display order
int CountListViewItems(ListViewRef list);
bool ListViewContainsItem(ListViewRef list, uint32_t item);
// The item's display row from 0; paramErr when it is not in the list.
OSStatus GetListViewItemRow(ListViewRef list, uint32_t item, int* outRow);
// Redraws the items' cells (all columns when property is 0) and, when the
// list is sorted by that property, sorts again.
OSStatus UpdateListViewItems(ListViewRef list, const std::vector<uint32_t>& items, FourCC property = 0);
// Scrolls until the item (and the column, when not 0) is in view.
OSStatus RevealListViewItem(ListViewRef list, uint32_t item, FourCC property = 0);

// Sorting. Property 0 leaves the items in the order they came.
OSStatus SetListViewSortProperty(ListViewRef list, FourCC property);
FourCC GetListViewSortProperty(ListViewRef list);
OSStatus SetListViewSortOrder(ListViewRef list, ListSortOrder order);
ListSortOrder GetListViewSortOrder(ListViewRef list);
// Sorts again now (after the compared data changed).
OSStatus SortListView(ListViewRef list);

// Selection.
OSStatus SetListViewSelectionMode(ListViewRef list, ListSelectionMode mode);
ListSelectionMode GetListViewSelectionMode(ListViewRef list);
// Ids not in the list give paramErr; the others are applied. A single
// selection keeps the first id given. Selected and deselected items are
// notified as for a click.
OSStatus SetListViewSelection(ListViewRef list, const std::vector<uint32_t>& items,
                              ListSelectionOp op = ListSelectionOp::Assign);
std::vector<uint32_t> GetListViewSelection(ListViewRef list);  // display order
bool IsListViewItemSelected(ListViewRef list, uint32_t item);

// Row height in pixels, 1 to 400.
OSStatus SetListViewRowHeight(ListViewRef list, uint16_t height);
uint16_t GetListViewRowHeight(ListViewRef list);

// A cell's bounds in the list's coordinates (the header included), as
// drawn by DrawListViewInto; paramErr when the item or column is unknown.
OSStatus GetListViewCellRect(ListViewRef list, uint32_t item, FourCC property, Rect* outRect);
// The texts a plain cell shows, asked of the item-data callback now.
std::string GetListViewCellText(ListViewRef list, uint32_t item, FourCC property);
// Draws the whole list, header and visible rows, into the bitmap's top-left
// corner (screenshots).
OSStatus DrawListViewInto(ListViewRef list, BitmapContext& bitmap);

// Clicks the cell as the mouse would, with the modifier bits of Events.h
// (cmdKey toggles, shiftKey extends); clickCount 2 double-clicks.
OSStatus SimulateListViewClick(ListViewRef list, uint32_t item, FourCC property, int clickCount,
                               uint32_t modifiers = 0);
// A contextual (right) click on the cell: selects its row as the mouse
// does, then asks the contextual-menu callback.
OSStatus SimulateListViewContextualClick(ListViewRef list, uint32_t item, FourCC property);
// Clicks the column's header as the mouse would.
OSStatus SimulateListViewHeaderClick(ListViewRef list, FourCC property);

}  // namespace toolbox
