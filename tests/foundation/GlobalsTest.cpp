// The global record's colour table and the 512-byte preferences record:
// its stored bytes and its start-up upgrades.
#include "foundation/Globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A stored record written by hand: version, the switches, two saved windows
// and the counters at their offsets.
std::vector<unsigned char> HandWrittenRecord(uint32_t version, uint32_t launchCount)
{
    // Bytes that are not set below stay zero. The stored values differ from what a first run
    // gives, such as 0 for the switches that start as 1, so the upgrade test can tell kept values
    // from reset ones.
    std::vector<unsigned char> b(kPrefsRecordSize, 0);
    // Numbers are stored with the highest byte first, whatever the machine's own order: version 7
    // becomes 00 00 00 07.
    auto u32 = [&](size_t at, uint32_t v) {
        b[at] = uint8_t(v >> 24), b[at + 1] = uint8_t(v >> 16), b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
    };
    auto u16 = [&](size_t at, uint16_t v) { b[at] = uint8_t(v >> 8), b[at + 1] = uint8_t(v); };
    u32(0, version);
    b[4] = 0;                // showQuoteOfTheDay
    b[5] = 0;                // syncHistoricalIntraday
    u32(6, 3);               // noConfirmFlags
    u32(10, 77);             // lastAnnouncementID
    u32(14, 1);              // showStatusWindow
    u16(18, 2);              // savedWindowCount
    // A saved window takes 14 bytes: type 4, alias ID 2 and four 2-byte edges. The first starts at
    // 20 and the second therefore at 34; 32 such entries fit before offset 468.
    u32(20, 'TikV');         // savedWindows[0]
    u16(24, 0);
    u16(26, 0), u16(28, 0), u16(30, 120), u16(32, 900);
    u32(34, 'TWin');         // savedWindows[1]
    u16(38, 1);
    u16(468, 0);             // refreshSeconds
    u16(470, 1);             // priceDecimals
    u32(472, launchCount);
    // The top bit is set, so a reading through a signed type would not compare equal.
    u32(476, 0xB0000000);    // lastVacationUpdate
    u16(480, 0);             // showTipOfTheDay
    return b;
}

}  // namespace

TEST(Globals, ResetZeroesTheRecordAndFillsTheColourTable)
{
    // Made non-zero first, since a record that was already zero would prove nothing about the
    // reset.
    g.threadCount = 5;
    g.now = 123;
    ResetGlobals();
    EXPECT_EQ(g.threadCount, 0);
    EXPECT_EQ(g.now, 0u);
    EXPECT_EQ(g.gray.red, 0xDEAD);
    EXPECT_EQ(g.pink.green, 0xCAFE);
    EXPECT_EQ(g.lightBlue.green, 0xF00D);
    EXPECT_EQ(g.darkGreen.green, 0x9000);
    EXPECT_EQ(g.darkRed.red, 0xA000);
    EXPECT_EQ(ColorTableEntry(0).blue, 0xFFFF);
    EXPECT_EQ(ColorTableEntry(16).red, 0x2000);
}

TEST(PrefsRecord, ReadsAndWritesTheStoredBytesFieldByField)
{
    const auto stored = HandWrittenRecord(7, 12);
    const PrefsRec p = PrefsFromBytes(stored.data(), stored.size());
    EXPECT_EQ(p.version, 7u);
    EXPECT_EQ(p.noConfirmFlags, 3u);
    EXPECT_EQ(p.lastAnnouncementID, 77u);
    EXPECT_EQ(p.savedWindowCount, 2);
    EXPECT_EQ(p.savedWindows[0].windowType, FourCC('TikV'));
    EXPECT_EQ(p.savedWindows[0].bounds, (Rect{0, 0, 120, 900}));
    EXPECT_EQ(p.savedWindows[1].windowType, FourCC('TWin'));
    EXPECT_EQ(p.savedWindows[1].aliasResID, 1);
    EXPECT_EQ(p.priceDecimals, 1);
    EXPECT_EQ(p.launchCount, 12u);
    EXPECT_EQ(p.lastVacationUpdate, 0xB0000000u);

    const auto written = PrefsToBytes(p);
    ASSERT_EQ(written.size(), 512u);
    // The comparison covers all 512 bytes, so a field at a wrong offset or stray data in an unused
    // byte shows up even if reading and writing agree with each other.
    EXPECT_EQ(std::vector<unsigned char>(written.begin(), written.end()), stored);
}

TEST(PrefsRecord, AShortRecordKeepsZerosAndACountPastTheTableIsCut)
{
    auto stored = HandWrittenRecord(7, 1);
    // Twenty bytes end just after the window count at offset 18. The count is kept as stored
    // although the entries it speaks of were cut off and read as zeros.
    PrefsRec p = PrefsFromBytes(stored.data(), 20);  // up to the saved-window table
    EXPECT_EQ(p.version, 7u);
    EXPECT_EQ(p.savedWindowCount, 2);
    EXPECT_EQ(p.savedWindows[0].windowType, 0u);
    EXPECT_EQ(p.launchCount, 0u);

    // The bytes 01 00 are 256 with the highest byte first. The count is limited to the table's
    // size, so a loop over it stays inside the array.
    stored[18] = 0x01;  // 256 entries
    stored[19] = 0x00;
    p = PrefsFromBytes(stored.data(), stored.size());
    EXPECT_EQ(p.savedWindowCount, kMaxSavedWindows);
    p = PrefsFromBytes(nullptr, 0);
    EXPECT_EQ(p.version, 0u);
}

TEST(PrefsRecord, StartUpUpgrades)
{
    // Settings are reset for version 3 and kept for version 5, which still gets the tip switch
    // turned on. A version above 7 keeps its settings but is set to 7. More than 2500 starts also
    // reset the settings, yet the start counter goes on: 2501 becomes 2502, while 2500 is still
    // within the limit.
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t launchCount;
        // expected after the upgrade
        uint8_t quote, sync;
        uint32_t noConfirm, announcement, status;
        uint16_t tip;
        uint32_t launches;
    } cases[] = {
        // name           ver launches quote sync noConf ann stat tip launches
        {"first run", 0, 0, 1, 1, 0, 0, 0, 1, 1},
        {"version 3", 3, 10, 1, 1, 0, 0, 0, 1, 11},
        {"version 5", 5, 10, 0, 0, 3, 77, 1, 1, 11},
        {"version 7", 7, 10, 0, 0, 3, 77, 1, 0, 11},
        {"later version", 9, 10, 0, 0, 3, 77, 1, 0, 11},
        {"over 2500 starts", 7, 2501, 1, 1, 0, 0, 0, 1, 2502},
        {"at 2500 starts", 7, 2500, 0, 0, 3, 77, 1, 0, 2501},
    };
    for (const Case& c : cases) {
        const auto stored = HandWrittenRecord(c.version, c.launchCount);
        // A first run has no stored bytes, so it begins with an empty record and not with the
        // hand-written one.
        PrefsRec p = c.version == 0 ? PrefsRec{} : PrefsFromBytes(stored.data(), stored.size());
        UpgradePrefs(p);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.version, 7u);
        EXPECT_EQ(p.showQuoteOfTheDay, c.quote);
        EXPECT_EQ(p.syncHistoricalIntraday, c.sync);
        EXPECT_EQ(p.noConfirmFlags, c.noConfirm);
        EXPECT_EQ(p.lastAnnouncementID, c.announcement);
        EXPECT_EQ(p.showStatusWindow, c.status);
        EXPECT_EQ(p.showTipOfTheDay, c.tip);
        EXPECT_EQ(p.launchCount, c.launches);
        // The stored value is 0 in each row, so a missing refresh interval is filled in even when
        // the version is current.
        EXPECT_EQ(p.refreshSeconds, 25);
        // The decimals rule runs only when the version was not current.
        EXPECT_EQ(p.priceDecimals, c.version == 7 && c.launchCount <= 2500 ? 1 : 2);
    }
}
