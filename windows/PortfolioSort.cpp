// Portfolio sorting: one comparable value per column, then a strict less.
#include "windows/PortfolioSort.h"

#include "windows/PortfolioCells.h"
#include "windows/PortfolioRecords.h"
#include "windows/PortfolioServices.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace toolbox;

namespace {

// Decides whether one portfolio row comes before another for the column the list is sorted by. The
// callback finds the window's record through the list's owner, ViewOf turns each row id into
// pointers to its ticker, newest tick and holding, and CompareRows picks the value to compare from
// the four-character property. Its result is negative, 0 or positive, and only negative counts as
// "before". Symbols and names compare as plain bytes, comments through a folded copy. Nothing is
// kept between calls, so the pointers need to last for one comparison only.
constexpr OSType kAHChangeProperty = 0x41485FB6;

// NaN (0 / 0 in a ratio) would be neither below nor above anything and
// break the ordering; it sorts as 0.
float Key(float value)
{
    return std::isnan(value) ? 0.0f : value;
}

int Sign(float a, float b)
{
    // A NaN would give 0 against every number, so callers pass their values through Key or
    // DayPercent first.
    return a < b ? -1 : b < a ? 1 : 0;
}

int SignU(UInt32 a, UInt32 b)
{
    // Compared rather than subtracted: 5 - 7 in UInt32 wraps to 4294967294 and would look
    // positive.
    return a < b ? -1 : b < a ? 1 : 0;
}

int CompareBytes(const char* a, size_t aSize, const char* b, size_t bSize)
{
    // The fields have a fixed size and may be filled to the last byte, so the length search stops
    // at the field's end. When the shared part is equal the shorter text comes first: "IBM" before
    // "IBMX". Case counts here: "Z" comes before "a".
    const size_t aLength = strnlen(a, aSize);
    const size_t bLength = strnlen(b, bSize);
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0)
        return c;
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

// The base letter of a Latin-1 letter (U+00C0 to U+00FF), lower case; 0
// for the other characters of that block.
char BaseOfLatin1(unsigned code)
{
    // Indexed by code - 0xC0, 32 letters to a row. The \0 in each row stands at U+00D7 and U+00F7,
    // the multiplication and division signs, which have no base letter.
    static const char kBase[64 + 1] =
        "aaaaaaaceeeeiiiidnooooo\0ouuuuyts"  // U+00C0..U+00DF
        "aaaaaaaceeeeiiiidnooooo\0ouuuuyty";  // U+00E0..U+00FF
    const unsigned i = code - 0xC0;
    return i < 64 ? kBase[i] : 0;
}

// Texts folded for comparison: ASCII lower case, accented Latin letters to
// their base letter, everything else as its bytes.
std::string Fold(const char* text, size_t length)
{
    std::string folded;
    folded.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // In UTF-8 the lead byte C3 covers U+00C0 to U+00FF, and the low six bits of the next byte
        // give the offset. For C3 A9, A9 & 3F is 29, so the code is E9 and the result 'e'. A C3 at
        // the very end has no second byte and is copied as it is.
        if (c == 0xC3 && i + 1 < length) {
            const unsigned code = 0xC0 + (static_cast<unsigned char>(text[i + 1]) & 0x3F);
            if (const char base = BaseOfLatin1(code)) {
                folded.push_back(base);
                ++i;
                continue;
            }
        }
        folded.push_back(c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : char(c));
    }
    return folded;
}

// Borrowed pointers into the window's rows and tickers, valid only while neither changes. When
// ticker is null the other members are null too.
struct RowView {
    TickerRec* ticker = nullptr;
    const TickerLLRec* row = nullptr;  // in the current tab; null when elsewhere
    const PortfolioEntry* holding = nullptr;
    // The newest tick where the ring keeps it: a copy for every comparison
    // read 156 bytes of a ticker for a symbol sort that needs none of them.
    const GenericTickRec* n = nullptr;
};

float DayPercent(const GenericTickRec& n)
{
    // The divisor is the price before the day's change: price 105 and change 5 give 5 / 100, so 5
    // percent. A result above 500, including the infinity from a zero divisor, sorts as 0.
    const float x = n.dayChange / (n.price - n.dayChange) * 100.0f;
    return x > 500.0f ? 0.0f : Key(x);
}

// Both views must have a ticker, since n is dereferenced before the property is looked at;
// ComparePortfolioRows checks this.
int CompareRows(const RowView& one, const RowView& two, OSType property)
{
    const GenericTickRec& a = *one.n;
    const GenericTickRec& b = *two.n;
    switch (property) {
    case 'Smbl':
        return CompareBytes(one.ticker->symbol, sizeof one.ticker->symbol, two.ticker->symbol,
                            sizeof two.ticker->symbol);
    case 'Name':
        return CompareBytes(a.fullName, sizeof a.fullName, b.fullName, sizeof b.fullName);
    case 'LTSz': return SignU(a.lastTradeSize, b.lastTradeSize);
    case 'ATSz': return SignU(a.aveTradeSize, b.aveTradeSize);
    case 'NTds': return SignU(a.numberOfTrades, b.numberOfTrades);
    case 'Time': return SignU(a.time, b.time);
    case 'Vol ': return SignU(a.volume, b.volume);
    case 'Pric': return Sign(Key(a.price), Key(b.price));
    case 'Bid ': return Sign(Key(a.bid), Key(b.bid));
    case 'Ask ': return Sign(Key(a.ask), Key(b.ask));
    case 'AH_$': return Sign(Key(a.afterHoursPrice), Key(b.afterHoursPrice));
    case kAHChangeProperty: return Sign(Key(a.afterHoursChange), Key(b.afterHoursChange));
    case 'Divd': return Sign(Key(a.dividend), Key(b.dividend));
    case 'DayC': return Sign(Key(a.dayChange), Key(b.dayChange));
    case 'DayH': return Sign(Key(a.dayHigh), Key(b.dayHigh));
    case 'DayL': return Sign(Key(a.dayLow), Key(b.dayLow));
    case 'DayO': return Sign(Key(a.dayOpen), Key(b.dayOpen));
    case 'YHgh': return Sign(Key(a.yearHigh), Key(b.yearHigh));
    case 'YLow': return Sign(Key(a.yearLow), Key(b.yearLow));
    case 'DivY': return Sign(Key(a.dividend / a.price), Key(b.dividend / b.price));
    case 'D%Ch': return Sign(DayPercent(a), DayPercent(b));
    case 'PVal':
        return Sign(Key(RowHoldingValue(one.row)), Key(RowHoldingValue(two.row)));
    case 'PChg':
    case 'NChg':
    case 'Prf%': {
        // One call serves three columns: 'PChg' asks for the day's profit, 'Prf%' for a
        // percentage, and 'NChg' for neither.
        const Boolean day = property == 'PChg';
        const Boolean percent = property == 'Prf%';
        return Sign(Key(RowProfit(one.row, day, percent)), Key(RowProfit(two.row, day, percent)));
    }
    case 'Cmnt': {
        // The comment is a Pascal string: byte 0 is the length and the text starts at byte 1. A
        // row without a holding compares as empty text.
        const unsigned char* ca = one.holding ? one.holding->comment : nullptr;
        const unsigned char* cb = two.holding ? two.holding->comment : nullptr;
        return CompareTextsIgnoringCaseAndMarks(ca ? reinterpret_cast<const char*>(ca + 1) : "", ca ? ca[0] : 0,
                                                cb ? reinterpret_cast<const char*>(cb + 1) : "", cb ? cb[0] : 0);
    }
    case 'NShs':
        return Sign(Key(one.holding ? one.holding->shares : 0), Key(two.holding ? two.holding->shares : 0));
    case 'PPrc':
        return Sign(Key(one.holding ? one.holding->purchasePrice : 0),
                    Key(two.holding ? two.holding->purchasePrice : 0));
    default:  // TickerBar, Graph: no order of their own
        return 0;
    }
}

RowView ViewOf(TickerWindowStruct* tw, UInt32 id)
{
    RowView view;
    short tab = -1;
    TickerLLRec* row = GetRowByID(tw, id, &tab);
    view.ticker = row ? row->ticker : nullptr;
    if (!view.ticker)
        return view;
    // The double modulo keeps the index inside the ring even for a negative newestTick: -1 gives
    // kTickRingSize - 1.
    view.n = &view.ticker->ticks[(view.ticker->newestTick % kTickRingSize + kTickRingSize) % kTickRingSize];
    // Quotes are found for a row in any tab, but holding columns count only for the tab on show.
    view.row = tab == tw->document->currentTab ? row : nullptr;
    view.holding = view.row ? view.row->entry : nullptr;
    return view;
}

}  // namespace

int CompareTextsIgnoringCaseAndMarks(const char* a, size_t aLength, const char* b, size_t bLength)
{
    const std::string fa = Fold(a ? a : "", a ? aLength : 0);
    const std::string fb = Fold(b ? b : "", b ? bLength : 0);
    return fa.compare(fb) < 0 ? -1 : fa.compare(fb) > 0 ? 1 : 0;
}

Boolean ComparePortfolioRows(TickerWindowStruct* tw, UInt32 one, UInt32 two, OSType sortProperty)
{
    const RowView a = ViewOf(tw, one);
    const RowView b = ViewOf(tw, two);
    // Unknown rows form one class after the known ones.
    if (!a.ticker || !b.ticker)
        return a.ticker != nullptr && b.ticker == nullptr;
    return CompareRows(a, b, sortProperty) < 0;
}

Boolean TickerWindowDataBrowserItemCompare(ListViewRef browser, UInt32 one, UInt32 two, OSType sortProperty)
{
    return ComparePortfolioRows(GetTickerWindowStruct(GetListViewOwner(browser)), one, two, sortProperty);
}

void InstallPortfolioSortService()
{
    // A lambda without captures converts to the plain function pointer the entry needs, and turns
    // Boolean into bool.
    gPortfolioServices.compareRows = [](ListViewRef browser, UInt32 one, UInt32 two, OSType property) -> bool {
        return TickerWindowDataBrowserItemCompare(browser, one, two, property);
    };
}
