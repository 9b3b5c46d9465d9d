// Portfolio rows, cells and totals: every cell is drawn at draw time from
// the ticker's 256-tick ring (the newest tick against the one before it),
// holdings are valued against the newest price, the ticker bar and the
// price graph are painted from the ring, the value drawer shows the tab's
// and the window's totals, and a 30-second timer shows the time to the
// close or to the next open. Nothing here downloads or stores quotes.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/Drawing.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "windows/PortfolioRecords.h"

#include <string>
#include <vector>

enum { kCellTextSize = 256 };

// Day high and low at or above this are placeholders of the quote source.
constexpr float kNoDayRangeValue = 2666665.0f;

// The tick engine's notification after a stored tick or a registration:
// every portfolio window redraws its current tab's rows of that ticker and,
// at most every 3 seconds of exchange time, its open value drawer. A window
// without a document or still loading is skipped. ignored is not read.
void UpdateTickerListRow(TickerRec* ticker, short ignored);
// The window goes: what its cells last showed is forgotten.
void ForgetShownTickerCells(const TickerWindowStruct* tw);

// The list's custom draw callback: one cell.
void TickerWindowDataBrowserCustomDrawProc(ListViewRef browser, toolbox::DrawContext& context,
                                           const toolbox::ListDrawInfo& cell);

// What one cell shows. color is null when the cell has no text (the drawn
// columns, the holding columns of a row without a holding).
struct TickerCellLook {
    char text[kCellTextSize];
    const RGBColor* color;
    Boolean emphasis;   // bold on a tinted, framed cell
    Boolean alignLeft;  // Symbol, Full Name and Comments; the rest right
};
// The cell of column `property` for the row `id` of the window's current
// tab showing `ticker` (a null ticker reads as one that never had a tick).
void GetTickerCellLook(TickerWindowStruct* tw, TickerRec* ticker, UInt32 id, OSType property, TickerCellLook* look);
// Its text only, into 256 bytes (also the export's).
void GetFormattedTickerCString(TickerWindowStruct* tw, TickerRec* ticker, UInt32 id, OSType property, char* text);

// "%.2f", "%.3f" or "%.4f" by the preferences' price decimals (2, 3, other).
char* GetDecimalFormattedPrice(float value, char* text);
// g.darkGreen when a < b, g.darkRed when a > b, else g.black (Colorize) or
// g.gray (Colorize2).
const RGBColor* Colorize(float a, float b);
const RGBColor* Colorize2(float a, float b);

// The newest and the previous tick of the ring; zero ticks for a null ticker.
GenericTickRec NewestTick(const TickerRec* ticker);
GenericTickRec PreviousTick(const TickerRec* ticker);

// The row `id` of `list` (the current tab's): its day or net profit, the net
// profit in percent of its cost, and its value. 0 without such a row or
// holding, and the profits 0 for 0 shares. The percentage of a holding
// bought at 0 is not finite; callers show "N/A".
float CalculateTickerProfit(TickerLLRec* list, UInt32 id, Boolean day, Boolean percent);
float CalculateTickerHoldingValue(TickerLLRec* list, UInt32 id);
// The same for a row already found (0 for none).
float RowProfit(const TickerLLRec* row, Boolean day, Boolean percent);
float RowHoldingValue(const TickerLLRec* row);
// The totals of one tab; unlike the row cells they deduct the commission.
void CalculatePortfolioValue(TickerLLRec* list, float* value, float* netProfit, float* dayChange);
// The colour of a total whose sign changed; false when it is to stay.
Boolean ColorizePortfolioValue(float previous, float current, RGBColor* colour);

// Recomputes the value drawer's ten fields now.
void UpdatePortfolioValueDrawer(TickerWindowStruct* tw);
// The remembered totals and the time of the last recompute go back to 0.
void ResetPortfolioValueMemory();

// The painted parts of the two drawn columns, computed apart from the
// painting (cell: the cell's bounds, top-left origin).
struct CellBlock {
    Rect rect;
    const RGBColor* color;
};
std::vector<CellBlock> TickerBarBlocks(const TickerRec* ticker, const Rect& cell);
struct PriceGraphShape {
    std::vector<CellBlock> bands;        // rises pale green, falls pink
    std::vector<toolbox::Point> line;    // newest first, in black
};
PriceGraphShape PriceGraphShapeFor(const TickerRec* ticker, const Rect& cell);
// The box a cell's text is fitted and aligned in: the whole width of the
// column, from its top to 1 pixel above its bottom. The list hands us the
// column's full cell, where other lists hand a rectangle 8 pixels inside it
// on the left and 7 on the right that the text box widens again; widened
// here, it would put a price's last digit and a symbol's first letter
// beyond the cell's clip.
Rect CellTextBox(const Rect& cell);

// The text of the time to 15:59:15 while the market is open, else to the
// next open: "h:mm". Never negative: past 15:59:15 it reads "0:00".
std::string TimeRemainingText(UInt32 now, Boolean marketOpen);
// The window's 30-second timer (tw: its TickerWindowStruct): the text into
// the window's 'STxt' 0.
void TimeRemainingTask(EventLoopTimerRef timer, void* tw);

// Start-up: the engine's row notification and the portfolio window's cell,
// text and timer entries.
void InstallPortfolioCellServices();
