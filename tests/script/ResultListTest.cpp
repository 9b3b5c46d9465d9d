// The result list window on exchange-scan quote fixtures: the cells of
// every column, sorting, the pages a double-click opens with each key held,
// the Tam column rule, and a new window after a close; AddToList from a
// compiled script reaches it through the built-ins' service table.
#include "ScriptTestSupport.h"

#include "engine/Modules.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/RTLBuiltins.h"
#include "script/ResultList.h"
#include "script/ScriptMachine.h"
#include "script/ScriptModules.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/ListView.h"
#include "toolbox/System.h"

#include "toolbox/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Zeroes the whole record before filling it, so a field that a test does not set reads as 0.
// Copying at most one byte less than the array holds leaves the last byte zero, which ends even a
// symbol that is too long.
FullTickRec Quote(const char* symbol, float price)
{
    FullTickRec q{};
    std::strncpy(q.symbol, symbol, sizeof q.symbol - 1);
    q.price = price;
    return q;
}

// Each test makes its modules through Module() and never frees them itself. TearDown disposes of
// their windows and deletes them, so a test may stop at a failed ASSERT without leaving anything
// behind.
class ResultList : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        ResetGlobals();
        g.mainNib = "Larkspire";
        // Whether new windows get the Tam column is remembered from one window to the next, so a
        // test that drops the column would change the tests after it without this reset.
        ResetListWindowColumnsForTesting();
        // The hook collects the addresses in place of a browser. It captures this, so TearDown has
        // to take it out before the fixture goes.
        SetOpenURLHook([this](const std::string& url) { fOpened.push_back(url); });
    }
    void TearDown() override
    {
        // All three hooks can hold references into the fixture or into locals of the test body,
        // which has already returned when this runs. Nothing may call them from here on.
        SetOpenURLHook({});
        SetSimulatedVirtualKeys({});
        SetSimulatedModifierKeys({});
        // A window goes before its module while both still exist. A module whose window was closed
        // by the test has a null listWindow and is simply deleted.
        for (ModuleRec* m : fModules) {
            if (m->listWindow && IsValidWindowRef(m->listWindow))
                DisposeWindow(m->listWindow);
            delete m;
        }
        // The list still points at the modules deleted above, so it is emptied before later code
        // can walk it.
        g.moduleList = nullptr;
        testsupport::FlushDeferredDeletes();
    }
    // Puts a zeroed module at the head of the global list, so the newest comes first. fModules
    // keeps the pointer as its owner, and listWindow stays null until the first AddQuoteToList.
    ModuleRec* Module()
    {
        auto* m = new ModuleRec{};
        m->next = g.moduleList;
        g.moduleList = m;
        fModules.push_back(m);
        return m;
    }
    // Null until the module has its first row and again after its window closes. The record
    // belongs to the window, so a pointer taken before a close must be fetched again afterwards.
    static ListWindowInfoStruct* Info(ModuleRec* m)
    {
        return m->listWindow ? static_cast<ListWindowInfoStruct*>(GetWindowStorage(m->listWindow)) : nullptr;
    }
    // Reads the symbols in display order, which is what the sort tests compare. The module must
    // have an open list, since the result of Info is used without a check.
    static std::vector<std::string> Symbols(ModuleRec* m)
    {
        std::vector<std::string> out;
        for (uint32_t item : GetListViewItems(Info(m)->browser))
            out.push_back(GetListViewCellText(Info(m)->browser, item, 'Smbl'));
        return out;
    }

    std::vector<ModuleRec*> fModules;
    std::vector<std::string> fOpened;
};

TEST_F(ResultList, EveryColumnShowsItsFieldOfTheCopiedQuote)
{
    // Values are chosen so that the rounding shows. The day change is -1.5 / 98 = -1.53 %, the
    // yield 1.2 / 96.5 = 1.24 %, and the market cap appears in millions, 143500000000 as 143500.
    // The ties 95.125 and 72.8125 go to the even digit, giving 95.12 and 72.812, while 2.345f is
    // stored slightly above 2.345 and so gives 2.35.
    FullTickRec q = Quote("IBM", 96.5f);
    q.bid = 96.25f;
    q.ask = 96.75f;
    q.dayChange = -1.5f;
    q.dayOpen = 98.0f;
    q.dayLow = 95.125f;
    q.dayHigh = 98.5f;
    q.volume = 4123456;
    q.averageVolume = 7000001;
    q.yearLow = 72.8125f;
    q.yearHigh = 100.5f;
    q.marketCap = 143500000000.0f;
    q.PE = 16.66f;
    q.EPS = 5.79f;
    q.dividend = 1.2f;
    DateTimeRec t{2007, 3, 15, 10, 30, 5, 0};
    q.time = DateToSeconds(&t);
    q.listValue = 2.345f;

    ModuleRec* m = Module();
    ASSERT_EQ(AddQuoteToList(m, &q, "Scanner", q.listValue), noErr);
    ASSERT_NE(m->listWindow, nullptr);
    EXPECT_EQ(GetWindowTitle(m->listWindow), "Scanner");
    q.price = 1;  // the row keeps the quote as it was when it was added

    // The order of this table matters too: the loop collects the properties into expectedOrder,
    // which must equal the columns from left to right.
    const struct {
        FourCC property;
        const char* text;
        const char* title;
    } cells[] = {
        {'Smbl', "IBM", "Symbol"},       {'Pric', "96.50", "Price"},     {'Bid ', "96.25", "Bid"},
        {'Ask ', "96.75", "Ask"},        {'D%Ch', "-1.53 %", "Day % Change"}, {'DayC', "-1.50", "Day Change"},
        {'DayL', "95.12", "Day Low"},    {'DayH', "98.50", "Day High"},  {'Vol ', "4123456", "Volume"},
        {'AVol', "7000001", "Ave Volume"}, {'DayO', "98.000", "Day Open"}, {'YLow', "72.812", "Year Low"},
        {'YHgh', "100.500", "Year High"}, {'MCap', "143500", "Market Cap"}, {'PE  ', "16.7", "PE"},
        {'EPS ', "5.79", "EPS"},         {'DIVY', "1.20", "Div"},        {'Yeld', "1.24", "Div %"},
        {'Time', "3/15 10:30:05", "Time"}, {'TamX', "2.35", "Tam"},
    };
    ListViewRef list = Info(m)->browser;
    ASSERT_NE(list, nullptr);
    std::vector<FourCC> expectedOrder;
    for (const auto& c : cells) {
        SCOPED_TRACE(FourCCToString(c.property));
        EXPECT_EQ(GetListViewCellText(list, kListWindowFirstItem, c.property), c.text);
        EXPECT_EQ(GetListViewColumnTitle(list, c.property), c.title);
        // Every header shows whole, its sort mark beside it.
        uint16_t width = 0;
        ASSERT_EQ(GetListViewColumnWidth(list, c.property, &width), noErr);
        EXPECT_GE(width, MeasureTextWidth(c.title, Font{}) + 16);
        expectedOrder.push_back(c.property);
    }
    EXPECT_EQ(GetListViewColumns(list), expectedOrder);
    uint16_t width = 0;
    ASSERT_EQ(GetListViewColumnWidth(list, 'Vol ', &width), noErr);
    EXPECT_EQ(width, 76) << "a column wider than its title keeps its width";
    EXPECT_EQ(GetListViewRowHeight(list), 12);
    // No test code has chosen a sort yet, so this is the order a new window starts with.
    EXPECT_EQ(GetListViewSortProperty(list), FourCC('Smbl'));
    // The row count, and the busy indicator a scan hides when it ends.
    EXPECT_EQ(GetControlCFString(m->listWindow, 'STxt', 0), "1");
    ControlRef spin = nullptr;
    ASSERT_EQ(GetControlBySigAndID(m->listWindow, 'Spin', 0, &spin), noErr);
    // Adding a row leaves the indicator showing, because more rows of the same scan may follow.
    EXPECT_TRUE(IsControlVisible(spin));

    // A quote of price 0 and day open 0 has no ratio: 0.00, never inf or nan.
    FullTickRec zero = Quote("ZERO", 0);
    zero.dividend = 0.5f;
    zero.dayChange = 2;
    // Items are numbered in the order they are added, so this row is the first item plus one
    // wherever the sort shows it.
    AddQuoteToList(m, &zero, "Scanner", 1);
    EXPECT_EQ(GetListViewCellText(list, kListWindowFirstItem + 1, 'D%Ch'), "0.00 %");
    EXPECT_EQ(GetListViewCellText(list, kListWindowFirstItem + 1, 'Yeld'), "0.00");
    EXPECT_EQ(GetControlCFString(m->listWindow, 'STxt', 0), "2");
    ListCellData data;
    // The callback refuses a property it does not know and an item past the last row. With two
    // rows, the first item plus two is the nearest number that has no record.
    EXPECT_NE(ListWindowDataCallback(Info(m), kListWindowFirstItem, 'Nope', data), noErr);
    EXPECT_NE(ListWindowDataCallback(Info(m), kListWindowFirstItem + 2, 'Smbl', data), noErr);
}

TEST_F(ResultList, SortsByEveryColumnAsAStrictWeakOrdering)
{
    // The rows are added out of order for every key tested. Day % Change works out as MSFT -10,
    // AAPL 0, ZION 20 and GE -50, and the yield as MSFT 1, AAPL 0, ZION 30 and GE 2, so the two
    // ratios give different orders and neither matches the raw dayChange or dividend.
    ModuleRec* m = Module();
    const struct {
        const char* symbol;
        UInt32 averageVolume;
        float dayChange, dayOpen;
        float dividend, price;
    } rows[] = {
        {"MSFT", 300, -1, 10, 0.1f, 10}, {"AAPL", 100, 1, 0, 0.2f, 0},  // day open 0: 0 %; price 0: 0 %
        {"ZION", 200, 2, 10, 0.3f, 1},   {"GE", 50, -5, 10, 0.4f, 20},
    };
    for (const auto& r : rows) {
        FullTickRec q = Quote(r.symbol, r.price);
        q.averageVolume = r.averageVolume;
        q.dayChange = r.dayChange;
        q.dayOpen = r.dayOpen;
        q.dividend = r.dividend;
        AddQuoteToList(m, &q, "S", 1);
    }
    ListViewRef list = Info(m)->browser;
    // Without any sort call the rows already stand by symbol, although MSFT was added first.
    EXPECT_EQ(Symbols(m), (std::vector<std::string>{"AAPL", "GE", "MSFT", "ZION"}));
    const struct {
        FourCC property;
        std::vector<std::string> increasing;
    } sorts[] = {
        {'AVol', {"GE", "AAPL", "ZION", "MSFT"}},
        {'D%Ch', {"GE", "MSFT", "AAPL", "ZION"}},
        {'Yeld', {"AAPL", "MSFT", "GE", "ZION"}},
        {'Pric', {"AAPL", "ZION", "MSFT", "GE"}},
    };
    for (const auto& s : sorts) {
        SCOPED_TRACE(FourCCToString(s.property));
        // Setting the property and the order is enough: the items are read back at once, with no
        // separate call to sort.
        SetListViewSortProperty(list, s.property);
        SetListViewSortOrder(list, kListSortIncreasing);
        EXPECT_EQ(Symbols(m), s.increasing);
    }

    // NaN, infinities and unknown rows keep the ordering irreflexive and
    // transitive, so no sort goes astray on them.
    FullTickRec odd = Quote("NAN", std::numeric_limits<float>::quiet_NaN());
    AddQuoteToList(m, &odd, "S", 1);
    odd = Quote("INF", std::numeric_limits<float>::infinity());
    AddQuoteToList(m, &odd, "S", 1);
    ListWindowInfoStruct* info = Info(m);
    // Items 1000 to 1003 are the rows of the table, 1004 is the NaN price and 1005 the infinite
    // one. Item 7 belongs to no row, so the comparison must cope with a missing record as well.
    const std::vector<UInt32> items = {1000, 1001, 1002, 1003, 1004, 1005, 7};
    for (FourCC property : {FourCC('Pric'), FourCC('Smbl'), FourCC('Yeld'), FourCC('Time')})
        for (UInt32 a : items) {
            // An item never comes before itself, not even the NaN row, where a plain comparison of
            // floats could not be relied on to give a consistent order.
            EXPECT_FALSE(ListWindowDataBrowserItemCompare(info, a, a, property));
            for (UInt32 b : items)
                for (UInt32 c : items) {
                    // Tries every triple of the seven items, 343 for each property: if a comes
                    // before b and b before c, then a must come before c.
                    if (ListWindowDataBrowserItemCompare(info, a, b, property) &&
                        ListWindowDataBrowserItemCompare(info, b, c, property)) {
                        EXPECT_TRUE(ListWindowDataBrowserItemCompare(info, a, c, property)) << a << b << c;
                    }
                }
        }
    // The order is still increasing from the last pass of the loop above. NaN takes a fixed place
    // below every number, zero included, and infinity goes to the end.
    SetListViewSortProperty(list, 'Pric');
    EXPECT_EQ(Symbols(m), (std::vector<std::string>{"NAN", "AAPL", "ZION", "MSFT", "GE", "INF"}));
}

// Rows a script adds after the user sorted the list land in their sorted
// places, equal prices in the order the script added them.
TEST_F(ResultList, RowsAddedToASortedListTakeTheirPlacesEqualsInCallOrder)
{
    ModuleRec* m = Module();
    FullTickRec q = Quote("MID", 20);
    AddQuoteToList(m, &q, "S", 1);
    ListViewRef list = Info(m)->browser;
    SetListViewSortProperty(list, 'Pric');
    // The sort is set while the list holds a single row, so the six rows that follow have to find
    // their places as they arrive.
    SetListViewSortOrder(list, kListSortDecreasing);
    const struct {
        const char* symbol;
        float price;
    } rows[] = {{"LOW", 5}, {"TOP", 90}, {"MID2", 20}, {"NAN", std::numeric_limits<float>::quiet_NaN()},
                {"TOP2", 90}, {"MID3", 20}};
    for (const auto& r : rows) {
        q = Quote(r.symbol, r.price);
        AddQuoteToList(m, &q, "S", 1);
    }
    // MID, MID2 and MID3 all cost 20 and keep the order of the calls even though the sort is
    // decreasing. NaN counts as the lowest price and so comes last.
    EXPECT_EQ(Symbols(m), (std::vector<std::string>{"TOP", "TOP2", "MID", "MID2", "MID3", "LOW", "NAN"}));
    EXPECT_EQ(GetControlCFString(m->listWindow, 'STxt', 0), "7");
    // Turning the order round moves the groups but not the rows within them. Simply reversing the
    // list would give TOP2 before TOP and MID3 before MID.
    SetListViewSortOrder(list, kListSortIncreasing);
    EXPECT_EQ(Symbols(m), (std::vector<std::string>{"NAN", "LOW", "MID", "MID2", "MID3", "TOP", "TOP2"}));
}

TEST_F(ResultList, ADoubleClickOpensThePageOfTheKeyHeld)
{
    ModuleRec* m = Module();
    // The space makes this symbol unfit for an address, which the end of the test uses. The caret
    // of the second symbol is allowed but has to be escaped, as %5E.
    FullTickRec q = Quote("BRK B", 10);
    AddQuoteToList(m, &q, "S", 1);
    q = Quote("^DJI", 10);
    AddQuoteToList(m, &q, "S", 1);
    ListViewRef list = Info(m)->browser;

    // The hooks below capture these two by reference and read them at the moment of the click, so
    // each row of the table only has to change their values.
    std::set<uint16_t> held;
    bool option = false;
    SetSimulatedVirtualKeys([&](uint16_t key) { return held.count(key) > 0; });
    SetSimulatedModifierKeys([&](ModifierKey key) { return key == ModifierKey::Option && option; });
    // Each tail is looked for anywhere in the address, so only the part that differs from page to
    // page is fixed here. Codes 0x12 and 0x53 lead to the same one-day page, and a key without a
    // page of its own falls back to the plain quote.
    const struct {
        bool option;
        std::set<uint16_t> keys;
        const char* tail;
    } table[] = {
        {false, {}, "/q?d=t&s=%5EDJI"},
        {true, {}, "/q/os?s=%5EDJI"},
        {true, {0x12}, "/q/os?s=%5EDJI"},  // Option wins over 1
        {false, {0x2E}, "/?action=q&board=%5EDJI"},
        {false, {0x08}, "/cgi-bin/details?Symbol=%5EDJI"},
        {false, {0x12}, "symb=%5EDJI&time=1dy&freq=5mi"},
        {false, {0x53}, "symb=%5EDJI&time=1dy&freq=5mi"},
        {false, {0x13}, "symb=%5EDJI&time=5dy&freq=15mi"},
        {false, {0x55}, "symb=%5EDJI&time=3mo&freq=1dy"},
        {false, {0x22}, "/q?d=t&s=%5EDJI"},  // I is the portfolio's key, not the list's
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.tail);
        option = row.option;
        held = row.keys;
        fOpened.clear();
        // The last argument is the click count, and 2 makes it a double-click. The item is the
        // second row added, ^DJI.
        ASSERT_EQ(SimulateListViewClick(list, kListWindowFirstItem + 1, 'Smbl', 2), noErr);
        // Exactly one address for each double-click. fOpened was emptied just before, so an
        // address left from the previous row cannot satisfy the check.
        ASSERT_EQ(fOpened.size(), 1u);
        EXPECT_NE(fOpened[0].find(row.tail), std::string::npos) << fOpened[0];
    }
    // A symbol that cannot go into an address opens nothing.
    option = false;
    // With no key held a good symbol would open the plain quote page, so an empty result comes
    // from the symbol alone.
    held.clear();
    fOpened.clear();
    SimulateListViewClick(list, kListWindowFirstItem, 'Smbl', 2);
    EXPECT_TRUE(fOpened.empty());
}

TEST_F(ResultList, TheFirstRowWithoutAValueDropsTheTamColumnFromLaterWindows)
{
    ModuleRec* first = Module();
    ModuleRec* second = Module();
    ModuleRec* third = Module();
    FullTickRec q = Quote("IBM", 10);
    AddQuoteToList(first, &q, "One", 3);
    EXPECT_TRUE(ListViewHasColumn(Info(first)->browser, 'TamX'));
    // A value of 0 counts as no value. This is the first row of its window, so the window opens
    // without the column.
    AddQuoteToList(second, &q, "Two", 0);
    EXPECT_FALSE(ListViewHasColumn(Info(second)->browser, 'TamX'));
    // Even a first row with the value 5 does not bring the column back: once dropped, it stays
    // away from new windows. The first window, already open, keeps its own.
    AddQuoteToList(third, &q, "Three", 5);
    EXPECT_FALSE(ListViewHasColumn(Info(third)->browser, 'TamX'));
    EXPECT_TRUE(ListViewHasColumn(Info(first)->browser, 'TamX'));
    // One fewer than the full set of 20 columns, so TamX is the only one missing.
    EXPECT_EQ(GetListViewColumns(Info(third)->browser).size(), 19u);
    // Only a window's first row decides: later rows without value change nothing.
    AddQuoteToList(first, &q, "One", 0);
    EXPECT_TRUE(ListViewHasColumn(Info(first)->browser, 'TamX'));
}

TEST_F(ResultList, AddToListAfterACloseStartsANewWindowAtItem1000)
{
    // The built-ins have to be registered before the script is compiled, and the service table
    // filled before it runs, since AddToList finds the list window through that table.
    scripttest::RegisterTestBuiltins();
    InitializeRealTimeLanguage();
    InstallScriptModules();
    ASSERT_EQ(gScriptServices.addQuoteToList, &AddQuoteToList);

    ModuleRec* m = Module();
    // Stands in for what a running module supplies: the module that owns the window, the name used
    // as its title and the quote that AddToList copies into a row.
    RTLModuleStruct context{};
    context.module = m;
    std::strcpy(context.name, "Breakout");
    context.quote = Quote("AAPL", 91.5f);
    // The first call passes a value and the second none, which is stored as 0. The first row
    // decides the columns, so this window has the Tam column.
    scripttest::Compiled c = scripttest::Compile("AddToList(4.5); AddToList();");
    ASSERT_EQ(c.status, 0) << c.error;
    ASSERT_EQ(dmachine(c.block(), &context), noErr);
    ASSERT_NE(m->listWindow, nullptr);
    EXPECT_EQ(GetWindowTitle(m->listWindow), "Breakout");
    ListWindowInfoStruct* info = Info(m);
    ASSERT_EQ(info->count, 2u);
    EXPECT_FLOAT_EQ(info->records[0].listValue, 4.5f);
    EXPECT_FLOAT_EQ(info->records[1].listValue, 0.0f);
    EXPECT_EQ(GetListViewItems(info->browser), (std::vector<uint32_t>{1000, 1001}));

    // Kept because the close clears m->listWindow, and the old reference is needed afterwards to
    // show that the window is really gone.
    WindowRef closed = m->listWindow;
    ASSERT_EQ(SendWindowCloseRequest(closed), noErr);
    // The closed window is destroyed later, not within the request, so the pending deletes must
    // run before the reference is tested.
    testsupport::FlushDeferredDeletes();
    EXPECT_FALSE(IsValidWindowRef(closed));
    EXPECT_EQ(m->listWindow, nullptr);

    ASSERT_EQ(dmachine(c.block(), &context), noErr);  // two more rows: one window, 1000 and 1001
    ASSERT_NE(m->listWindow, nullptr);
    info = Info(m);
    ASSERT_EQ(info->count, 2u);
    EXPECT_EQ(GetListViewItems(info->browser), (std::vector<uint32_t>{1000, 1001}));
    EXPECT_EQ(GetListViewCellText(info->browser, 1000, 'Pric'), "91.50");
    EXPECT_EQ(GetControlCFString(m->listWindow, 'STxt', 0), "2");
}

TEST_F(ResultList, ResizingLaysTheListOutUnderTheCount)
{
    ModuleRec* m = Module();
    FullTickRec q = Quote("IBM", 10);
    AddQuoteToList(m, &q, "S", 1);
    WindowRef window = m->listWindow;
    SizeWindow(window, 640, 300);
    // Resizing alone is not relied on for the layout; this call places the list for the new size.
    // The Rect below reads top, left, bottom, right, so the list fills the window except for the
    // top 36 pixels, where the count stands.
    DrawListWindow(Info(m));
    const Rect list = GetControlBounds(GetListViewControl(Info(m)->browser));
    EXPECT_EQ(list, (Rect{36, 0, 300, 640}));
}

}  // namespace
