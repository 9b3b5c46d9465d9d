// The simulated trader.
#include "charts/DecisionMaker.h"

#include "charts/GraphData.h"
#include "charts/QuoteObject.h"
#include "engine/Modules.h"
#include "foundation/ControlUtils.h"
#include "toolbox/Events.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr OSType kBuyEventKind = 'Xbuy';
constexpr OSType kSellEventKind = 'Xsel';
constexpr FourCC kTimeParam = 'xTim';
constexpr FourCC kTextParam = 'xTi{';
constexpr FourCC kPriceParam = 'xTiz';

// A decimal number of the field, or `fallback` when the text is not one.
float FieldNumber(toolbox::WindowRef window, SInt32 id, float fallback)
{
    const std::string text = GetControlCFString(window, 'ETxt', id);
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    // strtof leaves end at the start when it could read nothing. It also accepts words such as
    // "inf" and "nan", which isfinite turns into the fallback.
    if (end == text.c_str() || !std::isfinite(value))
        return fallback;
    return value;
}

}  // namespace

DecisionMaker::DecisionMaker(ModuleRec* module)
{
    moduleID = module ? module->pluginID : 0;
    if (toolbox::CreateWindowFromNib("graph", "Trader", &window) != noErr)
        window = nullptr;
    // The window has to be opened before this call, because InitTrading writes the zero counters
    // and reads the entry fields through it. Without a window those steps are skipped and the
    // built-in defaults stay.
    InitTrading();
    LoadDataFromUI();
    if (window)
        toolbox::ShowWindow(window);
}

DecisionMaker::~DecisionMaker()
{
    // The validity test keeps a window that is already gone from being disposed of a second time.
    if (window && toolbox::IsValidWindowRef(window))
        toolbox::DisposeWindow(window);
}

// An index outside 0..ringSize-1 gives slot 0 instead of failing. ringSize is 100, so only the
// first part of the larger samples array is in use.
AIData& DecisionMaker::Sample(short index)
{
    // Every index stays inside the ring.
    if (index < 0 || index >= ringSize)
        index = 0;
    return samples[index];
}

void DecisionMaker::ShowCounter(SInt32 id, UInt32 value)
{
    if (window)
        SetControlCFString(window, 'trad', id, std::to_string(value));
}

void DecisionMaker::InitTrading()
{
    // Every slot now has time 0 and currentIndex is 0. A first value with a nonzero time therefore
    // opens slot 1, while a time of 0 would match slot 0.
    std::memset(samples, 0, sizeof samples);
    std::memset(valueCounts, 0, sizeof valueCounts);
    RSIState = stochasticState = 0;
    signalPending = 0;
    MACDSeen = 0;
    MACDRemembered = 0;
    wins = trades = longs = shorts = 0;
    currentIndex = 0;
    ringSize = kTraderRingSize;
    entryTime = 0;
    entryPrice = 0;
    inTrade = 0;
    isLong = 0;
    // These four values must be set before LoadDataFromUI runs, which falls back on the current
    // shares, stop and target when a field holds no number.
    shares = 250;
    cash = 25000;
    profitTarget = 1.0f;
    stop = 0.5f;
    // Counter ids: 0 is trades, 1 wins, 2 longs, 3 shorts.
    for (SInt32 id = 0; id < 4; ++id)
        ShowCounter(id, 0);
    LoadDataFromUI();
}

void DecisionMaker::LoadDataFromUI()
{
    cash = 25000;
    if (!window)
        return;
    // Field 0 is output only: the balance is written here and by EndTrade but not read back,
    // whereas fields 1 to 3 are input.
    SetControlCFString(window, 'ETxt', 0, "25000");
    shares = FieldNumber(window, 1, shares);
    stop = FieldNumber(window, 2, stop);
    profitTarget = FieldNumber(window, 3, profitTarget);
}

// Finds the slot for a time by comparing it with the current slot alone. Any other time, even an
// earlier one, opens the next slot, so all values of one time must arrive together to share a
// sample.
short DecisionMaker::GetIndexFromTime(unsigned long time)
{
    if (currentIndex < 0 || currentIndex >= ringSize)
        currentIndex = 0;
    if (samples[currentIndex].time == UInt32(time))
        return currentIndex;
    // After slot 99 the ring goes back to slot 0 and overwrites the oldest sample. Only the time
    // is set here; AddData fills in the rest value by value.
    currentIndex = SInt16(currentIndex + 1 >= ringSize ? 0 : currentIndex + 1);
    samples[currentIndex].time = UInt32(time);
    return currentIndex;
}

void DecisionMaker::AddData(unsigned long time, short kind, float value)
{
    // The kind is also the index into valueCounts, so it must be checked before the count goes up.
    if (kind < 0 || kind >= kTraderKindCount)
        return;
    ++valueCounts[kind];
    const short index = GetIndexFromTime(time);
    AIData& s = samples[index];
    switch (kind) {
    case kTraderPrice: s.price = value; break;
    case kTraderUpperBand: s.upperBand = value; break;
    case kTraderLowerBand: s.lowerBand = value; break;
    case kTraderRSI: s.RSI = value; break;
    case kTraderStochasticK: s.stochasticK = value; break;
    case kTraderStochasticD: s.stochasticD = value; break;
    case kTraderMACD: s.MACD = value; break;
    case kTraderMACDSignal: s.MACDSignal = value; break;
    default: break;
    }
    // A price is what triggers a decision, so the stochastic values of the same time must be fed
    // before it. The 15th price after a reset is the first to count. Entry is tried first and the
    // exit test then runs on the same sample, so a trade can open and close on one price.
    if (kind == kTraderPrice && valueCounts[kTraderPrice] > 14) {
        RunDecisionMakingProcess(currentIndex);
        EndTrade(index, 0);
    }
}

void DecisionMaker::RunDecisionMakingProcess(short index)
{
    // Warm-up: nothing is entered until 12 MACD signal values have come in since the last reset,
    // although the entry itself is judged from the stochastic alone.
    if (valueCounts[kTraderMACDSignal] <= 11)
        return;
    const float confidence = CheckOverLays(index);
    // The confidence is 0, 50 or 100, and signalPending is set only with 0 or 100, so a neutral
    // reading cannot enter.
    if (signalPending && !inTrade && (confidence <= 30 || confidence >= 70)) {
        entryTime = Sample(index).time;
        ProcessTrade(index, confidence);
    }
    // Cleared even when no trade was made, so a signal seen during an open trade is not carried
    // over to a later price.
    signalPending = 0;
}

float DecisionMaker::CheckOverLays(short index)
{
    float confidence = 50;
    if (GetSTOConfidence(&confidence, index))
        signalPending = 1;
    return confidence;
}

// Low means 0 (buy), high means 100 (sell short). D is judged first and K matters only while D is
// between the limits: D 50 with K 3 gives 0, but D 85 with K 3 gives 100.
bool DecisionMaker::GetSTOConfidence(float* confidence, short index)
{
    const AIData& s = Sample(index);
    float c = 50;
    if (s.stochasticD < 20)
        c = 0;
    else if (s.stochasticD >= 80)
        c = 100;
    else if (s.stochasticK < 5)
        c = 0;
    *confidence = c;
    if (c < 10) {
        stochasticState = 1;
        return true;
    }
    if (c > 90) {
        stochasticState = 2;
        return true;
    }
    return false;
}

// Confidence below 50 opens a long, otherwise a short. Cash moves by the full position: 250 shares
// at 40 take a long from 25000 to 15000, and a short to 35000. Leaving at 41 or 39 respectively
// brings either to 25250.
void DecisionMaker::ProcessTrade(short index, float confidence)
{
    // RunDecisionMakingProcess calls only with no trade open; for any other call the old position
    // is closed first, so that two never overlap.
    if (inTrade)
        EndTrade(index, 1);
    const AIData& s = Sample(index);
    inTrade = 1;
    ++trades;
    ShowCounter(0, trades);
    const char* text;
    if (confidence < 50) {
        isLong = 1;
        text = "Buying Long";
        cash -= shares * s.price;
        ++longs;
        ShowCounter(2, longs);
    } else {
        isLong = 0;
        text = "Buying Short";
        cash += shares * s.price;
        ++shorts;
        ShowCounter(3, shorts);
    }
    PostBuySellEvent(kBuyEventKind, 0, text, s.time);
    entryPrice = s.price;
}

// Closes the open trade when the target is reached, the stop is passed or force is set; otherwise
// it stays open. With entry 40, target 1 and stop 0.5, a long closes at 41 or above or below 39.5,
// and a short at 39 or below or above 40.5. A price exactly on the stop holds.
void DecisionMaker::EndTrade(short index, unsigned char force)
{
    if (!inTrade)
        return;
    const AIData& s = Sample(index);
    const float p = s.price;
    const char* text = nullptr;
    if (!isLong) {
        // K at the far end of the range counts as a reversal against the short and forces the exit
        // at any price; the long side does the same above 80.
        if (s.stochasticK < 20)
            force = 1;
        if (!(p <= entryPrice - profitTarget || p > entryPrice + stop || force))
            return;
        cash -= shares * p;
        // The target is tested before the forced cases, so a forced exit that also reached the
        // target is reported as a normal one.
        if (p <= entryPrice - profitTarget) {
            text = "Selling Short";
            ++wins;
        } else if (p < entryPrice) {
            text = "Selling Short - Forced Exit profitable";
            ++wins;
        } else {
            text = "Selling Short - Forced Exit";
        }
    } else {
        if (s.stochasticK > 80)
            force = 1;
        if (!(p >= entryPrice + profitTarget || p < entryPrice - stop || force))
            return;
        cash += shares * p;
        if (p >= entryPrice + profitTarget) {
            text = "Selling Long";
            ++wins;
        } else if (p >= entryPrice) {
            text = "Selling Long - Forced Exit profitable";
            ++wins;
        } else {
            text = "Selling Long - Forced Exit Loss";
        }
    }
    inTrade = 0;
    ShowCounter(1, wins);
    if (window)
        SetControlCFString(window, 'ETxt', 0, std::to_string(long(cash)));
    PostBuySellEvent(kSellEventKind, 0, text, s.time);
}

void DecisionMaker::PostBuySellEvent(unsigned long kind, float price, const char* text, unsigned long time)
{
    toolbox::Event event(moduleID, UInt32(kind));
    // The event's own time is the moment of posting. The time of the sample travels separately in
    // kTimeParam.
    event.setTime(toolbox::GetCurrentEventTime());
    event.Set<UInt32>(kTimeParam, toolbox::typeUInt32, UInt32(time));
    const std::string t = text ? text : "";
    event.SetParameter(kTextParam, toolbox::typeChar, t.data(), t.size());
    event.Set<float>(kPriceParam, toolbox::typeIEEE32BitFloatingPoint, price);
    toolbox::PostEventToQueue(event, toolbox::EventPriority::High);
}

bool DecisionMaker::GetRSIConfidence(float* confidence, short index)
{
    const AIData& s = Sample(index);
    float c = 50;
    if (s.RSI < 30)
        c = 0;
    else if (s.RSI > 65)
        c = 100;
    *confidence = c;
    // Within 900 of entryTime, a reading counts only if RSIState is still 0; later ones always
    // count. The confidence is written even when the result is false, so callers must test the
    // result.
    const bool afterEntry = s.time > entryTime + 900;
    if (c < 10 && (afterEntry || RSIState == 0)) {
        RSIState = 1;
        return true;
    }
    if (c > 90 && (afterEntry || RSIState == 0)) {
        RSIState = 2;
        return true;
    }
    return false;
}

bool DecisionMaker::GetMACDConfidence(float* confidence, short index)
{
    const float signal = Sample(index).MACDSignal;
    *confidence = 50;
    if (!MACDSeen) {
        MACDSeen = 1;
        MACDRemembered = signal;
        return false;
    }
    // MACDRemembered holds the signal of the last crossing, not of the last sample. From 0.3, a
    // signal of 0.1 changes nothing, and -0.2 is a downward crossing with confidence 100.
    const bool crossedDown = signal <= 0 && MACDRemembered > 0;
    const bool crossedUp = signal >= 0 && MACDRemembered < 0;
    if (!crossedDown && !crossedUp)
        return false;
    MACDRemembered = signal;
    *confidence = signal > 0 ? 0 : signal < 0 ? 100 : 50;
    return true;
}

float DecisionMaker::GetCurvePente(short index, short kind)
{
    if (index < 0 || index >= ringSize)
        return 0;
    // Ten slots back, wrapped around the ring: index 3 looks at slot 93.
    const short j = short(index < 10 ? index - 10 + ringSize : index - 10);
    if (kind == kTraderMACD)
        return 10 * (samples[index].MACD - samples[j].MACD);
    if (kind == kTraderMACDSignal)
        return 10 * (samples[index].MACDSignal - samples[j].MACDSignal);
    return 0;
}

// ---- The owner's receiver -----------------------------------------------------

void quoteObject::SetTrader(DecisionMaker* newTrader)
{
    // The receiver goes before the old trader is deleted, so no event can arrive in between.
    if (traderHandler) {
        toolbox::RemoveEventHandler(traderHandler);
        traderHandler = nullptr;
    }
    // The owner takes over the trader and deletes the one it replaces. Passing the current trader
    // again keeps it and only reinstalls the receiver.
    if (trader != newTrader)
        delete trader;
    trader = newTrader;
    if (!trader)
        return;
    std::vector<toolbox::EventTypeSpec> kinds;
    for (FourCC kind : {kAIDataPrice, kAIDataSlowStochastic, kAIDataStochasticD, kAIDataRSI, kAIDataReset,
                        kAIDataMACD, kAIDataMACDHistogram})
        kinds.push_back({kEventClassAIData, kind});
    // The pointer is cast to quoteMaster because the handler casts the void pointer back to
    // exactly that type; handing over another base or derived type could give a different address.
    toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), mQuoteEventHandlerProc, kinds,
                                 static_cast<quoteMaster*>(this), &traderHandler);
}

OSStatus quoteObject::mQuoteEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* owner)
{
    if (event.eventClass() != kEventClassAIData)
        return eventNotHandledErr;
    // Any owner's trader: the end-of-day owner's receiver is this one.
    auto* self = static_cast<quoteMaster*>(owner);
    DecisionMaker* trader = self ? self->trader : nullptr;
    if (!trader)
        return noErr;
    const UInt32 time = event.Get<UInt32>(kAIDataTimeParam, toolbox::typeUInt32).value_or(0);
    // Each value that came with the event, into its sample field.
    auto feed = [&](FourCC name, short kind) {
        if (auto value = event.Get<float>(name, toolbox::typeIEEE32BitFloatingPoint))
            trader->AddData(time, kind, *value);
    };
    switch (event.kind()) {
    case kAIDataPrice:
        // The price may go in ahead of the bands because the decision it triggers does not read
        // them; they still land in the same slot.
        feed(kAIDataPrice, kTraderPrice);
        feed(kAIDataUpperBand, kTraderUpperBand);
        feed(kAIDataLowerBand, kTraderLowerBand);
        break;
    case kAIDataRSI:
        feed(kAIDataRSI, kTraderRSI);
        break;
    case kAIDataSlowStochastic:
        feed(kAIDataSlowStochastic, kTraderStochasticK);
        feed(kAIDataStochasticD, kTraderStochasticD);
        break;
    case kAIDataStochasticD:
        feed(kAIDataStochasticD, kTraderStochasticD);
        break;
    case kAIDataMACD:
        feed(kAIDataMACD, kTraderMACD);
        // These values are stored as MACDSignal and are the ones counted by the warm-up in
        // RunDecisionMakingProcess.
        feed(kAIDataMACDHistogram, kTraderMACDSignal);
        break;
    case kAIDataMACDHistogram:
        feed(kAIDataMACDHistogram, kTraderMACDSignal);
        break;
    case kAIDataReset:
        // Starts over completely: an open trade is dropped without an exit event.
        trader->InitTrading();
        break;
    default:
        break;
    }
    return noErr;
}
