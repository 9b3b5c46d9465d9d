// List views on QTreeView with a flat model of our own. The model keeps
// only the item ids in display order; every cell is asked of the
// application's callbacks when Qt draws it.
#include "toolbox/ListView.h"

#include "toolbox/Events.h"
#include "toolbox/WindowsQt.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace toolbox {

// The record below points at both classes and both point back at it, so their names are needed
// first.
class ListModel;
class ListDelegate;

// One record per list; a ListViewRef is its address. It is created in CreateListViewInControl and
// deleted one turn of the event loop after its view is destroyed. The model and the delegate read
// it directly, so elements of rows and columns are added, removed or moved only inside ListModel's
// methods, which announce the change to Qt.
struct ListViewData {
    // Turns null by itself when Qt destroys the widget, which Live checks.
    QPointer<QTreeView> view;
    // The control's own widget. It is the view itself when the control already was a QTreeView,
    // else the view's parent.
    QPointer<QWidget> placeholder;
    ListModel* model = nullptr;  // children of the view
    ListDelegate* delegate = nullptr;
    ListViewCallbacks callbacks;
    std::vector<ListColumnDesc> columns;  // model (logical) order
    std::vector<uint32_t> rows;           // display order
    // Every listed item; the rows from staleFrom on may be out of date
    // after an insertion and are brought up to date at the next look-up.
    std::unordered_map<uint32_t, int> rowOf;
    // SIZE_MAX means that no row is stale: the loop in RowOf then ends before its first step.
    size_t staleFrom = SIZE_MAX;
    // The baseline that ReportSelection compares with. A sort does not reorder it, so
    // GetListViewSelection puts its copy in order.
    std::vector<uint32_t> selected;       // as last reported, display order
    // 0 means unsorted: new items then go at the end.
    FourCC sortProperty = 0;
    ListSortOrder sortOrder = kListSortIncreasing;
    ListSelectionMode selectionMode = ListSelectionMode::Multiple;
    uint16_t rowHeight = 16;
    // Compared before and after a run of application callbacks, which may add or remove items in
    // the middle of a sort or search.
    uint64_t generation = 0;  // bumped by every change of the item set
    // A counter, not a flag, so that a change made inside another does not let signals through too
    // early.
    int mutating = 0;         // selection signals wait while the list changes
    // Set around header calls made by this code, so that the header handlers in Configure do not
    // take them for the user's and undo them.
    bool adjustingHeader = false;
};

namespace {

// Holds addresses only, so a ref to a deleted record can be looked up without reading through it.
std::unordered_set<ListViewData*>& LiveLists()
{
    static std::unordered_set<ListViewData*> sLive;
    return sLive;
}

// Keyed by the control's widget, so that asking again for a control's list finds the one it has.
std::unordered_map<QWidget*, ListViewData*>& ListsByPlaceholder()
{
    static std::unordered_map<QWidget*, ListViewData*> sLists;
    return sLists;
}

// The list while its window lives, else null. A disposed window's widgets
// linger until the event loop deletes them; the list dies with the window.
ListViewData* Live(ListViewRef list)
{
    // Membership comes first: until it is known, the pointer may lead to freed memory and its
    // fields must not be read.
    if (!list || !LiveLists().count(list) || !list->view || !WindowFromWidget(list->view))
        return nullptr;
    return list;
}

// The result is a logical index, good for the columns vector and for the model, not the place on
// screen. -1 when the property has no column.
int ColumnIndex(const ListViewData* d, FourCC property)
{
    for (size_t i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].property == property)
            return int(i);
    return -1;
}

// Starts from an empty map so that removed items lose their entry too, and leaves nothing stale.
void RebuildRowIndex(ListViewData* d)
{
    d->rowOf.clear();
    for (size_t i = 0; i < d->rows.size(); ++i)
        d->rowOf[d->rows[i]] = int(i);
    d->staleFrom = SIZE_MAX;
}

// Needs no renumbering: a stale entry has a wrong row, but its key is right.
bool IsListed(const ListViewData* d, uint32_t item)
{
    return d->rowOf.count(item) != 0;
}

// With 5 rows, an insertion at row 1 sets staleFrom to 2, and the next call here rewrites rows 2
// to 5. Read rows through this function, not from rowOf, whose numbers may be old.
int RowOf(ListViewData* d, uint32_t item)
{
    // Rows added one at a time each shift the rows after them: they are
    // renumbered once, here, rather than at every insertion.
    for (size_t i = d->staleFrom; i < d->rows.size(); ++i)
        d->rowOf[d->rows[i]] = int(i);
    d->staleFrom = SIZE_MAX;
    auto it = d->rowOf.find(item);
    return it == d->rowOf.end() ? -1 : it->second;
}

// The live list and the column of `property`; null when either is missing.
ListViewData* LiveColumn(ListViewRef list, FourCC property, int* column)
{
    // The output is written on every path: -1 for a dead list as well as for an unknown property.
    ListViewData* d = Live(list);
    *column = d ? ColumnIndex(d, property) : -1;
    return *column < 0 ? nullptr : d;
}

// The live list and the display row of `item`; null when either is missing.
ListViewData* LiveRow(ListViewRef list, uint32_t item, int* row)
{
    ListViewData* d = Live(list);
    *row = d ? RowOf(d, item) : -1;
    return *row < 0 ? nullptr : d;
}

// The live list, the item's row and the property's column; null when any is missing.
ListViewData* LiveCell(ListViewRef list, uint32_t item, FourCC property, int* row, int* column)
{
    // When the row is missing d is null, which makes the column -1, so the one test below covers
    // all three failures.
    ListViewData* d = LiveRow(list, item, row);
    *column = d ? ColumnIndex(d, property) : -1;
    return *column < 0 ? nullptr : d;
}

// Default falls through to left. Cells are centred vertically in every case.
Qt::Alignment AlignmentOf(ListJustification j)
{
    switch (j) {
    case ListJustification::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    case ListJustification::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case ListJustification::Default:
    case ListJustification::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Bottom and right are exclusive, hence top + height: QRect::bottom() would be one less. A
// rectangle at x 10, y 5, 100 wide and 16 high gives top 5, left 10, bottom 21, right 110.
Rect ToRect(const QRect& r)
{
    return Rect{int16_t(r.top()), int16_t(r.left()), int16_t(r.top() + r.height()), int16_t(r.left() + r.width())};
}

OSStatus AskCellData(ListViewData* d, uint32_t item, FourCC property, ListCellData& data)
{
    // A copy: the callback may replace the list's callbacks while it runs.
    const ListItemDataProc ask = d->callbacks.itemData;
    // Calling an empty std::function would throw. The caller's data stays as it was initialised.
    if (!ask)
        return eventNotHandledErr;
    return ask(d, item, property, data);
}

}  // namespace

// Rows are items, columns are the list's columns in the order they were
// added; the header keeps the display order of the columns.
class ListModel final : public QAbstractItemModel {
public:
    // The view becomes the QObject parent and deletes the model; the record is only borrowed.
    ListModel(ListViewData* d, QObject* parent) : QAbstractItemModel(parent), fList(d) {}

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        // An out-of-range request gives an invalid index rather than one that would later read
        // past the vectors. Row and column identify a cell fully, so the index carries no pointer.
        if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return {};
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A valid parent asks for the children of an item. Answering 0 keeps the tree flat.
        return parent.isValid() ? 0 : int(fList->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : int(fList->columns.size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        // The box can be clicked only while somebody listens for the change, since the model has
        // nowhere to store it.
        if (index.column() < columnCount() && (fList->columns[size_t(index.column())].flags & kListColumnCheckBox) &&
            fList->callbacks.checkChanged)
            flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    // The model keeps no check state. A change is handed to the application, and the mark differs
    // only once itemData answers with the new value. True means that the callback was called.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount() ||
            index.column() >= columnCount())
            return false;
        const ListColumnDesc& column = fList->columns[size_t(index.column())];
        const ListCheckChangedProc changed = fList->callbacks.checkChanged;  // it may replace the callbacks
        if (!(column.flags & kListColumnCheckBox) || !changed)
            return false;
        const bool checked = value.toInt() == Qt::Checked;
        changed(fList, fList->rows[size_t(index.row())], column.property, checked);
        return true;
    }

    // Answers three roles; an empty variant for the others leaves Qt its defaults.
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
            return {};
        const ListColumnDesc& column = fList->columns[size_t(index.column())];
        switch (role) {
        case Qt::CheckStateRole: {
            if (!(column.flags & kListColumnCheckBox))
                return {};
            ListCellData cell;
            AskCellData(fList, fList->rows[size_t(index.row())], column.property, cell);
            return cell.value != 0 ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::DisplayRole: {
            // Custom cells are painted by the delegate, and check box cells show the box alone, so
            // neither has text for Qt to draw.
            if (column.flags & (kListColumnCustomDrawn | kListColumnCheckBox))
                return {};
            ListCellData cell;
            if (AskCellData(fList, fList->rows[size_t(index.row())], column.property, cell) != noErr)
                return {};
            return QString::fromStdString(cell.text);
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(AlignmentOf(column.justification));
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(fList->columns[size_t(section)].title);
        // Titles are centred whatever the justification of the column's cells.
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        return {};
    }

    // The items must be non-empty, unlisted and without repeats, which AddListViewItems sees to.
    // Qt takes an inclusive range: 2 items added to 3 rows are announced as 3 to 4.
    void AppendItems(const std::vector<uint32_t>& items)
    {
        const int first = int(fList->rows.size());
        beginInsertRows({}, first, first + int(items.size()) - 1);
        fList->rows.insert(fList->rows.end(), items.begin(), items.end());
        for (size_t i = 0; i < items.size(); ++i)
            fList->rowOf[items[i]] = first + int(i);
        endInsertRows();
    }

    void InsertItem(int row, uint32_t item)
    {
        beginInsertRows({}, row, row);
        fList->rows.insert(fList->rows.begin() + row, item);
        // The new item's own entry is right at once; only the rows after it are left for RowOf.
        fList->rowOf[item] = row;
        // The minimum keeps the earliest stale row of several insertions. Overwriting it with a
        // later row would leave wrong numbers in between.
        fList->staleFrom = std::min(fList->staleFrom, size_t(row) + 1);
        endInsertRows();
    }

    // One item from row `from` to row `to` (its row once moved).
    void MoveItem(int from, int to)
    {
        // Qt refuses a move of a row onto itself, and endMoveRows must not follow a refused
        // beginMoveRows.
        if (from == to)
            return;
        // Qt numbers the destination before the item leaves its place.
        beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
        // Rows A B C D with from 0 and to 2 become B C A D, and Qt was told destination 3. From 2
        // to 0 gives C A B D.
        if (to > from)
            std::rotate(fList->rows.begin() + from, fList->rows.begin() + from + 1, fList->rows.begin() + to + 1);
        else
            std::rotate(fList->rows.begin() + to, fList->rows.begin() + from, fList->rows.begin() + from + 1);
        // Rows outside the two positions keep their numbers, so only this stretch is renumbered.
        for (int r = std::min(from, to); r <= std::max(from, to); ++r)
            fList->rowOf[fList->rows[size_t(r)]] = r;
        endMoveRows();
    }

    // Every row below moves up and the item's key must go, so the whole index is rebuilt; a
    // removal costs time in proportion to the list's length.
    void RemoveRow(int row)
    {
        beginRemoveRows({}, row, row);
        fList->rows.erase(fList->rows.begin() + row);
        RebuildRowIndex(fList);
        endRemoveRows();
    }

    // A reset makes the view forget selection and current item. A pending staleFrom does no harm,
    // as the loop in RowOf stops at the number of rows.
    void RemoveAll()
    {
        beginResetModel();
        fList->rows.clear();
        fList->rowOf.clear();
        endResetModel();
    }

    // New columns come last in logical order, so the indexes of the others stay valid. The display
    // position is set afterwards by moving the header section.
    void AppendColumn(const ListColumnDesc& column)
    {
        const int n = int(fList->columns.size());
        beginInsertColumns({}, n, n);
        fList->columns.push_back(column);
        endInsertColumns();
    }

    // The logical indexes after the removed column drop by one; an index found earlier must not be
    // used again.
    void RemoveColumn(int column)
    {
        beginRemoveColumns({}, column, column);
        fList->columns.erase(fList->columns.begin() + column);
        endRemoveColumns();
    }

    // Puts the rows in a new order, keeping selection and current item.
    void Reorder(std::vector<uint32_t> order)
    {
        // Must be sent before the persistent indexes are read: the selection model and the view
        // secure their own indexes in answer to it.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        // Rows are about to change meaning while item ids do not, so each persistent index is
        // remembered by its item.
        std::vector<uint32_t> ids;
        ids.reserve(size_t(before.size()));
        for (const QModelIndex& i : before)
            ids.push_back(i.isValid() ? fList->rows[size_t(i.row())] : kListViewNoItem);
        // The new order must hold exactly the items already listed. The row index is rebuilt
        // before RowOf is asked for the new places.
        fList->rows = std::move(order);
        RebuildRowIndex(fList);
        QModelIndexList after;
        after.reserve(before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            // When A B C becomes C A B, an index that stood on row 0 for A moves to row 1, and so
            // selection and focus stay with A.
            const int row = ids[size_t(i)] == kListViewNoItem ? -1 : RowOf(fList, ids[size_t(i)]);
            after.append(row < 0 ? QModelIndex() : index(row, before[i].column()));
        }
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

    void CellsChanged(int row, int firstColumn, int lastColumn)
    {
        emit dataChanged(index(row, firstColumn), index(row, lastColumn));
    }

    void HeaderChanged(int column) { emit headerDataChanged(Qt::Horizontal, column, column); }

private:
    ListViewData* fList;
};

// Plain cells draw as Qt draws them; custom cells go to the draw callback.
class ListDelegate final : public QStyledItemDelegate {
public:
    // Owned by the view like the model; the record is borrowed.
    ListDelegate(ListViewData* d, QObject* parent) : QStyledItemDelegate(parent), fList(d) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Checked against the vectors themselves, which the lines below index without a further
        // test.
        if (!index.isValid() || index.column() >= int(fList->columns.size()) ||
            index.row() >= int(fList->rows.size()))
            return;
        const ListColumnDesc& column = fList->columns[size_t(index.column())];
        if (!(column.flags & kListColumnCustomDrawn)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // A copy, since the callback may replace the list's callbacks while it runs.
        const ListDrawProc draw = fList->callbacks.draw;
        if (!draw)
            return;
        // The tree draws every column of a row it paints; a cell outside
        // what the paint shows again (one cell of the row changed) could
        // change no pixel, and its drawing would lay out its text for nothing.
        if (const QPaintEngine* engine = painter->paintEngine()) {
            // The system clip is in device coordinates, so the cell is mapped to them before the
            // comparison. An empty clip gives no limit to judge by, and the cell is drawn.
            const QRegion shown = engine->systemClip();
            if (!shown.isEmpty() && !shown.intersects(painter->deviceTransform().mapRect(option.rect)))
                return;
        }
        ListDrawInfo cell;
        cell.item = fList->rows[size_t(index.row())];
        cell.property = column.property;
        cell.rect = ToRect(option.rect);
        cell.row = index.row();
        // No highlight is painted here for a custom cell; these two flags let the callback draw
        // it.
        cell.selected = option.state & QStyle::State_Selected;
        cell.active = option.state & QStyle::State_Active;
        painter->save();
        // Intersecting keeps the clip of the running paint and also holds the callback inside its
        // own cell.
        painter->setClipRect(option.rect, Qt::IntersectClip);
        {
            // The inner block ends the context before painter->restore() below, while the painter
            // is still in the state the context was given.
            QPaintDevice* device = painter->device();
            auto context = DrawContext::OnPainter(painter, device ? device->width() : 0,
                                                  device ? device->height() : 0);
            draw(fList, *context, cell);
        }
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The width is Qt's, the height the list's. With uniform row heights the view measures the
        // first row and uses it for the rest.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), fList->rowHeight);
    }

    // Telling Qt about the first row is enough, because the view takes every row's height from it.
    void RowHeightChanged(const QModelIndex& first) { emit sizeHintChanged(first); }

private:
    ListViewData* fList;
};

namespace {

// Tells the application what changed in the selection since it was last
// told: deselected items, then selected ones, then the change as a whole.
void ReportSelection(ListViewData* d)
{
    // A change that arrives while muted is not lost: the next call compares the whole selection
    // with the last report.
    if (d->mutating || !Live(d))
        return;
    // Qt lists selected cells, so a row of 3 columns turns up 3 times. Marking rows counts it
    // once, and reading the marks from the top gives display order.
    std::vector<char> marked(d->rows.size(), 0);
    for (const QModelIndex& i : d->view->selectionModel()->selectedIndexes())
        if (i.isValid() && i.row() < int(marked.size()))
            marked[size_t(i.row())] = 1;
    std::vector<uint32_t> now;
    for (size_t row = 0; row < marked.size(); ++row)
        if (marked[row])
            now.push_back(d->rows[row]);

    const std::unordered_set<uint32_t> before(d->selected.begin(), d->selected.end());
    const std::unordered_set<uint32_t> after(now.begin(), now.end());
    // Going from A, B to B, C sends A deselected, C selected, then the summary; B gets no message.
    // An item that was selected and has left the list counts as deselected.
    std::vector<std::pair<uint32_t, ListNotification>> messages;
    for (uint32_t item : d->selected)
        if (!after.count(item))
            messages.push_back({item, ListNotification::ItemDeselected});
    for (uint32_t item : now)
        if (!before.count(item))
            messages.push_back({item, ListNotification::ItemSelected});
    // Stored before any handler runs, so that a handler that changes the selection again is
    // compared with the new state. It is stored even when no notification callback is set.
    d->selected = std::move(now);
    if (messages.empty())
        return;
    // The summary concerns no single item, hence kListViewNoItem.
    messages.push_back({kListViewNoItem, ListNotification::SelectionChanged});

    const ListNotificationProc notify = d->callbacks.notification;
    if (!notify)
        return;
    for (const auto& [item, message] : messages) {
        notify(d, item, message);
        if (!Live(d))
            return;  // the handler closed the window
    }
}

// Pass a vector of your own, not the list's rows: a handler may change those during the loop. The
// remaining messages are dropped once the window is closed.
void Notify(ListViewData* d, const std::vector<uint32_t>& items, ListNotification message)
{
    const ListNotificationProc notify = d->callbacks.notification;
    if (!notify || !Live(d))
        return;
    for (uint32_t item : items) {
        notify(d, item, message);
        if (!Live(d))
            return;
    }
}

// One ordering question, with the direction applied.
bool SortsBefore(ListViewData* d, const ListCompareProc& compare, uint32_t one, uint32_t two)
{
    // Swapping the question, not negating the answer, keeps ties right: for equal values both
    // directions answer false, whereas a negated answer would be true both ways.
    const bool decreasing = d->sortOrder == kListSortDecreasing;
    if (decreasing)
        std::swap(one, two);
    if (compare)
        return compare(d, one, two, d->sortProperty);
    // Without a compare callback, numeric values decide when both cells have one. Otherwise text
    // is compared byte by byte, so "10" comes before "9".
    ListCellData a, b;
    AskCellData(d, one, d->sortProperty, a);
    AskCellData(d, two, d->sortProperty, b);
    if (a.hasValue && b.hasValue)
        return a.value < b.value;
    return a.text < b.text;
}

// A stable merge sort of our own: the application's compare callback need
// not be a strict ordering (it answers true for rows it cannot find), which
// std::stable_sort does not allow; this one stays within its arrays
// whatever the answers.
void MergeSort(std::vector<uint32_t>& items, const std::function<bool(uint32_t, uint32_t)>& before)
{
    std::vector<uint32_t> scratch(items.size());
    // Merges runs of 1, then 2, then 4 and so on, each pass going from items into scratch and
    // swapping back, so the result ends in items.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t left = 0; left < items.size(); left += 2 * width) {
            // Clamping covers a short tail: with 5 items and width 4 the second run is just item
            // 4, and with width 1 the last item has no partner and is copied.
            const size_t mid = std::min(left + width, items.size());
            const size_t right = std::min(left + 2 * width, items.size());
            size_t i = left, j = mid, out = left;
            // The right item goes first only when it truly sorts before the left one. On a tie the
            // left one is taken, which is what makes the sort stable.
            while (i < mid && j < right)
                scratch[out++] = before(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid)
                scratch[out++] = items[i++];
            while (j < right)
                scratch[out++] = items[j++];
        }
        items.swap(scratch);
    }
}

// Column -1 takes the arrow away; that happens for an unsorted list and for a sort property that
// has no column.
void UpdateSortIndicator(ListViewData* d)
{
    QHeaderView* header = d->view->header();
    const int column = d->sortProperty ? ColumnIndex(d, d->sortProperty) : -1;
    d->adjustingHeader = true;
    header->setSortIndicator(column, d->sortOrder == kListSortDecreasing ? Qt::DescendingOrder : Qt::AscendingOrder);
    d->adjustingHeader = false;
}

void Resort(ListViewData* d)
{
    // Done before the early return, so that the arrow is right even in a list too short to sort.
    UpdateSortIndicator(d);
    if (!d->sortProperty || d->rows.size() < 2)
        return;
    const ListCompareProc compare = d->callbacks.compare;
    const uint64_t generation = d->generation;
    // The sort works on a copy: callbacks may query the list meanwhile, and d->rows stays whole
    // and in step with what Qt was told.
    std::vector<uint32_t> order = d->rows;
    MergeSort(order, [&](uint32_t one, uint32_t two) { return SortsBefore(d, compare, one, two); });
    // A callback that changed the list made this order stale.
    if (!Live(d) || d->generation != generation || order == d->rows)
        return;
    // Reorder carries the selection along with the items, so there is nothing new to report
    // afterwards.
    d->mutating++;
    d->model->Reorder(std::move(order));
    d->mutating--;
}

// Items whose sort values may have changed, in a list that was in order:
// an item that still sorts between its neighbours stays, the list being in
// order again; one that does not moves to where a stable sort of the whole
// list would put it: among the rows of its own value, after those that were
// above it and before those that were below. Sorting every row at every
// tick cost n log n questions; this asks about log n. False (nothing done)
// when several items are out of place: the caller sorts everything.
bool Reposition(ListViewData* d, const std::vector<uint32_t>& items)
{
    const ListCompareProc compare = d->callbacks.compare;
    const uint64_t generation = d->generation;
    auto before = [&](uint32_t one, uint32_t two) { return SortsBefore(d, compare, one, two); };
    // Live comes first, because after a callback the record may only be read while its list is
    // alive.
    auto changed = [&] { return !Live(d) || d->generation != generation; };
    int outOfPlace = -1;
    for (uint32_t item : items) {
        const int row = RowOf(d, item);
        if (row < 0)
            continue;
        const size_t r = size_t(row);
        // Only the two neighbours are asked. In 1 3 5, changing the 3 to 4 leaves it in place;
        // changing it to 6 does not, as 5 now sorts before it.
        const bool inPlace = (r == 0 || !before(item, d->rows[r - 1])) &&
                             (r + 1 == d->rows.size() || !before(d->rows[r + 1], item));
        if (changed())
            return true;  // a callback changed the list: nothing to place
        if (inPlace)
            continue;
        // With two rows out of place, the others cannot be taken for a sorted list, which the
        // searches below depend on.
        if (outOfPlace >= 0)
            return false;
        outOfPlace = row;
    }
    if (outOfPlace < 0)
        return true;
    const size_t from = size_t(outOfPlace);
    const uint32_t item = d->rows[from];
    // Its neighbours meet once it leaves: with another changed item among
    // them they must be in order too, or the rest is no sorted list to
    // search.
    if (items.size() > 1 && from > 0 && from + 1 < d->rows.size() &&
        before(d->rows[from + 1], d->rows[from - 1]))
        return changed();
    // The other rows, in order, seen without the item.
    auto at = [&](size_t i) { return d->rows[i < from ? i : i + 1]; };
    // Positions now count the list without the item. A place found there is also the item's final
    // row, which is what MoveItem expects.
    const size_t others = d->rows.size() - 1;
    size_t low = 0, high = others;
    while (low < high) {  // the first row the item does not sort after
        const size_t mid = low + (high - low) / 2;
        if (before(at(mid), item))
            low = mid + 1;
        else
            high = mid;
    }
    // The second search starts from here, so that lower to low spans the places among the rows of
    // equal value.
    const size_t lower = low;
    high = others;
    while (low < high) {  // the first row the item sorts before
        const size_t mid = low + (high - low) / 2;
        if (before(item, at(mid)))
            high = mid;
        else
            low = mid + 1;
    }
    // Asked before the answers are used: if a callback changed the list, the row numbers no longer
    // fit it.
    if (changed())
        return true;
    // Moves the item no further than its ties require. With others 1 2 2 3 and a new value 2, the
    // range is 1 to 3: from row 0 it goes to 1, from row 4 to 3.
    const size_t to = std::clamp(from, lower, low);
    d->mutating++;
    d->model->MoveItem(int(from), int(to));
    d->mutating--;
    return true;
}

// A few items added to a sorted list go straight to their places: each
// after the last row it does not sort before, found by halving with the
// same question a sort asks, so ties stay in the order they came, as a
// sort of everything would leave them. Sorting the whole list again at
// every add made filling a list of n rows cost n sorts. False (nothing
// added) for a batch large enough that one sort of everything is cheaper.
bool InsertSorted(ListViewData* d, const std::vector<uint32_t>& items)
{
    // Up to 8 items are always placed singly. 10 items are placed singly in a list of 80 rows,
    // while in one of 79 the product 80 is larger and a full sort is left to the caller.
    if (items.size() > 8 && items.size() * 8 > d->rows.size())
        return false;
    // This path does not go through Resort, which otherwise sets the arrow.
    UpdateSortIndicator(d);
    const ListCompareProc compare = d->callbacks.compare;
    for (uint32_t item : items) {
        // Taken anew for each item. Insertions made here do not bump the generation, so a
        // difference means that a callback changed the list.
        const uint64_t generation = d->generation;
        // In rows 1 2 2 3 a new 2 is compared with row 2, a tie, then with the 3, and lands at row
        // 3, behind both its equals.
        size_t low = 0, high = d->rows.size();
        while (low < high) {
            const size_t mid = low + (high - low) / 2;
            const bool before = SortsBefore(d, compare, item, d->rows[mid]);
            // A callback that changed the list: this item goes at the end.
            if (!Live(d))
                return true;
            if (d->generation != generation) {
                low = high = d->rows.size();
                break;
            }
            if (before)
                high = mid;
            else
                low = mid + 1;
        }
        // A callback may have added this very item during the search; inserting it again would
        // list it twice.
        if (!IsListed(d, item))
            d->model->InsertItem(int(low), item);
    }
    return true;
}

// After a column comes or goes, selected rows cover every column again.
void ExtendSelectionToWholeRows(ListViewData* d)
{
    // Qt's selection is made of cells, and a column added later is not part of it. `selected`
    // supplies the items whose rows are to be filled up.
    if (d->selected.empty() || d->columns.empty())
        return;
    QItemSelection selection;
    for (uint32_t item : d->selected)
        if (const int row = RowOf(d, item); row >= 0)
            selection.select(d->model->index(row, 0), d->model->index(row, int(d->columns.size()) - 1));
    // The same items stay selected, so the signal is muted and no report follows.
    d->mutating++;
    d->view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    d->mutating--;
}

void ApplySelectionMode(ListViewData* d)
{
    // ExtendedSelection is the one with Shift ranges and Control toggling, not Qt's
    // MultiSelection, where each click toggles.
    switch (d->selectionMode) {
    case ListSelectionMode::None: d->view->setSelectionMode(QAbstractItemView::NoSelection); break;
    case ListSelectionMode::Single: d->view->setSelectionMode(QAbstractItemView::SingleSelection); break;
    case ListSelectionMode::Multiple: d->view->setSelectionMode(QAbstractItemView::ExtendedSelection); break;
    }
}

// The view recomputes its scroll ranges only at its next layout pass: a
// column added to a list that was just wide enough would sit beyond the
// right edge without a scroll bar until the window changed size.
void UpdateScrollRanges(ListViewData* d)
{
    // The slot is protected in QTreeView, so it is reached by name. The direct connection has it
    // done before this returns.
    QMetaObject::invokeMethod(d->view, "updateGeometries", Qt::DirectConnection);
}

void UpdateHeaderMovability(ListViewData* d)
{
    // Qt can allow dragging only for the header as a whole. The sectionMoved handler in Configure
    // puts back a column that lacks the flag.
    const bool any = std::any_of(d->columns.begin(), d->columns.end(),
                                 [](const ListColumnDesc& c) { return c.flags & kListColumnMovable; });
    d->view->header()->setSectionsMovable(any);
}

// std::clamp requires minWidth not to exceed maxWidth, which AddListViewColumn checks. With bounds
// 40 and 200, 10 becomes 40 and 250 becomes 200.
uint16_t ClampWidth(const ListColumnDesc& column, int width)
{
    return uint16_t(std::clamp(width, int(column.minWidth), int(column.maxWidth)));
}

void OnHeaderClicked(ListViewData* d, int column)
{
    if (column < 0 || column >= int(d->columns.size()) || !(d->columns[size_t(column)].flags & kListColumnSortable)) {
        // Qt has already put its arrow on the clicked column; this returns it to the sorted one.
        UpdateSortIndicator(d);
        return;
    }
    const FourCC property = d->columns[size_t(column)].property;
    // A second click on the sorted column reverses the direction. A click on another column keeps
    // the direction and changes only the property.
    if (property == d->sortProperty)
        d->sortOrder = d->sortOrder == kListSortDecreasing ? kListSortIncreasing : kListSortDecreasing;
    else
        d->sortProperty = property;
    Resort(d);
}

// Apart from the destroyed handler, the connections have the view as context and end with it. As
// the record is freed after the view, their captured d stays valid for as long as they can run.
void Configure(ListViewData* d)
{
    QTreeView* view = d->view;
    view->setModel(d->model);
    view->setItemDelegate(d->delegate);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    // Spares the view from measuring each row; SetListViewRowHeight gives all rows one height
    // anyway.
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);  // we sort; Qt would call the model's sort()
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    ApplySelectionMode(d);

    QHeaderView* header = view->header();
    // A stretched last column would ignore its width and bounds.
    header->setStretchLastSection(false);
    // A tree view pins its first column by default.
    header->setFirstSectionMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(1);  // each column keeps its own bounds
    header->setSectionsMovable(false);
    QFont small = header->font();
    small.setPixelSize(11);
    header->setFont(small);

    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would be to the old one.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view,
                     [d] { ReportSelection(d); });
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [d](const QModelIndex& index) {
        if (index.isValid() && index.row() < int(d->rows.size()))
            Notify(d, {d->rows[size_t(index.row())]}, ListNotification::ItemDoubleClicked);
    });
    QObject::connect(view, &QWidget::customContextMenuRequested, view, [d](const QPoint& pos) {
        const ListContextualMenuProc menu = d->callbacks.contextualMenu;
        if (!menu || !Live(d))
            return;
        const QModelIndex index = d->view->indexAt(pos);
        // A click below the last row still asks for a menu, with no item.
        const uint32_t item = index.isValid() ? d->rows[size_t(index.row())] : kListViewNoItem;
        const QPoint global = d->view->viewport()->mapToGlobal(pos);
        menu(d, item, global.x(), global.y());
    });
    QObject::connect(header, &QHeaderView::sectionClicked, view, [d](int column) { OnHeaderClicked(d, column); });
    // The header flips its own indicator on a click; ours is the truth.
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, view, [d] {
        // Setting the arrow sends this signal again. UpdateSortIndicator holds the flag meanwhile,
        // which ends the loop.
        if (!d->adjustingHeader)
            UpdateSortIndicator(d);
    });
    QObject::connect(header, &QHeaderView::sectionMoved, view, [d](int column, int from, int to) {
        if (d->adjustingHeader || column >= int(d->columns.size()) ||
            (d->columns[size_t(column)].flags & kListColumnMovable))
            return;
        d->adjustingHeader = true;
        // Undoes the drag by moving the section back. Both arguments are display positions, and
        // the flag keeps this handler from answering its own move.
        d->view->header()->moveSection(to, from);
        d->adjustingHeader = false;
    });
    QObject::connect(header, &QHeaderView::sectionResized, view, [d](int column, int, int size) {
        if (d->adjustingHeader || column >= int(d->columns.size()))
            return;
        const uint16_t bounded = ClampWidth(d->columns[size_t(column)], size);
        if (bounded == size)
            return;
        // The correction raises sectionResized again, and the flag has that second signal ignored.
        d->adjustingHeader = true;
        d->view->header()->resizeSection(column, bounded);
        d->adjustingHeader = false;
    });
    QObject::connect(view, &QObject::destroyed, [d] {
        // Unregistered at once, though the record is deleted later, so that refs to it fail Live
        // from now on.
        LiveLists().erase(d);
        for (auto it = ListsByPlaceholder().begin(); it != ListsByPlaceholder().end(); ++it)
            if (it->second == d) {
                // Erasing invalidates the iterator, hence the break straight after.
                ListsByPlaceholder().erase(it);
                break;
            }
        // Qt may still be tearing down the view's children, which point at
        // the record: free it once that is over.
        QTimer::singleShot(0, [d] { delete d; });
    });
}

}  // namespace

// ---- Attaching -------------------------------------------------------------

OSStatus CreateListViewInControl(WindowRef window, ControlID id, ListViewRef* outList)
{
    // Cleared first, so that every later failure leaves the caller with null.
    if (outList)
        *outList = nullptr;
    if (!outList)
        return paramErr;
    ControlRef control = nullptr;
    if (OSStatus err = GetControlByID(window, id, &control); err != noErr)
        return err;
    QWidget* placeholder = ControlWidget(control);
    if (!placeholder)
        return errUnknownControl;
    // Asking twice for one control gives the same list, with its columns, items and callbacks
    // untouched.
    if (auto it = ListsByPlaceholder().find(placeholder); it != ListsByPlaceholder().end() && Live(it->second)) {
        *outList = it->second;
        return noErr;
    }
    // A tree widget brings a model of its own that cannot be replaced.
    if (qobject_cast<QTreeWidget*>(placeholder))
        return paramErr;
    auto* view = qobject_cast<QTreeView*>(placeholder);
    if (!view) {
        // Other item views, such as a table or a list, cannot take over the job of a tree view and
        // are refused. A plain widget gets a new tree view as its child.
        if (qobject_cast<QAbstractItemView*>(placeholder))
            return paramErr;
        view = new QTreeView(placeholder);
        QLayout* layout = placeholder->layout();
        // Margins are cleared only on a layout made here; one that the interface file brought
        // keeps its own.
        if (!layout) {
            layout = new QVBoxLayout(placeholder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        layout->addWidget(view);
        view->show();  // children made after their window was shown start hidden
    }
    auto* d = new ListViewData;
    d->view = view;
    d->placeholder = placeholder;
    // Both helpers are children of the view, so Qt deletes them together with it.
    d->model = new ListModel(d, view);
    d->delegate = new ListDelegate(d, view);
    // Registered before Configure, which attaches the model and makes the view read the record
    // through it. The assignment also replaces an entry left by a list that is no longer live.
    LiveLists().insert(d);
    ListsByPlaceholder()[placeholder] = d;
    Configure(d);
    *outList = d;
    return noErr;
}

ListViewRef GetListViewByID(WindowRef window, ControlID id)
{
    ControlRef control = nullptr;
    if (GetControlByID(window, id, &control) != noErr)
        return nullptr;
    return GetListViewFromControl(control);
}

ListViewRef GetListViewFromControl(ControlRef control)
{
    QWidget* widget = ControlWidget(control);
    auto it = widget ? ListsByPlaceholder().find(widget) : ListsByPlaceholder().end();
    // An entry outlasts a disposed window until its view is deleted, so the list found still has
    // to pass Live.
    return it == ListsByPlaceholder().end() ? nullptr : Live(it->second);
}

// Returns the control the list was attached to, even when the tree view is a child inside it.
ControlRef GetListViewControl(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d && d->placeholder ? ControlFromWidget(d->placeholder) : nullptr;
}

WindowRef GetListViewOwner(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? WindowFromWidget(d->view) : nullptr;
}

bool IsValidListViewRef(ListViewRef list)
{
    return Live(list) != nullptr;
}

OSStatus SetListViewCallbacks(ListViewRef list, const ListViewCallbacks& callbacks)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    // The whole set is replaced, not merged. Visible cells are drawn again, but rows are not
    // sorted: a new compare callback counts from the next sort on.
    d->callbacks = callbacks;
    d->view->viewport()->update();
    return noErr;
}

// ---- Columns ---------------------------------------------------------------

OSStatus AddListViewColumn(ListViewRef list, const ListColumnDesc& column, int position)
{
    ListViewData* d = Live(list);
    // Property 0 is refused because elsewhere it stands for no sorting or for the whole row.
    if (!d || column.property == 0 || ColumnIndex(d, column.property) >= 0 || column.minWidth > column.maxWidth ||
        position < kListViewEnd)
        return paramErr;
    d->model->AppendColumn(column);
    const int logical = int(d->columns.size()) - 1;
    QHeaderView* header = d->view->header();
    // Without the flag, the sectionMoved handler would move back a column that the user may not
    // drag.
    d->adjustingHeader = true;
    header->resizeSection(logical, ClampWidth(column, column.width));
    header->setSectionResizeMode(logical, (column.flags & kListColumnResizable) ? QHeaderView::Interactive
                                                                                : QHeaderView::Fixed);
    // A new section appears last. With 3 columns present and position 1, it moves from display
    // place 3 to 1; a position past the end leaves it last.
    if (position != kListViewEnd && position < logical)
        header->moveSection(header->visualIndex(logical), position);
    d->adjustingHeader = false;
    UpdateHeaderMovability(d);
    UpdateScrollRanges(d);
    ExtendSelectionToWholeRows(d);
    // A list may have been told to sort by this property before the column existed; only now can
    // the arrow be shown.
    if (column.property == d->sortProperty)
        Resort(d);
    return noErr;
}

OSStatus RemoveListViewColumn(ListViewRef list, FourCC property)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d)
        return paramErr;
    // Taking the column's cells away alters Qt's selection. It is muted here and compared once at
    // the end.
    d->mutating++;
    d->model->RemoveColumn(column);
    d->mutating--;
    UpdateHeaderMovability(d);
    UpdateScrollRanges(d);
    // If this was the sorted column its arrow goes, but the sort property stays set and keeps
    // ordering the rows.
    UpdateSortIndicator(d);
    // Removing the last column leaves nothing to select.
    ReportSelection(d);
    return noErr;
}

std::vector<FourCC> GetListViewColumns(ListViewRef list)
{
    std::vector<FourCC> properties;
    ListViewData* d = Live(list);
    if (!d)
        return properties;
    QHeaderView* header = d->view->header();
    // Walks the header from left to right and translates each place to its logical column, so the
    // result is in the order on screen.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (logical >= 0 && logical < int(d->columns.size()))
            properties.push_back(d->columns[size_t(logical)].property);
    }
    return properties;
}

bool ListViewHasColumn(ListViewRef list, FourCC property)
{
    ListViewData* d = Live(list);
    return d && ColumnIndex(d, property) >= 0;
}

OSStatus GetListViewColumnPosition(ListViewRef list, FourCC property, int* outPosition)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d || !outPosition)
        return paramErr;
    *outPosition = d->view->header()->visualIndex(column);
    return noErr;
}

OSStatus SetListViewColumnPosition(ListViewRef list, FourCC property, int position)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d || position < kListViewEnd || position >= int(d->columns.size()))
        return paramErr;
    QHeaderView* header = d->view->header();
    // kListViewEnd means the last display place.
    const int to = position == kListViewEnd ? header->count() - 1 : position;
    // The flag lets the program move a column that the user may not drag.
    d->adjustingHeader = true;
    header->moveSection(header->visualIndex(column), to);
    d->adjustingHeader = false;
    UpdateScrollRanges(d);
    return noErr;
}

OSStatus GetListViewColumnWidth(ListViewRef list, FourCC property, uint16_t* outWidth)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d || !outWidth)
        return paramErr;
    *outWidth = uint16_t(d->view->header()->sectionSize(column));
    return noErr;
}

OSStatus SetListViewColumnWidth(ListViewRef list, FourCC property, uint16_t width)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d)
        return paramErr;
    d->adjustingHeader = true;
    // A width outside the column's bounds is clamped, not refused, so the width read back may
    // differ from the one set.
    d->view->header()->resizeSection(column, ClampWidth(d->columns[size_t(column)], width));
    d->adjustingHeader = false;
    UpdateScrollRanges(d);
    return noErr;
}

std::string GetListViewColumnTitle(ListViewRef list, FourCC property)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    return d ? d->columns[size_t(column)].title : std::string();
}

OSStatus SetListViewColumnTitle(ListViewRef list, FourCC property, const std::string& title)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d)
        return paramErr;
    // Stored before the announcement, because headerData reads the title from this vector.
    d->columns[size_t(column)].title = title;
    d->model->HeaderChanged(column);
    return noErr;
}

OSStatus SetListViewColumnJustification(ListViewRef list, FourCC property, ListJustification justification)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d)
        return paramErr;
    d->columns[size_t(column)].justification = justification;
    // Alignment is asked for cell by cell, so every row's cell in the column is announced as
    // changed.
    for (size_t row = 0; row < d->rows.size(); ++row)
        d->model->CellsChanged(int(row), column, column);
    return noErr;
}

// ---- Items -----------------------------------------------------------------

OSStatus AddListViewItems(ListViewRef list, const std::vector<uint32_t>& items)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    OSStatus result = noErr;
    std::vector<uint32_t> fresh;
    std::unordered_set<uint32_t> seen;
    // One bad id does not stop the rest. With 7 listed already, the ids 5, 5, 7 add just 5 without
    // an error, while kListViewNoItem is left out and makes the result paramErr.
    for (uint32_t item : items) {
        if (item == kListViewNoItem) {
            result = paramErr;
            continue;
        }
        if (IsListed(d, item) || !seen.insert(item).second)
            continue;
        fresh.push_back(item);
    }
    if (fresh.empty())
        return result;
    // Bumped before InsertSorted takes its snapshots. A sort further up the call chain, if one of
    // its callbacks led here, sees the new number and drops its order.
    d->generation++;
    d->mutating++;
    // False leaves the list without any of the new items, so that the append and full sort below
    // can take them all.
    const bool placed = d->sortProperty && InsertSorted(d, fresh);
    if (!placed)
        d->model->AppendItems(fresh);
    d->mutating--;
    if (!placed)
        Resort(d);
    // Sent once the rows stand in their final places, so a handler that asks for a new item's row
    // gets the right one.
    if (Live(d))
        Notify(d, fresh, ListNotification::ItemAdded);
    return result;
}

OSStatus RemoveListViewItems(ListViewRef list, const std::vector<uint32_t>& items)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    OSStatus result = noErr;
    std::vector<uint32_t> gone;
    d->mutating++;
    for (uint32_t item : items) {
        // Looked up afresh for every item, as each removal shifts the rows below. An id given
        // twice is missing the second time and makes the result paramErr.
        const int row = RowOf(d, item);
        if (row < 0) {
            result = paramErr;
            continue;
        }
        d->generation++;
        d->model->RemoveRow(row);
        gone.push_back(item);
    }
    d->mutating--;
    // One report for the whole batch. A selected item that was removed is thus announced as
    // deselected before it is announced as removed.
    ReportSelection(d);
    if (Live(d))
        Notify(d, gone, ListNotification::ItemRemoved);
    return result;
}

OSStatus RemoveAllListViewItems(ListViewRef list)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    // Copied before clearing, for the removal messages that follow.
    std::vector<uint32_t> gone = d->rows;
    d->generation++;
    d->mutating++;
    d->model->RemoveAll();
    d->mutating--;
    ReportSelection(d);
    if (Live(d))
        Notify(d, gone, ListNotification::ItemRemoved);
    return noErr;
}

std::vector<uint32_t> GetListViewItems(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? d->rows : std::vector<uint32_t>();
}

int CountListViewItems(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? int(d->rows.size()) : 0;
}

bool ListViewContainsItem(ListViewRef list, uint32_t item)
{
    ListViewData* d = Live(list);
    return d && RowOf(d, item) >= 0;
}

// The row is the present display row and holds only until the next sort, insertion or removal.
OSStatus GetListViewItemRow(ListViewRef list, uint32_t item, int* outRow)
{
    int row = -1;
    ListViewData* d = LiveRow(list, item, &row);
    if (!d || !outRow)
        return paramErr;
    *outRow = row;
    return noErr;
}

OSStatus ToggleListViewCheckBox(ListViewRef list, uint32_t item, FourCC property)
{
    if (!IsValidListViewRef(list))
        return paramErr;
    const int row = RowOf(list, item);
    int column = -1;
    for (size_t i = 0; i < list->columns.size(); ++i)
        if (list->columns[i].property == property)
            column = int(i);
    if (row < 0 || column < 0 || !(list->columns[size_t(column)].flags & kListColumnCheckBox))
        return paramErr;
    const QModelIndex index = list->model->index(row, column);
    // The present state comes from itemData. The change goes through setData, as a click on the
    // box does, so a list without a checkChanged callback yields paramErr.
    const bool on = list->model->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
    return list->model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole) ? noErr : paramErr;
}

OSStatus UpdateListViewItems(ListViewRef list, const std::vector<uint32_t>& items, FourCC property)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    // Property 0 means the whole row; an unknown property is an error and changes nothing.
    const int column = property ? ColumnIndex(d, property) : -1;
    if (property && column < 0)
        return paramErr;
    OSStatus result = noErr;
    if (!d->columns.empty()) {
        for (uint32_t item : items) {
            const int row = RowOf(d, item);
            if (row < 0) {
                result = paramErr;
                continue;
            }
            if (column >= 0)
                d->model->CellsChanged(row, column, column);
            else
                d->model->CellsChanged(row, 0, int(d->columns.size()) - 1);
        }
    }
    // A change in another column cannot affect the order, so sorting is skipped for it.
    if (d->sortProperty && (property == 0 || property == d->sortProperty)) {
        UpdateSortIndicator(d);
        // Reposition handles the usual case of one row out of place with few comparisons; a full
        // sort runs when it declines.
        if (d->rows.size() >= 2 && !Reposition(d, items))
            Resort(d);
    }
    return result;
}

OSStatus RevealListViewItem(ListViewRef list, uint32_t item, FourCC property)
{
    int row = -1;
    ListViewData* d = LiveRow(list, item, &row);
    if (!d || d->columns.empty())
        return paramErr;
    int column = 0;
    if (property) {
        column = ColumnIndex(d, property);
        if (column < 0)
            return paramErr;
    } else {
        // Without a property the leftmost column on screen is revealed, which need not be logical
        // column 0 once columns were moved.
        column = d->view->header()->logicalIndex(0);
    }
    d->view->scrollTo(d->model->index(row, column), QAbstractItemView::EnsureVisible);
    return noErr;
}

// ---- Sorting ---------------------------------------------------------------

OSStatus SetListViewSortProperty(ListViewRef list, FourCC property)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    // Not checked against the columns, so a list can be sorted by a property it does not show.
    // With 0 the rows stay in the order they have.
    d->sortProperty = property;
    Resort(d);
    return noErr;
}

FourCC GetListViewSortProperty(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? d->sortProperty : 0;
}

OSStatus SetListViewSortOrder(ListViewRef list, ListSortOrder order)
{
    ListViewData* d = Live(list);
    if (!d || (order != kListSortIncreasing && order != kListSortDecreasing && order != kListSortUndefined))
        return paramErr;
    // Undefined sorts as increasing, as a fresh list does.
    d->sortOrder = order == kListSortDecreasing ? kListSortDecreasing : kListSortIncreasing;
    Resort(d);
    return noErr;
}

// A live list answers increasing or decreasing, since the setter stores nothing else; undefined
// therefore tells of a dead list.
ListSortOrder GetListViewSortOrder(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? d->sortOrder : kListSortUndefined;
}

OSStatus SortListView(ListViewRef list)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    Resort(d);
    return noErr;
}

// ---- Selection -------------------------------------------------------------

OSStatus SetListViewSelectionMode(ListViewRef list, ListSelectionMode mode)
{
    ListViewData* d = Live(list);
    if (!d)
        return paramErr;
    d->selectionMode = mode;
    ApplySelectionMode(d);
    // SetListViewSelection refuses to work in this mode, so Qt's selection is cleared directly,
    // and its signal brings the report.
    if (mode == ListSelectionMode::None)
        d->view->selectionModel()->clearSelection();
    else if (mode == ListSelectionMode::Single && d->selected.size() > 1)
        SetListViewSelection(d, {d->selected.front()});
    return noErr;
}

ListSelectionMode GetListViewSelectionMode(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? d->selectionMode : ListSelectionMode::None;
}

OSStatus SetListViewSelection(ListViewRef list, const std::vector<uint32_t>& items, ListSelectionOp op)
{
    ListViewData* d = Live(list);
    if (!d || d->selectionMode == ListSelectionMode::None)
        return paramErr;
    OSStatus result = noErr;
    std::vector<int> rows;
    // Unlisted items make the result paramErr, but the selection is still changed with the others.
    for (uint32_t item : items) {
        const int row = RowOf(d, item);
        if (row < 0)
            result = paramErr;
        else
            rows.push_back(row);
    }
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Rows;
    switch (op) {
    case ListSelectionOp::Assign: flags |= QItemSelectionModel::ClearAndSelect; break;
    case ListSelectionOp::Add: flags |= QItemSelectionModel::Select; break;
    case ListSelectionOp::Remove: flags |= QItemSelectionModel::Deselect; break;
    case ListSelectionOp::Toggle: flags |= QItemSelectionModel::Toggle; break;
    }
    // One item at most: adding to a single selection replaces it.
    if (d->selectionMode == ListSelectionMode::Single) {
        // The first listed item wins; the rest are dropped without an error.
        if (rows.size() > 1)
            rows.resize(1);
        // A toggle counts as adding only when the row is not selected yet. On a selected row it
        // stays a toggle and clears it.
        const bool adds = op == ListSelectionOp::Add ||
                          (op == ListSelectionOp::Toggle && !rows.empty() && !IsListViewItemSelected(d, d->rows[size_t(rows[0])]));
        if (adds)
            flags = QItemSelectionModel::Rows | QItemSelectionModel::ClearAndSelect;
    }
    if (d->columns.empty())
        return rows.empty() ? result : paramErr;  // nothing to select in a list without columns

    QItemSelection selection;
    for (int row : rows)
        selection.select(d->model->index(row, 0), d->model->index(row, int(d->columns.size()) - 1));
    // Two steps follow that could each signal; muting them gives the application a single report.
    d->mutating++;
    d->view->selectionModel()->select(selection, flags);
    // Moves the keyboard's starting row along, and NoUpdate keeps that from altering the selection
    // just made.
    if (!rows.empty())
        d->view->selectionModel()->setCurrentIndex(d->model->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
    d->mutating--;
    ReportSelection(d);
    return result;
}

std::vector<uint32_t> GetListViewSelection(ListViewRef list)
{
    ListViewData* d = Live(list);
    if (!d)
        return {};
    // In today's display order: a sort since the last report moved rows.
    std::vector<uint32_t> items = d->selected;
    RowOf(d, kListViewNoItem);  // renumbered before the comparisons
    std::sort(items.begin(), items.end(), [d](uint32_t a, uint32_t b) { return RowOf(d, a) < RowOf(d, b); });
    return items;
}

// Answers from the last report. In a handler, a change made since then under muting does not show
// yet.
bool IsListViewItemSelected(ListViewRef list, uint32_t item)
{
    ListViewData* d = Live(list);
    return d && std::find(d->selected.begin(), d->selected.end(), item) != d->selected.end();
}

// ---- Rows and drawing ------------------------------------------------------

OSStatus SetListViewRowHeight(ListViewRef list, uint16_t height)
{
    ListViewData* d = Live(list);
    if (!d || height < 1 || height > 400)
        return paramErr;
    d->rowHeight = height;
    d->delegate->RowHeightChanged(d->model->index(0, 0));
    // Laid out at once, so that cell rectangles asked for next already use the new height.
    d->view->doItemsLayout();
    return noErr;
}

uint16_t GetListViewRowHeight(ListViewRef list)
{
    ListViewData* d = Live(list);
    return d ? d->rowHeight : 0;
}

OSStatus GetListViewCellRect(ListViewRef list, uint32_t item, FourCC property, Rect* outRect)
{
    int row = -1, column = -1;
    ListViewData* d = LiveCell(list, item, property, &row, &column);
    if (!d || !outRect)
        return paramErr;
    d->view->doItemsLayout();
    QRect r = d->view->visualRect(d->model->index(row, column));
    // visualRect is relative to the viewport, which begins below the header. Under a header 20
    // high, a cell at viewport y 0 ends up at y 20 of the view.
    r.moveTopLeft(d->view->viewport()->mapTo(d->view, r.topLeft()));
    *outRect = ToRect(r);
    return noErr;
}

std::string GetListViewCellText(ListViewRef list, uint32_t item, FourCC property)
{
    int row = -1, column = -1;
    ListViewData* d = LiveCell(list, item, property, &row, &column);
    if (!d)
        return {};
    // Asks the application directly, so it also returns text for custom drawn and check box
    // columns, which the model gives Qt as empty.
    ListCellData cell;
    return AskCellData(d, item, property, cell) == noErr ? cell.text : std::string();
}

OSStatus DrawListViewInto(ListViewRef list, BitmapContext& bitmap)
{
    ListViewData* d = Live(list);
    auto* painter = static_cast<QPainter*>(bitmap.PlatformPainter());
    if (!d || !painter)
        return paramErr;
    d->view->doItemsLayout();
    painter->save();
    // The view is drawn from the bitmap's origin whatever transform was in force; save and restore
    // give the caller's state back.
    painter->resetTransform();
    d->view->render(painter, QPoint(0, 0), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter->restore();
    return noErr;
}

// ---- Simulated mouse -------------------------------------------------------

namespace {

Qt::KeyboardModifiers QtModifiers(uint32_t modifiers)
{
    Qt::KeyboardModifiers m;
    // The Command key of the shortcuts is Control here (as Controls.cpp reads keys).
    if (modifiers & cmdKey)
        m |= Qt::ControlModifier;
    if (modifiers & shiftKey)
        m |= Qt::ShiftModifier;
    if (modifiers & optionKey)
        m |= Qt::AltModifier;
    if (modifiers & controlKey)
        m |= Qt::MetaModifier;
    return m;
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::KeyboardModifiers modifiers,
               Qt::MouseButton button = Qt::LeftButton)
{
    // Qt's event holds the buttons still down afterwards: none after a release, the pressed one
    // otherwise.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, modifiers);
    // Delivered synchronously: every handler has run when this returns, and one of them may have
    // destroyed the target.
    QApplication::sendEvent(target, &event);
}

// The centre of a cell in the viewport; null when the list is not laid out
// (its window was never shown).
std::optional<QPoint> CellCentre(ListViewData* d, int row, int column)
{
    d->view->doItemsLayout();
    const QRect cell = d->view->visualRect(d->model->index(row, column));
    if (!cell.isValid())
        return std::nullopt;
    return cell.center();
}

}  // namespace

OSStatus SimulateListViewClick(ListViewRef list, uint32_t item, FourCC property, int clickCount, uint32_t modifiers)
{
    int row = -1, column = -1;
    ListViewData* d = LiveCell(list, item, property, &row, &column);
    if (!d || clickCount < 1 || clickCount > 2)
        return paramErr;
    const std::optional<QPoint> centre = CellCentre(d, row, column);
    if (!centre)
        return paramErr;
    // A handler may close the window between two events. The guarded pointer then reads null and
    // the remaining events are left out.
    const QPointer<QWidget> viewport = d->view->viewport();
    const QPoint at = *centre;
    const Qt::KeyboardModifiers m = QtModifiers(modifiers);
    SendMouse(viewport, QEvent::MouseButtonPress, at, m);
    if (viewport)
        SendMouse(viewport, QEvent::MouseButtonRelease, at, m);
    // A double click is press, release, double click, release, in the order a mouse produces them,
    // so the row is already selected when the double click is reported.
    if (clickCount == 2 && viewport) {
        SendMouse(viewport, QEvent::MouseButtonDblClick, at, m);
        if (viewport)
            SendMouse(viewport, QEvent::MouseButtonRelease, at, m);
    }
    return noErr;
}

OSStatus SimulateListViewContextualClick(ListViewRef list, uint32_t item, FourCC property)
{
    int row = -1, column = -1;
    ListViewData* d = LiveCell(list, item, property, &row, &column);
    const std::optional<QPoint> centre = d ? CellCentre(d, row, column) : std::nullopt;
    if (!centre)
        return paramErr;
    // As the desktop does it: the press selects the row, then the menu is asked for.
    const QPointer<QWidget> viewport = d->view->viewport();
    SendMouse(viewport, QEvent::MouseButtonPress, *centre, {}, Qt::RightButton);
    if (viewport)
        SendMouse(viewport, QEvent::MouseButtonRelease, *centre, {}, Qt::RightButton);
    if (viewport) {
        // Sent separately, since a synthetic right press does not bring it about. It reaches the
        // customContextMenuRequested handler set in Configure.
        QContextMenuEvent event(QContextMenuEvent::Mouse, *centre, viewport->mapToGlobal(*centre));
        QApplication::sendEvent(viewport, &event);
    }
    return noErr;
}

OSStatus SimulateListViewHeaderClick(ListViewRef list, FourCC property)
{
    int column = -1;
    ListViewData* d = LiveColumn(list, property, &column);
    if (!d)
        return paramErr;
    QHeaderView* header = d->view->header();
    // The middle of the section, away from the edges that start a resize. A section starting at
    // 120 and 80 wide is clicked at 160.
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    const QPoint at(x, header->height() / 2);
    const QPointer<QWidget> target = header->viewport();
    SendMouse(target, QEvent::MouseButtonPress, at, {});
    if (target)
        SendMouse(target, QEvent::MouseButtonRelease, at, {});
    return noErr;
}

}  // namespace toolbox
