// Paper trading of script modules.
#include "script/PaperTrading.h"

#include "script/TALibrary.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

PlotTradeProc sPlotTrade = nullptr;

// The newest bar delivered through the module's first subscription of the
// ticker; 0 when the module does not follow it (any more).
float NewestPrice(ModuleRec* module, TickerRec* ticker)
{
    if (!ticker)
        return 0.0f;
    for (TickerLLRec* link = module->subscriptions; link; link = link->next)
        if (link->ticker == ticker && !link->unlinked)
            return float(TAValueAt(&link->ticks, 0, offsetof(GenericTickRec, price), kTAFloatField));
    return 0.0f;
}

}  // namespace

void SetPlotTradeProc(PlotTradeProc proc)
{
    sPlotTrade = proc;
}

std::string TradeSummary(ModuleRec* module)
{
    float value = module->cash, total = 0.0f;
    for (PositionRec* p = module->positions; p; p = p->next) {
        if (!p->ticker)
            continue;
        bool followed = false;
        for (TickerLLRec* link = module->subscriptions; link && !followed; link = link->next)
            followed = link->ticker == p->ticker && !link->unlinked;
        if (!followed)
            continue;
        value = value + p->shares * NewestPrice(module, p->ticker);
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
    PositionRec* position = module->positions;
    while (position && position->ticker != ticker)
        position = position->next;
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
    module->cash = module->cash - shares * price;
    const std::string summary = TradeSummary(module);
    if (sPlotTrade && graphNumber != 0)
        sPlotTrade(module, graphNumber, time, price, shares, summary.c_str());
    return shares;
}
