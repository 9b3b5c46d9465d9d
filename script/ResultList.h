// The result list window: the quotes a script put on its list with the
// built-in AddToList, one row per call in call order, twenty columns of
// quote data sortable by any of them; a double-click opens a page about the
// row's symbol. Every script module has at most one, made at its first
// AddToList and titled with the script's name; it is also the output of an
// exchange scan.
#pragma once

#include "engine/Modules.h"
#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/ListView.h"
#include "toolbox/Windows.h"

#include <string>

enum : OSType { kListWindowType = 'List' };
// Row i (from 0) has this item ID + i.
enum : UInt32 { kListWindowFirstItem = 1000 };
enum { kListWindowColumnCount = 20 };

// The window storage of a result list window (type 'List').
struct ListWindowInfoStruct {
    toolbox::WindowRef window;
    toolbox::ListViewRef browser;  // 'Brow' 0
    UInt32 count;                  // rows
    FullTickRec* records;          // count copies of the quotes, one calloc block
    UInt32 capacity;               // records the block has room for
};

// One column of a list window's static table, in display order.
struct ListColumnInfo {
    OSType property;
    const char* title;
    UInt32 bit;              // the column shows while its bit is not 0
    OSType type;             // 'text'
    SInt16 width;
    SInt16 justification;    // 0 the system's, -1 right-aligned
};

// The result lists' table. It is shared by every result list window: once a
// module's first row comes without a value, no window made later in the run
// shows the Tam column.
extern ListColumnInfo gListWindowColumns[kListWindowColumnCount];

// Appends a copy of the quote to the module's result list, making the
// window (titled `title`) first when the module has none. Always 0.
OSErr AddQuoteToList(ModuleRec* module, FullTickRec* quote, const char* title, float listValue);
// A new, shown result list window titled `title` (at most 255 characters),
// with its storage registered and its list set up; null when the window
// cannot be made.
toolbox::WindowRef NewListWindow(const char* title);

void InitListWindowDataBrowserControl(ListWindowInfoStruct* info);
void AddListWindowDBColumn(ListWindowInfoStruct* info, long columnIndex);
// Shows the row count and lays the list out under it.
void DrawListWindow(ListWindowInfoStruct* info);

// The list's callbacks.
OSStatus ListWindowDataCallback(ListWindowInfoStruct* info, UInt32 item, FourCC property,
                                toolbox::ListCellData& data);
// True when row one sorts before row two by the column (a strict weak
// ordering for every column, NaN first).
bool ListWindowDataBrowserItemCompare(ListWindowInfoStruct* info, UInt32 one, UInt32 two, FourCC property);
void ListWindowNotificationCallback(ListWindowInfoStruct* info, UInt32 item, toolbox::ListNotification message);
OSStatus ListWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* info);

// The text a cell of the quote shows; empty for a property of no column.
std::string ListWindowCellText(const FullTickRec& quote, FourCC property);
// The address a double-click on the symbol's row opens with the keys held
// now; empty when the symbol cannot go into an address.
std::string ListWindowPageForHeldKeys(const char* symbol);

// Every column shown again (tests start each run afresh).
void ResetListWindowColumnsForTesting();
