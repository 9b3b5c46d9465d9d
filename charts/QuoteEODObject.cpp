// The owner of an end-of-day chart.
#include "charts/QuoteEODObject.h"

#include "charts/EODScrollWindow.h"
#include "engine/Modules.h"
#include "toolbox/Windows.h"

// Runs one end-of-day chart, opened live for a symbol or from a saved document. Both constructors
// use the base's opening steps, which call back displayWindow and then initializeDrawing; ticks
// later pass through ProcessQuote to the layers. A null window is the sign of failure, and
// OwnerIfOpened then deletes the owner.
quoteEODObject::quoteEODObject(ModuleRec* module, const char* symbol, unsigned long idIn)
{
    id = UInt32(idIn);
    OpenLiveChart(module, symbol, "end-of-day chart");  // registered at 20000: the engine sends daily bars
}

quoteEODObject::quoteEODObject(ModuleRec* module, const toolbox::FSRef* file)
{
    id = module ? UInt32(module->pluginID) : 0;
    // True demands an end-of-day document; an intraday one is refused and the module released.
    OpenChartDocument(module, file, true);
}

quoteEODObject::~quoteEODObject() = default;  // the base deletes the layers

void quoteEODObject::displayWindow(const char* symbol)
{
    toolbox::WindowRef ref = nullptr;
    if (toolbox::CreateWindowFromNib(kChartInterfaceFile, kChartWindowName, &ref) != noErr || !ref)
        return;
    window = new EODScrollWindow(ref, symbol ? symbol : "");
    window->SetOwner(this);
    window->Show();
}

void quoteEODObject::initializeDrawing(const char* symbol)
{
    BuildStandardLayerStack(this, window, symbol);
}

void quoteEODObject::ProcessQuote(GenericTickRec* tick)
{
    FeedLayers(tick, window);
}

OSStatus quoteEODObject::mQuoteEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* owner)
{
    // The user data is cast back to its exact type first, then to the base, so the pointer stays
    // right whatever the class layout.
    return quoteObject::mQuoteEventHandlerProc(next, event, static_cast<quoteMaster*>(static_cast<quoteEODObject*>(owner)));
}

quoteMaster* NewEndOfDayChart(ModuleRec* module, const char* symbol, OSType pluginID)
{
    return OwnerIfOpened(new quoteEODObject(module, symbol, pluginID));
}

void OpenEndOfDayChartDocument(ModuleRec* module, const toolbox::FSRef* document)
{
    OwnerIfOpened(new quoteEODObject(module, document));
}
