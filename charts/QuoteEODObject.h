// The owner of an end-of-day chart of one symbol: the end-of-day chart
// window with the six bands of a single-symbol chart, its settings from
// the "EOD_" keys and its symbol registered for daily bars, which the data
// engine replays from the daily history and the window draws.
#pragma once

#include "charts/QuoteObject.h"

class quoteEODObject : public quoteMaster {
public:
    // A live chart. Without its window (no interface file) the module is
    // released and `window` stays null: the caller deletes the owner.
    quoteEODObject(ModuleRec* module, const char* symbol, unsigned long id);
    // A chart from an end-of-day graph document, checked whole before its
    // settings are written; one that fails opens nothing, releases the
    // module and says why in a stop alert (`window` null).
    quoteEODObject(ModuleRec* module, const toolbox::FSRef* document);
    ~quoteEODObject() override;
    void displayWindow(const char* symbol) override;
    void initializeDrawing(const char* symbol) override;
    void ProcessQuote(GenericTickRec* tick) override;

    // The simulated trader's 'AIDt' receiver, the intraday owner's (user
    // data: the owner). Installed only with a trader, which no path makes.
    static OSStatus mQuoteEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* owner);
};

// The portfolio window's 'EoDG' on one row and its contextual item: a new
// end-of-day chart that owns the module from now on; null (the module
// released) when no window opened.
quoteMaster* NewEndOfDayChart(ModuleRec* module, const char* symbol, OSType pluginID);
// The application's opener of end-of-day graph documents.
void OpenEndOfDayChartDocument(ModuleRec* module, const toolbox::FSRef* document);
