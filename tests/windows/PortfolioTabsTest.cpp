// Portfolio tabs, sheets and drawers in a real window: adding, editing and
// deleting symbols and tabs through their sheets, renaming, switching, the
// holding editor, marks, the value drawer and the password sheets.
#include "windows/PortfolioTabs.h"

#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/URLControl.h"
#include "foundation/WindowStorage.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/Preferences.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioDocument.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Drives one portfolio window through the commands a user would choose and checks the result in
// the window's sheets, drawers, list view, row lists and document. A test sends a four-letter
// command to the window, fills in the sheet or drawer that appears, and then sends 'ok  ', 'not!'
// or another command to that sheet itself. The fixture opens a fresh window at a fixed time for
// each test, and its helpers read back what the commands stored. Preferences, timers, hooks and
// settings live outside the window, so their state matters across the steps of a test.
UInt32 Midnight(int year, int month, int day)
{
    // The braces zero the hour, minute and second, so setting the three date fields is enough to
    // get the start of the day.
    DateTimeRec d{};
    d.year = short(year), d.month = short(month), d.day = short(day);
    return DateToSeconds(&d);
}

// Rows can be looked up by symbol in the current tab or listed for a given tab, so a test can
// check a tab that is not on show. A failed ASSERT inside a helper ends that helper but not the
// test that called it.
class Tabs : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // 36000 seconds after midnight is 10:00 on 6 March 2007. The sheets take today's date from
        // this clock, which is why tests expect "3/6/07" in the date fields. A failed ASSERT here
        // keeps the test body from running with a null window.
        g.now = Midnight(2007, 3, 6) + 36000;
        fWindow = NewTickerWindow(nullptr, true);
        ASSERT_NE(fWindow, nullptr);
        fTW = GetTickerWindowStruct(fWindow);
    }

    // Puts the rows into the current tab, one call per symbol, without a holding. New rows go to
    // the front of the list, so adding IBM, GE, MSFT gives MSFT, GE, IBM when the list is walked.
    // The symbol is copied first because the call takes a writable buffer, so it must fit in 32
    // bytes with its terminator.
    void AddRows(const std::vector<const char*>& symbols)
    {
        for (const char* symbol : symbols) {
            char buffer[32];
            std::strcpy(buffer, symbol);
            ASSERT_NE(RegisterAndAddQuoteToList(fWindow, buffer, 3, 0, -1, nullptr), nullptr) << symbol;
        }
    }
    // The command goes to the event target of the window passed in. An 'ok  ' meant for a sheet
    // must therefore name the sheet, not the document window it belongs to. The handler's status
    // comes back, and the tests look at the window state directly afterwards.
    OSStatus Command(WindowRef window, FourCC command)
    {
        Event event = MakeCommandEvent(command);
        return SendEventToEventTarget(event, GetWindowEventTarget(window));
    }
    static void SetText(WindowRef window, OSType signature, SInt32 id, const char* text)
    {
        SetControlCString(window, signature, id, text);
    }
    // The result is turned into a std::string before the local buffer goes out of scope, so the
    // caller holds its own copy.
    static std::string Text(WindowRef window, OSType signature, SInt32 id)
    {
        char text[kControlCStringSize];
        return GetControlCString(window, signature, id, text);
    }
    // Searches the current tab and returns the first match, or null when the symbol is not there.
    // The tests use the result without checking it, so ask for a symbol that is in the tab on
    // show; after a tab switch the same name may not be found.
    TickerLLRec* Row(const char* symbol)
    {
        for (TickerLLRec* row = *GetCurrentTabRowList(fTW); row; row = row->next)
            if (std::strcmp(row->ticker->symbol, symbol) == 0)
                return row;
        return nullptr;
    }
    std::vector<std::string> Symbols(short tab)
    {
        std::vector<std::string> symbols;
        for (const TickerLLRec* row = *GetTabRowList(fTW, tab); row; row = row->next)
            symbols.push_back(row->ticker->symbol);
        return symbols;
    }
    // Goes through the real sheet rather than the document functions, so the new tab is also the
    // current one afterwards and later AddRows calls fill it. The name stays in the sheet's field,
    // which the test of selected text relies on.
    void NewTab(const char* name)
    {
        ASSERT_EQ(Command(fWindow, 'NTab'), noErr);
        ASSERT_NE(fTW->newTabSheet, nullptr);
        SetText(fTW->newTabSheet, 'ETxt', 0, name);
        ASSERT_EQ(Command(fTW->newTabSheet, 'ok  '), noErr);
    }

    // As a member, this scope is built before SetUp opens the window and destroyed after the test
    // body and TearDown, so the window is used entirely within it.
    fakefolio::PortfolioWindowScope fScope;
    WindowRef fWindow = nullptr;
    TickerWindowStruct* fTW = nullptr;
};

// ---- Symbols --------------------------------------------------------------------

TEST_F(Tabs, TheAddSheetAddsEverySymbolAndGivesTheLastOneTheHolding)
{
    ASSERT_EQ(Command(fWindow, 'AddT'), noErr);
    WindowRef sheet = fTW->addTickSheet;
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(Text(sheet, 'ETxt', 1), "0");
    EXPECT_EQ(Text(sheet, 'ETxt', 4), "3/6/07") << "today";
    EXPECT_EQ(GetControlValueByID(sheet, 'Rdio', 1), 1) << "long";

    // Leading spaces, a comma with a space and a single space all have to work as separators, and
    // lower case has to become upper case. GE is typed last, so it alone gets the holding, yet it
    // is first in the row list because new rows go to the front.
    SetText(sheet, 'ETxt', 0, "  ibm, msft ge");
    SetText(sheet, 'ETxt', 1, "100");
    SetText(sheet, 'ETxt', 2, "12.5");
    SetText(sheet, 'ETxt', 3, "9.99");
    SetText(sheet, 'ETxt', 4, "3/15/05");
    SetText(sheet, 'ETxt', 5, "core holding");
    // On this sheet 'Rdio' 1 is the side of the holding, with 1 for long and 2 for short, while
    // 'Rdio' 0 is the kind of instrument. The short choice is what makes isLong 0 below.
    SetControlValueByID(sheet, 'Rdio', 1, 2);
    EXPECT_EQ(Command(sheet, 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(sheet));

    EXPECT_EQ(Symbols(0), (std::vector<std::string>{"GE", "MSFT", "IBM"}));
    EXPECT_EQ(CountListViewItems(fTW->browser), 3);
    EXPECT_EQ(GetCurrentTabRec(fTW)->symbolCount, 3u);
    EXPECT_EQ(Row("IBM")->entry, nullptr);
    EXPECT_EQ(Row("MSFT")->entry, nullptr);
    const PortfolioEntry* h = Row("GE")->entry;
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->shares, 100);
    EXPECT_FLOAT_EQ(h->purchasePrice, 12.5f);
    EXPECT_FLOAT_EQ(h->commission, 9.99f);
    EXPECT_EQ(h->purchaseDate, Midnight(2005, 3, 15));
    EXPECT_EQ(h->isLong, 0);
    // The comment is a Pascal string whose first byte is its length: "core holding" has 12
    // characters.
    EXPECT_EQ(h->comment[0], 12);
    EXPECT_TRUE(IsWindowModified(fWindow));

    // Shown again, the fields start afresh; the commission stays.
    ASSERT_EQ(Command(fWindow, 'AddT'), noErr);
    // The sheet found earlier is still the one on show: 'ok  ' hid it and 'AddT' brought the same
    // window back. That is why its fields have to be reset at each opening rather than at
    // creation.
    EXPECT_EQ(Text(sheet, 'ETxt', 0), "");
    EXPECT_EQ(Text(sheet, 'ETxt', 1), "0");
    EXPECT_EQ(Text(sheet, 'ETxt', 3), "9.99");
}

// Checks that the whole entry is judged before a row is added. In the first and third cases a good
// symbol precedes the bad one, and still the list must stay empty.
TEST_F(Tabs, ASymbolTheEngineWouldRefuseIsRefusedOnTheSheetWithItsReason)
{
    struct Case {
        const char* typed;
        long kind;           // 'Rdio' 0
        const char* reason;  // a part of the message
    };
    // ABCDEFGHIJKL has 12 letters, one over the limit. ABCDEFGHIJ has 10 and would pass as a
    // stock, but as an option the added ".X" makes it 12. The last literal is split because a hex
    // escape takes in every hex digit after it: without the break, B and C would be read as part
    // of \x84.
    const Case cases[] = {
        {"IBM ABCDEFGHIJKL", 1, "more than 11 characters"},
        {"ABCDEFGHIJ", 2, "would have more than 11 characters"},  // an option symbol gets ".X"
        {"GE \xC3\x84" "BC", 1, "cannot be sent"},
    };
    ASSERT_EQ(Command(fWindow, 'AddT'), noErr);
    WindowRef sheet = fTW->addTickSheet;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        SetText(sheet, 'ETxt', 0, c.typed);
        SetText(sheet, 'ETxt', 1, "10");
        SetControlValueByID(sheet, 'Rdio', 0, c.kind);
        EXPECT_EQ(Command(sheet, 'ok  '), noErr);
        EXPECT_TRUE(IsWindowVisible(sheet)) << "refused where it was typed";
        EXPECT_NE(Text(sheet, 'STxt', 9).find(c.reason), std::string::npos) << Text(sheet, 'STxt', 9);
        EXPECT_EQ(CountListViewItems(fTW->browser), 0) << "nothing of the entry is added";
        ControlRef field = nullptr;
        ASSERT_EQ(GetControlBySigAndID(sheet, 'ETxt', 0, &field), noErr);
        EXPECT_EQ(GetControlSelectedText(field), c.typed) << "the entry is selected to be typed again";
    }
    // Mended, it is taken and the message goes.
    SetControlValueByID(sheet, 'Rdio', 0, 1);
    // ABCDEFGHIJK has exactly 11 characters, the longest symbol accepted, so this pins the limit
    // from the other side.
    SetText(sheet, 'ETxt', 0, "IBM ABCDEFGHIJK");
    EXPECT_EQ(Command(sheet, 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(sheet));
    EXPECT_EQ(Symbols(0), (std::vector<std::string>{"ABCDEFGHIJK", "IBM"}));
    ASSERT_EQ(Command(fWindow, 'AddT'), noErr);
    EXPECT_EQ(Text(sheet, 'STxt', 9), "");
}

// With the old text selected, typing replaces it at once. The new-tab sheet is cancelled with
// 'not!' before 'RTab' is sent, so that one sheet is dismissed before the next is opened.
TEST_F(Tabs, TabSheetsSelectTheTextLeftInTheirFields)
{
    NewTab("Energy");
    ASSERT_EQ(Command(fWindow, 'NTab'), noErr);
    ControlRef field = nullptr;
    ASSERT_EQ(GetControlBySigAndID(fTW->newTabSheet, 'ETxt', 0, &field), noErr);
    EXPECT_EQ(GetControlSelectedText(field), "Energy");
    ASSERT_EQ(Command(fTW->newTabSheet, 'not!'), noErr);

    ASSERT_EQ(Command(fWindow, 'RTab'), noErr);
    ASSERT_NE(fTW->renameTabSheet, nullptr);
    SetText(fTW->renameTabSheet, 'ETxt', 0, "Utilities");
    ASSERT_EQ(Command(fTW->renameTabSheet, 'ok  '), noErr);
    ASSERT_EQ(Command(fWindow, 'RTab'), noErr);
    ASSERT_EQ(GetControlBySigAndID(fTW->renameTabSheet, 'ETxt', 0, &field), noErr);
    EXPECT_EQ(GetControlSelectedText(field), "Utilities");
}

TEST_F(Tabs, DeletingRowsAsksUntilToldNotTo)
{
    AddRows({"IBM", "GE", "MSFT"});
    SetListViewSelection(fTW->browser, {Row("GE")->uniqueID});
    // Adding rows may have left the window modified, so the flag is cleared here; the later check
    // then shows that the deletion itself set it.
    SetWindowModified(fWindow, false);
    ASSERT_EQ(Command(fWindow, 'DelT'), noErr);
    WindowRef sheet = fTW->deleteTickSheet;
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(Symbols(0).size(), 3u) << "nothing goes before the answer";

    // This check box is the "do not ask again" choice. Confirming with it ticked sets bit 1 of
    // noConfirmFlags, and the second 'DelT' below must then delete two selected rows at once. Bit
    // 2 is the separate choice for deleting tabs.
    SetControlValueByID(sheet, 'Chek', 0, 1);
    ASSERT_EQ(Command(sheet, 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(sheet));
    EXPECT_EQ(Symbols(0), (std::vector<std::string>{"MSFT", "IBM"}));
    EXPECT_EQ(CountListViewItems(fTW->browser), 2);
    EXPECT_EQ(GetCurrentTabRec(fTW)->symbolCount, 2u);
    // GE was registered by this one row, so removing the row must also release the ticker. A
    // symbol still used by another row could not be checked this way.
    EXPECT_EQ(GetTickerFromSymbol("GE"), nullptr) << "its registration went with it";
    EXPECT_TRUE(IsWindowModified(fWindow));
    EXPECT_TRUE(g.prefs.noConfirmFlags & 1);

    // From now on without the sheet.
    SetListViewSelection(fTW->browser, {Row("IBM")->uniqueID, Row("MSFT")->uniqueID});
    ASSERT_EQ(Command(fWindow, 'DelT'), noErr);
    EXPECT_FALSE(IsWindowVisible(sheet));
    EXPECT_TRUE(Symbols(0).empty());
}

// The frame observer below captures nothing, so it records here, at file level. Each entry holds
// the overlay's bounds and the frame number, which counts from 1.
std::vector<std::pair<Rect, int>> sPoofFrames;

TEST_F(Tabs, DeletingARowPlaysThePuffOverItsSymbol)
{
    AddRows({"IBM", "GE", "MSFT"});
    g.prefs.noConfirmFlags |= 1;  // delete without asking
    SetWindowBounds(fWindow, {120, 200, 520, 840});
    testsupport::PumpFor(20);
    // The cell has to be measured before the deletion, because afterwards the row and its
    // rectangle no longer exist. The centre is worked out in screen coordinates, since the overlay
    // is a window of its own and reports its bounds there.
    Rect cell{};
    ASSERT_EQ(GetListViewCellRect(fTW->browser, Row("GE")->uniqueID, 'Smbl', &cell), noErr);
    const Rect window = GetWindowBounds(fWindow);
    const int centreX = window.left + (cell.left + cell.right) / 2;
    const int centreY = window.top + 40 + (cell.top + cell.bottom) / 2;
    ASSERT_EQ(SetListViewSelection(fTW->browser, {Row("GE")->uniqueID}), noErr);

    const Image strip = GetThePoofImage();
    ASSERT_FALSE(strip.IsNull()) << "ToolbarPoof.png is among the resources";
    // The frames lie side by side in one image, so its width must divide evenly by the frame
    // count; a remainder would make the frames drift sideways as they play.
    EXPECT_EQ(strip.Width() % kPoofFrames, 0);
    sPoofFrames.clear();
    SetPoofFrameObserverForTesting([](const Rect& overlay, int frame) { sPoofFrames.push_back({overlay, frame}); });
    // The time scale shortens the animation's timers for the test. There is no pumping after the
    // command, so the whole puff must have played by the time 'DelT' returns. The scale, the
    // observer and the preference bit are put back straight afterwards because they are global and
    // would affect later steps.
    toolbox::SetTimerTimeScale(0.01);
    const size_t windowsBefore = WindowsInOrder().size();
    ASSERT_EQ(Command(fWindow, 'DelT'), noErr);
    toolbox::SetTimerTimeScale(1.0);
    SetPoofFrameObserverForTesting(nullptr);
    g.prefs.noConfirmFlags &= ~1u;

    EXPECT_EQ(Symbols(0), (std::vector<std::string>{"MSFT", "IBM"}));
    ASSERT_EQ(sPoofFrames.size(), size_t(kPoofFrames));
    for (int i = 0; i < kPoofFrames; ++i) {
        const Rect& r = sPoofFrames[size_t(i)].first;
        EXPECT_EQ(sPoofFrames[size_t(i)].second, i + 1);
        EXPECT_EQ(r.width(), strip.Width() / kPoofFrames);
        EXPECT_EQ(r.height(), strip.Height());
        // Both centres are halved as integers, such as 15 for edges 10 and 21, so a difference of
        // one pixel is rounding and not a misplaced overlay.
        EXPECT_LE(std::abs((r.left + r.right) / 2 - centreX), 1) << "centred on the symbol cell";
        EXPECT_LE(std::abs((r.top + r.bottom) / 2 - centreY), 1);
    }
    EXPECT_EQ(WindowsInOrder().size(), windowsBefore) << "the overlay is gone afterwards";
}

// The box is ticked before cancelling to show that the preference is stored on 'ok  ' and not when
// the box changes. Otherwise a cancelled sheet would silence the question for later deletions.
TEST_F(Tabs, CancellingTheDeleteSheetKeepsTheRows)
{
    AddRows({"IBM"});
    SetListViewSelection(fTW->browser, {Row("IBM")->uniqueID});
    ASSERT_EQ(Command(fWindow, 'DelT'), noErr);
    SetControlValueByID(fTW->deleteTickSheet, 'Chek', 0, 1);
    ASSERT_EQ(Command(fTW->deleteTickSheet, 'not!'), noErr);
    EXPECT_EQ(Symbols(0).size(), 1u);
    EXPECT_FALSE(g.prefs.noConfirmFlags & 1);
}

// The selection mixes a row that has a holding with one that has none. 'Mark' must skip the second
// without creating an entry for it, and a second 'Mark' must undo the first.
TEST_F(Tabs, MarksToggleOnlyRowsWithAHolding)
{
    AddRows({"IBM", "GE"});
    Row("IBM")->entry = NewPortfolioEntry();
    SetListViewSelection(fTW->browser, {Row("IBM")->uniqueID, Row("GE")->uniqueID});
    ASSERT_EQ(Command(fWindow, 'Mark'), noErr);
    EXPECT_TRUE(IsMarked(fTW, Row("IBM")->uniqueID));
    EXPECT_EQ(Row("GE")->entry, nullptr);
    ASSERT_EQ(Command(fWindow, 'Mark'), noErr);
    EXPECT_FALSE(IsMarked(fTW, Row("IBM")->uniqueID));
}

// ---- Holdings ------------------------------------------------------------------------

TEST_F(Tabs, TheHoldingEditorShowsAndStoresTheSelectedRowsHolding)
{
    AddRows({"IBM", "GE"});
    SetListViewSelection(fTW->browser, {Row("IBM")->uniqueID});
    // IBM has no holding yet, so the drawer opens with an empty share count and today's date, and
    // the entry is created when 'ok  ' stores the fields.
    ASSERT_EQ(Command(fWindow, 'Flio'), noErr);
    WindowRef drawer = fTW->editorDrawer;
    ASSERT_TRUE(IsWindowVisible(drawer));
    EXPECT_EQ(Text(drawer, 'STxt', 0), "IBM");
    EXPECT_EQ(Text(drawer, 'STxt', 1), "# Shares");
    EXPECT_EQ(Text(drawer, 'ETxt', 1), "");
    EXPECT_EQ(Text(drawer, 'ETxt', 4), "3/6/07");

    SetText(drawer, 'ETxt', 1, "250");
    SetText(drawer, 'ETxt', 2, "81.25");
    SetText(drawer, 'ETxt', 3, "abc");  // not a number: 0
    SetText(drawer, 'ETxt', 4, "3-15-1999");
    SetText(drawer, 'ETxt', 5, "long term");
    // In this drawer the side is 'Rdio' 0, unlike the add sheet, where it is 'Rdio' 1. The values
    // are the same: 1 for long, 2 for short.
    SetControlValueByID(drawer, 'Rdio', 0, 1);
    SetWindowModified(fWindow, false);
    ASSERT_EQ(Command(drawer, 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(drawer));
    EXPECT_TRUE(IsWindowModified(fWindow));
    const PortfolioEntry* h = Row("IBM")->entry;
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->shares, 250);
    EXPECT_FLOAT_EQ(h->purchasePrice, 81.25f);
    EXPECT_FLOAT_EQ(h->commission, 0);
    EXPECT_EQ(h->purchaseDate, Midnight(1999, 3, 15));
    EXPECT_EQ(h->isLong, 1);

    // Shown again and stored unchanged, the date stays in the 1900s.
    DisplayEditPortfolioEntryDrawer(fTW, Row("IBM")->uniqueID);
    // Shares and price are shown with three decimals and the commission with two. The unreadable
    // commission was stored as 0, so it returns as "0.00". Storing these texts again must give the
    // same holding.
    EXPECT_EQ(Text(drawer, 'ETxt', 1), "250.000");
    EXPECT_EQ(Text(drawer, 'ETxt', 2), "81.250");
    EXPECT_EQ(Text(drawer, 'ETxt', 3), "0.00");
    EXPECT_EQ(Text(drawer, 'ETxt', 4), "3/15/1999");
    EXPECT_EQ(GetControlValueByID(drawer, 'Rdio', 0), 1);
    ASSERT_EQ(Command(drawer, 'ok  '), noErr);
    EXPECT_EQ(Row("IBM")->entry->purchaseDate, Midnight(1999, 3, 15));

    // Another row, short: the side follows the radio button.
    DisplayEditPortfolioEntryDrawer(fTW, Row("GE")->uniqueID);
    EXPECT_EQ(Text(drawer, 'STxt', 0), "GE");
    SetControlValueByID(drawer, 'Rdio', 0, 2);
    ASSERT_EQ(Command(drawer, 'ok  '), noErr);
    EXPECT_EQ(Row("GE")->entry->isLong, 0);
    EXPECT_EQ(Command(drawer, 'Sndr'), noErr);
}

// Slashes, dashes and dots all separate the parts. A two-digit year such as 05 is read as 2005, so
// a date in the 1900s has to be written with four digits; shortened to two, it could come back in
// another century. The closing loop checks that text and date convert both ways without loss.
TEST_F(Tabs, DatesReadAndShowAsTyped)
{
    EXPECT_EQ(PortfolioDateFromText("3/15/05"), Midnight(2005, 3, 15));
    EXPECT_EQ(PortfolioDateFromText("3-15-1999"), Midnight(1999, 3, 15));
    EXPECT_EQ(PortfolioDateFromText("12.31.2010"), Midnight(2010, 12, 31));
    EXPECT_EQ(PortfolioDateText(Midnight(2005, 3, 15)), "3/15/05");
    EXPECT_EQ(PortfolioDateText(Midnight(1999, 3, 15)), "3/15/1999");
    for (UInt32 date : {Midnight(1999, 3, 15), Midnight(2005, 3, 15), Midnight(1950, 1, 2)})
        EXPECT_EQ(PortfolioDateFromText(PortfolioDateText(date).c_str()), date);
}

TEST_F(Tabs, TheDrawersNeverCoverEachOtherAndFollowTheirWindow)
{
    AddRows({"IBM", "GE"});
    ASSERT_EQ(SetListViewSelection(fTW->browser, {Row("GE")->uniqueID}), noErr);
    ASSERT_EQ(Command(fWindow, 'VDwr'), noErr);
    ASSERT_EQ(Command(fWindow, 'Flio'), noErr);
    ASSERT_TRUE(IsWindowVisible(fTW->valueDrawer));
    ASSERT_TRUE(IsWindowVisible(fTW->editorDrawer));
    // The comparisons are strict, so rectangles that share just an edge do not count as
    // overlapping.
    auto overlap = [](const Rect& a, const Rect& b) {
        return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    };
    const struct {
        int left, top, width, height;
    } places[] = {{40, 40, 300, 200},   {100, 100, 640, 420}, {300, 160, 640, 420}, {300, 160, 900, 600},
                  {40, 60, 420, 300}, {500, 400, 1000, 280}};
    for (const auto& p : places) {
        SCOPED_TRACE(std::to_string(p.left) + "," + std::to_string(p.top) + " " + std::to_string(p.width) + "x" +
                     std::to_string(p.height));
        // Rect takes top, left, bottom, right, while the table lists left, top, width, height. The
        // second place, 100, 100, 640, 420, becomes top 100, left 100, bottom 520, right 740. The
        // pumping afterwards gives the drawers time to follow the window.
        SetWindowBounds(fWindow, {int16_t(p.top), int16_t(p.left), int16_t(p.top + p.height),
                                  int16_t(p.left + p.width)});
        testsupport::PumpFor(30);
        const Rect window = GetWindowBounds(fWindow);
        const Rect value = GetWindowBounds(fTW->valueDrawer);
        const Rect editor = GetWindowBounds(fTW->editorDrawer);
        // Both lie on the screen; beside the window where the screen has
        // room there (the test screen is small: not every place has).
        const Rect screen = GetMainScreenAvailableBounds();
        for (const Rect& d : {value, editor})
            EXPECT_TRUE(d.left >= screen.left && d.top >= screen.top && d.right <= screen.right &&
                        d.bottom <= screen.bottom);
        const bool valueFits =
            window.bottom + value.height() <= screen.bottom + 40 && window.left + value.width() <= screen.right;
        const bool editorFits =
            window.right + editor.width() <= screen.right + 40 && window.top + editor.height() <= screen.bottom;
        // Separation is required where both drawers have room beside the window. Elsewhere they
        // are moved to stay on the screen and may cover something, so the check above for staying
        // on the screen is the one that applies.
        if (valueFits && editorFits) {
            EXPECT_FALSE(overlap(value, editor)) << "the drawers cover each other";
            EXPECT_FALSE(overlap(value, window));
            EXPECT_FALSE(overlap(editor, window));
        }
        if (valueFits) {
            EXPECT_GE(value.top, window.bottom) << "the value drawer hangs below the window";
            EXPECT_LE(value.top - window.bottom, 40);
            EXPECT_EQ(value.left, window.left);
        }
        if (editorFits) {
            EXPECT_GE(editor.left, window.right) << "the holding editor sits at its right";
            EXPECT_LE(editor.left - window.right, 40);
            EXPECT_EQ(editor.top, window.top);
        }
    }
}

TEST_F(Tabs, TheValueDrawerOpensWithFreshTotalsAndCloses)
{
    AddRows({"IBM"});
    Row("IBM")->entry = NewPortfolioEntry();
    Row("IBM")->entry->shares = 10;
    Row("IBM")->entry->isLong = 1;
    // The price is read from the slot that newestTick names, so both have to be set. Ten long
    // shares at 50 then give the 500.00 expected in the drawer.
    Row("IBM")->ticker->newestTick = 1;
    Row("IBM")->ticker->ticks[1].price = 50;
    ASSERT_EQ(Command(fWindow, 'VDwr'), noErr);
    EXPECT_TRUE(fTW->valueDrawerOpen);
    EXPECT_TRUE(IsWindowVisible(fTW->valueDrawer));
    EXPECT_EQ(Text(fTW->valueDrawer, 'STxt', 4), "500.00");
    ASSERT_EQ(Command(fWindow, 'VDwr'), noErr);
    EXPECT_FALSE(fTW->valueDrawerOpen);
    EXPECT_FALSE(IsWindowVisible(fTW->valueDrawer));

    // Closed by its close box, it opens again at the next command.
    ASSERT_EQ(Command(fWindow, 'VDwr'), noErr);
    ASSERT_TRUE(IsWindowVisible(fTW->valueDrawer));
    // The close box must hide the drawer without destroying it, and must also leave the toggle in
    // its closed state. If the toggle still counted the drawer as open, the next 'VDwr' would
    // close it instead of showing it.
    SendWindowCloseRequest(fTW->valueDrawer);
    ASSERT_TRUE(IsValidWindowRef(fTW->valueDrawer));
    EXPECT_FALSE(IsWindowVisible(fTW->valueDrawer));
    ASSERT_EQ(Command(fWindow, 'VDwr'), noErr);
    EXPECT_TRUE(IsWindowVisible(fTW->valueDrawer));
    EXPECT_TRUE(fTW->valueDrawerOpen);
}

// ---- Tabs ---------------------------------------------------------------------------

TEST_F(Tabs, ANewTabTakesTheCurrentColumnsAndNoRows)
{
    AddRows({"IBM"});
    // Width and sort column are changed in the live list, not in the tab record, so the new tab
    // has to pick up what the list shows at that moment.
    SetListViewColumnWidth(fTW->browser, 'Pric', 123);
    SetListViewSortProperty(fTW->browser, 'Vol ');
    SetWindowModified(fWindow, false);
    NewTab("A name that is longer than thirty-one characters");
    ASSERT_EQ(fTW->document->tabCount, 2);
    EXPECT_EQ(fTW->document->currentTab, 1);
    const TabRec* first = GetTabRec(fTW, 0);
    const TabRec* added = GetTabRec(fTW, 1);
    // The name is cut to 31 characters, which here ends in the middle of "thirty".
    EXPECT_STREQ(added->name, "A name that is longer than thir");
    EXPECT_EQ(added->columnMask, first->columnMask);
    EXPECT_EQ(std::memcmp(added->columnOrder, first->columnOrder, sizeof first->columnOrder), 0);
    EXPECT_EQ(added->symbolCount, 0u);
    EXPECT_EQ(CountListViewItems(fTW->browser), 0);
    UInt16 width = 0;
    GetListViewColumnWidth(fTW->browser, 'Pric', &width);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(GetListViewSortProperty(fTW->browser), FourCC('Vol '));
    EXPECT_TRUE(IsWindowModified(fWindow));

    // Rows added now go to the new tab.
    AddRows({"GE"});
    EXPECT_EQ(Symbols(1), (std::vector<std::string>{"GE"}));
    EXPECT_EQ(Symbols(0), (std::vector<std::string>{"IBM"}));
}

// Switching must save the current list layout into the tab being left and load the layout of the
// other, without marking the document as changed. Each tab has its own set of columns: Volume is
// missing in the second and must return with the first, along with the dragged position and width.
TEST_F(Tabs, SwitchingTabsAndBackKeepsTheDocumentUnmodifiedAndTheColumnDrags)
{
    AddRows({"IBM"});
    NewTab("Second");
    AddRows({"GE", "MSFT"});
    RemoveTickerWindowDataBrowserColumn(fTW, 8, true);  // this tab without Volume
    SwitchToPortfolioTab(fTW, 0);
    SetListViewColumnPosition(fTW->browser, 'Time', 1);
    SetListViewColumnWidth(fTW->browser, 'Time', 222);
    // The flag is cleared after the drags and before the switches, so the later check covers the
    // two switches alone.
    SetWindowModified(fWindow, false);

    SwitchToPortfolioTab(fTW, 1);
    EXPECT_EQ(fTW->document->currentTab, 1);
    EXPECT_FALSE(ListViewHasColumn(fTW->browser, 'Vol '));
    EXPECT_EQ(CountListViewItems(fTW->browser), 2);
    SwitchToPortfolioTab(fTW, 0);
    EXPECT_FALSE(IsWindowModified(fWindow));
    EXPECT_TRUE(ListViewHasColumn(fTW->browser, 'Vol '));
    EXPECT_EQ(CountListViewItems(fTW->browser), 1);
    int position = -1;
    GetListViewColumnPosition(fTW->browser, 'Time', &position);
    EXPECT_EQ(position, 1);
    UInt16 width = 0;
    GetListViewColumnWidth(fTW->browser, 'Time', &width);
    EXPECT_EQ(width, 222);
}

TEST_F(Tabs, RenamingATabStoresItsName)
{
    AddRows({"IBM"});
    ASSERT_EQ(Command(fWindow, 'RTab'), noErr);
    WindowRef sheet = fTW->renameTabSheet;
    ASSERT_NE(sheet, nullptr);
    ControlRef tabs = nullptr;
    // The rename sheet carries its own tab control under the same identifier as the one in the
    // document window, so the window passed in decides which is found. Tab titles count from 1,
    // while tab indexes in the document count from 0.
    ASSERT_EQ(GetControlByID(sheet, {'Tab_', 128}, &tabs), noErr);
    EXPECT_EQ(GetTabTitle(tabs, 1), "Portfolio");
    SetText(sheet, 'ETxt', 0, "Retirement");
    SetWindowModified(fWindow, false);
    ASSERT_EQ(Command(sheet, 'ok  '), noErr);
    EXPECT_STREQ(GetCurrentTabRec(fTW)->name, "Retirement");
    ASSERT_EQ(GetControlByID(fWindow, {'Tab_', 128}, &tabs), noErr);
    EXPECT_EQ(GetTabTitle(tabs, 1), "Retirement");
    EXPECT_TRUE(IsWindowModified(fWindow));
}

// The new tabs become current as they are made, so the first deletion removes index 2 and falls
// back to index 1. Deleting index 0 next keeps index 0 current but moves the second tab's record,
// rows and columns into it. Each deletion must also release the tickers of the rows it removes.
TEST_F(Tabs, DeletingTabsShowsTheNeighbourAndNeverTheLastOne)
{
    AddRows({"IBM"});
    NewTab("Second");
    AddRows({"GE"});
    NewTab("Third");
    AddRows({"MSFT"});

    // The last of three: the second is shown.
    ASSERT_EQ(Command(fWindow, 'DTab'), noErr);
    ASSERT_NE(fTW->deleteTabSheet, nullptr);
    ASSERT_EQ(Command(fTW->deleteTabSheet, 'ok  '), noErr);
    ASSERT_EQ(fTW->document->tabCount, 2);
    EXPECT_EQ(fTW->document->currentTab, 1);
    EXPECT_STREQ(GetCurrentTabRec(fTW)->name, "Second");
    EXPECT_EQ(GetTickerFromSymbol("MSFT"), nullptr);
    EXPECT_EQ(CountListViewItems(fTW->browser), 1);

    // The first: the former second becomes the first.
    SwitchToPortfolioTab(fTW, 0);
    // Bit 2 stands for deleting tabs without asking, so the 'DTab' commands from here on act at
    // once, with no sheet to confirm.
    g.prefs.noConfirmFlags |= 2;
    ASSERT_EQ(Command(fWindow, 'DTab'), noErr);
    ASSERT_EQ(fTW->document->tabCount, 1);
    EXPECT_EQ(fTW->document->currentTab, 0);
    EXPECT_STREQ(GetCurrentTabRec(fTW)->name, "Second");
    EXPECT_EQ(Symbols(0), (std::vector<std::string>{"GE"}));
    EXPECT_EQ(GetTickerFromSymbol("IBM"), nullptr);
    EXPECT_TRUE(ListViewHasColumn(fTW->browser, 'Smbl'));

    // The only tab stays.
    ASSERT_EQ(Command(fWindow, 'DTab'), noErr);
    EXPECT_EQ(fTW->document->tabCount, 1);
    EXPECT_EQ(Symbols(0).size(), 1u);
}

// The tab sheet has its own bit, 2, apart from bit 1 for rows, so silencing one question leaves
// the other alone.
TEST_F(Tabs, TheDeleteTabSheetsCheckBoxIsRemembered)
{
    AddRows({"IBM"});
    NewTab("Second");
    ASSERT_EQ(Command(fWindow, 'DTab'), noErr);
    SetControlValueByID(fTW->deleteTabSheet, 'Chek', 0, 1);
    ASSERT_EQ(Command(fTW->deleteTabSheet, 'ok  '), noErr);
    EXPECT_TRUE(g.prefs.noConfirmFlags & 2);
    EXPECT_EQ(fTW->document->tabCount, 1);
}

// ---- Passwords ------------------------------------------------------------------------

TEST_F(Tabs, APasswordIsSetTwiceTypedAndChangedOnlyAfterTypingIt)
{
    AddRows({"IBM"});
    ASSERT_EQ(Command(fWindow, 'Lock'), noErr);
    WindowRef change = fTW->changePasswordSheet;
    ASSERT_NE(change, nullptr);
    ASSERT_TRUE(IsWindowVisible(change));

    // Two different texts leave the sheet open.
    SetText(change, 'PTxt', 0, "first");
    // The letters are swapped on purpose: the texts have equal length and differ in order, and no
    // password may be stored until both fields agree.
    SetText(change, 'PTxt', 1, "frist");
    ASSERT_EQ(Command(change, 'ok  '), noErr);
    EXPECT_TRUE(IsWindowVisible(change));
    EXPECT_FALSE(HasPortfolioPassword(fTW->document->password));

    SetText(change, 'PTxt', 1, "first");
    SetWindowModified(fWindow, false);
    ASSERT_EQ(Command(change, 'ok  '), noErr);
    EXPECT_FALSE(IsWindowVisible(change));
    // The document must hold a hashed form and not the typed text, so a check goes through
    // PortfolioPasswordMatches rather than a string comparison.
    EXPECT_TRUE(IsHashedPortfolioPassword(fTW->document->password));
    EXPECT_TRUE(PortfolioPasswordMatches(fTW->document->password, "first"));
    EXPECT_EQ(Text(fWindow, 'Lock', 0), "Locked");
    EXPECT_TRUE(IsWindowModified(fWindow));

    // With a password, 'Lock' asks for it first, with only 'Chng' to confirm.
    ASSERT_EQ(Command(fWindow, 'Lock'), noErr);
    WindowRef ask = fTW->passwordSheet;
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(IsWindowVisible(ask));
    ControlRef ok = nullptr;
    ASSERT_EQ(GetControlBySigAndID(ask, 'ok  ', 0, &ok), noErr);
    EXPECT_FALSE(IsControlVisible(ok));
    // The first three failures leave the sheet open and show the count 1, 2, 3. The fourth closes
    // it and sets the count back to 0, so the text is compared inside the loop for the first three
    // attempts and once after it.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SetText(ask, 'PTxt', 0, "wrong");
        ASSERT_EQ(Command(ask, 'Chng'), noErr);
        if (attempt < 4) {
            EXPECT_EQ(Text(ask, 'STxt', 0), std::to_string(attempt));
        }
    }
    EXPECT_FALSE(IsWindowVisible(ask)) << "closed after the fourth failure";
    EXPECT_EQ(Text(ask, 'STxt', 0), "0");
    EXPECT_FALSE(IsWindowVisible(change));

    // The count starts again; the right password opens the change sheet.
    ASSERT_EQ(Command(fWindow, 'Lock'), noErr);
    SetText(ask, 'PTxt', 0, "wrong");
    ASSERT_EQ(Command(ask, 'Chng'), noErr);
    EXPECT_EQ(Text(ask, 'STxt', 0), "1");
    SetText(ask, 'PTxt', 0, "first");
    ASSERT_EQ(Command(ask, 'Chng'), noErr);
    EXPECT_FALSE(IsWindowVisible(ask));
    ASSERT_TRUE(IsWindowVisible(change));

    // Both fields empty removes the password.
    SetText(change, 'PTxt', 0, "");
    SetText(change, 'PTxt', 1, "");
    ASSERT_EQ(Command(change, 'ok  '), noErr);
    EXPECT_FALSE(HasPortfolioPassword(fTW->document->password));
    EXPECT_EQ(Text(fWindow, 'Lock', 0), "Unlocked");
}

// Covers the table of instrument kinds and then the link on the add sheet that follows it. Values
// outside 1 to 6 must give an empty label and type 0, not a null pointer.
TEST_F(Tabs, TheInstrumentKindChoosesTheTickTypeAndTheLookupLink)
{
    const std::pair<long, InstrumentKind> cases[] = {
        {1, {"Stock Lookup", 3}}, {2, {"Option Lookup", 2}},   {3, {"Fund Lookup", 3}}, {4, {"Index Lookup", 3}},
        {5, {"Overseas Lookup", 1}}, {6, {"Commodity Lookup", 4, LookupPage::Futures}}, {0, {"", 0}}, {7, {"", 0}},
    };
    for (const auto& [value, kind] : cases) {
        EXPECT_STREQ(InstrumentKindForValue(value).lookupLabel, kind.lookupLabel) << value;
        EXPECT_EQ(InstrumentKindForValue(value).tickType, kind.tickType) << value;
        EXPECT_EQ(InstrumentKindForValue(value).lookup, kind.lookup) << value;
    }

    // The sheet's link is a hyperlink label over its placeholder, to the
    // pages whose hosts are settings.
    toolbox::SetAppValue("QuotePageServer_SymbolLookup", toolbox::PlistValue(std::string("http://lookup.test")));
    toolbox::SetAppValue("QuotePageServer_FuturesLookup", toolbox::PlistValue(std::string("http://futures.test")));
    ASSERT_EQ(Command(fWindow, 'AddT'), noErr);
    ControlRef placeholder = nullptr;
    ASSERT_EQ(GetControlBySigAndID(fTW->addTickSheet, 'URLs', 0, &placeholder), noErr);
    const URLControlRec* link = GetURLControlRec(placeholder);
    ASSERT_NE(link, nullptr);
    // Title and address are Pascal strings: the first byte is the length and the text starts at
    // the second, with no terminator to rely on.
    auto text = [](ConstStr255Param s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); };
    EXPECT_EQ(text(link->title), " Symbol Lookup ");
    EXPECT_EQ(text(link->url), "http://lookup.test/l");
    const auto inside = [&](const char* what) {
        const Rect area = toolbox::GetControlBounds(placeholder);
        EXPECT_GE(link->bounds.left, area.left) << what;
        EXPECT_LE(link->bounds.right, area.right + 5) << what;
        EXPECT_GE(link->bounds.top, area.top) << what;
        EXPECT_LE(link->bounds.bottom, area.bottom + 2) << what;
    };
    inside("at creation");
    struct Kind {
        long value;
        const char* title;
        const char* url;
    };
    // Commodity is the one kind that uses the futures host. Stock comes after it, so the test also
    // shows that the address changes back and that the box shrinks to the shorter label.
    for (const Kind& k : {Kind{5, "Overseas Lookup", "http://lookup.test/l"},
                          Kind{6, "Commodity Lookup", "http://futures.test/quotes/symbols.jsp?s=&x=20&y=7"},
                          Kind{1, "Stock Lookup", "http://lookup.test/l"}}) {
        SetControlValueByID(fTW->addTickSheet, 'Rdio', 0, k.value);
        // Setting the radio value does not by itself stand for a click, so the test sends 'TikT'
        // as well, and the link is updated in that command. The same link record is changed in
        // place, which is why the pointer taken earlier stays in use.
        ASSERT_EQ(Command(fTW->addTickSheet, 'TikT'), noErr);
        EXPECT_EQ(text(link->title), k.title);
        EXPECT_EQ(text(link->url), k.url);
        // The box holds the whole label, inside its placeholder.
        const toolbox::Font font{"", 10, toolbox::underline};
        EXPECT_GE(link->bounds.width(), int(toolbox::MeasureTextWidth(k.title, font)) + 10) << k.title;
        inside(k.title);
    }
    // A click opens the chosen page.
    std::string opened;
    // The hook receives the address in place of a browser. It refers to a local string, so it is
    // removed before that string goes out of scope. The click lands two pixels inside the top left
    // corner of the link's box.
    toolbox::SetOpenURLHook([&](const std::string& url) { opened = url; });
    URLControlEventHandlerProc(const_cast<URLControlRec*>(link), toolbox::ViewMouse::Down,
                               {double(link->bounds.left + 2), double(link->bounds.top + 2)});
    toolbox::SetOpenURLHook({});
    EXPECT_EQ(opened, "http://lookup.test/l");
    toolbox::SetAppValue("QuotePageServer_SymbolLookup", std::nullopt);
    toolbox::SetAppValue("QuotePageServer_FuturesLookup", std::nullopt);
}

}  // namespace
