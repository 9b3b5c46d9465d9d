// The option table window: the chain of one symbol for one expiration
// month as a two-sided table, one row per strike, the call's fields left of
// the strike and the put's right of it, with implied volatilities; the
// in-the-money side of every row is drawn in blue. Every request opens a
// new window, which owns its view object; the window's close deletes it.
#pragma once

#include "foundation/MacTypes.h"
#include "foundation/PtrBlocks.h"
#include "options/OptionLists.h"
#include "toolbox/Events.h"
#include "toolbox/ListView.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <vector>

struct OptionTableInfoRec {
    char callSymbol[10];
    char putSymbol[10];
    float strike;
    float callLast;
    float callBid;
    float callAsk;
    float callVolatility;  // percent
    UInt32 callVolume;
    UInt32 callOpenInterest;
    float putLast;
    float putBid;
    float putAsk;
    float putVolatility;
    UInt32 putVolume;
    UInt32 putOpenInterest;
};

constexpr UInt32 kOptionTableFirstItem = 1000;  // row i is item 1000 + i
enum { kOptionTableColumnCount = 15 };

class DBOptionTableObject {
public:
    DBOptionTableObject(toolbox::WindowRef window, float price);
    virtual ~DBOptionTableObject();

    void AddListWindowDBColumn(long index);
    OSStatus AddQuoteToList(const OptionTableInfoRec* row);
    void DeleteAllEntries();
    void SetUnderlyingStockPrice(float price);
    // The row of an item; null for an item not in the list.
    const OptionTableInfoRec* Row(uint32_t item) const;

    static OSStatus ListWindowDataCallback(toolbox::ListViewRef browser, uint32_t item, FourCC property,
                                           toolbox::ListCellData& data);
    static void ListWindowNotificationCallback(toolbox::ListViewRef browser, uint32_t item,
                                               toolbox::ListNotification message);
    static bool ListWindowDataBrowserItemCompare(toolbox::ListViewRef browser, uint32_t one, uint32_t two,
                                                 FourCC property);
    static void OptionWindowDataBrowserCustomDrawProc(toolbox::ListViewRef browser, toolbox::DrawContext& context,
                                                      const toolbox::ListDrawInfo& cell);
    static void OptionTableWindowGetContextualMenuCallBack(toolbox::ListViewRef browser, uint32_t item, int x, int y);
    static void OptionTableWindowSelectContextualMenuCallback(toolbox::ListViewRef browser, FourCC chosen);
    static OSStatus ListWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                               void* userData);

    toolbox::WindowRef window = nullptr;
    toolbox::ListViewRef browser = nullptr;
    float underlyingPrice = 0;
    UInt32 count = 0;
    std::vector<OptionTableInfoRec> entries;

private:
    toolbox::EventHandlerRef fMouseHandler = nullptr;
};

class OptionTableListView {
public:
    // Opens, shows (as the active window) and loads a window for the
    // symbol (NULL or empty: "QQQQ"), the list starting at price.
    OptionTableListView(char* symbol, float price);
    virtual ~OptionTableListView();

    void GetOptionList();
    // Appends the rows of a chain (calls and puts in pairs by strike) and
    // shows its expiration and underlying price; nothing for an empty one.
    void ShowChain(Ptr table);
    void CreateHelpWindow();

    toolbox::WindowRef window = nullptr;
    toolbox::WindowRef helpWindow = nullptr;
    DBOptionTableObject* list = nullptr;
    char symbol[15] = {};

    // The view of an option table window; null for any other window.
    static OptionTableListView* FromWindow(toolbox::WindowRef window);

private:
    static OSStatus OptionsScanWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                      void* userData);
    optionlists::HeldClose fClose;
};

// The contextual menu of the option tables, made at its first use.
extern toolbox::MenuRef gDBOptionTableContextualMenu;

// Sets the option table entry in gOptionWindows.
void InstallOptionTable();
