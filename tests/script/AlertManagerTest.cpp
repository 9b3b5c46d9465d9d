// The alert manager with the real engine and real alert scripts of a
// temporary "Alert AppleScripts" folder (each run appends its message to a
// file): price and volume triggers, entries of one symbol, time-of-day
// alerts on a fake clock, "AlertEntries" read, stored and read again, and
// the window's list, keys and sheet.
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/TestSupport.h"

#include "engine/MarketClock.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/AlertManager.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/Preferences.h"
#include "toolbox/RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Parts left out are zero, so a date alone means midnight. The day of the week is passed as 0 in
// the record.
UInt32 At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    DateTimeRec d{short(year), short(month), short(day), short(hour), short(minute), short(second), 0};
    return DateToSeconds(&d);
}

// Starts from a zeroed record, so the timer, mail address and time of day are empty until a test
// sets them. The kind goes into Nown, and texts too long for their fields are cut by snprintf.
AlertEntryRec Entry(const char* symbol, SInt32 kind, SInt32 verb, float trigger, const char* parameters,
                    UInt8 active = 1, const char* action = "Record")
{
    AlertEntryRec e{};
    std::snprintf(e.Symbol, sizeof e.Symbol, "%s", symbol);
    e.Nown = kind;
    e.Verb = verb;
    e.TriggerPoint = trigger;
    std::snprintf(e.Parameters, sizeof e.Parameters, "%s", parameters);
    std::snprintf(e.ActionName, sizeof e.ActionName, "%s", action);
    e.IsActive = active;
    return e;
}

// Gives each test its own data folder, three recording scripts and no stored entries. Tests call
// Start themselves, because the manager reads the stored entries when it starts and some tests
// have to prepare those first.
class AlertManager : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        enginetest::ResetEngine();
        enginetest::FreshLogFolder();
        g.mainNib = "Larkspire";
        g.now = At(2007, 3, 15, 10, 0);  // a Thursday in New York
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The home carries the test's name, so tests share no files. It is emptied first because
        // the scripts append: runs left from an earlier execution would be counted again.
        const std::string home = std::string(std::getenv("HOME")) + "/Alerts." + info->name();
        std::filesystem::remove_all(home);
        // Has to be set before the folder is looked up below, so that the lookup follows this
        // test's data home.
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
        char folder[kAppFolderPathSize];
        ASSERT_EQ(GetSpecialAppFolderPath(folder, 0, kAppFolderAlertAppleScripts), noErr);
        fFolder = folder;
        fOut = home + "/runs.txt";
        // Each run appends its name, its two arguments and a record separator.
        for (const char* name : {"Beep", "Record", "Mail Quotes"})
            Script(name, "#!/bin/sh\nprintf '%s:%s|%s\\036' \"" + std::string(name) + "\" \"$1\" \"$2\" >> '" + fOut + "'\n");
        // Without this the manager would start with the entries another test stored.
        SetAppValue(kAlertEntriesKey, std::nullopt);
        SetClockSource({});
    }
    void TearDown() override
    {
        // The manager goes before the stored value is cleared, so nothing it held during the test
        // reaches the next one. The clock source and time scale are reset as well, since they are
        // global and a lambda set by a test may hold the fixture.
        DisposeAlertManagerForTesting();
        SetClockSource({});
        SetTimerTimeScale(1.0);
        SetAppValue(kAlertEntriesKey, std::nullopt);
        enginetest::ResetEngine();
        testsupport::FlushDeferredDeletes();
    }
    // The name is joined directly, so fFolder has to end in a slash. The temporary stream is
    // closed at the end of its statement, so the script is complete before it is made executable.
    void Script(const std::string& name, const std::string& text)
    {
        std::ofstream(fFolder + name) << text;
        std::filesystem::permissions(fFolder + name, std::filesystem::perms::owner_all);
    }
    // Reads the whole file again at each call and splits it at the record separator, not at line
    // ends, because a time-of-day message contains line ends itself. Text after the last separator
    // is left out, and a missing file gives no runs.
    std::vector<std::string> Runs() const
    {
        std::ifstream in(fOut);
        std::stringstream s;
        s << in.rdbuf();
        std::vector<std::string> runs;
        std::string all = s.str(), one;
        for (char c : all) {
            if (c == '\036') {
                runs.push_back(one);
                one.clear();
            } else {
                one += c;
            }
        }
        return runs;
    }
    // Failing to initialize is recorded but does not stop the test, so the result can still be
    // null.
    AlertManagerWindowInfoStruct* Start()
    {
        EXPECT_NE(InitializeAlertManager(nullptr, false), nullptr);
        return GetAlertManagerInfo();
    }
    // Sends the quote event straight to the alert module, past the engine's tickers and
    // subscriptions. Tests that depend on who is registered for a symbol use enginetest::Deliver
    // instead.
    static void Quote(AlertManagerWindowInfoStruct* info, const char* symbol, float price, UInt32 volume = 1000,
                      UInt32 time = At(2007, 3, 15, 10, 0))
    {
        GenericTickRec tick = enginetest::MakeTick(symbol, time, price, volume);
        SendPluginSpecificEvent(info->module, info->module->pluginID, kQuoteEventKind, &tick);
    }
    // Finds an entry by its parameter text, which the tests keep unique within a table. The result
    // is the table index, and kAlertFirstItem plus that index is its list item; -1 means no such
    // entry.
    static long Index(AlertManagerWindowInfoStruct* info, const char* parameters)
    {
        for (long i = 0; i < info->count; ++i)
            if (std::strcmp(info->entries[i].Parameters, parameters) == 0)
                return i;
        return -1;
    }

    // The script folder, and the file the scripts append their runs to.
    std::string fFolder, fOut;
};

TEST_F(AlertManager, PricesAndVolumesStrictlyPastTheTriggerFireOnce)
{
    AlertManagerWindowInfoStruct* info = Start();
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->module, nullptr);
    EXPECT_EQ(info->module->moduleType, kAlertModuleType);
    EXPECT_FALSE(IsWindowVisible(info->window));
    // Each row lists quotes in order. For "above" with trigger 10, the quote of exactly 10 fires
    // nothing, 10.5 fires at index 1, and 11 fires nothing more because the entry is inactive by
    // then.
    const struct {
        AlertEntryRec entry;
        std::vector<std::pair<float, UInt32>> quotes;  // price, volume
        int firesAt;                                   // index of the quote that fires, -1 none
    } table[] = {
        {Entry("AA", kPriceAlert, kAlertAbove, 10, "above"), {{10, 0}, {10.5f, 0}, {11, 0}}, 1},
        {Entry("BB", kPriceAlert, kAlertBelow, 10, "below"), {{10, 0}, {9.99f, 0}, {9, 0}}, 1},
        {Entry("CC", kVolumeAlert, kAlertAbove, 5000, "volume"), {{99, 5000}, {1, 5001}}, 1},
        {Entry("DD", kVolumeAlert, kAlertBelow, 5000, "volume below"), {{1, 6000}, {1, 4000}}, 1},
        {Entry("EE", kPriceAlert, 0, 10, "no verb"), {{50, 0}, {1, 0}}, -1},
        {Entry("FF", 0, kAlertAbove, 10, "no kind"), {{50, 0}}, -1},
        {Entry("GG", kPriceAlert, kAlertAbove, 10, "inactive", 0), {{50, 0}}, -1},
    };
    for (const auto& row : table) {
        // AddNewAlert takes a pointer to a record it may write, so it gets a copy of the const
        // row.
        AlertEntryRec e = row.entry;
        ASSERT_EQ(AddNewAlert(&e), noErr);
    }
    EXPECT_EQ(info->count, 7);
    EXPECT_EQ(GetListViewItems(info->browser).size(), 7u);
    // Counts over all rows, as the run file is never emptied here: the first four rows add one
    // each and it ends at 4. Comparing after each quote shows a run that comes too early, too late
    // or twice at the quote that caused it.
    size_t expectedRuns = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(row.entry.Parameters);
        for (size_t q = 0; q < row.quotes.size(); ++q) {
            Quote(info, row.entry.Symbol, row.quotes[q].first, row.quotes[q].second);
            if (int(q) == row.firesAt)
                ++expectedRuns;
            EXPECT_EQ(Runs().size(), expectedRuns) << q;
        }
        const long i = Index(info, row.entry.Parameters);
        // Firing clears the active flag. An entry that did not fire keeps the flag it was added
        // with, 1 for the rows lacking a verb or a kind and 0 for the inactive one.
        EXPECT_EQ(info->entries[i].IsActive, row.firesAt >= 0 ? 0 : row.entry.IsActive);
        if (row.firesAt >= 0) {
            // The script's first argument is the fixed word vtlentry, its second the entry's own
            // text.
            EXPECT_EQ(Runs().back(), std::string("Record:vtlentry|") + row.entry.Parameters);
        }
        // The row says that it fired, and when.
        EXPECT_EQ(GetListViewCellText(info->browser, kAlertFirstItem + UInt32(i), 'Fird'),
                  row.firesAt >= 0 ? "Fired " + CreateTimeCFString(g.now) : std::string());
    }
    // A quote of another symbol, or one of a ticker without quotes yet, fires nothing.
    AlertEntryRec e = Entry("HH", kPriceAlert, kAlertBelow, 10, "empty slot");
    // A price of 1 is below this trigger, so only the symbol or the empty tick can hold it back.
    // "HHX" shows that a common beginning is no match; the second quote has the right symbol but
    // time 0.
    AddNewAlert(&e);
    Quote(info, "HHX", 1);
    Quote(info, "HH", 1, 0, 0);
    EXPECT_EQ(Runs().size(), expectedRuns);
}

TEST_F(AlertManager, ActivatingAnAlertWhoseConditionHoldsFiresOnTheNewestTick)
{
    AlertManagerWindowInfoStruct* info = Start();
    char symbol[16] = "IBM";
    // The ticker has to exist before the alert does, so that a newest tick of 15 is already there
    // when the alert is switched on.
    ASSERT_NE(RegisterTicker(nullptr, symbol, 60, 0, 0, 0, nullptr, nullptr, nullptr), nullptr);  // a portfolio row
    enginetest::Deliver(enginetest::MakeTick("IBM", At(2007, 3, 15, 10, 0), 15));
    // Added inactive: 15 is above the trigger of 10, yet nothing may run until the check box is
    // set.
    AlertEntryRec e = Entry("IBM", kPriceAlert, kAlertAbove, 10, "at once", 0);
    AddNewAlert(&e);
    EXPECT_TRUE(Runs().empty());
    ListCellData cell;
    // Switching on tests the condition at once, without waiting for another quote. The entry fires
    // on the stored 15 and is inactive again when the call returns.
    ASSERT_EQ(ToggleListViewCheckBox(info->browser, kAlertFirstItem, 'Chek'), noErr);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"Record:vtlentry|at once"}));
    EXPECT_EQ(info->entries[0].IsActive, 0);
    EXPECT_EQ(GetListViewCellText(info->browser, kAlertFirstItem, 'Name'), "IBM");
}

TEST_F(AlertManager, EntriesOfOneSymbolKeepFiringAfterOneOfThemDid)
{
    AlertManagerWindowInfoStruct* info = Start();
    // Two pairs, each sharing a symbol. The MSFT triggers of 10 and 20 can be passed one at a
    // time, while a single ORCL tick of 15 passes both 10 and 12.
    AlertEntryRec a = Entry("MSFT", kPriceAlert, kAlertAbove, 10, "first");
    AlertEntryRec b = Entry("MSFT", kPriceAlert, kAlertAbove, 20, "survivor");
    AlertEntryRec c = Entry("ORCL", kPriceAlert, kAlertAbove, 10, "c");
    AlertEntryRec d = Entry("ORCL", kPriceAlert, kAlertAbove, 12, "d");
    for (AlertEntryRec* e : {&a, &b, &c, &d})
        AddNewAlert(e);
    const UInt32 t = At(2007, 3, 15, 10, 0);
    // 15 is past the first trigger only. These ticks go through the engine, so they reach the
    // module only while it is subscribed to the symbol.
    enginetest::Deliver(enginetest::MakeTick("MSFT", t, 15));
    EXPECT_EQ(Runs(), (std::vector<std::string>{"Record:vtlentry|first"}));
    // The engine ended every subscription of the module to MSFT; the
    // survivor was registered again and still gets the quotes.
    enginetest::Deliver(enginetest::MakeTick("MSFT", t + 10, 25));
    // 25 is past both MSFT triggers, but the first entry is inactive since it fired, so just the
    // survivor adds a run.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"Record:vtlentry|first", "Record:vtlentry|survivor"}));
    // Two entries passed by one tick both fire, in table order.
    enginetest::Deliver(enginetest::MakeTick("ORCL", t + 20, 15));
    EXPECT_EQ(Runs().size(), 4u);
    EXPECT_EQ(Runs()[2], "Record:vtlentry|c");
    EXPECT_EQ(Runs()[3], "Record:vtlentry|d");

    // Switching one entry off leaves the other of its symbol registered.
    AlertEntryRec e = Entry("SUNW", kPriceAlert, kAlertAbove, 10, "e");
    AlertEntryRec f = Entry("SUNW", kPriceAlert, kAlertAbove, 10, "f");
    AddNewAlert(&e);
    AddNewAlert(&f);
    // Both entries have the same trigger, so the tick of 11 would fire e as well if it were still
    // on. If switching e off had ended the symbol's subscription, f would stay silent.
    ASSERT_EQ(ToggleListViewCheckBox(info->browser, kAlertFirstItem + UInt32(Index(info, "e")), 'Chek'), noErr);
    enginetest::Deliver(enginetest::MakeTick("SUNW", t + 30, 11));
    EXPECT_EQ(Runs().back(), "Record:vtlentry|f");
    EXPECT_EQ(Runs().size(), 5u);
}

TEST_F(AlertManager, TimeOfDayDelaysMessagesAndWeekdays)
{
    // The delay is the time left until the next occurrence. At 9:00 exactly a zero delay would
    // fire again at once, so it becomes 86400; a minute later it is 86400 - 60 = 86340. The last
    // row's time wraps to 1:00, eleven hours before the noon clock, which leaves 13 hours.
    const struct {
        UInt32 clock;
        SInt32 timeOfDay;
        UInt32 delay;
    } delays[] = {
        {At(2007, 3, 15, 8, 59), 9 * 3600, 60},
        {At(2007, 3, 15, 9, 0), 9 * 3600, 86400},  // at the time itself: a whole day
        {At(2007, 3, 15, 9, 1), 9 * 3600, 86340},
        {At(2007, 3, 15, 23, 59, 59), 0, 1},
        {At(2007, 3, 15, 12, 0), 86400 + 3600, 86400 - 11 * 3600},  // out of range: modulo a day
    };
    for (const auto& d : delays)
        EXPECT_EQ(TimeOfDayAlertDelay(d.clock, d.timeOfDay), d.delay) << d.timeOfDay;

    AlertManagerWindowInfoStruct* info = Start();
    for (const char* s : {"AAPL", "INTC", "ZERO"}) {
        char symbol[16];
        // RegisterTicker takes a writable buffer, so the literal is copied.
        std::strcpy(symbol, s);
        RegisterTicker(nullptr, symbol, 60, 0, 0, 0, nullptr, nullptr, nullptr);
    }
    const struct {
        const char* symbol;
        float price, change;
    } quotes[] = {{"AAPL", 12.34f, 0.56f}, {"INTC", 20.0f, -0.12f}, {"ZERO", 5, -0.0f}};
    // Writes into each ticker's newest tick directly, so the day change is exactly the chosen
    // value. The negative zero is there to show that no change is printed as +0.00, not -0.00.
    for (const auto& q : quotes) {
        TickerRec* ticker = GetTickerFromSymbol(q.symbol);
        ASSERT_NE(ticker, nullptr);
        ticker->ticks[ticker->newestTick].price = q.price;
        ticker->ticks[ticker->newestTick].dayChange = q.change;
    }
    // The list mixes comma, blank, tab and line end as separators. NOPE has no ticker and is left
    // out of the message without leaving an empty line.
    AlertEntryRec tod = Entry("", kTimeOfDayAlert, 0, 0, "AAPL, NOPE\tINTC\nZERO", 1, "Mail Quotes");
    std::strcpy(tod.EMailAdresee, "me@example.com");
    tod.TimeOfDay = 9 * 3600;
    EXPECT_EQ(TimeOfDayAlertMessage(tod), "me@example.com AAPL 12.34 +0.56\nINTC 20.00 -0.12\nZERO 5.00 +0.00\n");
    AlertEntryRec empty = tod;
    empty.Parameters[0] = 0;
    // With no symbols the address and its blank remain.
    EXPECT_EQ(TimeOfDayAlertMessage(empty), "me@example.com ");

    AddNewAlert(&tod);
    ASSERT_NE(info->entries[0].timer, nullptr);  // armed, as creation arms it
    // The timer carries the entry's ID, not its index, because indexes shift when entries are
    // deleted. Calling the timer procedure directly with it saves waiting for the time of day.
    void* id = reinterpret_cast<void*>(uintptr_t(info->entryIDs[0]));
    // The exchange's weekday decides: Friday late in New York runs, Sunday does not.
    g.now = At(2007, 3, 16, 23, 0);
    TimeBasedAlertTimerProc(nullptr, id);
    ASSERT_EQ(Runs().size(), 1u);
    EXPECT_EQ(Runs()[0], "Mail Quotes:vtlentry|" + TimeOfDayAlertMessage(tod));
    EXPECT_NE(info->entries[0].timer, nullptr);  // armed again
    // Unlike a price or volume alert, a time-of-day alert stays active after it ran.
    EXPECT_EQ(info->entries[0].IsActive, 1);
    g.now = At(2007, 3, 18, 23, 0);
    // Same entry, same hour, two days later: the weekday alone keeps the count at 1.
    TimeBasedAlertTimerProc(nullptr, id);
    EXPECT_EQ(Runs().size(), 1u);

    // Cleared, it has no timer and its firing does nothing; set, it is armed again.
    ASSERT_EQ(ToggleListViewCheckBox(info->browser, kAlertFirstItem, 'Chek'), noErr);
    EXPECT_EQ(info->entries[0].timer, nullptr);
    // Friday again, a day on which the alert would run, so the cleared check box alone must stop
    // it.
    g.now = At(2007, 3, 16, 10, 0);
    TimeBasedAlertTimerProc(nullptr, id);
    EXPECT_EQ(Runs().size(), 1u);
    ASSERT_EQ(ToggleListViewCheckBox(info->browser, kAlertFirstItem, 'Chek'), noErr);
    EXPECT_NE(info->entries[0].timer, nullptr);
}

TEST_F(AlertManager, TimersFindTheirOwnEntryAfterOthersAreDeleted)
{
    AlertManagerWindowInfoStruct* info = Start();
    // The clock moves on once the first script ran, so the re-armed timer waits a day.
    const UInt32 clock = At(2007, 3, 15, 9, 0);
    // The clock stands at 9:00:00 until a script ran, then at 9:00:10. Re-armed at 9:00:10, the
    // 9:00:02 alert waits 86392 seconds; with a standing clock it would wait two seconds again and
    // add more runs.
    SetClockSource([this, clock] { return clock + (Runs().empty() ? 0 : 10); });
    // Shortens the waits of 4 and 2 seconds to 0.2 and 0.1.
    SetTimerTimeScale(0.05);
    AlertEntryRec gone = Entry("", kTimeOfDayAlert, 0, 0, "", 1, "Record");
    std::strcpy(gone.EMailAdresee, "gone@example.com");
    gone.TimeOfDay = 9 * 3600 + 4;
    AlertEntryRec kept = gone;
    std::strcpy(kept.EMailAdresee, "kept@example.com");
    kept.TimeOfDay = 9 * 3600 + 2;
    AddNewAlert(&gone);
    AddNewAlert(&kept);
    // Deleting the first entry moves the second from index 1 to 0 while its timer is already
    // running. Its firing must still find it.
    DeleteAlertEntry(info, 0);
    ASSERT_EQ(info->count, 1);
    EXPECT_STREQ(info->entries[0].EMailAdresee, "kept@example.com");
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !Runs().empty(); }, 3000));
    // Longer than the deleted entry's whole scaled wait of 0.2 seconds, so a timer left behind
    // would show up as a second run.
    testsupport::PumpFor(300);  // the deleted entry's timer went with it
    EXPECT_EQ(Runs(), (std::vector<std::string>{"Record:vtlentry|kept@example.com "}));
}

TEST_F(AlertManager, StoredEntriesAreReadBackWithTheirKindsFieldsAndDefaults)
{
    PlistValue::Array stored;
    auto dict = [](std::initializer_list<std::pair<const std::string, PlistValue>> items) {
        return PlistValue(PlistValue::Dictionary(items));
    };
    // A price alert with more than it needs: IsActive 5 is read as 1, and the time of day and mail
    // address are ignored for this kind.
    stored.push_back(dict({{"Nown", PlistValue(1)}, {"Verb", PlistValue(1)}, {"TriggerPoint", PlistValue(12.5)},
                           {"ActionName", PlistValue("Record")}, {"Parameters", PlistValue("price up")},
                           {"Symbol", PlistValue("IBM")}, {"IsActive", PlistValue(5)}, {"TimeOfDay", PlistValue(7)},
                           {"EMailAdresee", PlistValue("x@example.com")}}));
    // The symbol has 20 letters, and 11 of them are kept. The entry is inactive, so its symbol
    // must not be followed.
    stored.push_back(dict({{"Nown", PlistValue(2)}, {"Verb", PlistValue(2)}, {"TriggerPoint", PlistValue(300000)},
                           {"ActionName", PlistValue("Beep")}, {"Parameters", PlistValue("thin")},
                           {"Symbol", PlistValue("ABCDEFGHIJKLMNOPQRST")}, {"IsActive", PlistValue(0)}}));
    // 34200 is 9 * 3600 + 30 * 60, half past nine. The entry has no mail address, so it gets the
    // placeholder, and its symbol is dropped because this kind has none.
    stored.push_back(dict({{"Nown", PlistValue(3)}, {"Verb", PlistValue(0)}, {"ActionName", PlistValue("Mail Quotes")},
                           {"Parameters", PlistValue("AAPL INTC")}, {"IsActive", PlistValue(1)},
                           {"TimeOfDay", PlistValue(34200)}, {"Symbol", PlistValue("IGNORED")}}));
    // Skipped when read, which is why five stored items give four entries.
    stored.push_back(PlistValue("not a dictionary"));
    // Values of the wrong type count as absent: numbers become 0 and texts empty, but the entry
    // itself is kept.
    stored.push_back(dict({{"Nown", PlistValue("one")}, {"TriggerPoint", PlistValue("high")},
                           {"ActionName", PlistValue(4)}, {"Symbol", PlistValue(std::string(40, 'x'))}}));
    // Has to come before Start, which reads the entries.
    SetAppValue(kAlertEntriesKey, PlistValue(stored));

    AlertManagerWindowInfoStruct* info = Start();
    ASSERT_EQ(info->count, 4);
    // Points into the manager's own table, so it shows later changes such as the cleared flag, but
    // must not be used once the manager is disposed of.
    const AlertEntryRec* e = info->entries;
    EXPECT_STREQ(e[0].Symbol, "IBM");
    EXPECT_EQ(e[0].IsActive, 1);
    EXPECT_FLOAT_EQ(e[0].TriggerPoint, 12.5f);
    EXPECT_EQ(e[0].TimeOfDay, 0);  // not read for a price alert
    EXPECT_STREQ(e[0].EMailAdresee, "");
    EXPECT_STREQ(e[1].Symbol, "ABCDEFGHIJK");
    EXPECT_FLOAT_EQ(e[1].TriggerPoint, 300000.0f);
    EXPECT_EQ(e[2].Nown, kTimeOfDayAlert);
    EXPECT_STREQ(e[2].Symbol, "");
    EXPECT_STREQ(e[2].EMailAdresee, kPlaceholderEMailAddress);
    EXPECT_EQ(e[2].TimeOfDay, 34200);
    EXPECT_NE(e[2].timer, nullptr);
    EXPECT_EQ(e[3].Nown, 0);
    EXPECT_FLOAT_EQ(e[3].TriggerPoint, 0.0f);
    EXPECT_STREQ(e[3].ActionName, "");
    EXPECT_EQ(std::strlen(e[3].Symbol), 11u);
    ASSERT_NE(GetTickerFromSymbol("IBM"), nullptr);  // the active price alert's symbol is followed
    EXPECT_EQ(GetTickerFromSymbol("ABCDEFGHIJK"), nullptr);  // an inactive one's is not
    // A quote crossing its trigger runs its script with its text.
    enginetest::Deliver(enginetest::MakeTick("IBM", At(2007, 3, 15, 10, 0), 12.5f));
    // 12.5 equals the trigger, and only a price past it counts.
    EXPECT_TRUE(Runs().empty());
    enginetest::Deliver(enginetest::MakeTick("IBM", At(2007, 3, 15, 10, 0, 10), 12.6f));
    EXPECT_EQ(Runs(), (std::vector<std::string>{"Record:vtlentry|price up"}));
    EXPECT_EQ(e[0].IsActive, 0);

    // The list shows each kind its way.
    const struct {
        long row;
        FourCC property;
        const char* text;
    } cells[] = {
        {0, 'Trgr', "Price > 12.50"}, {1, 'Trgr', "Volume < 300000.00"}, {2, 'Trgr', "Time = 9:30"},
        {3, 'Trgr', "Volume < 0.00"}, {2, 'Name', "AAPL INTC"},          {2, 'Desc', kPlaceholderEMailAddress},
        {0, 'Desc', "price up"},      {1, 'Actn', "Beep"},
    };
    // Row 3 has neither kind nor verb and is shown with the wording left over, "Volume <". The
    // time-of-day row shows its symbol list as the name and the mail address as the description.
    for (const auto& c : cells)
        EXPECT_EQ(GetListViewCellText(info->browser, kAlertFirstItem + UInt32(c.row), c.property), c.text)
            << c.row << " " << FourCCToString(c.property);

    // Closing stores them; a new run reads the same entries from the file.
    ShowWindow(info->window);
    // Closing only hides the window, so the info record and its entries are still there to be
    // copied.
    ASSERT_EQ(SendWindowCloseRequest(info->window), noErr);
    EXPECT_FALSE(IsWindowVisible(info->window));
    EXPECT_TRUE(IsValidWindowRef(info->window));
    // A copy, because the table does not outlast the manager. It is taken after the IBM alert
    // fired, so the cleared flag is compared too.
    std::vector<AlertEntryRec> before(info->entries, info->entries + info->count);
    DisposeAlertManagerForTesting();
    // Drops the values held in memory, so the second start has to read what reached the file.
    DiscardAppValuesCache();
    info = Start();
    ASSERT_EQ(info->count, 4);
    for (long i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(info->entries[i].Symbol, before[size_t(i)].Symbol);
        EXPECT_EQ(info->entries[i].Nown, before[size_t(i)].Nown);
        EXPECT_EQ(info->entries[i].Verb, before[size_t(i)].Verb);
        EXPECT_EQ(info->entries[i].IsActive, before[size_t(i)].IsActive);
        EXPECT_FLOAT_EQ(info->entries[i].TriggerPoint, before[size_t(i)].TriggerPoint);
        EXPECT_STREQ(info->entries[i].Parameters, before[size_t(i)].Parameters);
        EXPECT_STREQ(info->entries[i].ActionName, before[size_t(i)].ActionName);
        EXPECT_STREQ(info->entries[i].EMailAdresee, before[size_t(i)].EMailAdresee);
        EXPECT_EQ(info->entries[i].TimeOfDay, before[size_t(i)].TimeOfDay);
    }
    const auto again = CopyAppValue(kAlertEntriesKey);
    ASSERT_TRUE(again && again->asArray());
    EXPECT_EQ(again->asArray()->size(), 4u);
    // The -1 would tell a value that is no integer from a stored 0.
    EXPECT_EQ((*again->asArray())[0].find("IsActive")->integerOr(-1), 0);  // it fired
}

TEST_F(AlertManager, AnActionOutsideTheFolderIsNeverRunButTheAlertStillFires)
{
    AlertManagerWindowInfoStruct* info = Start();
    // The script outside exists and is executable, so if its mark is missing, it was the action
    // name that kept it from running.
    const std::string escaped = fFolder + "../escaped.txt";
    std::ofstream(fFolder + "../Outside") << "#!/bin/sh\necho ran > '" + escaped + "'\n";
    std::filesystem::permissions(fFolder + "../Outside", std::filesystem::perms::owner_all);
    AlertEntryRec e = Entry("AA", kPriceAlert, kAlertAbove, 10, "x", 1, "../Outside");
    AddNewAlert(&e);
    Quote(info, "AA", 11);
    EXPECT_FALSE(std::filesystem::exists(escaped));
    // The entry is spent although nothing ran, so it does not try again at each later quote.
    EXPECT_EQ(info->entries[0].IsActive, 0);
    // A script that fails counts as fired too.
    Script("Broken", "#!/bin/sh\nexit 4\n");
    // This script does start, but it ends with status 4.
    AlertEntryRec f = Entry("BB", kPriceAlert, kAlertAbove, 10, "y", 1, "Broken");
    AddNewAlert(&f);
    Quote(info, "BB", 11);
    EXPECT_EQ(info->entries[1].IsActive, 0);
}

TEST_F(AlertManager, ListSortsAndCommandDeleteRemovesExactlyTheSelection)
{
    AlertManagerWindowInfoStruct* info = Start();
    const char* names[] = {"D", "B", "A", "C"};
    for (int i = 0; i < 4; ++i) {
        // Even indexes are active, so D and A are on, B and C off. The table keeps this order
        // however the list is sorted.
        AlertEntryRec e = Entry(names[i], kPriceAlert, kAlertAbove, 100, names[i], i % 2 == 0);
        AddNewAlert(&e);
    }
    // Reads the rows in displayed order, which differs from the table's.
    auto symbols = [&] {
        std::vector<std::string> out;
        for (uint32_t item : GetListViewItems(info->browser))
            out.push_back(GetListViewCellText(info->browser, item, 'Name'));
        return out;
    };
    EXPECT_EQ(symbols(), (std::vector<std::string>{"A", "B", "C", "D"}));
    SetListViewSortProperty(info->browser, 'Chek');
    SetListViewSortOrder(info->browser, kListSortIncreasing);
    // Rows with the same flag may come in either order, so only the first two are taken, and they
    // are sorted before comparing.
    std::vector<std::string> active = symbols();
    active.resize(2);
    std::sort(active.begin(), active.end());
    EXPECT_EQ(active, (std::vector<std::string>{"A", "D"}));  // the active ones first
    SetListViewSortProperty(info->browser, 'Name');

    // Command-Delete with B and C selected.
    ASSERT_EQ(SetListViewSelection(info->browser, {kAlertFirstItem + 1, kAlertFirstItem + 3}), noErr);
    // Items are numbered by table index, so the +1 and +3 selected above are B and C, although the
    // sorted list shows them side by side. Character 8 is the Delete key.
    Event key(kEventClassKeyboard, kEventRawKeyDown);
    key.Set(kEventParamKeyModifiers, typeUInt32, uint32_t(cmdKey));
    key.Set(kEventParamKeyMacCharCodes, typeChar, char(8));
    SendEventToEventTarget(key, GetWindowEventTarget(info->window));
    ASSERT_EQ(info->count, 2);
    // The entries left close up in table order: D stays at 0 and A moves from 2 to 1.
    EXPECT_STREQ(info->entries[0].Symbol, "D");
    EXPECT_STREQ(info->entries[1].Symbol, "A");
    EXPECT_EQ(GetListViewItems(info->browser).size(), 2u);
    // The rows left still toggle their own entries.
    ASSERT_EQ(ToggleListViewCheckBox(info->browser, kAlertFirstItem + 1, 'Chek'), noErr);
    // Item +1 was B before the deletion and must now stand for A, or the click would change the
    // wrong entry.
    EXPECT_EQ(info->entries[1].IsActive, 0);
    EXPECT_EQ(info->entries[0].IsActive, 1);

    // The command deletes too; the last one gone leaves an empty stored array.
    SetListViewSelection(info->browser, {kAlertFirstItem, kAlertFirstItem + 1});
    SendCommandProcessEventToTarget(GetWindowEventTarget(info->window), 'Dele');
    EXPECT_EQ(info->count, 0);
    SendWindowCloseRequest(info->window);
    const auto stored = CopyAppValue(kAlertEntriesKey);
    ASSERT_TRUE(stored && stored->asArray());
    // An empty array is stored rather than no value or the old entries.
    EXPECT_TRUE(stored->asArray()->empty());
}

// Each add, edit and delete is in the preferences file at once, with the
// window still open: a chart reset, a crash or a kill before it closes
// loses none of them.
TEST_F(AlertManager, EntriesAreStoredAtEveryChangeNotOnlyAtClose)
{
    AlertManagerWindowInfoStruct* info = Start();
    // Returns the symbols found in the file; without discarding the cache it could be answered
    // from memory and prove nothing about the file.
    const auto storedSymbols = [] {
        DiscardAppValuesCache();  // what the file holds
        std::vector<std::string> symbols;
        if (const auto stored = CopyAppValue(kAlertEntriesKey); stored && stored->asArray())
            for (const PlistValue& entry : *stored->asArray())
                if (const PlistValue* symbol = entry.find("Symbol"); symbol && symbol->asString())
                    symbols.push_back(*symbol->asString());
        return symbols;
    };
    // Index -1 asks for a new entry, with the symbol filled in beforehand; an index from 0 up
    // edits that entry.
    ASSERT_EQ(DisplayCreateEditAlertSheetWindow(info, -1, "IBM"), noErr);
    // The sheet is kept when it closes and shown again for the next entry, so this reference
    // serves for the edit as well.
    WindowRef sheet = info->sheet;
    SetControlCFString(sheet, 'ETxt', 0, "99.5");
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    EXPECT_EQ(storedSymbols(), std::vector<std::string>{"IBM"}) << "added";

    ASSERT_EQ(DisplayCreateEditAlertSheetWindow(info, 0, nullptr), noErr);
    // Text field 2 is the symbol, field 0 the trigger.
    SetControlCFString(sheet, 'ETxt', 2, "MSFT");
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    EXPECT_EQ(storedSymbols(), std::vector<std::string>{"MSFT"}) << "edited";

    ASSERT_EQ(SetListViewSelection(info->browser, {kAlertFirstItem}), noErr);
    SendCommandProcessEventToTarget(GetWindowEventTarget(info->window), 'Dele');
    EXPECT_TRUE(storedSymbols().empty()) << "deleted";
}

TEST_F(AlertManager, TheSheetCreatesAndEditsEntries)
{
    EXPECT_EQ(DisplayCreateEditAlertSheetWindow(nullptr, -1, "IBM"), errUnknownWindow);  // no alert manager yet
    AlertManagerWindowInfoStruct* info = Start();
    // Without an info record the call finds the running manager itself and shows its hidden window
    // first, since the sheet belongs to it.
    ASSERT_EQ(DisplayCreateEditAlertSheetWindow(nullptr, -1, "IBM"), noErr);  // as from a portfolio row
    EXPECT_TRUE(IsWindowVisible(info->window));
    WindowRef sheet = info->sheet;
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(GetControlCFString(sheet, 'ETxt', 2), "IBM");
    EXPECT_EQ(GetControlValueByID(sheet, 'Menu', 0), 1);
    EXPECT_EQ(GetControlValueByID(sheet, 'Menu', 1), 1);
    EXPECT_EQ(GetControlValueByID(sheet, 'Chek', 0), 1);
    EXPECT_EQ(GetControlCFString(sheet, 'ETxt', 0), "");
    ControlRef actions = nullptr, mail = nullptr, kind = nullptr, pricePane = nullptr, timePane = nullptr;
    GetControlBySigAndID(sheet, 'Menu', 2, &actions);
    GetControlBySigAndID(sheet, 'Menu', 10, &mail);
    GetControlBySigAndID(sheet, 'MBox', 0, &kind);
    GetControlBySigAndID(sheet, 'Pane', 0, &pricePane);
    GetControlBySigAndID(sheet, 'Pane', 10, &timePane);
    // The scripts appear by name, not in the order SetUp wrote them. The time-of-day pane's pop-up
    // offers just the mail script, and pop-up values count from 1, so Beep is the default.
    EXPECT_EQ(GetPopupItems(actions), (std::vector<std::string>{"Beep", "Mail Quotes", "Record"}));
    EXPECT_EQ(GetPopupItems(mail), (std::vector<std::string>{"Mail Quotes"}));
    EXPECT_EQ(GetControlValue(actions), 1);
    EXPECT_TRUE(IsControlVisible(pricePane));
    EXPECT_FALSE(IsControlVisible(timePane));
    EXPECT_TRUE(IsControlEnabled(kind));

    // Stored: a new entry of the first script, registered.
    SetControlCFString(sheet, 'ETxt', 0, "99.5");
    // The blanks are cut and the letters raised, giving "IBM".
    SetControlCFString(sheet, 'ETxt', 2, " ibm ");
    // The third script in the pop-up, Record.
    SetControlValue(actions, 3);
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    EXPECT_FALSE(IsWindowVisible(sheet));
    ASSERT_EQ(info->count, 1);
    EXPECT_STREQ(info->entries[0].Symbol, "IBM");
    EXPECT_FLOAT_EQ(info->entries[0].TriggerPoint, 99.5f);
    EXPECT_STREQ(info->entries[0].ActionName, "Record");
    EXPECT_EQ(info->entries[0].IsActive, 1);
    EXPECT_NE(GetTickerFromSymbol("IBM"), nullptr);

    // An empty symbol beeps and stores nothing.
    DisplayCreateEditAlertSheetWindow(info, -1, nullptr);
    // The count runs on through the whole process, so only the difference is compared.
    const int beeps = GetSysBeepCount();
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    EXPECT_EQ(GetSysBeepCount(), beeps + 1);
    EXPECT_EQ(info->count, 1);
    // The refused entry left the sheet open, so it is cancelled before the next step.
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'not!');
    EXPECT_FALSE(IsWindowVisible(sheet));

    // Editing: its script selected, its kind fixed; a trigger that is no
    // number keeps the old one; an empty symbol keeps the entry as it was.
    ASSERT_EQ(SimulateListViewClick(info->browser, kAlertFirstItem, 'Name', 2), noErr);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_EQ(info->editIndex, 0);
    EXPECT_EQ(GetControlValue(actions), 3);
    EXPECT_FALSE(IsControlEnabled(kind));
    // The sheet shows three decimals, where the list shows two.
    EXPECT_EQ(GetControlCFString(sheet, 'ETxt', 0), "99.500");
    SetControlCFString(sheet, 'ETxt', 2, "");
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    // The refused edit must leave the entry active as well as unchanged.
    EXPECT_STREQ(info->entries[0].Symbol, "IBM");
    EXPECT_EQ(info->entries[0].IsActive, 1);
    SetControlCFString(sheet, 'ETxt', 2, "aapl");
    SetControlCFString(sheet, 'ETxt', 0, "lots");
    // Item 2 of the verb pop-up is "below".
    SetControlValueByID(sheet, 'Menu', 1, 2);
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    EXPECT_STREQ(info->entries[0].Symbol, "AAPL");
    EXPECT_EQ(info->entries[0].Verb, kAlertBelow);
    EXPECT_FLOAT_EQ(info->entries[0].TriggerPoint, 99.5f);
    EXPECT_STREQ(info->entries[0].ActionName, "Record");
    // This entry was the only user of IBM, so its ticker goes when the edit moves to AAPL.
    EXPECT_EQ(GetTickerFromSymbol("IBM"), nullptr);  // the old symbol is no longer followed
    EXPECT_NE(GetTickerFromSymbol("AAPL"), nullptr);

    // A time-of-day alert through the kind pop-up and the clock.
    DisplayCreateEditAlertSheetWindow(info, -1, nullptr);
    // Chosen as a user would, so that the panes are switched along with the value.
    ChoosePopupItem(kind, 2);
    EXPECT_FALSE(IsControlVisible(pricePane));
    EXPECT_TRUE(IsControlVisible(timePane));
    EXPECT_EQ(GetControlBounds(timePane), (Rect{40, 0, 235, 480}));
    SetControlCFString(sheet, 'ETxt', 10, "me@example.com");
    SetControlCFString(sheet, 'ETxt', 11, "AAPL INTC");
    ControlRef clock = nullptr;
    GetControlBySigAndID(sheet, 'Date', 10, &clock);
    // Seconds since midnight for 16:05, which is 57900.
    SetControlDateSeconds(clock, 16 * 3600 + 5 * 60);
    SendCommandProcessEventToTarget(GetWindowEventTarget(sheet), 'ok  ');
    ASSERT_EQ(info->count, 2);
    EXPECT_EQ(info->entries[1].Nown, kTimeOfDayAlert);
    EXPECT_EQ(info->entries[1].TimeOfDay, 16 * 3600 + 5 * 60);
    // No script was chosen in this pane: its pop-up has a single item, and that one is used.
    EXPECT_STREQ(info->entries[1].ActionName, "Mail Quotes");
    EXPECT_NE(info->entries[1].timer, nullptr);
    DisplayCreateEditAlertSheetWindow(info, 1, nullptr);
    // The clock control may hold a whole date, so only the part within the day is compared.
    EXPECT_EQ(GetControlDateSeconds(clock) % 86400, UInt32(16 * 3600 + 5 * 60));
    EXPECT_EQ(GetControlValueByID(sheet, 'MBox', 0), 2);

    // Closing the window with the sheet open hides both and stores the entries.
    SendWindowCloseRequest(info->window);
    EXPECT_FALSE(IsWindowVisible(sheet));
    EXPECT_FALSE(IsWindowVisible(info->window));
    const auto stored = CopyAppValue(kAlertEntriesKey);
    ASSERT_TRUE(stored && stored->asArray());
    EXPECT_EQ(stored->asArray()->size(), 2u);

    // The application command shows the window and closes it again.
    SendCommandProcessEventToTarget(GetApplicationEventTarget(), 'Alrt');
    // The same command does both: it shows a hidden window and closes a visible one.
    EXPECT_TRUE(IsWindowVisible(info->window));
    SendCommandProcessEventToTarget(GetApplicationEventTarget(), 'Alrt');
    EXPECT_FALSE(IsWindowVisible(info->window));
}

}  // namespace
