// Portfolio records: the column table, the default document of a new
// window, rows and their identifiers, the tabs of the document block, the
// column set-up with orders from any source, and the registration that a
// row gives back when it is not made.
#include "engine/Tickers.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Drives the row, tab and column code through a ticker window made afresh for each test. Rows
// enter through Add, and the tests then compare what the tab record, the list view and the column
// menu marks say about the same columns and rows. Tickers are shared by symbol and counted by
// registration outside the window, so TearDown closes the window before the next test looks a
// symbol up. Order and Properties turn a tab's column order into vectors that can be compared with
// the list.
class PortfolioRecords : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The application and then the menu bar are set up once for all tests, since the column
        // marks are later read back from menu commands.
        testsupport::EnsureApplication();
        ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
    }
    void SetUp() override
    {
        g.prefs.refreshSeconds = 25;
        fWindow = NewTickerWindow(nullptr, false);
        ASSERT_NE(fWindow, nullptr);
        // The first row sizes the default document by the window, so the width of 640 must be set
        // before any Add. The expected bounds and column widths below depend on it.
        SizeWindow(fWindow, 640, 400);
        fTW = GetTickerWindowStruct(fWindow);
        ASSERT_NE(fTW, nullptr);
    }
    void TearDown() override
    {
        // Closing without the save question: the records go as on a close.
        SetWindowModified(fWindow, false);
        // Adding a row marks the window as modified, which is why the flag is cleared before the
        // close request.
        SendWindowCloseRequest(fWindow);
        // Disposes of whatever windows are still listed, such as a plain one left by a test that
        // stopped at a failed assertion.
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
    }

    // A tab of -1 puts the row in the current tab. An entry passed here is handed over with the
    // call, even when the result is null, so the caller must not free it.
    TickerLLRec* Add(const char* symbol, short tab = -1, PortfolioEntry* entry = nullptr)
    {
        char buffer[32];
        // The copy is unchecked: a symbol may have at most 31 characters plus its terminator.
        std::strcpy(buffer, symbol);
        return RegisterAndAddQuoteToList(fWindow, buffer, 0, 1, tab, entry);
    }

    std::vector<short> Order(const TabRec* tab) const
    {
        std::vector<short> order;
        for (short entry : tab->columnOrder) {
            // Entries after the first -1 are not part of the order. An order without -1 is read to
            // the end of the array.
            if (entry == -1)
                break;
            order.push_back(entry);
        }
        return order;
    }

    // Each entry indexes the column table directly, so it must lie between 0 and
    // kPortfolioColumnCount - 1.
    std::vector<FourCC> Properties(const std::vector<short>& columns) const
    {
        std::vector<FourCC> properties;
        for (short c : columns)
            properties.push_back(sColumnInfoArray[c].property);
        return properties;
    }

    WindowRef fWindow = nullptr;
    // Belongs to the window and goes with it, so no test frees it.
    TickerWindowStruct* fTW = nullptr;
};

}  // namespace

TEST_F(PortfolioRecords, ColumnTableHasThirtyColumnsNamedByTheirBits)
{
    // Collects the bits of the columns that have a default position. The ten columns of the
    // default order, 0, 2, 4 to 9, 17 and 18, give 0x603F5.
    UInt32 mask = 0;
    for (int i = 0; i < kPortfolioColumnCount; ++i) {
        EXPECT_EQ(sColumnInfoArray[i].bit, 1u << i);
        EXPECT_EQ(sColumnInfoArray[i].type, 0x3F3F3F3Fu);
        // Getting i back for every column also proves that no two columns share a property.
        EXPECT_EQ(GetColumnIndexForProperty(sColumnInfoArray[i].property), i);
        if (sColumnInfoArray[i].defaultPosition >= 0)
            mask |= sColumnInfoArray[i].bit;
    }
    EXPECT_EQ(mask, kDefaultColumnMask);
    EXPECT_EQ(sColumnInfoArray[26].property, 0x41485FB6u);
    EXPECT_STREQ(sColumnInfoArray[26].title, "AH Change");
    // An unknown property gives -1 because 0 is a valid column index.
    EXPECT_EQ(GetColumnIndexForProperty('Nope'), -1);
    EXPECT_EQ(ColumnMenuCommand(0), FourCC('TW00'));
    EXPECT_EQ(ColumnMenuCommand(29), FourCC('TW29'));
    // The space added to the font size is not constant: 2 for size 13, but 1 for size 11.
    EXPECT_EQ(RowHeightForFontSize(13), 15);
    EXPECT_EQ(RowHeightForFontSize(11), 12);
}

TEST_F(PortfolioRecords, FirstRowMakesTheDefaultDocumentSizedByTheWindow)
{
    EXPECT_EQ(fTW->document, nullptr);
    TickerLLRec* row = Add("QQQQ");
    ASSERT_NE(row, nullptr);
    ASSERT_NE(fTW->document, nullptr);
    EXPECT_EQ(fTW->document->version, 10u);
    EXPECT_EQ(fTW->document->password[0], 0);
    EXPECT_EQ(fTW->document->fontSize, 13u);
    EXPECT_EQ(fTW->document->tabCount, 1);
    EXPECT_EQ(fTW->document->currentTab, 0);
    EXPECT_EQ(fTW->document->bounds.width(), 640);

    const TabRec* tab = GetCurrentTabRec(fTW);
    ASSERT_NE(tab, nullptr);
    EXPECT_STREQ(tab->name, "Portfolio");
    EXPECT_EQ(tab->columnMask, kDefaultColumnMask);
    EXPECT_EQ(tab->sortProperty, 0u);
    EXPECT_EQ(tab->sortOrder, 0);
    EXPECT_EQ(tab->symbolCount, 1u);
    EXPECT_EQ(Order(tab), (std::vector<short>{0, 4, 2, 5, 6, 7, 8, 17, 18, 9}));
    // w = 640 / 10: the widths of the table, then 0xFFFF.
    const UInt16 widths[] = {50, 73, 50, 64, 54, 54, 74, 49, 41, 94, 0xFFFF};
    // Widths go by position, not by column index: position 1 holds column 4, so 73 is the width of
    // 'D%Ch'. The eleventh comparison checks the end mark after the ten columns.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(tab->columnWidths[i], widths[i]) << "position " << i;

    // The list shows those columns in that order and widths, sorted by Symbol.
    ASSERT_NE(fTW->browser, nullptr);
    EXPECT_EQ(GetListViewColumns(fTW->browser), Properties({0, 4, 2, 5, 6, 7, 8, 17, 18, 9}));
    UInt16 width = 0;
    GetListViewColumnWidth(fTW->browser, 'D%Ch', &width);
    EXPECT_EQ(width, 73);
    // The tab record keeps a sort property of 0, yet the list sorts by 'Smbl', so 0 in the record
    // stands for the Symbol default.
    EXPECT_EQ(GetListViewSortProperty(fTW->browser), FourCC('Smbl'));
    EXPECT_EQ(GetListViewRowHeight(fTW->browser), 15);
    EXPECT_EQ(GetListViewItems(fTW->browser), std::vector<uint32_t>{row->uniqueID});
    EXPECT_TRUE(IsWindowModified(fWindow));
    EXPECT_EQ(GetMenuCommandMark('TW05'), kCheckMark);
    EXPECT_EQ(GetMenuCommandMark('TW01'), kNoMark);
}

TEST_F(PortfolioRecords, RowsGetRisingIdentifiersAndShareTheirTicker)
{
    TickerLLRec* first = Add("MSFT");
    TickerLLRec* second = Add("MSFT");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Only a lower bound is checked, so the test does not depend on how many identifiers were
    // handed out before it.
    EXPECT_GE(first->uniqueID, UInt32(kFirstPortfolioRowID));
    EXPECT_EQ(second->uniqueID, first->uniqueID + 1);
    EXPECT_EQ(first->ticker, second->ticker);
    // Each row holds one registration of the shared ticker, so two rows of one symbol count 2.
    EXPECT_EQ(first->ticker->registrationCount, 2);
    // Newest first.
    EXPECT_EQ(*GetCurrentTabRowList(fTW), second);
    EXPECT_EQ(second->next, first);

    EXPECT_EQ(GetTickerFromUniqueID(fTW, first->uniqueID), first->ticker);
    EXPECT_EQ(GetTickerFromUniqueID(fTW, 999), nullptr);
    EXPECT_EQ(GetTickerFromUniqueID(fTW, 0), nullptr);
    EXPECT_EQ(GetTickerFromUniqueID(fTW, second->uniqueID + 50), nullptr);
    // Starts at a real row, so the null check below proves that a failed search clears the
    // pointer.
    TickerLLRec* node = first;
    EXPECT_EQ(GetPortfolioEntryFromSymbolID(*GetCurrentTabRowList(fTW), 999, &node), nullptr);
    EXPECT_EQ(node, nullptr);
}

TEST_F(PortfolioRecords, HoldingsBelongToTheirRowsAndCarryTheMark)
{
    PortfolioEntry* entry = NewPortfolioEntry();
    ASSERT_NE(entry, nullptr);
    entry->shares = 100;
    entry->flags = kPortfolioEntryMarkedFlag;
    TickerLLRec* held = Add("IBM", -1, entry);
    TickerLLRec* bare = Add("GE");
    ASSERT_NE(held, nullptr);
    ASSERT_NE(bare, nullptr);
    TickerLLRec* node = nullptr;
    // The same pointer comes back, so the row keeps the entry it was given and not a copy.
    EXPECT_EQ(GetPortfolioEntryFromSymbolID(*GetCurrentTabRowList(fTW), held->uniqueID, &node), entry);
    EXPECT_EQ(node, held);
    // A null result alone does not mean that the row is missing: a row without a holding also
    // returns null, but its node is set.
    EXPECT_EQ(GetPortfolioEntryFromSymbolID(*GetCurrentTabRowList(fTW), bare->uniqueID, &node), nullptr);
    EXPECT_EQ(node, bare);
    EXPECT_TRUE(IsMarked(fTW, held->uniqueID));
    EXPECT_FALSE(IsMarked(fTW, bare->uniqueID));
}

TEST_F(PortfolioRecords, ARowOfAnotherTabIsCountedButNotShown)
{
    ASSERT_NE(Add("AAPL"), nullptr);
    TabRec second = *GetCurrentTabRec(fTW);
    std::strcpy(second.name, "Second");
    // The copied record already counts the AAPL row. Without the reset, the count after adding
    // INTC would be 2 instead of 1.
    second.symbolCount = 0;
    ASSERT_EQ(AddTickerWindowTabSlot(fTW, &second), noErr);
    ASSERT_EQ(fTW->document->tabCount, 2);

    TickerLLRec* hidden = Add("INTC", 1);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(GetTabRec(fTW, 1)->symbolCount, 1u);
    EXPECT_EQ(*GetTabRowList(fTW, 1), hidden);
    // Tab 0 is still the current one, so the list keeps its single AAPL item while INTC is only in
    // the row list of tab 1.
    EXPECT_FALSE(ListViewContainsItem(fTW->browser, hidden->uniqueID));
    EXPECT_EQ(CountListViewItems(fTW->browser), 1);
    // Found in any tab.
    EXPECT_EQ(GetTickerFromUniqueID(fTW, hidden->uniqueID), hidden->ticker);

    // A tab that does not exist takes no row and keeps no registration.
    EXPECT_EQ(Add("ORCL", 5), nullptr);
    EXPECT_EQ(GetTickerFromSymbol("ORCL"), nullptr);

    // Removing the first slot moves the second down.
    TickerLLRec* rows = *GetTabRowList(fTW, 0);
    *GetTabRowList(fTW, 0) = nullptr;
    // The rows of slot 0 were detached just before, so they are no longer reached through the
    // window and are released by hand below.
    RemoveTickerWindowTabSlot(fTW, 0);
    EXPECT_EQ(fTW->document->tabCount, 1);
    EXPECT_STREQ(GetTabRec(fTW, 0)->name, "Second");
    EXPECT_EQ(*GetTabRowList(fTW, 0), hidden);
    EXPECT_EQ(GetTabRec(fTW, 1), nullptr);
    for (TickerLLRec* row = rows; row;) {
        // The link is read before the row is freed. The ticker's symbol is likewise reached
        // through the row, so unregistering comes before freeing.
        TickerLLRec* next = row->next;
        UnRegisterTicker(row->ticker->symbol, nullptr);
        FreePortfolioRow(row);
        row = next;
    }
}

TEST_F(PortfolioRecords, RefusedSymbolsAndWindowsWithoutStorageKeepNoRegistration)
{
    PortfolioEntry* entry = NewPortfolioEntry();
    EXPECT_EQ(Add("", -1, entry), nullptr);  // the engine refuses; the holding is freed
    EXPECT_EQ(Add("MUCHTOOLONGSYMBOL"), nullptr);
    // A refused symbol does not create the default document either.
    EXPECT_EQ(fTW->document, nullptr);

    WindowRef plain = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{40, 40, 240, 340}, &plain), noErr);
    char symbol[32] = "XOM";
    // The symbol itself is acceptable here, but the plain window has no place for a row. The
    // registration already made must be undone, or the lookup below would still find XOM.
    EXPECT_EQ(RegisterAndAddQuoteToList(plain, symbol, 0, 1, -1, NewPortfolioEntry()), nullptr);
    EXPECT_EQ(GetTickerFromSymbol("XOM"), nullptr);

    // With a row elsewhere, only the refused registration is given back.
    TickerLLRec* kept = Add("XOM");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(RegisterAndAddQuoteToList(plain, symbol, 0, 1, -1, nullptr), nullptr);
    ASSERT_EQ(GetTickerFromSymbol("XOM"), kept->ticker);
    // The failed call took the count from 1 to 2 and back. Dropping both registrations would have
    // removed the ticker that the kept row points to.
    EXPECT_EQ(kept->ticker->registrationCount, 1);
    DisposeWindow(plain);
}

TEST_F(PortfolioRecords, ShowingAndHidingColumnsKeepsMaskOrderAndMarks)
{
    ASSERT_NE(Add("AAPL"), nullptr);
    TabRec* tab = GetCurrentTabRec(fTW);

    RemoveTickerWindowDataBrowserColumn(fTW, 5, true);
    EXPECT_FALSE(tab->columnMask & (1u << 5));
    EXPECT_FALSE(ListViewHasColumn(fTW->browser, 'DayC'));
    // The later entries close the gap, so the order has no hole where column 5 stood.
    EXPECT_EQ(Order(tab), (std::vector<short>{0, 4, 2, 6, 7, 8, 17, 18, 9}));
    EXPECT_EQ(GetMenuCommandMark('TW05'), kNoMark);

    AddTickerWindowDataBrowserColumn(fTW, 5, true);
    EXPECT_TRUE(tab->columnMask & (1u << 5));
    // A column shown again goes to the end and does not return to its old position 3.
    EXPECT_EQ(Order(tab), (std::vector<short>{0, 4, 2, 6, 7, 8, 17, 18, 9, 5}));
    EXPECT_EQ(GetListViewColumns(fTW->browser).back(), FourCC('DayC'));
    UInt16 width = 0;
    GetListViewColumnWidth(fTW->browser, 'DayC', &width);
    // The earlier width of 54 is not remembered: the column comes back 160 wide.
    EXPECT_EQ(width, 160);
    EXPECT_EQ(GetMenuCommandMark('TW05'), kCheckMark);

    // Hiding a column that is not in the order leaves the order alone.
    RemoveTickerWindowDataBrowserColumn(fTW, 1, true);
    EXPECT_EQ(Order(tab).size(), 10u);
    // Indexes outside the table do nothing.
    AddTickerWindowDataBrowserColumn(fTW, 30, true);
    AddTickerWindowDataBrowserColumn(fTW, -1, true);
    RemoveTickerWindowDataBrowserColumn(fTW, 31, true);
    EXPECT_EQ(Order(tab).size(), 10u);
    // Bit 5 was cleared and set again, so the mask is back at its default. A shift by 30 would
    // still fit in 32 bits, so this also shows that index 30 set no bit.
    EXPECT_EQ(tab->columnMask, kDefaultColumnMask);
}

TEST_F(PortfolioRecords, AnOrderOfThirtyColumnsTakesTheNextAtPositionThirty)
{
    ASSERT_NE(Add("AAPL"), nullptr);
    TabRec* tab = GetCurrentTabRec(fTW);
    // Thirty entries (a damaged or hand-made order may repeat columns).
    for (int i = 0; i < 30; ++i)
        tab->columnOrder[i] = SInt16(i % 10);
    // With these two slots filled, none of the 32 entries is -1 and a search for the end finds
    // nothing. The next position must then stop at 30, which leaves slot 31 for the closing -1.
    tab->columnOrder[30] = 3;
    tab->columnOrder[31] = 3;
    AddTickerWindowDataBrowserColumn(fTW, 1, true);
    EXPECT_EQ(tab->columnOrder[30], 1);
    EXPECT_EQ(tab->columnOrder[31], -1);
}

TEST_F(PortfolioRecords, OrdersFromAnySourceAreBoundedToTheTable)
{
    ASSERT_NE(Add("AAPL"), nullptr);
    TabRec* tab = GetCurrentTabRec(fTW);
    const std::vector<FourCC> before = GetListViewColumns(fTW->browser);

    struct Case {
        const char* name;
        std::vector<short> order;
        // Names only the leading columns. The others are checked by their number alone.
        std::vector<FourCC> expectedFront;
    };
    // The cases run on one list and build on each other. In the third, column 1 is not in the
    // mask, so column 2 takes position 0 and column 0 follows. The fourth then moves column 4 to
    // the front once, which leaves 'Pric' from the third case in second place.
    const Case cases[] = {
        {"an entry of 30 ends the order", {9, 30, 0}, {'Time'}},
        {"an entry below -1 ends it", {8, -7, 0}, {'Vol '}},
        {"a hidden column is skipped", {1, 2, 0}, {'Pric', 'Smbl'}},
        {"no -1 in 32 entries, one column named 32 times", std::vector<short>(32, 4), {'D%Ch', 'Pric'}},
    };
    for (const Case& c : cases) {
        // Works on a copy, so the tab keeps its own order and widths for restoring the list after
        // the loop.
        TabRec source = *tab;
        for (int i = 0; i < kTabColumnSlots; ++i) {
            source.columnOrder[i] = i < int(c.order.size()) ? c.order[size_t(i)] : -1;
            source.columnWidths[i] = 77;
        }
        SetColmunsMetrics(fTW, &source);
        const std::vector<FourCC> columns = GetListViewColumns(fTW->browser);
        // An order only moves columns: even one cut short after its first entry leaves the same
        // number on show.
        EXPECT_EQ(columns.size(), before.size()) << c.name;
        for (size_t i = 0; i < c.expectedFront.size(); ++i)
            EXPECT_EQ(columns[i], c.expectedFront[i]) << c.name << " position " << i;
    }

    // The capture names the shown columns in their list order, then -1.
    SetColmunsMetrics(fTW, tab);
    TabRec captured{};
    captured.columnMask = tab->columnMask;
    // A filler that is neither a column nor -1 shows up in the comparison if the capture leaves a
    // slot within the order unwritten.
    for (short& entry : captured.columnOrder)
        entry = 99;
    GetColmunsMetrics(fTW, &captured);
    EXPECT_EQ(Order(&captured), (std::vector<short>{0, 4, 2, 5, 6, 7, 8, 17, 18, 9}));
    // The loop had set widths of 77, so 50 shows that the tab's own widths were put back before
    // the capture.
    EXPECT_EQ(captured.columnWidths[0], 50);
    EXPECT_EQ(captured.columnWidths[10], 0xFFFF);
}

TEST_F(PortfolioRecords, ATabWhoseMaskAndOrderDisagreeShowsTheMaskPlacedByTheOrder)
{
    ASSERT_NE(Add("AAPL"), nullptr);
    TabRec* tab = GetCurrentTabRec(fTW);
    // A fresh list for a tab of Symbol, Bid and Volume ordered Volume, Price.
    tab->columnMask = (1u << 0) | (1u << 1) | (1u << 8);
    // The mask is now 0x103, for columns 0, 1 and 8, while the order names 8 and 2. Column 2 must
    // stay hidden although it is ordered, and columns 0 and 1 must appear although they are not.
    for (int i = 0; i < kTabColumnSlots; ++i)
        tab->columnOrder[i] = -1;
    tab->columnOrder[0] = 8;
    tab->columnOrder[1] = 2;
    tab->columnWidths[0] = 120;
    for (FourCC property : GetListViewColumns(fTW->browser))
        RemoveListViewColumn(fTW->browser, property);
    // Cleared so that the call below sets up the list anew from the changed tab record.
    fTW->browser = nullptr;
    ASSERT_EQ(InitTickerWindowDataBrowserControl(fTW), noErr);
    const std::vector<FourCC> columns = GetListViewColumns(fTW->browser);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0], FourCC('Vol '));
    UInt16 width = 0;
    GetListViewColumnWidth(fTW->browser, 'Vol ', &width);
    // Position 0 of the order holds column 8, so the first stored width goes to Volume.
    EXPECT_EQ(width, 120);
    // The marks follow the mask and not the order: Bid is marked though the order omits it, and
    // Price is unmarked though the order names it.
    EXPECT_EQ(GetMenuCommandMark('TW01'), kCheckMark);
    EXPECT_EQ(GetMenuCommandMark('TW02'), kNoMark);
}

TEST_F(PortfolioRecords, ClosingTheWindowUnregistersEveryRowOfEveryTab)
{
    ASSERT_NE(Add("CSCO"), nullptr);
    TabRec second = *GetCurrentTabRec(fTW);
    ASSERT_EQ(AddTickerWindowTabSlot(fTW, &second), noErr);
    ASSERT_NE(Add("CSCO", 1), nullptr);
    ASSERT_NE(Add("DELL", 1), nullptr);
    // One registration comes from each tab. If closing released only the current tab's rows, CSCO
    // would still count 1 and DELL would remain.
    ASSERT_EQ(GetTickerFromSymbol("CSCO")->registrationCount, 2);

    SetWindowModified(fWindow, false);
    SendWindowCloseRequest(fWindow);
    EXPECT_FALSE(IsValidWindowRef(fWindow));
    EXPECT_EQ(GetTickerFromSymbol("CSCO"), nullptr);
    EXPECT_EQ(GetTickerFromSymbol("DELL"), nullptr);
    // Asking for the storage of a closed window gives null.
    EXPECT_EQ(GetWindowStorage(fWindow), nullptr);
    // TearDown sends its requests to fWindow, so the closed reference is replaced by a valid
    // window.
    ASSERT_EQ(CreateNewWindow(WindowClass::Document, Rect{40, 40, 240, 340}, &fWindow), noErr);
}
