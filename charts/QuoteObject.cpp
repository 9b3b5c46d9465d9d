// Chart owners: the live intraday chart of one symbol.
#include "charts/QuoteObject.h"

#include "charts/GraphDocument.h"
#include "charts/Oscillators.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Builds and feeds the chart of one symbol. An owner's constructor calls OpenLiveChart or
// OpenChartDocument, which make the window, stack the layers, apply the settings and register for
// quotes last. Ticks then go through ProcessQuote and FeedLayers to the layers in stack order.
// When no window opens, the module is released and OwnerIfOpened deletes the owner. The owner
// holds the layers and deletes them here.
quoteMaster::~quoteMaster()
{
    for (short i = 0; i < graphCount; ++i)
        delete graphs[i];
    graphCount = 0;
}

void quoteMaster::ProcessQuote(GenericTickRec*) {}

void quoteMaster::FeedLayers(GenericTickRec* tick, TScrollWindow* chart)
{
    for (short i = 0; i < graphCount; ++i)
        graphs[i]->ProcessQuote(tick, 0);
    // Asked for once, after the last layer has taken the tick, so one redraw covers them all.
    if (chart)
        chart->SetNeedDisplay();
}

void quoteMaster::OpenLiveChart(ModuleRec* module, const char* symbol, const char* what)
{
    // Virtual, yet called while the owner is being constructed: it reaches the derived version
    // because the derived constructor's body makes the call, which a base constructor could not
    // do.
    displayWindow(symbol);
    if (!window) {
        std::fprintf(stderr, "Vantrel: cannot open the %s of %s: the interface file \"%s\" has no \"%s\"\n", what,
                     symbol ? symbol : "", kChartInterfaceFile, kChartWindowName);
        ReleaseModule(module);
        return;
    }
    initializeDrawing(symbol);
    window->SetDefaultValuesFromPrefs();
    // Registration comes last, so that a first tick finds the layers and their settings in place.
    window->RegisterQuote(module, symbol, 1);
}

void quoteMaster::OpenChartDocument(ModuleRec* module, const toolbox::FSRef* file, bool endOfDay)
{
    GraphDocument document;
    std::string why;
    // On failure, why already holds the reason shown by the refusal below.
    if (ReadChartDocument(file, endOfDay, &document, &why)) {
        displayWindow(document.symbol.c_str());
        if (window) {
            // The stored settings of its kind from now on, once it has a
            // window: a document that opens nothing changes nothing.
            ApplyGraphDocumentSettings(document);
            initializeDrawing(document.symbol.c_str());
            window->SetDefaultValuesFromPrefs();
            if (document.drawingObjects)
                window->LoadFromArrayDrawingObjects(*document.drawingObjects);
            window->RegisterQuote(module, document.symbol.c_str(), 1);
            return;
        }
        // Reached only when the document was good but no window came, so why has no reason yet.
        why = "The chart window could not be made.";
    }
    RefuseChartDocument(module, file, why);
}

quoteMaster* OwnerIfOpened(quoteMaster* owner)
{
    if (owner->window)
        return owner;
    delete owner;
    return nullptr;
}

quoteObject::quoteObject(ModuleRec* module, const char* symbol, unsigned long idIn)
{
    id = UInt32(idIn);
    OpenLiveChart(module, symbol, "chart");
}

quoteObject::quoteObject(ModuleRec* module, const toolbox::FSRef* file)
{
    // The id comes from the module here, since a document brings none; 0 stands in for a null
    // module.
    id = module ? UInt32(module->pluginID) : 0;
    OpenChartDocument(module, file, false);
}

bool ReadChartDocument(const toolbox::FSRef* file, bool endOfDay, GraphDocument* document, std::string* why)
{
    if (!file) {
        *why = "There is no document.";
        return false;
    }
    // The reader has filled in why itself, so its text is passed on unchanged.
    if (ReadGraphDocument(file->path, document, why) != noErr)
        return false;
    if (document->endOfDay != endOfDay) {
        *why = endOfDay ? "It holds an intraday chart." : "It holds an end-of-day chart.";
        return false;
    }
    return true;
}

void RefuseChartDocument(ModuleRec* module, const toolbox::FSRef* file, const std::string& why)
{
    const std::string name = file ? std::filesystem::path(file->path).filename().string() : std::string();
    std::fprintf(stderr, "Vantrel: the graph document %s cannot be opened: %s\n", file ? file->path : "",
                 why.c_str());
    toolbox::StopAlert("The graph document \"" + name + "\" could not be opened.", why);
    ReleaseModule(module);
}

quoteObject::~quoteObject()
{
    // The trader is detached while the owner and its layers are still whole.
    SetTrader(nullptr);  // the base deletes the layers
}

void quoteObject::displayWindow(const char* symbol)
{
    toolbox::WindowRef ref = nullptr;
    if (toolbox::CreateWindowFromNib(kChartInterfaceFile, kChartWindowName, &ref) != noErr || !ref)
        return;
    window = new TScrollWindow(ref, symbol ? symbol : "");
    window->SetOwner(this);
    window->Show();
    window->InitDrawerWindow();  // once the window is whole: exactly one drawer
}

void quoteObject::initializeDrawing(const char* symbol)
{
    BuildStandardLayerStack(this, window, symbol);
}

void BuildStandardLayerStack(quoteMaster* owner, TScrollWindow* window, const char* symbol)
{
    // One description is offered to every layer. It belongs to the layer that keeps the pointer;
    // if none does, it is deleted at the end.
    auto* init = new InitGraphData(symbol, "Time", "Price", 100, 100);
    init->SetMinMax(0, 10, 0, 0);
    bool taken = false;
    // Stops at the end of the stack or when graphs is full, whichever comes first.
    for (size_t i = 0; i < std::size(kIntradayLayerStack) && owner->graphCount < kMaxChartLayers; ++i) {
        graphicObject* layer = window->CreateNewGraphic(init, kIntradayLayerStack[i].rect, kIntradayLayerStack[i].type);
        if (!layer)
            continue;  // a kind this build lacks is left out of the stack
        // Slots are filled without gaps: if entry 2 cannot be made, entry 3 lands in graphs[2].
        // That is why the test below compares the stack index i and not the slot.
        owner->graphs[owner->graphCount++] = layer;
        // The cast is unchecked, so the stack entry at this index must stay a stochastic. The zero
        // in 10, 0, 5 selects its fast form.
        if (i == kFastStochasticLayer)
            static_cast<graphStochastic*>(layer)->SetDefaultValues(10, 0, 5);
        // A layer with a description of its own gets only the shared vertical divisions, which
        // keeps the time grid of the bands aligned.
        if (layer->initData == init)
            taken = true;
        else if (i >= 1 && layer->initData)
            layer->initData->verticalDivisions = init->verticalDivisions;
    }
    if (!taken)
        delete init;
}

void quoteObject::ProcessQuote(GenericTickRec* tick)
{
    FeedLayers(tick, window);
}

void OpenIntradayChartDocument(ModuleRec* module, const toolbox::FSRef* document)
{
    // The result can be dropped: an owner that opened lives on with its window, and one that did
    // not is already deleted.
    OwnerIfOpened(new quoteObject(module, document));
}

quoteMaster* NewIntradayChart(ModuleRec* module, const char* symbol, OSType pluginID)
{
    return OwnerIfOpened(new quoteObject(module, symbol, pluginID));
}

void NoteEndOfTradingDay(UInt32 pluginEventKind)
{
    if (pluginEventKind == kEndOfTradingDayEventKind) {
        std::fputs("\nEnd of Day", stdout);
        std::fflush(stdout);
    }
}

bool TickOfQuoteEvent(const toolbox::Event& event, GenericTickRec* tick)
{
    size_t size = 0;
    // The size must match exactly, so a shorter or longer record is turned down. The caller must
    // not use the tick after false.
    if (event.GetParameter(toolbox::kEventParamDirectObject, kTickParamType, tick, sizeof *tick, &size) != noErr ||
        size != sizeof *tick)
        return false;
    // Ends the symbol even if the sender filled the whole array, at the cost of its last
    // character.
    tick->symbol[sizeof tick->symbol - 1] = 0;
    return true;
}

void InstallChartMenu()
{
    // The Chart menu, then the Draw menu of the drawing tools.
    for (const char* name : {"MenuBar", "DrawMenu"}) {
        toolbox::MenuRef menu = nullptr;
        // A menu that cannot be made is passed over, and the loop still tries the next.
        if (toolbox::CreateMenuFromNib(kChartInterfaceFile, name, &menu) == noErr)
            toolbox::InsertMenuInBar(menu);
    }
}
