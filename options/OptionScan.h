// The option scan: every listed symbol of one exchange whose list value is
// large enough has its option chain of the chosen month downloaded; at the
// strike nearest the money on the side asked for, the call's and the put's
// mid price, yield and implied volatility are computed, and the symbol is
// listed when the yield of the kind sought passes the threshold. Four
// presets fill in the standard searches; a double-click opens a page about
// the row's symbol. Every 'Vsca' opens another window.
#pragma once

#include "foundation/MacTypes.h"
#include "foundation/PtrBlocks.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <string>

// The scan window's own type: nothing looks it up by it.
constexpr OSType kOptionScanWindowType = 'OScn';
constexpr UInt32 kOptionScanFirstItem = 1000;  // row i is item 1000 + i
enum { kOptionScanColumnCount = 9 };

struct OptionScanInfoRec {
    char symbol[12];
    float price;           // the underlying's
    float strike;
    float callYield;       // a fraction
    float callPrice;       // mid
    float callVolatility;  // percent
    float putPrice;
    float putVolatility;
    float putYield;
};

// The window's record, zero-filled in the window storage registry.
struct OptionScanWindowInfoStruct {
    toolbox::WindowRef window;
    toolbox::ListViewRef browser;
    UInt8 scanning;        // 1 while a scan runs; Stop sets 0, which ends it before its next symbol
    char market;           // 'Q', '1' or 'N'
    UInt8 inTheMoney;
    UInt8 calls;
    SInt16 comparison;     // 1 at or above the threshold, 2 at or below, else every symbol
    float yieldThreshold;  // a fraction
    float minimumListValue;
    UInt32 count;
    Ptr entries;           // count OptionScanInfoRec
    // A scan call is on the stack (it may wait in a download while stopped).
    UInt8 inScan;
    // Start came while a stopped scan was still in its download: it runs
    // once that scan has returned.
    UInt8 startPending;
    // The window was closed during a scan: it closes once the scan returns.
    UInt8 closePending;
};

// Opens a new scan window; NULL when it cannot be made.
toolbox::WindowRef OptionScan();
void InitOptionScanBrowserControl(OptionScanWindowInfoStruct* record);
void OptionScanBrowserControlAddColumn(OptionScanWindowInfoStruct* record, long index);
// One scan with the window's settings; returns when it is done or stopped.
void ScanOptions(OptionScanWindowInfoStruct* record);
OSStatus OptionScanBrowserControlAddQuoteToList(OptionScanWindowInfoStruct* record, const OptionScanInfoRec* row);
const OptionScanInfoRec* OptionScanRow(const OptionScanWindowInfoStruct* record, uint32_t item);

// The text a cell is drawn with (the yields x 100).
std::string OptionScanDrawnText(const OptionScanInfoRec& row, FourCC property);

OSStatus OptionScanBrowserControlDataCallback(toolbox::ListViewRef browser, uint32_t item, FourCC property,
                                              toolbox::ListCellData& data);
void OptionScanBrowserControlNotificationCallback(toolbox::ListViewRef browser, uint32_t item,
                                                  toolbox::ListNotification message);
bool OptionScanBrowserControlItemCompare(toolbox::ListViewRef browser, uint32_t one, uint32_t two, FourCC property);
void OptionScanBrowserControlCustomDrawProc(toolbox::ListViewRef browser, toolbox::DrawContext& context,
                                            const toolbox::ListDrawInfo& cell);

// Sets the option scan entry in gOptionWindows.
void InstallOptionScan();
