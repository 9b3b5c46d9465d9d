// Paper trading of script modules.
#include "script/PaperTrading.h"

#include "script/TALibrary.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

PlotTradeProc sPlotTrade = nullptr;

// The newest bar price of each ticker the module follows, from its first
// live subscription of the ticker: one walk over the subscriptions, where
// a walk per position made a summary of 500 positions over 500 symbols a
// quarter of a million steps.
std::unordered_map<const TickerRec*, float> NewestPrices(ModuleRec* module)
{
    std::unordered_map<const TickerRec*, float> prices;
    for (TickerLLRec* link = module->subscriptions; link; link = link->next)
        if (link->ticker && !link->unlinked)
            prices.try_emplace(link->ticker,
                               float(TAValueAt(&link->ticks, 0, offsetof(GenericTickRec, price), kTAFloatField)));
    return prices;
}

// Each trading module's positions by ticker. Positions are only ever added
// (by Trade, at the head) and live as long as their module, so the index
// holds while the module, its id, the head and its trade count are the ones
// it saw last; anything else walks the list again. A trade of a back-test
// over 500 symbols walked 250 positions on average.
struct PositionIndex {
    OSType pluginID = 0;
    const PositionRec* head = nullptr;
    UInt32 tradeCount = 0;
    std::unordered_map<const TickerRec*, PositionRec*> positions;
};
std::unordered_map<const ModuleRec*, PositionIndex> sPositionIndexes;

PositionIndex& PositionsOf(ModuleRec* module)
{
    auto it = sPositionIndexes.find(module);
    if (it == sPositionIndexes.end()) {
        if (sPositionIndexes.size() >= 16)
            sPositionIndexes.clear();  // those of modules gone, mostly
        it = sPositionIndexes.try_emplace(module).first;
    }
    PositionIndex& index = it->second;
    if (index.pluginID != module->pluginID || index.head != module->positions ||
        index.tradeCount != module->tradeCount || index.tradeCount == 0) {
        index.positions.clear();
        for (PositionRec* p = module->positions; p; p = p->next)
            index.positions.try_emplace(p->ticker, p);  // the first of a ticker, as a walk finds it
        index.pluginID = module->pluginID;
        index.head = module->positions;
        index.tradeCount = module->tradeCount;
    }
    return index;
}

}  // namespace

void SetPlotTradeProc(PlotTradeProc proc)
{
    sPlotTrade = proc;
}

std::string TradeSummary(ModuleRec* module)
{
    float value = module->cash, total = 0.0f;
    const auto prices = NewestPrices(module);
    for (PositionRec* p = module->positions; p; p = p->next) {
        const auto price = p->ticker ? prices.find(p->ticker) : prices.end();
        if (price == prices.end())
            continue;  // no symbol, or one the module does not follow (any more)
        value = value + p->shares * price->second;
        total = total + p->shares;
    }
    char text[160];
    std::snprintf(text, sizeof text, "# Trades = %d Total Shares %.0f Cash = $%.2f Potrfolio Value = $%.2f",
                  int(module->tradeCount), double(total), double(module->cash), double(value));
    return text;
}

double Trade(ModuleRec* module, TickerLLRec* link, UInt32 time, float price, float shares, UInt32 graphNumber)
{
    if (!module || !link || !link->ticker)
        return 0.0;
    TickerRec* ticker = link->ticker;
    PositionIndex& index = PositionsOf(module);
    const auto found = index.positions.find(ticker);
    PositionRec* position = found == index.positions.end() ? nullptr : found->second;
    if (position) {
        position->shares = position->shares + shares;
    } else {
        position = static_cast<PositionRec*>(std::calloc(1, sizeof(PositionRec)));
        if (!position)
            return 0.0;
        position->ticker = ticker;
        position->shares = shares;
        position->next = module->positions;
        module->positions = position;
        index.positions.emplace(ticker, position);
        index.head = position;
    }
    auto* trade = static_cast<TradeRec*>(std::calloc(1, sizeof(TradeRec)));
    if (trade) {
        trade->ticker = ticker;
        trade->price = price;
        trade->shares = shares;
        trade->time = time;
        trade->graphNumber = graphNumber;
        trade->next = module->trades;
        module->trades = trade;
    }
    ++module->tradeCount;
    index.tradeCount = module->tradeCount;
    module->cash = module->cash - shares * price;
    // The summary goes with the graph's marker only: a back-test that
    // draws no graph values nothing.
    if (sPlotTrade && graphNumber != 0)
        sPlotTrade(module, graphNumber, time, price, shares, TradeSummary(module).c_str());
    return shares;
}
