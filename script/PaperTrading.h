// Paper trading of a script module: the built-in Trade records a trade of
// one of the script's symbols, moves the module's cash, values its
// positions at their newest bar prices and marks the trade, with a one-line
// summary, in the script's graph window. The portfolio lives in the module
// (cash 25000 and one empty position at creation) and goes with it.
#pragma once

#include "engine/Modules.h"
#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"

#include <string>

// Records one trade of the link's symbol; returns the shares.
double Trade(ModuleRec* module, TickerLLRec* link, UInt32 time, float price, float shares, UInt32 graphNumber);

// "# Trades = %d Total Shares %.0f Cash = $%.2f Potrfolio Value = $%.2f"
// of the module's portfolio now.
std::string TradeSummary(ModuleRec* module);

// The graph window's trade marker (nothing is drawn for graph number 0);
// the script windows' installer sets the graph window's.
using PlotTradeProc = void (*)(ModuleRec* module, UInt32 graphNumber, UInt32 time, float price, float shares,
                               const char* text);
void SetPlotTradeProc(PlotTradeProc proc);
