// List views: items, columns, cells asked at draw time, sorting, selection,
// clicks and custom-drawn cells, in a window of the ListTest fixture.
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace toolbox;

namespace {

// These codes name the columns, and the list passes them to the callbacks. The fixture's data
// callback answers only for the symbol and the price; other codes give an error there.
constexpr FourCC kSymbol = 'Smbl';
constexpr FourCC kPrice = 'Pric';
constexpr FourCC kVolume = 'Volu';
constexpr FourCC kGraph = 'Grph';

// The data behind one item. The list is given only ids and asks for the rest through callbacks, so
// a change here shows only after the list is told to update.
struct Row {
    std::string symbol;
    double price = 0;
};

using Message = std::pair<uint32_t, ListNotification>;

// Gives each test a new window with one list, whose callbacks read `fRows` and record what the
// list asks and reports. A test that sets its own callbacks replaces this whole set, and the
// recording here stops with it.
class ListView : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Points the resource lookup at the test fixtures. It is set before the application exists
        // and before the window is loaded from its interface file.
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
    }

    void SetUp() override
    {
        ASSERT_EQ(CreateWindowFromNib("ListTest", "ListWindow", &fWindow), noErr);
        ShowWindow(fWindow);
        testsupport::PumpFor(20);
        ASSERT_EQ(CreateListViewInControl(fWindow, {'Brow', 0}, &fList), noErr);
        ListViewCallbacks callbacks;
        // Serves as the data source of the list. Each question is counted before the lookup, so
        // questions about unknown items or columns count as well.
        callbacks.itemData = [this](ListViewRef, uint32_t item, FourCC property, ListCellData& cell) -> OSStatus {
            ++fAsks[{item, property}];
            auto it = fRows.find(item);
            if (it == fRows.end())
                return paramErr;
            if (property == kSymbol) {
                cell.text = it->second.symbol;
            } else if (property == kPrice) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", it->second.price);
                cell.text = text;
                // The number is passed along with its text because texts sort differently:
                // "10500.00" comes before "75.25" as text, but after it as a value.
                cell.value = it->second.price;
                cell.hasValue = true;
            } else {
                return paramErr;
            }
            return noErr;
        };
        callbacks.notification = [this](ListViewRef, uint32_t item, ListNotification message) {
            fMessages.push_back({item, message});
        };
        // Answers whether `one` comes strictly before `two` in increasing order, so equal values
        // give false both ways. It knows nothing of the sort direction, which the list applies
        // itself. Codes other than the symbol are compared by price.
        callbacks.compare = [this](ListViewRef, uint32_t one, uint32_t two, FourCC property) {
            ++fCompares;
            if (property == kSymbol)
                return fRows[one].symbol < fRows[two].symbol;
            return fRows[one].price < fRows[two].price;
        };
        ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);
    }

    void TearDown() override
    {
        // Closes whatever windows are left; a list goes with its window. A test that has already
        // closed its own window is fine here.
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        testsupport::PumpFor(1);
    }

    // Both columns start 80 wide with bounds of 30 and 400. The extra flags go to the symbol
    // column only. A fatal failure in this helper leaves the helper but not the test that called
    // it.
    void AddStandardColumns(uint32_t extraFlags = 0)
    {
        ASSERT_EQ(AddListViewColumn(fList, {kSymbol, "Symbol", 80, 30, 400, ListJustification::Left,
                                            kListColumnSortable | kListColumnMovable | extraFlags}),
                  noErr);
        ASSERT_EQ(AddListViewColumn(fList, {kPrice, "Price", 80, 30, 400, ListJustification::Right,
                                            kListColumnSortable | kListColumnMovable | kListColumnResizable}),
                  noErr);
    }

    // QQQQ 1001, AAPL 1002, ^DJI 1003, added in that order.
    void AddStandardRows()
    {
        // The data is in place before the ids are added, because the list may ask about an item as
        // soon as it has it. The prices rise in the order of the ids.
        fRows = {{1001, {"QQQQ", 40.5}}, {1002, {"AAPL", 75.25}}, {1003, {"^DJI", 10500}}};
        ASSERT_EQ(AddListViewItems(fList, {1001, 1002, 1003}), noErr);
    }

    // Hands over the messages and leaves the store empty, so each check sees only what came since
    // the last one.
    std::vector<Message> TakeMessages() { return std::exchange(fMessages, {}); }

    WindowRef fWindow = nullptr;
    ListViewRef fList = nullptr;
    std::map<uint32_t, Row> fRows;
    // How often each pair of item and property was asked for. Reading a pair that was never asked
    // gives 0.
    std::map<std::pair<uint32_t, FourCC>, int> fAsks;
    std::vector<Message> fMessages;
    // Only ever grows; a test that limits the number of comparisons takes the difference of two
    // readings.
    int fCompares = 0;
};

// Pixels of the bitmap inside `r` that are (or are not) `color`.
int CountPixels(const BitmapContext& bitmap, const Rect& r, uint32_t color, bool equal = true)
{
    // A pixel counts when the result of its comparison equals `equal`: with true these are the
    // pixels of that colour, with false the others.
    int n = 0;
    // Right and bottom are left out, so a rectangle filled with one colour counts exactly width
    // times height.
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            n += (bitmap.PixelAtRow(x, y) == color) == equal;
    return n;
}

// Reads row by row from the top left, so two results for the same rectangle can be compared place
// by place.
std::vector<uint32_t> PixelsIn(const BitmapContext& bitmap, const Rect& r)
{
    std::vector<uint32_t> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            pixels.push_back(bitmap.PixelAtRow(x, y));
    return pixels;
}

}  // namespace

TEST_F(ListView, AttachesToPlaceholdersAndTreeViewsAndRefusesOtherControls)
{
    ListViewRef again = nullptr;
    EXPECT_EQ(CreateListViewInControl(fWindow, {'Brow', 0}, &again), noErr);
    // Attaching twice to one control gives the list that is already there, not a second one over
    // it.
    EXPECT_EQ(again, fList);
    EXPECT_EQ(GetListViewByID(fWindow, {'Brow', 0}), fList);
    EXPECT_EQ(GetListViewOwner(fList), fWindow);
    const ControlID id = GetControlID(GetListViewControl(fList));
    EXPECT_EQ(id.signature, FourCC('Brow'));
    EXPECT_EQ(id.id, 0);

    // A tree view of the interface file is used as it stands.
    ListViewRef tree = nullptr;
    EXPECT_EQ(CreateListViewInControl(fWindow, {'Brow', 1}, &tree), noErr);
    EXPECT_NE(tree, nullptr);
    EXPECT_NE(tree, fList);

    ListViewRef other = nullptr;
    // This control exists but cannot carry a list, which is a different error from the missing
    // control with id 9 below. Neither failure writes to `other`.
    EXPECT_EQ(CreateListViewInControl(fWindow, {'List', 1}, &other), paramErr);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(CreateListViewInControl(fWindow, {'Brow', 9}, &other), errUnknownControl);
    EXPECT_EQ(GetListViewByID(fWindow, {'Brow', 9}), nullptr);

    // Gone with its window: every call fails cleanly.
    DisposeWindow(fWindow);
    // `fList` still holds its old value. The calls below must recognise that it names no living
    // list and give an error, 0 or an empty result.
    EXPECT_FALSE(IsValidListViewRef(fList));
    EXPECT_EQ(AddListViewItems(fList, {1}), paramErr);
    EXPECT_EQ(CountListViewItems(fList), 0);
    EXPECT_TRUE(GetListViewSelection(fList).empty());
    testsupport::PumpFor(5);
}

TEST_F(ListView, ItemsComeAndGoInOrderWithTheirNotifications)
{
    AddStandardColumns();
    AddStandardRows();
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1001, 1002, 1003}));
    EXPECT_EQ(TakeMessages(), (std::vector<Message>{{1001, ListNotification::ItemAdded},
                                                    {1002, ListNotification::ItemAdded},
                                                    {1003, ListNotification::ItemAdded}}));

    // Id 0 is refused, an id already there is skipped, the rest are added.
    EXPECT_EQ(AddListViewItems(fList, {0, 1002, 1004, 1004}), paramErr);
    // The error reports that some id was not added, not that the call did nothing. Of {0, 1002,
    // 1004, 1004} only the first 1004 gets in, and it is announced once.
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1001, 1002, 1003, 1004}));
    EXPECT_EQ(TakeMessages(), (std::vector<Message>{{1004, ListNotification::ItemAdded}}));
    int row = -1;
    EXPECT_EQ(GetListViewItemRow(fList, 1003, &row), noErr);
    // Rows count from 0, so the third item is in row 2.
    EXPECT_EQ(row, 2);
    EXPECT_EQ(GetListViewItemRow(fList, 77, &row), paramErr);

    // Removal works in the same way: 77 is unknown and causes the error, yet 1002 is removed and
    // announced.
    EXPECT_EQ(RemoveListViewItems(fList, {1002, 77}), paramErr);
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1001, 1003, 1004}));
    EXPECT_FALSE(ListViewContainsItem(fList, 1002));
    EXPECT_EQ(TakeMessages(), (std::vector<Message>{{1002, ListNotification::ItemRemoved}}));

    EXPECT_EQ(RemoveAllListViewItems(fList), noErr);
    EXPECT_EQ(CountListViewItems(fList), 0);
    // Removing everything still sends one message for each of the three items left.
    EXPECT_EQ(TakeMessages().size(), 3u);
}

TEST_F(ListView, ColumnsAreAddedMovedResizedAndRemovedByProperty)
{
    AddStandardColumns();
    EXPECT_EQ(AddListViewColumn(fList, {kVolume, "Volume", 60}), noErr);
    EXPECT_EQ(GetListViewColumns(fList), (std::vector<FourCC>{kSymbol, kPrice, kVolume}));

    // At a position, and refused when the code is 0 or already there.
    EXPECT_EQ(AddListViewColumn(fList, {kGraph, "Graph", 50}, 1), noErr);
    EXPECT_EQ(GetListViewColumns(fList), (std::vector<FourCC>{kSymbol, kGraph, kPrice, kVolume}));
    EXPECT_EQ(AddListViewColumn(fList, {kPrice, "Again"}), paramErr);
    EXPECT_EQ(AddListViewColumn(fList, {0, "None"}), paramErr);
    // The lower bound of 100 exceeds the upper bound of 40, so no width could satisfy both and the
    // column is refused.
    EXPECT_EQ(AddListViewColumn(fList, {'Bad ', "Bounds", 50, 100, 40}), paramErr);

    // The position is the place the column has after the move. Volume goes from the last place to
    // the first, and the other three shift right in their old order.
    EXPECT_EQ(SetListViewColumnPosition(fList, kVolume, 0), noErr);
    EXPECT_EQ(GetListViewColumns(fList), (std::vector<FourCC>{kVolume, kSymbol, kGraph, kPrice}));
    EXPECT_EQ(SetListViewColumnPosition(fList, kSymbol, kListViewEnd), noErr);
    EXPECT_EQ(GetListViewColumns(fList), (std::vector<FourCC>{kVolume, kGraph, kPrice, kSymbol}));
    int position = -1;
    EXPECT_EQ(GetListViewColumnPosition(fList, kPrice, &position), noErr);
    EXPECT_EQ(position, 2);
    // With four columns the valid positions are 0 to 3, so 4 is refused, although kListViewEnd is
    // accepted.
    EXPECT_EQ(SetListViewColumnPosition(fList, kPrice, 4), paramErr);
    EXPECT_EQ(GetListViewColumnPosition(fList, 'None', &position), paramErr);

    // Widths stay within the column's bounds (30 to 400 here).
    const struct {
        uint16_t asked, kept;
    } widths[] = {{120, 120}, {10, 30}, {1000, 400}, {30, 30}};
    for (const auto& w : widths) {
        uint16_t width = 0;
        // A width outside the bounds is no error; the nearest bound is kept. Asking for 10 gives
        // 30, and asking for 1000 gives 400.
        EXPECT_EQ(SetListViewColumnWidth(fList, kPrice, w.asked), noErr);
        EXPECT_EQ(GetListViewColumnWidth(fList, kPrice, &width), noErr);
        EXPECT_EQ(width, w.kept) << "asked " << w.asked;
    }

    EXPECT_EQ(GetListViewColumnTitle(fList, kPrice), "Price");
    EXPECT_EQ(SetListViewColumnTitle(fList, kPrice, "Last"), noErr);
    EXPECT_EQ(GetListViewColumnTitle(fList, kPrice), "Last");

    // Removing one keeps the others where they were.
    EXPECT_EQ(RemoveListViewColumn(fList, kGraph), noErr);
    EXPECT_EQ(GetListViewColumns(fList), (std::vector<FourCC>{kVolume, kPrice, kSymbol}));
    EXPECT_FALSE(ListViewHasColumn(fList, kGraph));
    EXPECT_EQ(RemoveListViewColumn(fList, kGraph), paramErr);
    uint16_t width = 0;
    EXPECT_EQ(GetListViewColumnWidth(fList, kPrice, &width), noErr);
    // 30 is what the last row of the table above left on this column. Removing the graph column,
    // which stood before it, must not hand its width to a neighbour.
    EXPECT_EQ(width, 30);
}

TEST_F(ListView, CellsAreAskedAtDrawTimeAndShowTheNewDataAfterARedraw)
{
    AddStandardColumns();
    AddStandardRows();
    // Adding items and showing the window may already have asked for data, so counting starts
    // afresh here.
    fAsks.clear();
    EXPECT_EQ(GetListViewCellText(fList, 1002, kPrice), "75.25");

    Rect cell;
    ASSERT_EQ(GetListViewCellRect(fList, 1002, kPrice, &cell), noErr);
    BitmapContext before(480, 360);
    ASSERT_EQ(DrawListViewInto(fList, before), noErr);
    // Kept as the mark to beat: the count must be higher once the data has changed and the list
    // has been drawn again.
    const int asked = fAsks[{1002, kPrice}];
    EXPECT_GE(asked, 1) << "drawing asks the callback";
    // Counts what is not white, so it shows that something is drawn in the cell without depending
    // on the font.
    EXPECT_GT(CountPixels(before, cell, 0xFFFFFF, false), 0) << "the price is drawn";

    // New data, a redraw of that item: the cell reads and shows it.
    fRows[1002].price = 9.5;
    // The list cannot notice a change in `fRows` by itself; this call is what tells it that the
    // item's data is new.
    EXPECT_EQ(UpdateListViewItems(fList, {1002}), noErr);
    EXPECT_EQ(GetListViewCellText(fList, 1002, kPrice), "9.50");
    BitmapContext after(480, 360);
    ASSERT_EQ(DrawListViewInto(fList, after), noErr);
    EXPECT_GT((fAsks[{1002, kPrice}]), asked);
    // Reading the cell text also raises the count of questions. Comparing the same rectangle in
    // both pictures shows that the new price reached the drawing as well.
    EXPECT_NE(PixelsIn(before, cell), PixelsIn(after, cell));

    // Naming a column that does not exist is an error, even though the item does exist. The next
    // line covers the reverse, an unknown item.
    EXPECT_EQ(UpdateListViewItems(fList, {1002}, 'None'), paramErr);
    EXPECT_EQ(UpdateListViewItems(fList, {77}), paramErr);
    // A callback that fails gives an empty cell.
    EXPECT_EQ(GetListViewCellText(fList, 1002, 'None'), "");
}

TEST_F(ListView, SortsByTheCompareCallbackInBothOrdersKeepingTiesInPlace)
{
    AddStandardColumns();
    AddStandardRows();
    fRows[1004] = {"IBM", 75.25};  // ties AAPL on price
    ASSERT_EQ(AddListViewItems(fList, {1004}), noErr);

    // Both price rows keep 1002 before 1004, since they tie at 75.25. Decreasing order is
    // therefore not increasing order read backwards, which would put 1004 first.
    const struct {
        FourCC property;
        ListSortOrder order;
        std::vector<uint32_t> expected;
    } cases[] = {
        {kPrice, kListSortIncreasing, {1001, 1002, 1004, 1003}},
        {kPrice, kListSortDecreasing, {1003, 1002, 1004, 1001}},
        {kSymbol, kListSortIncreasing, {1002, 1004, 1001, 1003}},  // byte order: ^ after letters
        {kSymbol, kListSortDecreasing, {1003, 1001, 1004, 1002}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SetListViewSortOrder(fList, c.order), noErr);
        ASSERT_EQ(SetListViewSortProperty(fList, c.property), noErr);
        // Each case starts from the order the previous one left, so ties have to survive a whole
        // series of sorts, not just one.
        EXPECT_EQ(GetListViewItems(fList), c.expected) << FourCCToString(c.property) << " order " << c.order;
        EXPECT_EQ(GetListViewSortProperty(fList), c.property);
        EXPECT_EQ(GetListViewSortOrder(fList), c.order);
    }

    // A new item and changed data take their sorted places.
    ASSERT_EQ(SetListViewSortOrder(fList, kListSortIncreasing), noErr);
    ASSERT_EQ(SetListViewSortProperty(fList, kPrice), noErr);
    fRows[1005] = {"GE", 1};
    ASSERT_EQ(AddListViewItems(fList, {1005}), noErr);
    // A price of 1 is the lowest, so the new item comes first without a separate call to sort.
    EXPECT_EQ(GetListViewItems(fList).front(), 1005u);
    fRows[1005].price = 20000;
    // 20000 is now the highest price, so announcing the change must carry the item from the first
    // row to the last.
    ASSERT_EQ(UpdateListViewItems(fList, {1005}, kPrice), noErr);
    EXPECT_EQ(GetListViewItems(fList).back(), 1005u);
}

// Items added one by one or a few at a time to a sorted list land where a
// sort of everything in arrival order would put them: ties after the
// items that came before them, whatever the order or column. Rows, cells
// and the selection follow.
TEST_F(ListView, ItemsAddedToASortedListTakeTheirSortedPlacesTiesInArrivalOrder)
{
    AddStandardColumns();
    const struct {
        FourCC property;
        ListSortOrder order;
    } cases[] = {
        {kPrice, kListSortIncreasing},
        {kPrice, kListSortDecreasing},
        {kSymbol, kListSortIncreasing},
        {kSymbol, kListSortDecreasing},
    };
    // Prices and symbols with many ties, arriving out of order.
    const double prices[] = {5, 3, 5, 9, 1, 3, 5, 7, 1, 9, 3, 2, 5, 8, 8, 0};
    // An item's id is its place in these two tables plus one: item 4 has the symbol "Z" and the
    // price 9.
    const char* symbols[] = {"M", "C", "M", "Z", "A", "C", "Q", "M", "A", "Z", "B", "C", "M", "X", "X", "A"};
    for (const auto& c : cases) {
        SCOPED_TRACE(FourCCToString(c.property) + " order " + std::to_string(c.order));
        ASSERT_EQ(RemoveAllListViewItems(fList), noErr);
        fRows.clear();
        ASSERT_EQ(SetListViewSortOrder(fList, c.order), noErr);
        ASSERT_EQ(SetListViewSortProperty(fList, c.property), noErr);
        std::vector<uint32_t> arrived;
        // Fills in the data before the list hears of the ids, because the list compares new items
        // while it adds them. `arrived` records the order that decides ties.
        auto add = [&](std::vector<uint32_t> items) {
            for (uint32_t id : items) {
                fRows[id] = {symbols[id - 1], prices[id - 1]};
                arrived.push_back(id);
            }
            ASSERT_EQ(AddListViewItems(fList, items), noErr);
        };
        add({1, 2, 3});
        // Selected while the list has three rows, so the items added later push this row around
        // and the selection has to go with it.
        ASSERT_EQ(SetListViewSelection(fList, {3}), noErr);
        for (uint32_t id = 4; id <= 10; ++id)
            add({id});
        add({11, 12, 13});  // a batch, ties among itself and with the rows
        for (uint32_t id = 14; id <= 16; ++id)
            add({id});

        // The expected order comes from the standard stable sort over the arrival order, so it
        // does not rely on the list's own sorting.
        std::vector<uint32_t> expected = arrived;
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) {
            // Swapping the operands reverses the direction but keeps ties in arrival order. Items
            // 1, 3, 7 and 13 all cost 5 and stay in that order both ways.
            if (c.order == kListSortDecreasing)
                std::swap(a, b);
            return c.property == kSymbol ? fRows[a].symbol < fRows[b].symbol : fRows[a].price < fRows[b].price;
        });
        const std::vector<uint32_t> items = GetListViewItems(fList);
        EXPECT_EQ(items, expected);
        for (size_t i = 0; i < items.size(); ++i) {
            int row = -1;
            ASSERT_EQ(GetListViewItemRow(fList, items[i], &row), noErr);
            // The row looked up by item must agree with the item found at that row; a stale lookup
            // after an insertion would differ here.
            EXPECT_EQ(row, int(i)) << "item " << items[i];
            EXPECT_EQ(GetListViewCellText(fList, items[i], kSymbol), fRows[items[i]].symbol);
        }
        // Item 3 is still the only one selected, wherever the thirteen later items have moved it.
        EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{3}));
        EXPECT_TRUE(IsListViewItemSelected(fList, 3));
        // Adding changes no data: sorting again moves nothing.
        ASSERT_EQ(SortListView(fList), noErr);
        EXPECT_EQ(GetListViewItems(fList), expected);
    }
}

// An item whose value changed moves to where a stable sort of the whole
// list would put it (among equal values after those that were above it,
// before those that were below) and nowhere when it still fits between its
// neighbours; rows, selection and cells follow. Several changed items at
// once give the same order too. It asks far fewer questions than a sort.
TEST_F(ListView, UpdatedItemsMoveToWhereASortOfEverythingPutsThem)
{
    AddStandardColumns();
    // The fixed seed gives the same sequence on each run, so a failure at some step can be
    // repeated.
    std::mt19937 random(41);
    for (const ListSortOrder order : {kListSortIncreasing, kListSortDecreasing}) {
        SCOPED_TRACE(order);
        ASSERT_EQ(RemoveAllListViewItems(fList), noErr);
        fRows.clear();
        std::vector<uint32_t> ids;
        for (uint32_t id = 1; id <= 200; ++id) {
            // 200 items share 20 possible prices, about ten to each, so most moves end among equal
            // values, where the order is hardest to get right.
            fRows[id] = {"S" + std::to_string(id), double(random() % 20)};  // many ties
            ids.push_back(id);
        }
        ASSERT_EQ(AddListViewItems(fList, ids), noErr);
        ASSERT_EQ(SetListViewSortOrder(fList, order), noErr);
        ASSERT_EQ(SetListViewSortProperty(fList, kPrice), noErr);
        ASSERT_EQ(SetListViewSelection(fList, {7}), noErr);
        // Sorts the order shown before the update, not the order of the ids, because ties keep the
        // places they had on screen. It takes a copy and leaves the caller's order alone.
        auto expectedAfter = [&](std::vector<uint32_t> order_) {
            std::stable_sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
                if (order == kListSortDecreasing)
                    std::swap(a, b);
                return fRows[a].price < fRows[b].price;
            });
            return order_;
        };
        for (int step = 0; step < 400; ++step) {
            const std::vector<uint32_t> before = GetListViewItems(fList);
            std::vector<uint32_t> changed = {uint32_t(1 + random() % 200)};
            // True at steps 49, 99 and so on up to 399, eight times in each direction. The second
            // id may equal the first, so a repeated id is allowed for too.
            if (step % 50 == 49)  // now and then two rows of one ticker at once
                changed.push_back(uint32_t(1 + random() % 200));
            // The prices change before the list is told, and 20 is possible here though not at the
            // start, so an item can also move beyond all earlier values.
            for (uint32_t id : changed)
                fRows[id].price = double(random() % 21);
            // Only comparisons made through the list's callback are counted. The sort that works
            // out the expected order compares `fRows` directly and adds nothing.
            const int compares = fCompares;
            ASSERT_EQ(UpdateListViewItems(fList, changed), noErr);
            const std::vector<uint32_t> items = GetListViewItems(fList);
            ASSERT_EQ(items, expectedAfter(before)) << "step " << step;
            if (changed.size() == 1) {
                // The base 2 logarithm of 200 is about 7.6, so two searches need some 16
                // comparisons and the limit leaves a few to spare. Sorting all the rows again
                // would take hundreds.
                EXPECT_LE(fCompares - compares, 20) << "step " << step;  // 2 log n, not n log n
            }
            // A sample of rows 0, 37, 74, 111, 148 and 185 keeps the 400 steps quick and still
            // reaches all parts of the list.
            for (size_t i = 0; i < items.size(); i += 37) {
                int row = -1;
                ASSERT_EQ(GetListViewItemRow(fList, items[i], &row), noErr);
                EXPECT_EQ(row, int(i));
            }
        }
        EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{7}));
        EXPECT_TRUE(IsListViewItemSelected(fList, 7));
        // Nothing else moved: a sort of everything leaves the order as it is.
        const std::vector<uint32_t> placed = GetListViewItems(fList);
        ASSERT_EQ(SortListView(fList), noErr);
        EXPECT_EQ(GetListViewItems(fList), placed);
    }
}

TEST_F(ListView, HeaderClicksSortSortableColumnsAndFlipTheOrder)
{
    AddStandardColumns();
    // The flags are 0, so this column lacks the sortable flag that the standard columns carry.
    ASSERT_EQ(AddListViewColumn(fList, {kVolume, "Volume", 60, 30, 400, ListJustification::Right, 0}), noErr);
    AddStandardRows();

    // The first click on a column sorts it in increasing order. The second click on the same
    // column flips the direction, which reverses the rows here because no prices tie.
    ASSERT_EQ(SimulateListViewHeaderClick(fList, kPrice), noErr);
    EXPECT_EQ(GetListViewSortProperty(fList), kPrice);
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1001, 1002, 1003}));
    ASSERT_EQ(SimulateListViewHeaderClick(fList, kPrice), noErr);
    EXPECT_EQ(GetListViewSortOrder(fList), kListSortDecreasing);
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1003, 1002, 1001}));

    // A column that is not sortable changes nothing.
    ASSERT_EQ(SimulateListViewHeaderClick(fList, kVolume), noErr);
    EXPECT_EQ(GetListViewSortProperty(fList), kPrice);
    EXPECT_EQ(GetListViewSortOrder(fList), kListSortDecreasing);
}

TEST_F(ListView, SortingWithoutACompareCallbackUsesCellValuesThenTexts)
{
    AddStandardColumns();
    AddStandardRows();
    ListViewCallbacks callbacks;
    callbacks.itemData = [this](ListViewRef, uint32_t item, FourCC property, ListCellData& cell) -> OSStatus {
        // The price column gets the symbol as its text on purpose. Sorting that column by text
        // would give 1002, 1001, 1003, so the expected order below proves that the value decided.
        cell.text = fRows[item].symbol;
        if (property == kPrice) {
            cell.value = fRows[item].price;
            cell.hasValue = true;
        }
        return noErr;
    };
    ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);
    ASSERT_EQ(SetListViewSortProperty(fList, kPrice), noErr);
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1001, 1002, 1003}));
    ASSERT_EQ(SetListViewSortProperty(fList, kSymbol), noErr);
    // The symbol cells carry no value, so their texts are compared: AAPL, QQQQ, then ^DJI.
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1002, 1001, 1003}));
}

TEST_F(ListView, ACompareCallbackThatIsNoOrderingNeitherCrashesNorLosesItems)
{
    AddStandardColumns();
    for (uint32_t id = 1; id <= 200; ++id)
        fRows[id] = {"S" + std::to_string(id), double(id % 7)};
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 200; ++id)
        ids.push_back(id);
    // The items go in while the fixture's own comparison is still set, so only the sort below
    // meets the contradictory one.
    ASSERT_EQ(AddListViewItems(fList, ids), noErr);
    ListViewCallbacks callbacks;
    // Saying that each of two items comes before the other breaks the ordering rule of std::sort,
    // which may then read outside its range. The list must not depend on callbacks keeping that
    // rule.
    callbacks.compare = [](ListViewRef, uint32_t, uint32_t, FourCC) { return true; };  // rows it cannot find
    ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);
    // No column with this code was added; sorting by it is accepted all the same and goes through
    // the callback.
    ASSERT_EQ(SetListViewSortProperty(fList, kGraph), noErr);
    std::vector<uint32_t> items = GetListViewItems(fList);
    // No order can be called right here, so the ids are sorted first. A lost or doubled item still
    // makes the comparison fail.
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, ids);
}

TEST_F(ListView, SelectionIsSetReadAndNotifiedAndSurvivesSorting)
{
    AddStandardColumns();
    AddStandardRows();
    // Drops the messages from adding the rows, so the next check sees only those about the
    // selection.
    TakeMessages();

    ASSERT_EQ(SetListViewSelection(fList, {1003, 1001}), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1001, 1003}));  // display order
    // One message comes for each item that changed, in display order and not in the order given,
    // then a single closing one with item 0 for the change as a whole.
    EXPECT_EQ(TakeMessages(), (std::vector<Message>{{1001, ListNotification::ItemSelected},
                                                    {1003, ListNotification::ItemSelected},
                                                    {0, ListNotification::SelectionChanged}}));

    // From {1001, 1003}, adding 1002 selects all three and removing 1001 leaves {1002, 1003}.
    // Toggling 1002 and 1001 then switches the first off and the second on.
    ASSERT_EQ(SetListViewSelection(fList, {1002}, ListSelectionOp::Add), noErr);
    ASSERT_EQ(SetListViewSelection(fList, {1001}, ListSelectionOp::Remove), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1002, 1003}));
    ASSERT_EQ(SetListViewSelection(fList, {1002, 1001}, ListSelectionOp::Toggle), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1001, 1003}));
    TakeMessages();

    // Setting what is already selected tells nobody.
    ASSERT_EQ(SetListViewSelection(fList, {1001, 1003}), noErr);
    EXPECT_TRUE(TakeMessages().empty());

    // Sorting moves the rows, not the selection.
    ASSERT_EQ(SetListViewSortOrder(fList, kListSortDecreasing), noErr);
    ASSERT_EQ(SetListViewSortProperty(fList, kPrice), noErr);
    // The same two items are selected, but the result follows the display: 1003 has the highest
    // price and is now at the top.
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1003, 1001}));
    EXPECT_TRUE(IsListViewItemSelected(fList, 1003));
    EXPECT_FALSE(IsListViewItemSelected(fList, 1002));

    // A removed item is deselected; a new column keeps the rows selected.
    ASSERT_EQ(RemoveListViewItems(fList, {1003}), noErr);
    // The selection is settled before the removal is announced, so a handler told that the item is
    // gone no longer finds it selected.
    EXPECT_EQ(TakeMessages(), (std::vector<Message>{{1003, ListNotification::ItemDeselected},
                                                    {0, ListNotification::SelectionChanged},
                                                    {1003, ListNotification::ItemRemoved}}));
    ASSERT_EQ(AddListViewColumn(fList, {kVolume, "Volume", 60}), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1001}));
    EXPECT_TRUE(TakeMessages().empty());

    EXPECT_EQ(SetListViewSelection(fList, {1002, 77}), paramErr);
    // The unknown id causes the error, but the valid one is still selected and replaces the
    // earlier selection.
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1002}));

    // A single selection keeps one item.
    ASSERT_EQ(SetListViewSelectionMode(fList, ListSelectionMode::Single), noErr);
    ASSERT_EQ(SetListViewSelection(fList, {1001, 1002}), noErr);
    // Of two ids given in single mode, the first one is kept.
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1001}));
    ASSERT_EQ(SetListViewSelection(fList, {1002}, ListSelectionOp::Add), noErr);
    // Adding in single mode replaces the selected item, since keeping both would break the rule of
    // one.
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1002}));
    ASSERT_EQ(SetListViewSelectionMode(fList, ListSelectionMode::None), noErr);
    // Switching to no selection clears what was selected, and later attempts to select are
    // refused.
    EXPECT_TRUE(GetListViewSelection(fList).empty());
    EXPECT_EQ(SetListViewSelection(fList, {1001}), paramErr);
}

TEST_F(ListView, ClicksSelectCommandClicksToggleAndDoubleClicksAreNotified)
{
    AddStandardColumns();
    AddStandardRows();
    TakeMessages();

    ASSERT_EQ(SimulateListViewClick(fList, 1002, kPrice, 1), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1002}));
    // With the command key a click changes only the clicked row: 1003 joins 1002 here, and the
    // next click takes 1002 out again. A plain click replaces the selection.
    ASSERT_EQ(SimulateListViewClick(fList, 1003, kSymbol, 1, cmdKey), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1002, 1003}));
    ASSERT_EQ(SimulateListViewClick(fList, 1002, kSymbol, 1, cmdKey), noErr);
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1003}));
    TakeMessages();

    ASSERT_EQ(SimulateListViewClick(fList, 1001, kPrice, 2), noErr);
    const std::vector<Message> messages = TakeMessages();
    // Only the last message is checked, because the double click also changes the selection and
    // those messages come first.
    EXPECT_EQ(messages.back(), (Message{1001, ListNotification::ItemDoubleClicked}));
    EXPECT_EQ(GetListViewSelection(fList), (std::vector<uint32_t>{1001}));
    EXPECT_EQ(SimulateListViewClick(fList, 77, kPrice, 2), paramErr);
}

TEST_F(ListView, AContextualClickSelectsTheRowAndAsksForTheMenu)
{
    AddStandardColumns();
    AddStandardRows();
    std::vector<uint32_t> asked;
    std::vector<uint32_t> selectedThen;
    ListViewCallbacks callbacks;
    callbacks.contextualMenu = [&](ListViewRef list, uint32_t item, int, int) {
        asked.push_back(item);
        // Reads the selection at the moment of the call. Checking it afterwards would not show
        // that the row was selected before the menu was asked for.
        selectedThen = GetListViewSelection(list);
    };
    ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);
    ASSERT_EQ(SimulateListViewContextualClick(fList, 1003, kPrice), noErr);
    EXPECT_EQ(asked, (std::vector<uint32_t>{1003}));
    EXPECT_EQ(selectedThen, (std::vector<uint32_t>{1003}));
    EXPECT_EQ(SimulateListViewContextualClick(fList, 77, kPrice), paramErr);
}

TEST_F(ListView, HandlersMayChangeTheListWhileItNotifiesThem)
{
    AddStandardColumns();
    AddStandardRows();
    ListViewCallbacks callbacks;
    // Deleting the rows the user double-clicks, or whatever gets selected.
    callbacks.notification = [&](ListViewRef list, uint32_t item, ListNotification message) {
        // The removal sends messages of its own from inside this handler. They are neither of
        // these two kinds, so the handler does not go on removing.
        if (message == ListNotification::ItemSelected || message == ListNotification::ItemDoubleClicked)
            RemoveListViewItems(list, {item});
    };
    callbacks.compare = [this](ListViewRef, uint32_t one, uint32_t two, FourCC) {
        return fRows[one].price < fRows[two].price;
    };
    ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);
    ASSERT_EQ(SetListViewSortProperty(fList, kPrice), noErr);
    // Both items are removed by the handler while the selection is still being announced. The call
    // must cope with its items disappearing and still report success.
    EXPECT_EQ(SetListViewSelection(fList, {1001, 1003}), noErr);
    EXPECT_EQ(GetListViewItems(fList), (std::vector<uint32_t>{1002}));
    EXPECT_TRUE(GetListViewSelection(fList).empty());
    // The click selects 1002, which the handler removes at once, so the double click concerns an
    // item that may already be gone. The list must end up empty without failing.
    ASSERT_EQ(SimulateListViewClick(fList, 1002, kSymbol, 2), noErr);
    EXPECT_EQ(CountListViewItems(fList), 0);
}

TEST_F(ListView, CustomCellsAreDrawnByTheCallbackInsideTheirBounds)
{
    AddStandardColumns();
    ASSERT_EQ(AddListViewColumn(fList, {kGraph, "Graph", 60, 30, 400, ListJustification::Default,
                                        kListColumnCustomDrawn}),
              noErr);
    AddStandardRows();
    ASSERT_EQ(SetListViewSelection(fList, {1002}), noErr);

    // Keeps a copy of each drawing request, so item, row and state can be checked after the
    // drawing is done.
    std::vector<ListDrawInfo> drawn;
    ListViewCallbacks callbacks;
    callbacks.draw = [&](ListViewRef, DrawContext& context, const ListDrawInfo& cell) {
        drawn.push_back(cell);
        // Red, and wider than the cell: the list keeps it inside.
        context.SetFillColor(cell.selected ? Color{0, 0, 1, 1} : Color{1, 0, 0, 1});
        // Starts 20 to the left of the cell and is 40 wider, so without clipping it would paint
        // over the price column on the left.
        context.FillRect({double(cell.rect.left - 20), double(cell.rect.top), double(cell.rect.width() + 40),
                          double(cell.rect.height())});
    };
    // Ignores the property, so the plain columns have text to draw next to the custom one.
    callbacks.itemData = [this](ListViewRef, uint32_t item, FourCC, ListCellData& cell) -> OSStatus {
        cell.text = fRows[item].symbol;
        return noErr;
    };
    ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);

    BitmapContext bitmap(480, 360);
    ASSERT_EQ(DrawListViewInto(fList, bitmap), noErr);
    Rect graph, price;
    ASSERT_EQ(GetListViewCellRect(fList, 1001, kGraph, &graph), noErr);
    ASSERT_EQ(GetListViewCellRect(fList, 1001, kPrice, &price), noErr);
    const int area = graph.width() * graph.height();
    // The count must equal the whole area: clipping may cut off what lies outside the cell but
    // nothing inside it.
    EXPECT_EQ(CountPixels(bitmap, graph, 0xFF0000), area);
    EXPECT_EQ(CountPixels(bitmap, price, 0xFF0000), 0) << "drawing is clipped to the cell";
    Rect selected;
    ASSERT_EQ(GetListViewCellRect(fList, 1002, kGraph, &selected), noErr);
    // The area of the first graph cell serves here too, since both cells share a column and a row
    // height. Blue shows that the callback was told the row is selected.
    EXPECT_EQ(CountPixels(bitmap, selected, 0x0000FF), area);

    // One call per custom cell with its item, row and state; plain cells
    // are never handed to the draw callback.
    ASSERT_EQ(drawn.size(), 3u);
    for (const ListDrawInfo& cell : drawn) {
        EXPECT_EQ(cell.property, kGraph);
        int row = -1;
        ASSERT_EQ(GetListViewItemRow(fList, cell.item, &row), noErr);
        EXPECT_EQ(cell.row, row);
        EXPECT_EQ(cell.selected, cell.item == 1002u);
    }
    // Saves the picture only when a check failed, so the faulty drawing can be looked at.
    if (HasFailure())
        bitmap.WritePNG("/tmp/ListViewCustomDraw.png");
}

TEST_F(ListView, RowHeightAndScrollingToAnItem)
{
    AddStandardColumns();
    for (uint32_t id = 1; id <= 100; ++id)
        fRows[id] = {"S" + std::to_string(id), double(id)};
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; id <= 100; ++id)
        ids.push_back(id);
    ASSERT_EQ(AddListViewItems(fList, ids), noErr);

    // Two heights in turn show that the second replaces the first instead of being taken only
    // once.
    for (uint16_t height : {12, 15}) {
        ASSERT_EQ(SetListViewRowHeight(fList, height), noErr);
        EXPECT_EQ(GetListViewRowHeight(fList), height);
        Rect first, second;
        ASSERT_EQ(GetListViewCellRect(fList, 1, kSymbol, &first), noErr);
        ASSERT_EQ(GetListViewCellRect(fList, 2, kSymbol, &second), noErr);
        EXPECT_EQ(first.height(), height);
        // The distance between two row tops equals the height of a cell, so rows lie directly
        // against each other without a gap.
        EXPECT_EQ(second.top - first.top, height);
    }
    // A height of 0 is refused, and the 15 from the last round of the loop stays in force.
    EXPECT_EQ(SetListViewRowHeight(fList, 0), paramErr);
    EXPECT_EQ(GetListViewRowHeight(fList), 15);

    Rect before, after;
    // Cell rectangles are measured from the visible part of the list. With 100 rows of 15 the last
    // one starts far down, and scrolling to it makes its top smaller.
    ASSERT_EQ(GetListViewCellRect(fList, 100, kSymbol, &before), noErr);
    ASSERT_EQ(RevealListViewItem(fList, 100), noErr);
    ASSERT_EQ(GetListViewCellRect(fList, 100, kSymbol, &after), noErr);
    EXPECT_LT(after.top, before.top);
    Rect first;
    ASSERT_EQ(GetListViewCellRect(fList, 1, kSymbol, &first), noErr);
    // A negative top means that the row lies above the visible part; its rectangle can still be
    // asked for.
    EXPECT_LT(first.top, 0) << "the first row scrolled out of view";
    EXPECT_EQ(RevealListViewItem(fList, 777), paramErr);
}

TEST_F(ListView, AHandlerThatClosesTheWindowEndsTheNotificationsSafely)
{
    AddStandardColumns();
    AddStandardRows();
    int calls = 0;
    ListViewCallbacks callbacks;
    callbacks.notification = [&](ListViewRef, uint32_t, ListNotification message) {
        ++calls;
        // Closes the window from inside the first selection message, which destroys the list while
        // it still has more to announce.
        if (message == ListNotification::ItemSelected)
            DisposeWindow(fWindow);
    };
    ASSERT_EQ(SetListViewCallbacks(fList, callbacks), noErr);
    // The request itself was valid, so it reports success although the list did not outlive it.
    EXPECT_EQ(SetListViewSelection(fList, {1001, 1002}), noErr);
    // Selecting two items normally sends three messages: one for each item and one for the whole
    // change. After the first, the list must notice that it is gone and send no more.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(IsValidListViewRef(fList));
    // Handles the events left over from closing, so work that was put off for the destroyed list
    // would show up within this test.
    testsupport::PumpFor(5);
}
