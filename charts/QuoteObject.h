// Chart owners: the object one chart belongs to. It opens the chart
// window, builds the stack of layers on the window's drawing surface and
// owns the layers until the window closes, which deletes the owner.
#pragma once

#include "charts/GraphicObject.h"
#include "charts/ScrollableView.h"
#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/Files.h"

#include <string>

class TScrollWindow;
class DecisionMaker;
struct ModuleRec;

inline constexpr char kChartInterfaceFile[] = "graph";
inline constexpr char kChartWindowName[] = "MainWindow";

class quoteMaster {
public:
    virtual ~quoteMaster();
    virtual void displayWindow(const char* symbol) = 0;
    virtual void initializeDrawing(const char*) {}
    virtual void ProcessQuote(GenericTickRec* tick);

    quoteMaster(const quoteMaster&) = delete;
    quoteMaster& operator=(const quoteMaster&) = delete;

    UInt32 id = 0;  // the module's pluginID: the class of its events
    TScrollWindow* window = nullptr;
    graphicObject* graphs[kMaxChartLayers] = {};
    short graphCount = 0;
    DecisionMaker* trader = nullptr;

protected:
    quoteMaster() = default;
    // Every layer, first to last, gets the tick; then the chart redraws.
    void FeedLayers(GenericTickRec* tick, TScrollWindow* chart);
    // What the owners' constructors share, through the owner's own window
    // and layers: a live chart of the symbol (`what` names it in the log
    // line when there is no window), and a chart from a graph document of
    // the kind.
    void OpenLiveChart(ModuleRec* module, const char* symbol, const char* what);
    void OpenChartDocument(ModuleRec* module, const toolbox::FSRef* document, bool endOfDay);
};

// The owner while its window is open (the window deletes it when it
// closes); when none opened it is deleted and the answer is null.
quoteMaster* OwnerIfOpened(quoteMaster* owner);

// The intraday chart of one symbol.
class quoteObject : public quoteMaster {
public:
    // A live chart. Without its window (no interface file) the module is
    // released and `window` stays null: the caller deletes the owner.
    quoteObject(ModuleRec* module, const char* symbol, unsigned long id);
    // A chart rebuilt from a graph document. The whole document is checked
    // before its settings are written; one that fails opens nothing,
    // releases the module and says why in a stop alert (`window` null).
    quoteObject(ModuleRec* module, const toolbox::FSRef* document);
    ~quoteObject() override;
    void displayWindow(const char* symbol) override;
    void initializeDrawing(const char* symbol) override;
    void ProcessQuote(GenericTickRec* tick) override;

    // The 'AIDt' receiver that feeds `trader` (user data: the owner as a
    // quoteMaster*).
    static OSStatus mQuoteEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* owner);
    // Gives the owner a trader, which it owns from then on, and installs the
    // receiver; null deletes the trader and removes the receiver.
    void SetTrader(DecisionMaker* newTrader);
    toolbox::EventHandlerRef traderHandler = nullptr;
};

// One layer of the intraday stack.
struct ChartLayerSpec {
    GraphicType type;
    mRect rect;
};
inline constexpr ChartLayerSpec kIntradayLayerStack[] = {
    {kGraphQuote, {20, 40, 420, 9900}},        {kGraphMACD, {440, 40, 590, 9900}},
    {kGraphStochastic, {610, 40, 710, 9900}},  {kGraphStochastic, {730, 40, 830, 9900}},
    {kGraphRSI, {850, 40, 950, 9900}},         {kGraphMomentum, {970, 40, 1070, 9900}},
};
// The second stochastic band draws the fast stochastic.
inline constexpr size_t kFastStochasticLayer = 3;

// Builds the six bands of a single-symbol chart (intraday or end of day)
// on the window into the owner's list: the price band takes one init
// record labelled "Time" and "Price", the others their own.
void BuildStandardLayerStack(quoteMaster* owner, TScrollWindow* window, const char* symbol);

struct GraphDocument;
// An owner's document constructor: reads and checks the whole document,
// which must be of the kind; false with `why` set when it cannot be opened.
bool ReadChartDocument(const toolbox::FSRef* file, bool endOfDay, GraphDocument* document, std::string* why);
// A document that opens nothing: logged, said in a stop alert, the module released.
void RefuseChartDocument(ModuleRec* module, const toolbox::FSRef* file, const std::string& why);

// The portfolio window's 'Graf': a new intraday chart that owns the
// module from now on. Null (the module released) when no window opened.
// The application's opener of intraday graph documents.
void OpenIntradayChartDocument(ModuleRec* module, const toolbox::FSRef* document);

quoteMaster* NewIntradayChart(ModuleRec* module, const char* symbol, OSType pluginID);

// What the chart windows' module receivers share: the end-of-trading-day
// mark on the standard output (for any plug-in event of that kind), and the
// tick of a quote or daily bar event, its symbol ended; false when the
// event carries no tick of the right size.
void NoteEndOfTradingDay(UInt32 pluginEventKind);
bool TickOfQuoteEvent(const toolbox::Event& event, GenericTickRec* tick);

// Puts the Chart menu of the "graph" interface file into the menu bar.
void InstallChartMenu();
