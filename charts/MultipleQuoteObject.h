// The owner of a comparison chart: several symbols on one percentage
// layer in a multi-symbol chart window, intraday or on daily bars. The
// portfolio window makes it for two or more selected rows and adds the
// further rows' symbols one by one; the window's Close deletes it.
#pragma once

#include "charts/QuoteObject.h"

class TMultiGraphsWindow;

class multipleQuoteObject : public quoteMaster {
public:
    // Without its window (no interface file) the module is released and
    // `multiWindow` stays null: the caller deletes the owner.
    multipleQuoteObject(ModuleRec* module, const char* symbol, unsigned long id, UInt8 endOfDay);
    ~multipleQuoteObject() override;
    void displayWindow(const char* symbol) override;
    void initializeDrawing(const char* symbol) override;
    void ProcessQuote(GenericTickRec* tick) override;

    // One more line. False when the symbol was not added; once the layer's
    // 32 lines (or the window's 100 symbols) are taken the user is told, once.
    bool AddNewQuote(const char* symbol);

    // A module-event handler of the owner's own (user data: the owner).
    // The chart's events reach the window's handler; nothing installs this.
    static OSStatus mQuoteEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* owner);

    TMultiGraphsWindow* multiWindow = nullptr;  // the chart window; the base's `window` stays null

private:
    bool fToldFull = false;
};

// The portfolio window's chart commands on two or more rows: the chart of
// the first symbol (null, the module released, when no window opened),
// then the further symbols.
void* OpenMultipleChart(ModuleRec* module, const char* firstSymbol, OSType pluginID, Boolean endOfDay);
void AddQuoteToMultipleChart(void* chart, const char* symbol);
