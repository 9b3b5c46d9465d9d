// The global record, its colour table and the preferences record's bytes.
#include "foundation/Globals.h"

#include "foundation/ByteOrder.h"

#include <cstring>

// Static storage starts as zeros, so until ResetGlobals has run every colour of the table reads as
// black.
GlobalsRec g;

const char* MainNib()
{
    return g.mainNib ? g.mainNib : "Larkspire";
}

namespace {
// The order must be that of the colour fields in GlobalsRec: ResetGlobals copies the table over
// them as one block, without looking at names.
constexpr RGBColor kColorTable[17] = {
    {0xFFFF, 0xFFFF, 0xFFFF},  // white
    {0xF580, 0xF580, 0xF580},  // lightGray
    {0xDEAD, 0xDEAD, 0xDEAD},  // gray
    {0x8888, 0x8888, 0x8888},  // mediumGray
    {0x6000, 0x6000, 0x6000},  // darkGray
    {0, 0, 0},                 // black
    {0, 0, 0xA000},            // blue
    {0, 0, 0x7000},            // darkBlue
    {0xFFFF, 0xCAFE, 0xCAFE},  // pink
    {0xBABE, 0x7000, 0x7000},  // lightRed
    {0xCAFE, 0x4000, 0x4000},  // red
    {0xA000, 0, 0},            // darkRed
    {0xDEAD, 0xF00D, 0xFFFF},  // lightBlue
    {0xCAFE, 0xFFFF, 0xCAFE},  // paleGreen
    {0x7000, 0xBABE, 0x7000},  // lightGreen
    {0x2000, 0xBABE, 0x2000},  // green
    {0x2000, 0x9000, 0x2000},  // darkGreen
};

// Treats the 17 separate colour fields as one array that starts at white. ResetGlobals writes and
// ColorTableEntry reads through it.
RGBColor* ColorSlots()
{
    return &g.white;
}
}  // namespace

// Seventeen entries put darkGreen 16 entries after white. Only the two ends are compared, so
// swapping two colours between them still compiles and must be matched in kColorTable.
static_assert(offsetof(GlobalsRec, darkGreen) - offsetof(GlobalsRec, white) == 16 * sizeof(RGBColor),
              "the colour table is 17 consecutive entries");

void ResetGlobals()
{
    // Pointers in the record are overwritten without freeing what they point to, so this belongs
    // before anything is stored in `g`. The colours must be copied after it.
    std::memset(static_cast<void*>(&g), 0, sizeof g);
    std::memcpy(ColorSlots(), kColorTable, sizeof kColorTable);
}

const RGBColor& ColorTableEntry(int index)
{
    // An index out of range is moved to the nearest end: -3 gives white and 40 gives darkGreen.
    return ColorSlots()[index < 0 ? 0 : index > 16 ? 16 : index];
}

std::array<unsigned char, kPrefsRecordSize> PrefsToBytes(const PrefsRec& p)
{
    // Fields are written one by one, so the bytes do not depend on the machine's byte order. Order
    // and widths must stay the same as in PrefsFromBytes.
    bytes::Writer w;
    w.u32(p.version);
    w.u8(p.showQuoteOfTheDay);
    w.u8(p.syncHistoricalIntraday);
    w.u32(p.noConfirmFlags);
    w.u32(p.lastAnnouncementID);
    w.u32(p.showStatusWindow);
    w.s16(p.savedWindowCount);
    // All 32 entries are written whatever savedWindowCount says: 20 bytes before them plus 32 * 14
    // = 448 put refreshSeconds at 468.
    for (const SavedWindowRec& s : p.savedWindows) {
        w.u32(s.windowType);
        w.s16(s.aliasResID);
        w.s16(s.bounds.top);
        w.s16(s.bounds.left);
        w.s16(s.bounds.bottom);
        w.s16(s.bounds.right);
    }
    w.s16(p.refreshSeconds);
    w.s16(p.priceDecimals);
    w.u32(p.launchCount);
    w.u32(p.lastVacationUpdate);
    w.u16(p.showTipOfTheDay);
    w.raw(p.reserved, sizeof p.reserved);
    std::array<unsigned char, kPrefsRecordSize> out{};
    // Copies a fixed 512 bytes, so the writer must hold at least that many: 468 up to here, then
    // 14 for the last fields and 30 reserved.
    std::memcpy(out.data(), w.bytes().data(), out.size());
    return out;
}

PrefsRec PrefsFromBytes(const unsigned char* data, size_t size)
{
    PrefsRec p{};
    // Null data is read as a block of size 0. The record then has version 0, and UpgradePrefs
    // applies its defaults.
    bytes::Reader r(data, data ? size : 0);
    p.version = r.u32();
    p.showQuoteOfTheDay = r.u8();
    p.syncHistoricalIntraday = r.u8();
    p.noConfirmFlags = r.u32();
    p.lastAnnouncementID = r.u32();
    p.showStatusWindow = r.u32();
    p.savedWindowCount = r.s16();
    for (SavedWindowRec& s : p.savedWindows) {
        s.windowType = r.u32();
        s.aliasResID = r.s16();
        s.bounds.top = r.s16();
        s.bounds.left = r.s16();
        s.bounds.bottom = r.s16();
        s.bounds.right = r.s16();
    }
    p.refreshSeconds = r.s16();
    p.priceDecimals = r.s16();
    p.launchCount = r.u32();
    p.lastVacationUpdate = r.u32();
    p.showTipOfTheDay = r.u16();
    r.raw(p.reserved, sizeof p.reserved);
    // A damaged count never lets a reader walk past the 32 entries.
    if (p.savedWindowCount < 0)
        p.savedWindowCount = 0;
    else if (p.savedWindowCount > kMaxSavedWindows)
        p.savedWindowCount = kMaxSavedWindows;
    return p;
}

void UpgradePrefs(PrefsRec& p)
{
    // From the 2502nd start on, every start re-applies all upgrade defaults.
    if (p.launchCount > 2500)
        p.version = 0;
    // Each nested test adds the defaults of an older step: version 6 gets only the tip, version 4
    // also the intraday setting, version 3 everything. A version above 7 passes this test too, but
    // gets just the minimum of 2 decimals and is set back to 7.
    if (p.version != kCurrentPrefsVersion) {
        if (p.priceDecimals < 2)
            p.priceDecimals = 2;
        if (p.version < 7) {
            p.showTipOfTheDay = 1;
            if (p.version < 5) {
                p.syncHistoricalIntraday = 1;
                if (p.version < 4) {
                    p.showQuoteOfTheDay = 1;
                    p.noConfirmFlags = 0;
                    p.lastAnnouncementID = 0;
                    p.showStatusWindow = 0;
                }
            }
        }
        p.version = kCurrentPrefsVersion;
    }
    // Outside the version test, so a stored 0 is replaced at each start.
    if (p.refreshSeconds == 0)
        p.refreshSeconds = 25;
    // Counted last, so the test at the top sees the number of earlier starts.
    p.launchCount += 1;
}
