// The option strategy model: the chain fetch, the ten setups (legs, price
// and profit ranges, report), the cash balance and the position value.
#include "options/OptionStrategy.h"

#include "engine/TickRecords.h"
#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/PtrBlocks.h"
#include "foundation/Strings.h"
#include "options/BlackScholes.h"
#include "toolbox/TextViews.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace toolbox;

namespace {

// Interest rate as a fraction, 0.045 a year. The volatility solve and the pricing in
// ComputeTradeCost must share it, or the model would not return the quoted mid.
constexpr float kRate = 4.5f / 100.0f;
// Headroom on the profit axis, in the same money units as the balance; it is no broker margin and
// enters no cost.
constexpr float kMargin = 200;

// Halfway between bid and ask: 2.10 and 2.30 give 2.20. Costs, the report and the implied
// volatility all start from this price.
float Mid(const GenericOptionTickRec& r)
{
    return (r.bid + r.ask) / 2;
}

}  // namespace

OptionStrategy::~OptionStrategy()
{
    DisposePtr(fQuery.table);
}

// The bounds check the setups lean on: entries are computed by adding offsets to a base, so they
// may be negative or too large, and then come back as null. With 3 strikes, entries 0 to 5 are
// valid.
const GenericOptionTickRec* OptionStrategy::Record(SInt32 entry) const
{
    if (!fQuery.table || entry < 0 || entry >= 2 * fStrikeCount)
        return nullptr;
    return OptionTableRecords(fQuery.table) + entry;
}

// Takes ownership of the table and releases the previous one. Passing the block already held frees
// nothing and just recounts it, which GetData uses after a download has filled fQuery.table.
void OptionStrategy::SetChain(Ptr table)
{
    if (table != fQuery.table)
        DisposePtr(fQuery.table);
    fQuery.table = table;
    // Two records make a strike, so an odd last record is out of reach: 7 records count as 3
    // strikes.
    fStrikeCount = table ? SInt32(OptionTableCount(table) / 2) : 0;
    if (fStrikeCount == 0)
        fLegCount = 0;  // the legs of an earlier chain name records that are gone
}

void OptionStrategy::GetData()
{
    if (!fWindow)
        return;
    char text[kControlCStringSize];
    GetControlCString(fWindow, 'ETxt', 0, text);
    // Only a symbol the engine would send goes into the page's address; an
    // empty or refused one has no chain, as a fetch without strikes.
    if (!text[0] || !SymbolRefusalMessage(text, kOptionHistoryTickType).empty()) {
        SetChain(nullptr);
        ShowNoData();
        return;
    }
    std::memcpy(fQuery.symbol, text, strnlen(text, sizeof fQuery.symbol - 1));
    fQuery.symbol[strnlen(text, sizeof fQuery.symbol - 1)] = 0;
    // A month control reading 0 is taken as 1.
    const long month = GetControlValueByID(fWindow, 'PopM', 0);
    fQuery.month = SInt32(month == 0 ? 1 : month);
    fQuery.onThread = false;
    // Dropping the old chain before the download sets the strike and leg counts to 0, so a redraw
    // or report meanwhile finds no legs pointing into freed records.
    SetChain(nullptr);
    fQuery.table = NewPtrClear(0);
    // Counts the fetch in progress, during which the window may be asked to close; that request is
    // then carried out below, after the call has returned and stopped using fQuery.
    ++fBusy;
    AquireOptionsQuotes(&fQuery);
    --fBusy;
    SetChain(fQuery.table);
    // A pending close comes first: no sheet, setup or redraw is started for a window that is going
    // away.
    if (fClosePending) {
        CloseWhenIdle();
        return;
    }
    if (fStrikeCount == 0) {
        ShowNoData();
        return;
    }
    FitDaysSliderToChain();
    SetupDataForStrategy();
    if (fGraph)
        fGraph->SetNeedsDisplay();
}

// The sheet is built on first need and kept for later calls. If building fails the pointer is
// reset, so the next call tries again.
void OptionStrategy::ShowNoData()
{
    if (!fNoDataSheet) {
        if (CreateWindowFromNib("OptionStrategy", "noData", &fNoDataSheet) != noErr || !fNoDataSheet) {
            fNoDataSheet = nullptr;
            return;
        }
        InstallEventHandler(GetWindowEventTarget(fNoDataSheet), OptionStrategyWindowEventHandlerProc,
                            {{kEventClassCommand, kEventCommandProcess}}, this);
    }
    ShowSheetWindow(fNoDataSheet, fWindow);
    if (fGraph)
        fGraph->SetNeedsDisplay();
}

// Choosing a setup replaces legs, ranges and report together. When a setup cannot place its legs
// it returns early, leaving no legs but the previous ranges and report text.
void OptionStrategy::SetupDataForStrategy()
{
    switch (GetControlValueByID(fWindow, 'PopM', 1)) {
    case 1: SetupDataBuyCalls(); break;
    case 2: SetupDataBuyPuts(); break;
    case 3: SetupDataForLongButterfly(); break;
    case 4: SetupDataForShortButterfly(); break;
    case 5: SetupDataForBuyStraddle(); break;
    case 6: SetupDataForSellStraddle(); break;
    case 7: SetupDataForBuyStrangle(); break;
    case 8: SetupDataForSellStrangle(); break;
    case 9: SetupDataForBullSpread(); break;
    case 10: SetupDataForBearSpread(); break;
    default: break;
    }
}

// ---- Legs and ranges -------------------------------------------------------------

SInt32 OptionStrategy::FindBase(Base kind, StrikeChoice choice) const
{
    const char flag = kind == Base::Call ? 'C' : 'P';
    SInt32 base = -1;
    // The records of the last strike are never examined.
    for (SInt32 i = 0; i <= 2 * fStrikeCount - 3; ++i) {
        const GenericOptionTickRec* r = Record(i);
        if (!r || r->callPut != flag)
            continue;
        if (r->strike >= r->underlyingPrice)
            break;
        base = i;
    }
    if (base < 0 || choice == StrikeChoice::Ignored)
        return base;
    // Moves one strike down or up, two records at a time. The result is not checked here; from
    // entry 0 a step down gives -2, which SetLegs refuses.
    switch (GetControlValueByID(fWindow, 'cChe', 0)) {
    case 2: base -= 2; break;
    case 3: base += 2; break;
    default: break;
    }
    return base;
}

// The count stays 0 until every leg has been checked, so a refused strategy leaves no half-built
// position. Callers must stop on false, since Strike and Report dereference the leg records
// unchecked.
bool OptionStrategy::SetLegs(std::initializer_list<StrategyLeg> legs)
{
    fLegCount = 0;
    SInt32 n = 0;
    for (const StrategyLeg& leg : legs) {
        if (!Record(leg.entry) || n >= kStrategyLegCapacity)
            return false;  // a leg outside the chain: no strategy
        fLegs[n++] = leg;
    }
    fLegCount = n;
    return n > 0;
}

float OptionStrategy::Strike(int leg) const
{
    return Record(fLegs[leg].entry)->strike;
}

// The half-width is cut to whole units: 15 percent of 52.50 is 7.875, cut to 7, giving 45.50 to
// 59.50.
void OptionStrategy::SetPercentRange(float strike, float percent)
{
    const float w = std::trunc(strike * percent / 100.0f);
    fXMax = strike + w;
    fXMin = strike - w;
}

// Needs two legs at different strikes, the lower first. Strikes 50 and 55 give a step of 5 and an
// upper end of 65; the lower end is 40 from leg 0, or 45 from leg 1, which centres the range on
// the second strike.
void OptionStrategy::SetStepRange(int referenceLeg)
{
    const float d = Strike(1) - Strike(0);
    fXMax = Strike(1) + d + d;
    fXMin = Strike(referenceLeg) - 2 * d;
}

// The ranges are stored even without a graph. Setups must set the price range first, as the profit
// limits are often worked out at its ends.
void OptionStrategy::ApplyRanges(float low, float high)
{
    fYMin = low;
    fYMax = high;
    if (fGraph) {
        fGraph->setMinMax_XAxis(fXMin, fXMax);
        fGraph->setMinMax_YAxis(fYMin, fYMax);
    }
}

// The header is itself a format and must hold exactly one %s, for the symbol.
void OptionStrategy::Report(const char* header)
{
    if (!fReport)
        return;
    char line[160];
    std::snprintf(line, sizeof line, header, Record(fLegs[0].entry)->symbol);
    InsertTextAtSelection(fReport, line);
    for (SInt32 i = 0; i < fLegCount; ++i) {
        const GenericOptionTickRec& r = *Record(fLegs[i].entry);
        const float units = float(fLegs[i].quantity * fContracts);
        const float cost = Mid(r) * units * kSharesPerContract;
        const bool call = r.callPut == 'C';
        // Cost is computed positive; the minus sign for a purchase is part of the text, matching
        // the sign ComputeTradeCost gives it.
        const char* format = fLegs[i].buy ? (call ? "\nBuy %.0f Call strike:%.2f px=%.2f cost:-%.2f"
                                                  : "\nBuy %.0f Put strike:%.2f px=%.2f cost:-%.2f")
                                          : (call ? "\nSell %.0f Call strike:%.2f px=%.2f cost:%.2f"
                                                  : "\nSell %.0f Put strike:%.2f px=%.2f cost:%.2f");
        std::snprintf(line, sizeof line, format, units, r.strike, Mid(r), cost);
        InsertTextAtSelection(fReport, line);
    }
    std::snprintf(line, sizeof line, "\nBalance: %.2f\n", ComputeTradeCost());
    InsertTextAtSelection(fReport, line);
}

// ---- The ten setups --------------------------------------------------------------

void OptionStrategy::SetupDataBuyCalls()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 1, 1}}))
        return;
    SetPercentRange(Strike(0), 15);
    // The balance is negative for a purchase, so it is the most a bought call can lose; the top is
    // the payoff at the right edge plus that balance.
    const float c = ComputeTradeCost();
    ApplyRanges(c - kMargin, ComputeTradeCost(fXMax, 0) + c);
    Report("Buy Calls on %s");
}

void OptionStrategy::SetupDataBuyPuts()
{
    const SInt32 b = FindBase(Base::Put, StrikeChoice::Ignored);
    if (fStrikeCount == 0 || !SetLegs({{b, 1, 1}}))
        return;
    SetPercentRange(Strike(0), 8);
    const float c = ComputeTradeCost();
    // A put gains as the price falls, so the top is taken at the left edge.
    ApplyRanges(c - kMargin, ComputeTradeCost(fXMin, 0) + c);
    Report("Buy Puts on %s");
}

void OptionStrategy::SetupDataForLongButterfly()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 1, 1}, {b + 2, 0, 2}, {b + 4, 1, 1}}))
        return;
    SetStepRange(1);
    const float c = ComputeTradeCost();
    // The payoff peaks at the middle strike: with 50, 55 and 60 it is 5 per share at 55, and 0 at
    // or beyond the outer strikes.
    ApplyRanges(c - kMargin, ComputeTradeCost(Strike(1), 0) + c + kMargin);
    Report("Long Butterfly on %s");
}

void OptionStrategy::SetupDataForShortButterfly()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 0, 1}, {b + 2, 1, 2}, {b + 4, 0, 1}}))
        return;
    SetStepRange(1);
    const float c = ComputeTradeCost();
    // The long butterfly's signs turned round: the worst case is at the middle strike, the best is
    // keeping the opening balance.
    ApplyRanges(ComputeTradeCost(Strike(1), 0) + c - kMargin, c + kMargin);
    Report("Short Butterfly on %s");
}

void OptionStrategy::SetupDataForBuyStraddle()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 1, 1}, {b + 1, 1, 1}}))
        return;
    // Both legs are meant to share a strike, the put following its call, so a step range would
    // have no width; a percentage is used instead.
    SetPercentRange(Strike(1), 15);
    const float c = ComputeTradeCost();
    ApplyRanges(c - kMargin, ComputeTradeCost(fXMin, 0) + c);
    Report("Buy Straddle on %s");
}

void OptionStrategy::SetupDataForSellStraddle()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 0, 1}, {b + 1, 0, 1}}))
        return;
    SetPercentRange(Strike(1), 8);
    const float c = ComputeTradeCost();
    ApplyRanges(ComputeTradeCost(fXMin, 0) + c - kMargin, c + kMargin);
    Report("Sell Straddle on %s");
}

void OptionStrategy::SetupDataForBuyStrangle()
{
    const SInt32 b = FindBase(Base::Put, StrikeChoice::Ignored);
    if (fStrikeCount == 0 || !SetLegs({{b, 1, 1}, {b + 1, 1, 1}}))
        return;
    // The legs are the put below the price and the record after it, taken as the next strike's
    // call. Both edges lie two steps beyond a strike, so either would give the same payoff.
    SetStepRange(0);
    const float c = ComputeTradeCost();
    ApplyRanges(c - kMargin, ComputeTradeCost(fXMin, 0) + c);
    Report("Buy Strangle on %s");
}

void OptionStrategy::SetupDataForSellStrangle()
{
    const SInt32 b = FindBase(Base::Put, StrikeChoice::Ignored);
    if (fStrikeCount == 0 || !SetLegs({{b, 0, 1}, {b + 1, 0, 1}}))
        return;
    SetStepRange(0);
    const float c = ComputeTradeCost();
    ApplyRanges(ComputeTradeCost(fXMin, 0) + c, c + kMargin);
    Report("Sell Strangle on %s");
}

void OptionStrategy::SetupDataForBullSpread()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 1, 1}, {b + 2, 0, 1}}))
        return;
    SetStepRange(0);
    const float c = ComputeTradeCost();
    // At the left edge both calls are worthless; at the right edge the gain is capped at the
    // strike step, for 50 and 55 at price 65: 15 - 10 = 5 per share.
    ApplyRanges(ComputeTradeCost(fXMin, 0) + c - kMargin, ComputeTradeCost(fXMax, 0) + c + kMargin);
    Report("Bull spread on %s");
}

void OptionStrategy::SetupDataForBearSpread()
{
    const SInt32 b = FindBase(Base::Call, StrikeChoice::Applies);
    if (fStrikeCount == 0 || !SetLegs({{b, 0, 1}, {b + 2, 1, 1}}))
        return;
    SetStepRange(0);
    const float c = ComputeTradeCost();
    // The bull spread reversed, so the worst case moves to the right edge and the best to the
    // left.
    ApplyRanges(ComputeTradeCost(fXMax, 0) + c - kMargin, ComputeTradeCost(fXMin, 0) + c + kMargin);
    Report("Bear spread on %s");
}

// ---- Balance and value ------------------------------------------------------------

float OptionStrategy::ComputeTradeCost()
{
    float balance = 0;
    for (SInt32 i = 0; i < fLegCount; ++i) {
        const GenericOptionTickRec* r = Record(fLegs[i].entry);
        if (!r)
            return 0;
        const float amount = float(fLegs[i].quantity * fContracts * kSharesPerContract) * Mid(*r);
        balance += fLegs[i].buy ? -amount : amount;
    }
    return balance;
}

// Value of the legs at a supposed price with the given number of days left, without the opening
// cash; profit is this plus ComputeTradeCost(). Bought legs count positive here, the reverse of
// the balance.
float OptionStrategy::ComputeTradeCost(float price, long day)
{
    if (fLegCount == 0 || !Record(fLegs[0].entry))
        return 0;
    // An expiration already past leaves no days, not an unsigned wrap.
    const UInt32 expiration = Record(fLegs[0].entry)->expiration;
    // Whole days only: the integer division turns ten and a half days into 10.
    const float n = expiration > g.now ? float((expiration - g.now) / 86400) : 0.0f;
    const float years = n / 365.0f;
    float value = 0;
    for (SInt32 i = 0; i < fLegCount; ++i) {
        const GenericOptionTickRec* r = Record(fLegs[i].entry);
        if (!r)
            return 0;
        const bool call = r->callPut == 'C';
        const float K = r->strike;
        float perShare;
        if (day == 0) {
            // On the last day just the intrinsic value remains: a 50 call at price 53 is worth 3,
            // a 50 put 0.
            perShare = call ? (price > K ? price - K : 0) : (price < K ? K - price : 0);
        } else {
            // Volatility is derived from today's quote, so it uses the quoted underlying and the
            // full time to expiration, not the supposed price and day. It comes back in percent,
            // hence the division by 100 below.
            const float volatility = ComputePutCallVolatilityBlackScholes(
                call ? kCallOptionType : kPutOptionType, K, years, r->underlyingPrice, kRate, Mid(*r));
            const float T = float(double(day) / 365.0);
            const float callValue = ComputeBlackScholesOptionPrice(K, T, price, kRate, volatility / 100.0f);
            // The pricing function yields a call, so a put follows from put-call parity: call
            // minus price plus the discounted strike.
            perShare = call ? callValue : float(callValue - price + K * std::exp(-double(kRate) * double(T)));
        }
        const float amount = float(fLegs[i].quantity * fContracts * kSharesPerContract) * perShare;
        value += fLegs[i].buy ? amount : -amount;
    }
    return value;
}
