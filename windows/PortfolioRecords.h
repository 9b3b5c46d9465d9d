// Portfolio windows' records: the window's state record, the in-memory
// document with its tabs and rows, the holding of a row, the row
// identifiers and the 30-column table; the list's column set-up, the look-ups
// by row identifier and the row that a registered symbol becomes.
//
// The document is one calloc block: the header, then one TabSlot per tab.
// Rows are TickerLLRec nodes (calloc) of which a row uses ticker, uniqueID,
// entry and next; a tab's list runs from the newest row to the oldest. A row
// owns its holding (calloc, zero-filled). Everything runs on the main thread.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/Files.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <cstddef>
#include <vector>

using WindowRef = toolbox::WindowRef;
using Rect = toolbox::Rect;
using ListViewRef = toolbox::ListViewRef;
using EventLoopTimerRef = toolbox::EventLoopTimerRef;
// A document file's reference: a calloc'd FSRef holding its absolute path,
// freed with std::free.
using AliasHandle = toolbox::FSRef*;

constexpr OSType kTickerWindowType = 'TWin';

enum {
    kPortfolioColumnCount = 30,
    kTabColumnSlots = 32,          // entries of columnOrder and columnWidths
    kFirstPortfolioRowID = 1001,
    kLastNonRowID = 999,           // identifiers up to this one name no row
    kTickerDocumentVersion = 10,
    kNormalRowFontSize = 13,
    kSmallRowFontSize = 11,
    kColumnMinWidth = 30,
    kColumnMaxWidth = 400,
    kNewColumnWidth = 160,
};

enum : UInt32 {
    kTickerWindowLoadingFlag = 8,     // TickerWindowStruct.flags: a file is being read in
    kPortfolioEntryMarkedFlag = 1,    // PortfolioEntry.flags
    kDefaultColumnMask = 0x000603F5,  // columns 0, 2, 4-9, 17 and 18
};

#pragma pack(push, 2)

// The document header, byte for byte as the version-10 file holds it.
struct TickerWindowDocumentRec {
    UInt32 version;              // 10 in memory
    unsigned char password[16];  // Str15; length 0 = no password
    Rect bounds;                 // content rectangle, global coordinates, at the last save
    UInt32 fontSize;             // 13 normal rows, 11 small rows
    UInt32 reserved[32];
    SInt16 tabCount;             // at least 1 once the document is complete
    SInt16 currentTab;           // from 0
};
static_assert(sizeof(TickerWindowDocumentRec) == 164);
static_assert(offsetof(TickerWindowDocumentRec, bounds) == 20);
static_assert(offsetof(TickerWindowDocumentRec, fontSize) == 28);
static_assert(offsetof(TickerWindowDocumentRec, tabCount) == 160);

// One tab, byte for byte as the file holds it.
struct TabRec {
    char name[32];               // NUL-terminated
    OSType sortProperty;         // 0 when never set
    UInt16 sortOrder;            // 1 increasing, 2 decreasing
    UInt32 columnMask;           // bit n = column n of the table shown
    SInt16 columnOrder[32];      // table indexes in display order; the first -1 ends them
    UInt16 columnWidths[32];     // width of each entry of columnOrder; 0xFFFF after the last
    UInt32 symbolCount;          // rows of the tab
};
static_assert(sizeof(TabRec) == 174);
static_assert(offsetof(TabRec, columnMask) == 38);
static_assert(offsetof(TabRec, columnOrder) == 42);
static_assert(offsetof(TabRec, columnWidths) == 106);
static_assert(offsetof(TabRec, symbolCount) == 170);

// The holding of one row, byte for byte as the file holds it.
struct PortfolioEntry {
    float shares;                // never negative; the side is isLong
    float purchasePrice;         // per share
    float commission;            // total
    unsigned char comment[256];  // Str255
    UInt32 purchaseDate;         // seconds since 1904, local midnight; 0 = none
    UInt8 isLong;                // 1 long, 0 short
    UInt8 pad;
    UInt8 legacy[174];           // the embedded alert of version-7 documents
    UInt8 flags;                 // kPortfolioEntryMarkedFlag
    UInt8 reserved[1023];
};
static_assert(sizeof(PortfolioEntry) == 1472);
static_assert(offsetof(PortfolioEntry, purchaseDate) == 268);
static_assert(offsetof(PortfolioEntry, isLong) == 272);
static_assert(offsetof(PortfolioEntry, legacy) == 274);
static_assert(offsetof(PortfolioEntry, flags) == 448);

#pragma pack(pop)

// A tab in memory: its record and the head of its row list.
struct TabSlot {
    TabRec tab;
    TickerLLRec* rows;
};

// The window-storage payload of a portfolio window ('TWin'), zero-filled
// when the window is made.
struct TickerWindowStruct {
    WindowRef window;
    WindowRef addTickSheet;
    WindowRef deleteTickSheet;
    WindowRef deleteTabSheet;
    WindowRef newTabSheet;
    WindowRef renameTabSheet;
    WindowRef changePasswordSheet;
    WindowRef passwordSheet;
    WindowRef valueDrawer;       // totals, bottom edge
    UInt8 valueDrawerOpen;
    WindowRef editorDrawer;      // holding editor, right edge
    EventLoopTimerRef timeRemainingTimer;
    ListViewRef browser;         // 'Brow' 0; null until the list is set up
    AliasHandle documentAlias;   // null while the document has no file
    UInt32 flags;                // kTickerWindowLoadingFlag
    TickerWindowDocumentRec* document;  // null until the first row or an opened file
};

// One row of the column table.
struct ColumnInfo {
    OSType property;       // the list's property code
    const char* title;
    UInt32 bit;            // 1 << index
    OSType type;           // '????': custom drawn
    SInt16 defaultPosition;  // place in a new document's order; -1 = not shown by default
    SInt16 defaultWidth;     // added to the window's width / 10
};

extern const ColumnInfo sColumnInfoArray[kPortfolioColumnCount];

// The table index of a property code; -1 when none.
short GetColumnIndexForProperty(OSType property);
// 'TW' and the index in two decimal digits ('TW00' to 'TW29').
MenuCommand ColumnMenuCommand(long column);
// fontSize × 1.16, cut to an integer: 15 for 13, 12 for 11.
UInt16 RowHeightForFontSize(UInt32 fontSize);

// ---- Window, document and tabs ---------------------------------------------
// The portfolio record of the window; null for any other window.
TickerWindowStruct* GetTickerWindowStruct(WindowRef window);

// A document block holding a copy of the header and no tab slots
// (tabCount 0); null without memory.
TickerWindowDocumentRec* NewTickerWindowDocument(const TickerWindowDocumentRec& header);
// The default document of a new window: version 10, no password, bounds =
// the window's port bounds, font size 13, one tab "Portfolio" with the ten
// default columns sized from the window's width. memFullErr without memory.
OSStatus CreateDefaultTickerWindowDocument(TickerWindowStruct* tw);
// Fills tab with the default columns for a window portWidth pixels wide.
void MakeDefaultTab(TabRec* tab, const char* name, int portWidth);
// Adds one slot at the end (a copy of tab, or zeros), with no rows, and
// counts it in tabCount; the block is replaced by a larger one.
OSStatus AddTickerWindowTabSlot(TickerWindowStruct* tw, const TabRec* tab);
// Moves the later slots down one place and counts one tab fewer; the block
// keeps its size. The slot's rows are the caller's to free first.
void RemoveTickerWindowTabSlot(TickerWindowStruct* tw, short index);
// Null when the window has no document or the index is out of range.
TabSlot* GetTabSlot(TickerWindowStruct* tw, short index);
TabRec* GetTabRec(TickerWindowStruct* tw, short index);
TabRec* GetCurrentTabRec(TickerWindowStruct* tw);
TickerLLRec** GetTabRowList(TickerWindowStruct* tw, short index);
TickerLLRec** GetCurrentTabRowList(TickerWindowStruct* tw);

// ---- Rows ------------------------------------------------------------------
// A zero-filled holding; null without memory.
PortfolioEntry* NewPortfolioEntry();
// The next row identifier of the run (1001, 1002, ...).
UInt32 NewPortfolioRowID();
// Frees the row and its holding (the symbol stays registered).
void FreePortfolioRow(TickerLLRec* row);
// Rows or tabs were added, removed or reordered by hand: the look-ups by
// identifier rebuild their index. The row and tab makers here and freeing
// a row keep the index up themselves.
void PortfolioRowsChanged();
// The window's index goes with its document.
void ForgetPortfolioRowIndex(const TickerWindowStruct* tw);
// Closing a window: every row's unsaved ticks go to its log, its symbol is
// unregistered and the row freed; then the document goes. The window
// record itself stays.
void DisposeTickerWindowDocument(TickerWindowStruct* tw);

// Registers the symbol for a row (no module, the refresh interval of the
// preferences) and adds it to tab tabIndex (-1: the current tab) with the
// holding, which the row takes over; shown when the tab is current. Null
// when nothing was added: then the symbol is not left registered and the
// holding is freed. flag is not read.
TickerLLRec* RegisterAndAddQuoteToList(WindowRef window, char* symbol, short tickerType, Boolean flag,
                                       short tabIndex, PortfolioEntry* entry);

// The ticker of the row with that identifier in any tab (tabs in order);
// null for identifiers up to 999, without a document or when none has it.
TickerRec* GetTickerFromUniqueID(TickerWindowStruct* tw, UInt32 id);
// The row of that identifier in one list, through nodeOut when not null;
// its holding, null without one.
PortfolioEntry* GetPortfolioEntryFromSymbolID(TickerLLRec* list, UInt32 id, TickerLLRec** nodeOut);
// The row of that identifier in the current tab, through the window's
// index; null when the current tab has none.
TickerLLRec* GetCurrentTabRowByID(TickerWindowStruct* tw, UInt32 id);
// The row of that identifier in any tab, and its tab's index (-1: none).
TickerLLRec* GetRowByID(TickerWindowStruct* tw, UInt32 id, short* tab);
// The identifiers of the current tab's rows of the ticker, in list order.
void GetCurrentTabRowIDsOfTicker(TickerWindowStruct* tw, const TickerRec* ticker, std::vector<UInt32>* ids);
// Bit 0 of the holding flags of that row of the current tab.
Boolean IsMarked(TickerWindowStruct* tw, UInt32 id);

// ---- The list --------------------------------------------------------------
// Sets up 'Brow' 0 for the current tab: callbacks, the tab's columns in its
// order and widths, the column marks, sorting by Symbol.
OSStatus InitTickerWindowDataBrowserControl(TickerWindowStruct* tw);
// Show or hide column `column` of the table, keeping the current tab's mask
// (and, when asked, its order) in step. Indexes outside 0..29 do nothing.
void AddTickerWindowDataBrowserColumn(TickerWindowStruct* tw, long column, Boolean appendToOrder);
void RemoveTickerWindowDataBrowserColumn(TickerWindowStruct* tw, long column, Boolean removeFromOrder);
// The list's column order and widths into the tab record, and back. Orders
// are read up to 32 entries and end at the first entry that names no column.
void GetColmunsMetrics(TickerWindowStruct* tw, TabRec* tab);
void SetColmunsMetrics(TickerWindowStruct* tw, TabRec* tab);
// The check marks of 'TW00' to 'TW29' for the current tab.
void SetPortfolioMenuCheckMarks(TickerWindowStruct* tw);
// Cells hold nothing: every cell is drawn at draw time, so every request
// gets the list's answer for a property it does not support.
enum : OSStatus { errDataBrowserPropertyNotSupported = -4971 };
OSStatus TickerWindowDataCallback(ListViewRef browser, UInt32 item, OSType property, toolbox::ListCellData& data);
