// The owner of an end-of-day chart.
#include "charts/QuoteEODObject.h"

#include "charts/EODScrollWindow.h"
#include "charts/GraphDocument.h"
#include "engine/Modules.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <string>

quoteEODObject::quoteEODObject(ModuleRec* module, const char* symbol, unsigned long idIn)
{
    id = UInt32(idIn);
    graphCount = 0;
    trader = nullptr;
    displayWindow(symbol);
    if (!window) {
        std::fprintf(stderr, "Vantrel: cannot open the end-of-day chart of %s: the interface file \"%s\" has no \"%s\"\n",
                     symbol ? symbol : "", kChartInterfaceFile, kChartWindowName);
        ReleaseModule(module);
        return;
    }
    initializeDrawing(symbol);
    window->SetDefaultValuesFromPrefs();
    window->RegisterQuote(module, symbol, 1);  // at 20000: the engine sends daily bars
}

quoteEODObject::quoteEODObject(ModuleRec* module, const toolbox::FSRef* file)
{
    id = module ? UInt32(module->pluginID) : 0;
    graphCount = 0;
    trader = nullptr;
    GraphDocument document;
    std::string why;
    if (ReadChartDocument(file, true, &document, &why)) {
        ApplyGraphDocumentSettings(document);  // the stored end-of-day settings from now on
        displayWindow(document.symbol.c_str());
        if (window) {
            initializeDrawing(document.symbol.c_str());
            window->SetDefaultValuesFromPrefs();
            if (document.drawingObjects)
                window->LoadFromArrayDrawingObjects(*document.drawingObjects);
            window->RegisterQuote(module, document.symbol.c_str(), 1);
            return;
        }
        why = "The chart window could not be made.";
    }
    RefuseChartDocument(module, file, why);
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
    return quoteObject::mQuoteEventHandlerProc(next, event, static_cast<quoteMaster*>(static_cast<quoteEODObject*>(owner)));
}

quoteMaster* NewEndOfDayChart(ModuleRec* module, const char* symbol, OSType pluginID)
{
    auto* owner = new quoteEODObject(module, symbol, pluginID);
    if (owner->window)
        return owner;  // the window deletes it when it closes
    delete owner;
    return nullptr;
}

void OpenEndOfDayChartDocument(ModuleRec* module, const toolbox::FSRef* document)
{
    auto* owner = new quoteEODObject(module, document);
    if (!owner->window)
        delete owner;
}
