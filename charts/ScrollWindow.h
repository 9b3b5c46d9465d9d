// The chart window: a document window of the interface file "graph" with a
// scroll view holding the chart's drawing surface. It binds the chart to
// its module: it registers the chart's symbols with the data engine, takes
// the module's events ('Quot' and 'EODQ' ticks, 'Xbuy' and 'Xsel' trade
// signals, 'HFai' shown in its notice line), builds the time axis on the first tick and hands every tick to
// its layers. It answers the chart commands, shows the price cursor and
// keeps the scroll view sized to the window.
#pragma once

#include "charts/LayerWindow.h"
#include "charts/ScrollableView.h"
#include "charts/TimeAxis.h"
#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/PropertyList.h"
#include "toolbox/View.h"
#include "toolbox/Windows.h"

#include <string>

class quoteMaster;
struct ModuleRec;

enum : UInt32 {
    kMaxChartSymbols = 100,
    kChartSymbolLength = kMaxSymbolLength,  // characters a chart symbol may have, as registered
    kChartSymbolEntrySize = 12,             // and the NUL: RegisterTicker refuses what would grow past it
};

// Commands of the chart window.
enum : OSType {
    kChartFibonacciCommand = 'dFib',
    kChartLineCommand = 'dLin',
    kChartPriceCursorCommand = 'dPri',
    kChartAddQuoteCommand = 'aQuo',
    kChartImageViewCommand = 'IMAG',
    kChartScaleImageCommand = 'SCAL',
    kChartSwapViewCommand = 'SWAP',
    kChartSmallBarsCommand = 'SMAL',
    kChartResetRangeCommand = 'Rst%',
    kChartOKCommand = 'ok  ',
    kChartZoomCommand = 'ZooM',
    kChartDrawerCommand = 'DRWR',
    kChartDetachSettingsCommand = 'Deta',
    kChartSaveCommand = 'save',
    kChartSaveAsCommand = 'svas',
    kChartSaveDocumentCommand = 'sAVE',
    kChartExportPDFCommand = 'sPDF',
};

// Trade-signal parameters.
enum : FourCC {
    kTradeSignalTimeParam = 'xTim',   // typeUInt32
    kTradeSignalPriceParam = 'xTiz',  // typeIEEE32BitFloatingPoint
    kTradeSignalTextParam = 'xTi{',   // typeChar, UTF-8
};
enum : OSType {
    kBuySignalEventKind = 'Xbuy',
    kSellSignalEventKind = 'Xsel',
    kEndOfTradingDayEventKind = 'EOTD',
    kModulesStartEventKind = 'Strt',
    kLiquidateEventKind = 'Lqd8',
};

// The window's property that holds its TScrollWindow.
enum : FourCC { kChartWindowProperty = 'cWin' };

inline constexpr toolbox::ControlID kChartPaneID = {'uPan', 0};
inline constexpr toolbox::ControlID kChartQuoteFieldID = {'quot', 0};
// The line beside Add Symbol that says why the chart's history did not come.
inline constexpr toolbox::ControlID kChartNoticeID = {'STxt', 9};

// The squeeze rule: a window the user drags past the screen's right or
// bottom edge is cut to it, and gets its size back once it fits again.
// The squeezed widths are 0 while not squeezed.
toolbox::Rect SqueezeBoundsToScreen(toolbox::Rect bounds, const toolbox::Rect& screen, SInt16* squeezedWidth,
                                    SInt16* squeezedHeight);
// The scroll view follows the content's change in size, but never past
// the image's 5000 x 1200 pixels in either dimension.
toolbox::Size GrowPaneWithContent(toolbox::Size pane, double contentWidthChange, double contentHeightChange);

class TScrollWindow : public TLayerWindow {
public:
    TScrollWindow(toolbox::WindowRef window, const std::string& title);

    // Virtual operations, in this order.
    virtual ~TScrollWindow();
    virtual void Close();
    virtual void Show();
    virtual void Hide();
    virtual bool UpdateCommandStatus(const toolbox::HICommand& command);
    virtual bool HandleCommand(const toolbox::HICommand& command);
    virtual OSStatus HandleEvent(toolbox::EventHandlerCallRef next, toolbox::Event& event);
    virtual void InitDrawerWindow();
    virtual void InitGraphsWithNewValues(unsigned char keepRange);
    virtual void SetDefaultValuesFromPrefs();
    virtual void InitGraphFloatingWindow();
    virtual void SynchronizePreferences();
    virtual void LoadFromArrayDrawingObjects(const toolbox::PlistValue& objects);
    virtual void SaveGraphData();

    // The chart image as a one-page PDF file, through the save dialog; a
    // failed write says so in a stop alert and leaves an old file whole.
    void Generate_PDF_File();
    OSStatus WriteChartPDF(const std::string& path);

    UInt32 RegisterQuote(ModuleRec* module, const char* symbol, unsigned char first);
    // False, changing nothing, when the symbol cannot be added (too long,
    // the lists full, or refused by the data engine).
    bool AddQuoteToMainGraph(const char* symbol, long sampling);
    UInt32 UnRegisterQuotes();
    void ProcessQuote(GenericTickRec* tick);
    void HandleBuySellOrder(unsigned char buy, unsigned long time, float price, const char* text);
    long FindPointInGraphs(long y) const;
    void SetNeedDisplay();

    // The time axis.
    void BuildHPositionArray(unsigned long firstTickTime);
    float GetHPosition(unsigned long time) override;
    void SecondsFromPosition(float x, unsigned long* time) override;
    long GetHPositionInfoByIndex(long index, unsigned long* time, long* x, unsigned char* newDay) override;
    ModuleRec* GetModule() override { return module; }

    void SetOwner(quoteMaster* o) { owner = o; }
    OSType GetGraphType() const { return graphType; }
    toolbox::ScrollViewRef GetScrollViewObject() const { return scrollView; }
    TScrollableView* GetScrollableView() const { return scrollableView; }
    toolbox::WindowRef GetWindowRef() const { return fWindow; }
    void ScaleBy(float s);
    graphicObject* CreateNewGraphic(InitGraphData* init, mRect rect, short type);

    // The chart event handler: the module's events on the application
    // target (and the settings windows' commands).
    static OSStatus ChartEventHandler(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* window);

    // The price cursor's text for a layer at an image point (zoomed pixels).
    std::string PriceCursorText(long layer, double imageX, double imageRow) const;

    quoteMaster* owner = nullptr;
    UInt32 symbolCount = 0;
    char symbols[kMaxChartSymbols][kChartSymbolEntrySize] = {};
    ModuleRec* module = nullptr;
    UInt8 fibonacciMode = 0;
    UInt8 priceCursorMode = 0;
    UInt8 lineMode = 0;
    TScrollableView* scrollableView = nullptr;
    toolbox::ScrollViewRef scrollView = nullptr;
    toolbox::ImageControlRef imageView = nullptr;
    UInt8 floatingWindowShown = 0;
    toolbox::WindowRef savedDrawer = nullptr;
    OSType graphType = 'sQuo';
    graphicObject* layers[kMaxChartLayers] = {};
    short layerCount = 0;
    toolbox::EventHandlerRef moduleEventHandler = nullptr;
    SInt16 squeezedWidth = 0;
    SInt16 squeezedHeight = 0;
    SInt16 contentWidth = 0;
    SInt16 contentHeight = 0;
    float paneLeft = 0;
    float paneTop = 0;
    toolbox::WindowRef drawer = nullptr;

    // The chart settings, at their defaults until the settings are read.
    SInt32 PercentForY = 6;
    SInt32 MinutesPerVGuide = 15;
    SInt32 Sampling = 60;
    SInt32 PixelsToAdvance = 1;
    SInt32 SlowMAPeriod = 24;
    SInt32 FastMAPeriod = 9;
    UInt32 StartSecs = 0;
    UInt32 EndSecs = 0;
    SInt32 BollingerBandDeviation = 20;
    SInt32 RSIPeriod = 12;
    SInt32 TICMAPeriod = 15;
    SInt32 MACDSlowPeriod = 26;
    SInt32 MACDFastPeriod = 12;
    SInt32 MACDMAPeriod = 9;
    SInt32 VolumeMAPeriod = 15;
    SInt32 STO_K = 5;
    SInt32 STO_D = 5;
    SInt32 STO_KMA = 3;
    UInt8 AutoScroll = 1;
    UInt8 DrawTIC = 0;
    UInt8 DrawGraphVolume = 0;
    UInt8 DrawCandleSticks = 0;
    UInt8 DrawBB = 1;
    UInt8 DrawSlowMA = 1;
    UInt8 DrawFastMA = 0;

    TimeAxis axis;

protected:
    TimeAxisGrid Grid() const { return {MinutesPerVGuide, PixelsToAdvance, Sampling}; }
    // The settings drawer or floating settings window of that name in the
    // interface file "graph", with the chart event handler on it.
    bool OpenSettingsDrawer(const char* name);
    void OpenFloatingSettings(const char* name);
    // Restarting the chart with its settings: the symbols registered again,
    // "^TIC.O" only while DrawTIC is on unless `tickIndexAlways`.
    void RestartChart(unsigned char keepRange, bool tickIndexAlways);
    // The graph document of the kind through the save dialog, its default
    // name the prefix, the window's title and ".vtl".
    void SaveGraphDocument(bool endOfDay, const char* namePrefix);
    // Step 10 of reading the settings: every layer reset and given them.
    void PushSettingsToLayers(unsigned char keepRange);
    void ContentBoundsChanged();
    // The steps of closing before the fade: handler, module, layers, owner.
    void EndChart();
    // The module's events stop and the module is released.
    void ReleaseModuleEvents();
    // Ends a chart whose window faded out.
    static void FadeDone(void* window);
    // The drawer or the floating window in its place; null when neither is.
    toolbox::WindowRef SettingsWindow();
    // 'DRWR': back from the floating window, then the drawer opened or closed.
    void ToggleSettingsDrawer();
    // 'Deta': the drawer toggled, then the floating settings window.
    void DetachSettings();
    // The floating window fading in as the mouse enters it, out as it leaves.
    void FadeSettings(bool in);

    toolbox::WindowRef fWindow = nullptr;
    toolbox::EventHandlerRef fWindowHandler = nullptr;
    bool fClosing = false;
    bool fSqueezing = false;
};
