// The owner of a comparison chart.
#include "charts/MultipleQuoteObject.h"

#include "charts/GraphPercentage.h"
#include "charts/MultiGraphsWindow.h"
#include "engine/Modules.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <cstdio>
#include <string>

namespace {

// Ties a chart window with one percentage layer to the quotes that feed it. The constructor opens
// the window, builds the layer, then has the window read its settings and register the first
// symbol; later symbols come through AddNewQuote. Ticks pass from ProcessQuote to the window's
// layers. A null multiWindow is the sign of failure, on which OpenMultipleChart deletes the owner.
constexpr mRect kPercentageBand = {20, 40, 420, 9900};

}  // namespace

multipleQuoteObject::multipleQuoteObject(ModuleRec* module, const char* symbol, unsigned long idIn, UInt8 endOfDay)
{
    id = UInt32(idIn);
    graphCount = 0;
    displayWindow(symbol);
    // initializeDrawing and the calls after it use multiWindow unchecked, so a failed window has
    // to end construction here.
    if (!multiWindow) {
        std::fprintf(stderr, "Vantrel: cannot open the comparison chart of %s: the interface file \"%s\" has no \"%s\"\n",
                     symbol ? symbol : "", kChartInterfaceFile, kMultipleGraphsWindowName);
        ReleaseModule(module);
        return;
    }
    initializeDrawing(symbol);
    // Before the window reads its settings: 2 makes them daily bars.
    toolbox::SetAppValue("MQ_FrequencyRadio", toolbox::PlistValue(int64_t(endOfDay == 1 ? 2 : 1)));
    multiWindow->SetDefaultValuesFromPrefs();
    multiWindow->RegisterQuote(module, symbol, 1);
}

multipleQuoteObject::~multipleQuoteObject() = default;

void multipleQuoteObject::displayWindow(const char* symbol)
{
    toolbox::WindowRef ref = nullptr;
    if (toolbox::CreateWindowFromNib(kChartInterfaceFile, kMultipleGraphsWindowName, &ref) != noErr || !ref)
        return;
    multiWindow = new TMultiGraphsWindow(ref, symbol ? symbol : "");
    multiWindow->SetOwner(this);
    multiWindow->Show();
}

void multipleQuoteObject::initializeDrawing(const char* symbol)
{
    // The record must end up with one owner: it is freed below when no layer came back, and also
    // when the layer holds a different record.
    auto* init = new InitGraphData(symbol, "Time", "% Price", 100, 100);
    init->SetMinMax(0, 10, -2, 2);  // percent
    graphicObject* layer = multiWindow->CreateNewGraphic(init, kPercentageBand, kGraphPercentage);
    if (!layer) {
        delete init;
        return;
    }
    graphs[graphCount++] = layer;
    if (layer->initData != init)
        delete init;
}

void multipleQuoteObject::ProcessQuote(GenericTickRec* tick)
{
    FeedLayers(tick, multiWindow);
}

bool multipleQuoteObject::AddNewQuote(const char* symbol)
{
    if (!multiWindow || !symbol)
        return false;
    // Adding is tried first and the reason sought only after a refusal: a full chart alerts the
    // user once, while another cause goes to stderr each time.
    if (multiWindow->AddQuoteToMainGraph(symbol, 0))
        return true;
    const bool full = multiWindow->symbolCount >= kMaxChartSymbols ||
                      (multiWindow->layerCount > 0 && multiWindow->layers[0]->symbolCount >= kMaxGraphSymbols);
    if (!full) {
        std::fprintf(stderr, "Vantrel: \"%s\" cannot be added to the comparison chart of %s\n", symbol,
                     multiWindow->symbols[0]);
        return false;
    }
    if (!fToldFull) {
        fToldFull = true;
        toolbox::StopAlert("A comparison chart shows at most " + std::to_string(int(kMaxGraphSymbols)) + " symbols.",
                           "\"" + std::string(symbol) + "\" and the symbols after it are not charted.");
    }
    return false;
}

OSStatus multipleQuoteObject::mQuoteEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* owner)
{
    auto* self = static_cast<multipleQuoteObject*>(owner);
    const FourCC eventClass = event.eventClass();
    // These events are noted yet reported as not handled, so that they can travel on to other
    // handlers. They need no owner, hence their place before the null test.
    if (eventClass == kPlugInEventClass) {
        NoteEndOfTradingDay(event.kind());
        return eventNotHandledErr;
    }
    // The owner's id doubles as the event class of its quotes, so events of another class are left
    // alone.
    if (!self || eventClass != self->id)
        return eventNotHandledErr;
    switch (event.kind()) {
    case kQuoteEventKind:
    case kEndOfDayQuoteEventKind: {
        GenericTickRec tick{};
        if (!TickOfQuoteEvent(event, &tick))
            return eventNotHandledErr;
        self->ProcessQuote(&tick);
        return noErr;
    }
    default:
        return noErr;  // a trade record and the rest: nothing to do
    }
}

void* OpenMultipleChart(ModuleRec* module, const char* firstSymbol, OSType pluginID, Boolean endOfDay)
{
    auto* owner = new multipleQuoteObject(module, firstSymbol, pluginID, endOfDay ? 1 : 0);
    if (owner->multiWindow)
        return owner;  // the window deletes it when it closes
    delete owner;
    return nullptr;
}

void AddQuoteToMultipleChart(void* chart, const char* symbol)
{
    if (chart)
        static_cast<multipleQuoteObject*>(chart)->AddNewQuote(symbol);
}
