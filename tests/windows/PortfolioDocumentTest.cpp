// The portfolio document: its bytes against the layout's offsets, hand-built
// files of versions 10, 9, 7 and 5, damaged files refused, a save that fails
// leaving the old file whole, the password hash and the password question.
#include "windows/PortfolioDocument.h"

#include "engine/Tickers.h"
#include "foundation/ByteOrder.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/AlertManager.h"
#include "tests/fixtures/folio/PortfolioWindows.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Bundle.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/ListView.h"
#include "toolbox/PropertyList.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioTabs.h"
#include "windows/PortfolioWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// ---- Files built by hand at the layout's offsets ----------------------------------

struct RowSpec {
    // At most 11 characters: the field has 12 bytes with the closing zero, and Build does not
    // check the length.
    std::string symbol;
    UInt32 tickerType = 3;
    float shares = 0, price = 0, commission = 0;
    // Stored as a length byte and the text, with room for 255 characters before the date.
    std::string comment;
    UInt32 date = 0;
    UInt8 isLong = 0, flags = 0;
    Bytes legacy;  // 174 bytes of a version-7 alert, or none
};

// One tab as Build writes it: a record of 174 bytes followed by its rows. The name may have 31
// characters, as the 32nd byte of its field must stay zero.
struct TabSpec {
    std::string name;
    OSType sortProperty = 0;
    UInt16 sortOrder = 0;
    std::vector<SInt16> order;   // the columns shown, in order
    // Matched to the order by position and not by column number: the third width belongs to the
    // third column shown. Positions without a width are filled with 0xFFFF.
    std::vector<UInt16> widths;
    std::vector<RowSpec> rows;
};

// The defaults describe a valid version 10 file except for its tabs, which a test has to supply,
// as a document without tabs is refused.
struct FileSpec {
    UInt32 version = 10;
    // At most 15 characters, since the field has 16 bytes including the length.
    std::string password;  // stored in the clear, as old versions did
    Rect bounds{100, 120, 460, 1080};  // wider than the window's least width
    // Not written for version 7, whose header has no place for it.
    UInt32 fontSize = 13;
    SInt16 currentTab = 0;
    std::vector<TabSpec> tabs;
};

// Writes into bytes that are there already; the buffer has to be resized before any of these
// helpers is called.
void Put16(Bytes& b, size_t at, UInt16 v)
{
    bytes::PutU16(&b[at], v);
}
void Put32(Bytes& b, size_t at, UInt32 v)
{
    bytes::PutU32(&b[at], v);
}
void PutF(Bytes& b, size_t at, float v)
{
    bytes::PutF32(&b[at], v);
}
// Adds no closing zero and checks no length. It relies on the zeros that the buffer was filled
// with, and on the text fitting its field.
void PutText(Bytes& b, size_t at, const std::string& text)
{
    std::memcpy(&b[at], text.data(), text.size());
}

// Writes the layout without using the codec under test, so an offset that is wrong in both the
// encoder and the decoder still shows. A file is a header of 164 bytes, or 32 in version 7, and
// then each tab of 174 bytes directly followed by its rows of 1488 bytes each.
Bytes Build(const FileSpec& f)
{
    const bool v7 = f.version == 7;
    Bytes b(v7 ? 32 : 164, 0);
    Put32(b, 0, f.version);
    b[4] = uint8_t(f.password.size());
    PutText(b, 5, f.password);
    Put16(b, 20, UInt16(f.bounds.top));
    Put16(b, 22, UInt16(f.bounds.left));
    Put16(b, 24, UInt16(f.bounds.bottom));
    Put16(b, 26, UInt16(f.bounds.right));
    if (v7) {
        // Version 7 has the number of tabs where the later versions have the font size, so reading
        // a file by the wrong layout gives a wrong count.
        Put16(b, 28, UInt16(f.tabs.size()));
        Put16(b, 30, UInt16(f.currentTab));
    } else {
        Put32(b, 28, f.fontSize);
        Put16(b, 160, UInt16(f.tabs.size()));
        Put16(b, 162, UInt16(f.currentTab));
    }
    for (const TabSpec& t : f.tabs) {
        // The start is kept as an offset because the resize may move the buffer, which would leave
        // a pointer into it dangling.
        const size_t at = b.size();
        b.resize(at + 174, 0);
        PutText(b, at, t.name);
        Put32(b, at + 32, t.sortProperty);
        Put16(b, at + 36, t.sortOrder);
        // Collected from the same order that is written out, so the two always agree. For columns
        // 0, 4, 2, 5 and 8 it is 1 + 16 + 4 + 32 + 256 = 309.
        UInt32 mask = 0;
        // All 32 positions are filled: the order takes the bytes from 42 to 105 and the widths
        // those from 106 to 169. Unused positions hold -1 in the order.
        for (int i = 0; i < 32; ++i) {
            const SInt16 column = i < int(t.order.size()) ? t.order[i] : -1;
            Put16(b, at + 42 + 2 * i, UInt16(column));
            Put16(b, at + 106 + 2 * i, i < int(t.widths.size()) ? t.widths[i] : 0xFFFF);
            if (column >= 0)
                mask |= 1u << column;
        }
        Put32(b, at + 38, mask);
        Put32(b, at + 170, UInt32(t.rows.size()));
        for (const RowSpec& r : t.rows) {
            const size_t row = b.size();
            b.resize(row + 1488, 0);
            PutText(b, row, r.symbol);
            Put32(b, row + 12, r.tickerType);
            PutF(b, row + 16, r.shares);
            PutF(b, row + 20, r.price);
            PutF(b, row + 24, r.commission);
            b[row + 28] = uint8_t(r.comment.size());
            PutText(b, row + 29, r.comment);
            // The holding begins 16 bytes into the row, so from here on the offsets are written as
            // 16 plus the position within the holding.
            Put32(b, row + 16 + 268, r.date);
            b[row + 16 + 272] = r.isLong;
            // Exactly 174 bytes are copied, so a legacy area that is given at all must have its
            // full length, as LegacyAlert makes it.
            if (!r.legacy.empty())
                std::memcpy(&b[row + 16 + 274], r.legacy.data(), 174);
            b[row + 16 + 448] = r.flags;
        }
    }
    return b;
}

// A version-7 alert in the 174-byte legacy area (offsets of the holding
// minus 274).
Bytes LegacyAlert(UInt8 active, UInt16 nown, UInt16 verb, float trigger, const std::string& script,
                  const std::string& parameters)
{
    Bytes a(174, 0);
    // Byte 4 of the area, the one that the version test below looks at to see that the alert was
    // kept.
    a[278 - 274] = active;
    Put16(a, 280 - 274, nown);
    Put16(a, 282 - 274, verb);
    PutF(a, 284 - 274, trigger);
    // The script has a length byte and room for 31 characters. The parameters have no length and
    // are ended by the zeros behind them.
    a[288 - 274] = uint8_t(script.size());
    PutText(a, 289 - 274, script);
    PutText(a, 320 - 274, parameters);
    return a;
}

// Two tabs: the first with two rows in the default-like columns sorted by
// price, the second with other columns and one row.
FileSpec TwoTabs()
{
    // The base of most tests here. Built as version 10 it has 164 + 2 x 174 + 3 x 1488 = 4976
    // bytes, and the damaged files are made by changing single places in it.
    FileSpec f;
    // The purchase date is above 2^31, so reading it as a signed number would turn it negative.
    RowSpec ibm{"IBM", 3, 100, 80.5f, 9.99f, "blue chips", 3250000000u, 1, 1, {}};
    RowSpec ge{"GE", 3, 50, 30.25f, 0, "", 0, 0, 0, {}};
    f.tabs.push_back({"Portfolio", 'Pric', 2, {0, 4, 2, 5, 8}, {80, 90, 70, 60, 100}, {ibm, ge}});
    RowSpec msft{"MSFT", 3, 10, 25, 1, "watch", 3200000000u, 1, 0, {}};
    f.tabs.push_back({"Tech", 'Smbl', 1, {0, 2, 23, 24, 22}, {70, 65, 75, 85, 120}, {msft}});
    return f;
}

// Needs HOME to be set, and replaces a file of the same name left by an earlier test.
std::string WriteTemp(const std::string& name, const Bytes& bytes)
{
    const fs::path folder = fs::path(std::getenv("HOME")) / "folios";
    fs::create_directories(folder);
    const fs::path path = folder / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
}

// A file that cannot be opened gives an empty vector, so a missing file shows up as a wrong size.
Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The rest of the record stays zero, and a path longer than the field is cut short but still
// ended.
FSRef Ref(const std::string& path)
{
    FSRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
    return ref;
}

// Tells portfolio windows from others by their record, so notices and password windows are not
// counted.
std::vector<WindowRef> PortfolioWindows()
{
    std::vector<WindowRef> windows;
    for (WindowRef w : WindowsInOrder())
        if (GetTickerWindowStruct(w))
            windows.push_back(w);
    return windows;
}

// Looks for the internal name of the window and not its title; null when there is none.
WindowRef WindowNamed(const std::string& name)
{
    for (WindowRef w : WindowsInOrder())
        if (GetWindowName(w) == name)
            return w;
    return nullptr;
}

// Lists the rows from the head of the list, which is not the order they were added in: a new row
// goes to the front.
std::vector<std::string> Symbols(TickerWindowStruct* tw, short tab)
{
    std::vector<std::string> symbols;
    for (const TickerLLRec* row = *GetTabRowList(tw, tab); row; row = row->next)
        symbols.push_back(row->ticker->symbol);
    return symbols;
}

// ---- The codec alone -----------------------------------------------------------------

TEST(PortfolioBytes, EncodingWritesEveryFieldAtItsOffset)
{
    const Bytes file = Build(TwoTabs());
    PortfolioDocumentContents contents;
    ASSERT_EQ(DecodePortfolioDocument(file.data(), file.size(), &contents), noErr);
    ASSERT_EQ(contents.tabs.size(), 2u);
    EXPECT_EQ(contents.header.fontSize, 13u);
    EXPECT_EQ(contents.header.bounds, (Rect{100, 120, 460, 1080}));
    const TabRec& first = contents.tabs[0].tab;
    EXPECT_STREQ(first.name, "Portfolio");
    EXPECT_EQ(first.sortProperty, OSType('Pric'));
    EXPECT_EQ(first.sortOrder, 2);
    EXPECT_EQ(first.columnMask, (1u << 0) | (1u << 4) | (1u << 2) | (1u << 5) | (1u << 8));
    EXPECT_EQ(first.columnOrder[1], 4);
    // The tab shows five columns, so the sixth position is the first to hold the end mark.
    EXPECT_EQ(first.columnOrder[5], -1);
    EXPECT_EQ(first.columnWidths[4], 100);
    const SymbolInfo& ibm = contents.tabs[0].rows[0];
    EXPECT_STREQ(ibm.symbol, "IBM");
    EXPECT_EQ(ibm.tickerType, 3u);
    EXPECT_FLOAT_EQ(ibm.entry.purchasePrice, 80.5f);
    EXPECT_FLOAT_EQ(ibm.entry.commission, 9.99f);
    // The length byte of the comment; "blue chips" has ten characters.
    EXPECT_EQ(ibm.entry.comment[0], 10);
    EXPECT_EQ(ibm.entry.purchaseDate, 3250000000u);
    EXPECT_EQ(ibm.entry.isLong, 1);
    EXPECT_EQ(ibm.entry.flags, 1);
    // Comparing the whole file also covers the bytes that no field above accounts for.
    EXPECT_EQ(EncodePortfolioDocument(contents), file) << "byte for byte";
}

TEST(PortfolioBytes, VersionsAreReadByTheirOwnLayout)
{
    FileSpec nine = TwoTabs();
    nine.version = 9;
    nine.fontSize = 11;
    PortfolioDocumentContents contents;
    Bytes bytes = Build(nine);
    ASSERT_EQ(DecodePortfolioDocument(bytes.data(), bytes.size(), &contents), noErr);
    // The version found in the file is kept apart from the one in the header, which is 10 after
    // decoding because that is what will be written.
    EXPECT_EQ(contents.fileVersion, 9u);
    EXPECT_EQ(contents.header.version, 10u);
    EXPECT_EQ(contents.header.fontSize, 11u);
    const Bytes encoded = EncodePortfolioDocument(contents);
    EXPECT_EQ(bytes::GetU32(encoded.data()), 10u);
    // The first four bytes hold the version, the only thing in which files of versions 9 and 10
    // differ here.
    EXPECT_EQ(Bytes(encoded.begin() + 4, encoded.end()), Bytes(bytes.begin() + 4, bytes.end()));

    FileSpec seven = TwoTabs();
    seven.version = 7;
    seven.tabs[0].rows[0].legacy = LegacyAlert(1, 1, 1, 50, "Beep", "hello");
    bytes = Build(seven);
    // The header has 32 bytes instead of 164, while tabs and rows keep their sizes: 32 + 348 +
    // 4464 = 4844.
    ASSERT_EQ(bytes.size(), 32u + 2 * 174 + 3 * 1488);
    ASSERT_EQ(DecodePortfolioDocument(bytes.data(), bytes.size(), &contents), noErr);
    // The file has no font size, so the 13 comes from the decoder.
    EXPECT_EQ(contents.header.fontSize, 13u);
    EXPECT_STREQ(contents.tabs[1].rows[0].symbol, "MSFT");
    EXPECT_EQ(contents.tabs[0].rows[0].entry.legacy[4], 1) << "kept for the opener to convert";

    // Files older than version 7 get an error of their own, so the opener can tell an old document
    // from a damaged one.
    for (UInt32 old : {0u, 5u, 6u}) {
        FileSpec tooOld = TwoTabs();
        tooOld.version = old;
        bytes = Build(tooOld);
        EXPECT_EQ(DecodePortfolioDocument(bytes.data(), bytes.size(), &contents), kPortfolioTooOldErr) << old;
    }
}

// Column 30 is not in the table, so the order ends at the third position and bit 30 leaves the
// mask. This is tolerated, while an entry below -1 is treated as damage in the next test.
TEST(PortfolioBytes, AColumnOrderEntryOutsideTheTableEndsTheOrder)
{
    FileSpec f = TwoTabs();
    f.tabs[0].order = {0, 4, 30, 5};
    const Bytes file = Build(f);
    PortfolioDocumentContents contents;
    ASSERT_EQ(DecodePortfolioDocument(file.data(), file.size(), &contents), noErr);
    EXPECT_EQ(contents.tabs[0].tab.columnOrder[1], 4);
    EXPECT_EQ(contents.tabs[0].tab.columnOrder[2], -1);
    EXPECT_EQ(contents.tabs[0].tab.columnMask >> 30, 0u);
}

// One way to spoil a file. The function changes a fresh copy of the two-tab document, so the
// damages do not add up.
struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
};

TEST(PortfolioBytes, DamagedFilesAreRefused)
{
    // Offsets in the version 10 layout: the first tab at 164, its first row at 338, and the second
    // tab after two rows at 338 + 2976 = 3314.
    const size_t tab0 = 164, row0 = 164 + 174, tab1 = row0 + 2 * 1488;
    // The numbers lie close to the limits. A row count of 4 is the smallest that cannot fit,
    // needing 5952 bytes where 4638 follow the first tab. 0xFFFFFFFF rows would overflow a 32-bit
    // size and could then seem to fit. A bottom of 100 equals the top and leaves the window no
    // height.
    const Damage damages[] = {
        {"shorter than its header", [](Bytes& b) { b.resize(100); }},
        {"no version", [](Bytes& b) { b.resize(3); }},
        {"no tabs", [](Bytes& b) { Put16(b, 160, 0); }},
        {"a negative tab count", [](Bytes& b) { Put16(b, 160, 0x8000); }},
        {"more tabs than the file holds", [](Bytes& b) { Put16(b, 160, 40); }},
        {"a current tab past the last", [](Bytes& b) { Put16(b, 162, 2); }},
        {"a negative current tab", [](Bytes& b) { Put16(b, 162, 0xFFFF); }},
        {"a password longer than its field", [](Bytes& b) { b[4] = 16; }},
        {"a tab name without its end", [&](Bytes& b) { std::memset(&b[tab0], 'x', 32); }},
        {"a column order entry below -1", [&](Bytes& b) { Put16(b, tab0 + 42 + 6, 0xFFFE); }},
        {"more rows than the file holds", [&](Bytes& b) { Put32(b, tab0 + 170, 4); }},
        {"a row count that overflows", [&](Bytes& b) { Put32(b, tab1 + 170, 0xFFFFFFFF); }},
        {"a symbol without its end", [&](Bytes& b) { std::memset(&b[row0], 'A', 12); }},
        {"a row cut short", [](Bytes& b) { b.resize(b.size() - 1); }},
        {"bytes after the last row", [](Bytes& b) { b.push_back(0); }},
        {"a window with no size", [](Bytes& b) { Put16(b, 24, 100); }},
    };
    for (const Damage& d : damages) {
        Bytes file = Build(TwoTabs());
        d.apply(file);
        PortfolioDocumentContents contents;
        // A marker that no file contains. If it is still there after the failure, the decoder has
        // not touched the output.
        contents.fileVersion = 1234;
        EXPECT_EQ(DecodePortfolioDocument(file.data(), file.size(), &contents), kPortfolioDamagedErr) << d.what;
        EXPECT_EQ(contents.fileVersion, 1234u) << d.what << ": nothing handed out";
    }
}

TEST(PortfolioBytes, PasswordsAreKeptAsASaltedHashInTheirField)
{
    unsigned char field[16];
    // The password is longer than the 15 characters the field could hold in the clear, which works
    // because only a hash of it is stored.
    SetPortfolioPassword(field, "open sesame, a long one");
    EXPECT_TRUE(HasPortfolioPassword(field));
    EXPECT_TRUE(IsHashedPortfolioPassword(field));
    EXPECT_TRUE(PortfolioPasswordMatches(field, "open sesame, a long one"));
    EXPECT_FALSE(PortfolioPasswordMatches(field, "Open sesame, a long one"));
    EXPECT_FALSE(PortfolioPasswordMatches(field, ""));
    unsigned char again[16];
    SetPortfolioPassword(again, "open sesame, a long one");
    EXPECT_NE(std::memcmp(field, again, 16), 0) << "each hash has its own salt";

    // The older form, with a length byte and the characters. A length is at most 15, which is how
    // the field can be told from a hashed one, whose first byte is 0xFF.
    unsigned char clear[16] = {6, 's', 'e', 'c', 'r', 'e', 't'};
    EXPECT_FALSE(IsHashedPortfolioPassword(clear));
    EXPECT_TRUE(PortfolioPasswordMatches(clear, "secret"));
    EXPECT_FALSE(PortfolioPasswordMatches(clear, "Secret"));
    // A correct beginning is not enough; the lengths have to agree too.
    EXPECT_FALSE(PortfolioPasswordMatches(clear, "secre"));

    // An empty password removes the protection and is not hashed.
    SetPortfolioPassword(field, "");
    EXPECT_FALSE(HasPortfolioPassword(field));
}

TEST(PortfolioBytes, WindowsStayOnTheScreen)
{
    // Top, left, bottom, right: a screen 1024 wide and 768 high.
    const Rect screen{0, 0, 768, 1024};
    // Larger than the screen, or entirely above or left of it: the size is
    // the screen's at most and a strip of the top stays on it.
    Rect huge{40, 40, 21040, 28040};
    KeepPortfolioBoundsOnScreen(&huge, screen);
    EXPECT_EQ(huge, (Rect{0, 0, 768, 1024}));
    Rect above{-5000, -9000, -4600, -8000};
    KeepPortfolioBoundsOnScreen(&above, screen);
    // The window keeps its size of 1000 by 400. Its top moves to 0, and its left edge to -960, so
    // that 40 pixels remain in view to take hold of.
    EXPECT_EQ(above, (Rect{0, -960, 400, 40}));
    Rect low{800, 100, 1200, 700};
    KeepPortfolioBoundsOnScreen(&low, screen);
    // A window that starts below the screen, or to the right of it as in the next case, is put at
    // 25 from the top and 5 from the left with its size unchanged.
    EXPECT_EQ(low, (Rect{25, 5, 425, 605}));
    Rect right{100, 1100, 500, 1700};
    KeepPortfolioBoundsOnScreen(&right, screen);
    EXPECT_EQ(right, (Rect{25, 5, 425, 605}));
    Rect fine{100, 100, 500, 700};
    KeepPortfolioBoundsOnScreen(&fine, screen);
    EXPECT_EQ(fine, (Rect{100, 100, 500, 700}));
}

TEST(PortfolioBytes, OnlyPlainScriptNamesComeWithAVersion7Alert)
{
    struct Case {
        const char* script;
        bool converted;
    };
    // A name may contain spaces and an extension, and may be empty. A slash or a backslash
    // anywhere, or a leading dot, is refused, so an alert in a document cannot name a script
    // outside the folder of scripts.
    const Case cases[] = {{"Beep", true}, {"Send Mail.scpt", true}, {"", true}, {"../Beep", false},
                          {"/bin/sh", false}, {".hidden", false}, {"a\\b", false}};
    for (const Case& c : cases) {
        PortfolioEntry entry{};
        const Bytes alert = LegacyAlert(1, 1, 2, 12.5f, c.script, "params");
        std::memcpy(entry.legacy, alert.data(), alert.size());
        AlertEntryRec out;
        EXPECT_EQ(bool(ConvertLegacyPortfolioAlert(entry, "IBM", &out)), c.converted) << c.script;
        if (c.converted) {
            EXPECT_STREQ(out.ActionName, c.script);
            EXPECT_EQ(out.Verb, 2);
            EXPECT_STREQ(out.Parameters, "params");
        }
    }
    // An entry of zeros has no alert to convert, so nothing is written and no record needs to be
    // passed.
    PortfolioEntry none{};
    EXPECT_FALSE(ConvertLegacyPortfolioAlert(none, "IBM", nullptr));
}

// ---- Documents in windows ------------------------------------------------------------

class Document : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // The hook captures the fixture, so TearDown has to remove it before the fixture goes
        // away.
        SetAlertHook([this](const std::string& message, const std::string&) { fAlerts.push_back(message); });
        // A screen larger than the documents' windows: the headless one is
        // 800 by 600, and a window is kept within its screen.
        SetPortfolioScreenAreaProvider([] { return Rect{0, 0, 1024, 1280}; });
    }
    void TearDown() override
    {
        // The write fault and the hooks are global and would reach into the next test, also when
        // this one has stopped at a failed assertion.
        SetAtomicWriteFaultForTesting(false);
        SetSaveDialogHook({});
        SetAlertHook({});
        SetPortfolioAddNewAlertHook(nullptr);
        SetPortfolioScreenAreaProvider({});
        WindowRef alerts = nullptr;
        GetWindowOfType('Alrt', &alerts, nullptr);
        if (alerts) {
            auto* info = static_cast<AlertManagerWindowInfoStruct*>(GetWindowStorage(alerts));
            // The list of entries is reached through the record, so it is freed before the storage
            // of the window goes.
            std::free(info->entries);
            RemoveWindowStorage(alerts);
        }
    }

    // Answers the password window with these texts, one per attempt, then
    // cancels it when `cancel`.
    void AnswerPasswords(std::vector<std::string> answers, bool cancel = false)
    {
        // Call this before opening the document: the open call does not return until the question
        // is settled, so the answers have to come from a timer that fires while it waits.
        fAnswers = std::move(answers);
        fCancel = cancel;
        InstallEventLoopTimer(0.01, 0.01, [this](EventLoopTimerRef) {
            WindowRef w = WindowNamed("PortfolioPasswordWindow");
            // The timer also fires before the window is shown and after it has closed, and then
            // does nothing.
            if (!w || !IsWindowVisible(w))
                return;
            FourCC command = 'ok  ';
            // With the texts used up, the window is either cancelled or left alone, depending on
            // what the test asked for.
            if (fAnswers.empty()) {
                if (!fCancel)
                    return;
                command = 'not!';
            } else {
                SetControlCString(w, 'PTxt', 0, fAnswers.front().c_str());
                fAnswers.erase(fAnswers.begin());
                // Counts the texts entered and not a cancel. It is never reset here, so a test
                // that asks twice sets it back itself.
                ++fAsked;
            }
            Event e = MakeCommandEvent(command);
            SendEventToEventTarget(e, GetWindowEventTarget(w));
        }, &fTimer);
    }
    // To be called before the test ends, because the timer holds a pointer to the fixture.
    void StopAnswering()
    {
        if (fTimer)
            RemoveEventLoopTimer(fTimer);
        fTimer = nullptr;
    }

    fakefolio::PortfolioWindowScope fScope;
    std::vector<std::string> fAlerts;
    std::vector<std::string> fAnswers;
    bool fCancel = false;
    int fAsked = 0;
    EventLoopTimerRef fTimer = nullptr;
};

TEST_F(Document, ATwoTabDocumentComesBackByteForByteAfterTwoSaves)
{
    FileSpec spec = TwoTabs();
    // The second tab is current, so the columns and the sorting seen in the window below must be
    // those of "Tech".
    spec.currentTab = 1;
    const Bytes original = Build(spec);
    const std::string path = WriteTemp("Two Tabs.folio", original);
    const FSRef ref = Ref(path);
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    ASSERT_EQ(PortfolioWindows().size(), 1u);
    WindowRef window = PortfolioWindows()[0];
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    EXPECT_EQ(GetWindowTitle(window), "Two Tabs");
    EXPECT_EQ(GetWindowProxyPath(window), std::string(ref.path)) << "the window stands for its file";
    EXPECT_FALSE(IsWindowModified(window));
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(tw->document->currentTab, 1);
    EXPECT_EQ(tw->document->tabCount, 2);
    // The stored column numbers 0, 2, 23, 24 and 22 as the properties of the list view, in the
    // same order.
    EXPECT_EQ(GetListViewColumns(tw->browser), (std::vector<FourCC>{'Smbl', 'Pric', 'NShs', 'PPrc', 'Cmnt'}));
    EXPECT_EQ(GetListViewSortProperty(tw->browser), FourCC('Smbl'));
    // Rows come back at the head of their list, so each save reverses a tab's rows.
    EXPECT_EQ(Symbols(tw, 0), (std::vector<std::string>{"GE", "IBM"}));
    ASSERT_STREQ(GetAliasToTickerWindow(window)->path, path.c_str());

    // Marked as changed only to see that a successful save clears the mark.
    SetWindowModified(window, true);
    ASSERT_EQ(SaveTickerWindow(window, nullptr), noErr);
    EXPECT_FALSE(IsWindowModified(window));
    const Bytes once = ReadBytes(path);
    ASSERT_EQ(once.size(), original.size());
    EXPECT_EQ(std::memcmp(&once[164 + 174], &original[164 + 174 + 1488], 1488), 0) << "IBM now second";

    SendWindowCloseRequest(window);
    ASSERT_TRUE(PortfolioWindows().empty());
    // The second opening reverses the rows again, which brings them back to the order of the
    // original, so now the whole file can be compared.
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    ASSERT_EQ(SaveTickerWindow(PortfolioWindows()[0], nullptr), noErr);
    const Bytes twice = ReadBytes(path);
    ASSERT_EQ(twice.size(), original.size());
    for (size_t i = 0; i < original.size(); ++i)
        ASSERT_EQ(twice[i], original[i]) << "first difference at offset " << i;
}

TEST_F(Document, OpeningAFileThatIsShownAlreadyDoesNothing)
{
    const std::string path = WriteTemp("Shown.folio", Build(TwoTabs()));
    const FSRef ref = Ref(path);
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    // The same file under another spelling of its path, so a comparison of the two texts would not
    // find the open window.
    const FSRef sameFile = Ref(fs::path(path).parent_path().string() + "/./Shown.folio");
    EXPECT_EQ(OpenTickerWindowDocument(&sameFile), noErr);
    EXPECT_EQ(PortfolioWindows().size(), 1u);
}

TEST_F(Document, AVersion9FileOpensModifiedAndIsSavedAsVersion10)
{
    FileSpec spec = TwoTabs();
    spec.version = 9;
    const std::string path = WriteTemp("Nine.folio", Build(spec));
    const FSRef ref = Ref(path);
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    WindowRef window = PortfolioWindows().at(0);
    // The file has an older format than the one a save would write, so the window counts as
    // changed from the start.
    EXPECT_TRUE(IsWindowModified(window));
    ASSERT_EQ(SaveTickerWindow(window, nullptr), noErr);
    EXPECT_EQ(bytes::GetU32(ReadBytes(path).data()), 10u);
}

TEST_F(Document, AVersion7AlertGoesToTheAlertListAndLeavesTheRow)
{
    // The alert manager has to exist before documents can hand alerts to it through the hook.
    ASSERT_NE(InitializeAlertManager(nullptr, false), nullptr);
    SetPortfolioAddNewAlertHook(AddNewAlert);
    FileSpec spec = TwoTabs();
    spec.version = 7;
    spec.tabs[0].rows[0].legacy = LegacyAlert(1, 1, 1, 50, "Beep", "IBM is up");
    spec.tabs[0].rows[1].legacy = LegacyAlert(1, 0, 0, 0, "Unused", "");  // nothing to convert
    spec.tabs[1].rows[0].legacy = LegacyAlert(0, 2, 2, 1000, "../../bin/sh", "x");  // refused
    const std::string path = WriteTemp("Seven.folio", Build(spec));
    const FSRef ref = Ref(path);
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);

    WindowRef alerts = nullptr;
    GetWindowOfType('Alrt', &alerts, nullptr);
    const auto* info = static_cast<AlertManagerWindowInfoStruct*>(GetWindowStorage(alerts));
    // Only the alert of the first row arrives. The second has neither condition set, although it
    // is marked active, and the script name of the third contains slashes.
    ASSERT_EQ(info->count, 1);
    const AlertEntryRec& alert = info->entries[0];
    EXPECT_STREQ(alert.Symbol, "IBM");
    EXPECT_EQ(alert.IsActive, 1);
    EXPECT_EQ(alert.Nown, 1);
    EXPECT_EQ(alert.Verb, 1);
    EXPECT_FLOAT_EQ(alert.TriggerPoint, 50);
    EXPECT_STREQ(alert.ActionName, "Beep");
    EXPECT_STREQ(alert.Parameters, "IBM is up");
    // Version 7 alerts have no time of day and no mail address, so these fields must come out
    // empty and not with leftover bytes.
    EXPECT_EQ(alert.TimeOfDay, 0);
    EXPECT_STREQ(alert.EMailAdresee, "");

    WindowRef window = PortfolioWindows().at(0);
    EXPECT_TRUE(IsWindowModified(window));
    EXPECT_EQ(GetTickerWindowStruct(window)->document->fontSize, 13u);
    ASSERT_EQ(SaveTickerWindow(window, nullptr), noErr);
    const Bytes saved = ReadBytes(path);
    // The header has grown to the 164 bytes of version 10. The loop below expects zeros in the
    // legacy area of all three rows, also where the alert was not converted, so that no later
    // opening finds it again.
    ASSERT_EQ(saved.size(), 164u + 2 * 174 + 3 * 1488);
    for (size_t row : {164 + 174, 164 + 174 + 1488, 164 + 2 * 174 + 2 * 1488})
        for (size_t i = 0; i < 174; ++i)
            ASSERT_EQ(saved[row + 16 + 274 + i], 0) << "legacy byte " << i << " of the row at " << row;
}

TEST_F(Document, AFileTooOldIsNotOpenedButSaysSo)
{
    FileSpec spec = TwoTabs();
    spec.version = 5;
    const FSRef ref = Ref(WriteTemp("Five.folio", Build(spec)));
    // No error is returned, since the notice window has told the user already and an alert would
    // say it twice.
    EXPECT_EQ(OpenTickerWindowDocument(&ref), noErr);
    EXPECT_TRUE(PortfolioWindows().empty());
    WindowRef notice = WindowNamed("TWVersionTooOldWindow");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(IsWindowVisible(notice));
}

TEST_F(Document, ADamagedFileIsRefusedWithAMessage)
{
    Bytes file = Build(TwoTabs());
    Put32(file, 164 + 170, 1000);  // rows the file does not hold
    const FSRef ref = Ref(WriteTemp("Damaged.folio", file));
    // The registered tickers are counted before and after, as the check of a file must be finished
    // before any of its symbols is registered.
    const int registered = [] {
        int n = 0;
        for (TickerLLRec* t = g.tickerList; t; t = t->next)
            ++n;
        return n;
    }();
    EXPECT_EQ(OpenTickerWindowDocument(&ref), kPortfolioDamagedErr);
    EXPECT_TRUE(PortfolioWindows().empty());
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_NE(fAlerts[0].find("Damaged"), std::string::npos);
    int after = 0;
    for (TickerLLRec* t = g.tickerList; t; t = t->next)
        ++after;
    EXPECT_EQ(after, registered) << "nothing was registered";

    // Writing "x" makes sure that the folder exists, so only the file itself is missing. That
    // gives the file-not-found error and not the one for damage.
    const FSRef missing = Ref(WriteTemp("x", {}) + ".gone");
    EXPECT_EQ(OpenTickerWindowDocument(&missing), fnfErr);
}

TEST_F(Document, AFailedSaveLeavesTheOldFileWholeAndTheWindowModified)
{
    const Bytes original = Build(TwoTabs());
    const std::string path = WriteTemp("Kept.folio", original);
    const FSRef ref = Ref(path);
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    WindowRef window = PortfolioWindows().at(0);
    char symbol[16] = "AAPL";
    // The new row marks the window as changed and makes the next good save longer than the old
    // file by 1488 bytes.
    ASSERT_NE(RegisterAndAddQuoteToList(window, symbol, 3, 0, -1, nullptr), nullptr);
    ASSERT_TRUE(IsWindowModified(window));

    // From here on writing fails. The old file has to stay as it was, which is why a save writes
    // to a temporary file first.
    SetAtomicWriteFaultForTesting(true);
    EXPECT_NE(SaveTickerWindow(window, nullptr), noErr);
    EXPECT_TRUE(IsWindowModified(window));
    EXPECT_EQ(ReadBytes(path), original);
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        EXPECT_EQ(entry.path().filename().string().find("Kept.folio."), std::string::npos)
            << "no temporary file left: " << entry.path();

    SetAtomicWriteFaultForTesting(false);
    // The same window can be saved once writing works again, so the failure has left its contents
    // usable.
    EXPECT_EQ(SaveTickerWindow(window, nullptr), noErr);
    EXPECT_FALSE(IsWindowModified(window));
    EXPECT_EQ(ReadBytes(path).size(), original.size() + 1488);
}

TEST_F(Document, ANewWindowAsksForAFileAndTakesItsName)
{
    WindowRef window = NewTickerWindow(nullptr, true);
    char symbol[16] = "IBM";
    ASSERT_NE(RegisterAndAddQuoteToList(window, symbol, 3, 0, -1, nullptr), nullptr);
    // The empty file is written only to learn the folder and to have it created.
    const std::string folder = fs::path(WriteTemp("unused", {})).parent_path().string();
    std::string cancelLabel;
    SetSaveDialogHook([&](const SaveDialogOptions& options) {
        cancelLabel = options.cancelLabel;
        SaveDialogReply reply;
        reply.cancelled = false;
        reply.folder = folder;
        reply.name = "Growth";
        return reply;
    });
    // A Pascal string: the octal 012 is its length, the ten characters of "Don't Save". The dialog
    // gets it as the label of its cancel button.
    const unsigned char dontSave[] = "\012Don't Save";
    ASSERT_EQ(SaveTickerWindow(window, dontSave), noErr);
    EXPECT_EQ(cancelLabel, "Don't Save");
    EXPECT_EQ(GetWindowTitle(window), "Growth");
    ASSERT_NE(GetAliasToTickerWindow(window), nullptr);
    // The reply held only "Growth"; the extension is added while saving.
    EXPECT_EQ(std::string(GetAliasToTickerWindow(window)->path), folder + "/Growth.folio");
    EXPECT_EQ(ReadBytes(folder + "/Growth.folio").size(), 164u + 174 + 1488);

    // A cancelled dialog saves nothing and keeps the window modified.
    WindowRef other = NewTickerWindow(nullptr, true);
    char another[16] = "GE";
    RegisterAndAddQuoteToList(other, another, 3, 0, -1, nullptr);
    // A reply with its default values counts as cancelled.
    SetSaveDialogHook([](const SaveDialogOptions&) { return SaveDialogReply{}; });
    EXPECT_EQ(SaveTickerWindow(other, nullptr), userCanceledErr);
    EXPECT_TRUE(IsWindowModified(other));
    EXPECT_EQ(GetAliasToTickerWindow(other), nullptr);
    EXPECT_EQ(GetAliasToTickerWindow(nullptr), nullptr);
}

// Save As asks where also for a window that has its file; cancelling it
// leaves the window with that file and its name.
TEST_F(Document, SaveAsAsksWhereEvenWithAFileAndCancellingKeepsIt)
{
    WindowRef window = NewTickerWindow(nullptr, true);
    char symbol[16] = "IBM";
    ASSERT_NE(RegisterAndAddQuoteToList(window, symbol, 3, 0, -1, nullptr), nullptr);
    const std::string folder = fs::path(WriteTemp("unused", {})).parent_path().string();
    int asked = 0;
    std::string name = "First";
    SetSaveDialogHook([&](const SaveDialogOptions&) {
        ++asked;
        SaveDialogReply reply;
        // An empty name plays the part of the user cancelling the dialog.
        reply.cancelled = name.empty();
        reply.folder = folder;
        reply.name = name;
        return reply;
    });
    // Sends the command as a menu would, so the handler of the window is tested together with the
    // save.
    const auto command = [window](FourCC id) {
        Event e = MakeCommandEvent(id);
        return SendEventToEventTarget(e, GetWindowEventTarget(window));
    };
    ASSERT_EQ(command('save'), noErr);
    ASSERT_EQ(asked, 1);
    ASSERT_EQ(command('save'), noErr);
    EXPECT_EQ(asked, 1) << "Save writes the window's file unasked";

    name = "Second";
    ASSERT_EQ(command('svas'), noErr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(GetWindowTitle(window), "Second");
    EXPECT_EQ(std::string(GetAliasToTickerWindow(window)->path), folder + "/Second.folio");
    EXPECT_TRUE(fs::exists(folder + "/Second.folio"));
    EXPECT_TRUE(fs::exists(folder + "/First.folio")) << "the first file stays";

    name.clear();
    // Cancelling is no error for the command, which counts as handled, whereas SaveTickerWindow
    // itself returns userCanceledErr.
    ASSERT_EQ(command('svas'), noErr);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(GetWindowTitle(window), "Second");
    ASSERT_NE(GetAliasToTickerWindow(window), nullptr);
    EXPECT_EQ(std::string(GetAliasToTickerWindow(window)->path), folder + "/Second.folio");
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(Document, APasswordIsAskedBeforeTheWindowOpens)
{
    FileSpec spec = TwoTabs();
    spec.password = "fifteen chars!!";  // the most the field holds in the clear
    const std::string path = WriteTemp("Locked.folio", Build(spec));
    const FSRef ref = Ref(path);

    // The three wrong answers differ more finely each time: another word, another case of one
    // letter, and the last character missing. The fourth attempt is the last one allowed and still
    // opens the document.
    AnswerPasswords({"wrong", "Fifteen chars!!", "fifteen chars!", "fifteen chars!!"});
    EXPECT_EQ(OpenTickerWindowDocument(&ref), noErr);
    StopAnswering();
    EXPECT_EQ(fAsked, 4);
    ASSERT_EQ(PortfolioWindows().size(), 1u);
    WindowRef window = PortfolioWindows()[0];
    EXPECT_EQ(GetControlCString(window, 'Lock', 0, std::vector<char>(kControlCStringSize).data()),
              std::string("Locked"));

    // The clear password goes out hashed at the next save.
    ASSERT_EQ(SaveTickerWindow(window, nullptr), noErr);
    const Bytes saved = ReadBytes(path);
    // This first byte marks a hashed password. A clear one would have its length here, 15 at the
    // most.
    EXPECT_EQ(saved[4], 0xFF);
    EXPECT_EQ(std::search(saved.begin(), saved.end(), spec.password.begin(), spec.password.end()), saved.end());
    SendWindowCloseRequest(window);

    fAsked = 0;
    // The same password has to open the file now that only its hash is stored.
    AnswerPasswords({"fifteen chars!!"});
    EXPECT_EQ(OpenTickerWindowDocument(&ref), noErr);
    StopAnswering();
    EXPECT_EQ(fAsked, 1);
    EXPECT_EQ(PortfolioWindows().size(), 1u);
}

TEST_F(Document, FourWrongPasswordsOrCancellingOpenNothing)
{
    FileSpec spec = TwoTabs();
    spec.password = "secret";
    const FSRef ref = Ref(WriteTemp("Secret.folio", Build(spec)));

    // The right password comes fifth, after the last attempt, so it must never be asked for.
    AnswerPasswords({"a", "b", "c", "d", "secret"});
    EXPECT_EQ(OpenTickerWindowDocument(&ref), kPortfolioPasswordNotGivenErr);
    StopAnswering();
    EXPECT_EQ(fAsked, 4);
    EXPECT_TRUE(PortfolioWindows().empty());
    EXPECT_EQ(WindowNamed("PortfolioPasswordWindow"), nullptr) << "the question is gone";

    fAsked = 0;
    // One wrong text and then a cancel, which gives the same error as running out of attempts.
    AnswerPasswords({"a"}, true);
    EXPECT_EQ(OpenTickerWindowDocument(&ref), kPortfolioPasswordNotGivenErr);
    StopAnswering();
    EXPECT_EQ(fAsked, 1);
    EXPECT_TRUE(PortfolioWindows().empty());
}

// A 338-byte document whose window is 28,000 by 21,000 pixels opens a
// window no larger than the screen (which would otherwise take gigabytes of
// backing store), with or without a screen area given.
TEST_F(Document, HugeStoredBoundsOpenAWindowThatFitsTheScreen)
{
    const std::string path = testsupport::FixturePath("found/PortfolioDocument/huge-bounds.folio");
    const FSRef ref = Ref(path);
    // Without a provider the window is fitted to the area of the main screen.
    SetPortfolioScreenAreaProvider({});
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    ASSERT_EQ(PortfolioWindows().size(), 1u);
    const Rect screen = GetMainScreenAvailableBounds();
    const Rect bounds = GetWindowBounds(PortfolioWindows().at(0));
    // The window's least width (some 860 pixels, with its status line) is
    // above the headless screen's 800: far from the document's 28,000.
    EXPECT_LE(bounds.width(), std::max(screen.width(), 900));
    EXPECT_LE(bounds.height(), screen.height());
    // With no changes to save, the close request has nothing to ask and the window goes at once.
    SetWindowModified(PortfolioWindows().at(0), false);
    SendWindowCloseRequest(PortfolioWindows().at(0));
    ASSERT_TRUE(PortfolioWindows().empty());
    testsupport::RunOwnEventLoopFor(0.05);  // the closed window's list goes

    // 900 wide and 700 high, as the sides are top, left, bottom, right. The width is above the
    // least width of the window, so both sizes can be met exactly.
    SetPortfolioScreenAreaProvider([] { return Rect{0, 0, 700, 900}; });
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    const Rect small = GetWindowBounds(PortfolioWindows().at(0));
    EXPECT_EQ(small.width(), 900);
    EXPECT_EQ(small.height(), 700);
    EXPECT_GE(small.top, 0);
}

// A document larger than any portfolio (here 200 MB, most of it a hole) is
// refused with an alert before it is read.
TEST_F(Document, ADocumentLargerThan16MBIsRefusedUnread)
{
    std::vector<std::string> why;
    // Replaces the hook of the fixture, which keeps the message but not the explanation looked at
    // here.
    SetAlertHook([&why](const std::string&, const std::string& explanation) { why.push_back(explanation); });
    const std::string path = WriteTemp("Huge.folio", Build(TwoTabs()));
    // Growing the file this way writes no data, so the test stays quick and takes little space on
    // the disk.
    std::filesystem::resize_file(path, 200u << 20);
    const FSRef ref = Ref(path);
    EXPECT_EQ(OpenTickerWindowDocument(&ref), kPortfolioDamagedErr);
    EXPECT_TRUE(PortfolioWindows().empty());
    ASSERT_EQ(why.size(), 1u);
    EXPECT_NE(why[0].find("larger than 16 MB"), std::string::npos) << why[0];
    // At the limit the file is read (and judged by its records).
    std::filesystem::resize_file(path, kMaxPortfolioDocumentSize);
    // The result does not matter. The file is padded with zeros and may well be refused, only not
    // for its size, which is what the loop over the later alerts checks.
    OpenTickerWindowDocument(&ref);
    for (size_t i = 1; i < why.size(); ++i)
        EXPECT_EQ(why[i].find("larger than 16 MB"), std::string::npos) << why[i];
}

TEST_F(Document, AWindowSavedLowOnALargeScreenOpensAtTheTopLeft)
{
    FileSpec spec = TwoTabs();
    // 1000 wide and 300 high with its top at 900, below the screen of 768 set on the next line.
    spec.bounds = Rect{900, 300, 1200, 1300};
    SetPortfolioScreenAreaProvider([] { return Rect{0, 0, 768, 1024}; });
    const FSRef ref = Ref(WriteTemp("Low.folio", Build(spec)));
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    const Rect bounds = GetWindowBounds(PortfolioWindows().at(0));
    EXPECT_EQ(bounds.left, 5);
    EXPECT_EQ(bounds.top, 25);
    EXPECT_EQ(bounds.width(), 1000);
    EXPECT_EQ(bounds.height(), 300);
}

}  // namespace

namespace {

TEST_F(Document, TheSamplePortfolioOpensWithItsTwoTabs)
{
    const std::string path = BundleResourcePath("Sample Portfolio.folio");
    ASSERT_FALSE(path.empty());
    const Bytes bytes = ReadBytes(path);
    PortfolioDocumentContents contents;
    // The bundled document has to pass the same checks as any other file.
    ASSERT_EQ(DecodePortfolioDocument(bytes.data(), bytes.size(), &contents), noErr);
    EXPECT_EQ(contents.fileVersion, 10u);
    EXPECT_FALSE(HasPortfolioPassword(contents.header.password));

    const FSRef ref = Ref(path);
    ASSERT_EQ(OpenTickerWindowDocument(&ref), noErr);
    WindowRef window = PortfolioWindows().at(0);
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    EXPECT_EQ(GetWindowTitle(window), "Sample Portfolio");
    // It is stored in version 10, so opening it converts nothing and leaves the window unchanged.
    EXPECT_FALSE(IsWindowModified(window));
    ASSERT_EQ(tw->document->tabCount, 2);
    EXPECT_STREQ(GetTabRec(tw, 0)->name, "Market");
    EXPECT_STREQ(GetTabRec(tw, 1)->name, "Holdings");
    EXPECT_EQ(Symbols(tw, 0).size(), 8u);
    EXPECT_EQ(Symbols(tw, 1).size(), 4u);
    // The list view shows the rows of the current tab alone: the 8 of "Market", not all 12.
    EXPECT_EQ(CountListViewItems(tw->browser), 8);
}

}  // namespace
