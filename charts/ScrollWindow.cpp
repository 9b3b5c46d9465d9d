// The chart window: construction, the chart's symbols and module, the live
// road of a tick, the time axis and the end of a chart.
#include "charts/ScrollWindow.h"

#include "charts/DrawRendering.h"
#include "charts/GraphDocument.h"
#include "foundation/Files.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Pdf.h"

#include "charts/QuoteObject.h"
#include "engine/MarketClock.h"
#include "engine/HistoryFeeds.h"
#include "engine/Modules.h"
#include "engine/Tickers.h"
#include "foundation/Globals.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Copies at most the room of a list entry less what RegisterTicker may add.
void CopySymbolEntry(char* entry, const char* symbol)
{
    // Clearing the whole entry first leaves zeros after the copied characters, so a symbol cut at
    // kChartSymbolLength still ends in a NUL. The symbol must not point at this same entry,
    // because the clearing would wipe it before the copy.
    std::memset(entry, 0, kChartSymbolEntrySize);
    std::memcpy(entry, symbol, strnlen(symbol, kChartSymbolLength));
}

}  // namespace

TScrollWindow::TScrollWindow(toolbox::WindowRef window, const std::string& title) : fWindow(window)
{
    // The two times bound what the chart asks of RegisterTicker. The open is looked up from 86400
    // seconds, one day, before now and the close from now itself, so the range can take in a
    // session that has already begun.
    StartSecs = NextMarketOpen(g.now - 86400);
    EndSecs = NextMarketClose(g.now);
    toolbox::SetWindowTitle(fWindow, title);
    toolbox::SetWindowProperty(fWindow, kChartWindowProperty, this);

    // The handler captures this object, so it must be removed before the object goes; the
    // destructor does that through fWindowHandler.
    toolbox::InstallEventHandler(
        toolbox::GetWindowEventTarget(fWindow),
        [this](toolbox::EventHandlerCallRef next, toolbox::Event& event) { return HandleEvent(next, event); },
        {{toolbox::kEventClassMouse, toolbox::kEventMouseMoved},
         {toolbox::kEventClassWindow, toolbox::kEventWindowBoundsChanged},
         {toolbox::kEventClassWindow, toolbox::kEventWindowClose},
         {toolbox::kEventClassWindow, toolbox::kEventWindowClosed},
         {toolbox::kEventClassCommand, toolbox::kEventCommandProcess},
         {toolbox::kEventClassCommand, toolbox::kEventCommandUpdateStatus}},
        &fWindowHandler);
    toolbox::EnableMouseMovedEvents();

    const toolbox::Size content = toolbox::GetWindowContentSize(fWindow);
    contentWidth = SInt16(content.width);
    contentHeight = SInt16(content.height);
    // When the pane can't be made, scrollableView stays null and the window still opens. That is
    // why the methods below test the pointer before they draw, scale or save.
    if (TScrollableView::Create(fWindow, kChartPaneID, &scrollableView, &scrollView) == noErr) {
        const toolbox::Rect frame = toolbox::GetScrollViewFrame(scrollView);
        paneLeft = frame.left;
        paneTop = frame.top;
        // The back pointer has to be set before InitOffscreen, which installs the surface's
        // command and key handler only when it already knows its window.
        scrollableView->window = this;
        scrollableView->InitOffscreen(kChartImageWidth, kChartImageHeight);
        const toolbox::Size minimum = toolbox::GetScrollViewMinimumSize(scrollView);
        // The pane keeps its offset inside the window, so the smallest content size is that offset
        // plus the scroll view's own minimum.
        toolbox::SetWindowMinimumContentSize(fWindow, int(paneLeft + minimum.width), int(paneTop + minimum.height));
    } else {
        std::fprintf(stderr, "Vantrel: the chart window has no pane {'uPan', 0}\n");
    }
    toolbox::ShowWindow(fWindow);
    // Zero means not squeezed. The reset follows ShowWindow so that anything a bounds change
    // recorded while the window was being shown is dropped.
    squeezedWidth = squeezedHeight = 0;
    toolbox::SelectWindow(fWindow);
}

TScrollWindow::~TScrollWindow()
{
    // After Close this finds both pointers null and does nothing; it does the work when the object
    // is deleted without Close.
    ReleaseModuleEvents();
    if (fWindowHandler)
        toolbox::RemoveEventHandler(fWindowHandler);
    fWindowHandler = nullptr;
    // The surface goes while fWindow still exists, because its destructor removes a handler from
    // the window and detaches itself from the scroll view.
    delete scrollableView;
    scrollableView = nullptr;
    // The settings windows carry handlers that name this window.
    for (toolbox::WindowRef settings : {drawer, savedDrawer})
        if (toolbox::IsValidWindowRef(settings))
            toolbox::DisposeWindow(settings);
    drawer = savedDrawer = nullptr;
    // The property holds a bare pointer to this object, so it is cleared before the window is
    // disposed of and a lookup can't find a dying chart.
    if (toolbox::IsValidWindowRef(fWindow))
        toolbox::SetWindowProperty(fWindow, kChartWindowProperty, nullptr);
    toolbox::DisposeWindow(fWindow);
}

// Stops the handler before releasing the module, so that no event arrives for a module already
// given up. Both pointers become null, which lets EndChart and the destructor each call this
// without releasing twice.
void TScrollWindow::ReleaseModuleEvents()
{
    if (moduleEventHandler)
        toolbox::RemoveEventHandler(moduleEventHandler);
    moduleEventHandler = nullptr;
    if (module)
        ReleaseModule(module);
    module = nullptr;
}

// EndChart sets fClosing, so a second close during the fade returns at once. The object lives
// until FadeOutWindow calls FadeDone, which deletes it; nothing here may touch a member after the
// fade has been started.
void TScrollWindow::Close()
{
    if (fClosing)
        return;
    EndChart();
    toolbox::FadeOutWindow(fWindow, FadeDone, this);
}

void TScrollWindow::EndChart()
{
    fClosing = true;
    // Nothing may reach a layer once the owner has gone: the module's
    // events stop first, then the lists forget the layers.
    ReleaseModuleEvents();
    // The layers array keeps its old pointers, and only the zero count stops the loops from
    // following them. The surface has a list of its own, whose count must drop too or ScaleBy
    // would still visit the layers.
    layerCount = 0;
    if (scrollableView)
        scrollableView->graphCount = 0;
    delete owner;
    owner = nullptr;
    // While the floating settings window is shown, `drawer` holds that window and `savedDrawer`
    // the real drawer. The floating one is therefore hidden and the other closed as a drawer.
    if (SettingsWindow() && floatingWindowShown)
        toolbox::HideWindow(drawer);
    if (toolbox::IsValidWindowRef(floatingWindowShown ? savedDrawer : drawer))
        toolbox::CloseDrawer(floatingWindowShown ? savedDrawer : drawer);
    // The cursor overlays are globals shared by the charts, so they are hidden only when their
    // parent is this window; another chart may be using them.
    for (toolbox::WindowRef overlay : {g.chartCursorLineWindow, g.chartCursorLabelWindow})
        if (toolbox::IsValidWindowRef(overlay) && toolbox::GetOverlayParent(overlay) == fWindow)
            toolbox::HideWindow(overlay);
}

void TScrollWindow::FadeDone(void* window)
{
    delete static_cast<TScrollWindow*>(window);
}

void TScrollWindow::Show()
{
    toolbox::ShowWindow(fWindow);
}

void TScrollWindow::Hide()
{
    toolbox::HideWindow(fWindow);
}

// Graph documents are built on these.
void TScrollWindow::LoadFromArrayDrawingObjects(const toolbox::PlistValue& objects)
{
    if (!objects.asArray())
        return;
    if (scrollableView)
        scrollableView->LoadFromArrayDrawingObjects(objects);
    else
        std::fprintf(stderr, "Vantrel: the chart \"%s\" has no drawing surface: its drawing objects are left out\n",
                     toolbox::GetWindowTitle(fWindow).c_str());
}

void TScrollWindow::SaveGraphData()
{
    SaveGraphDocument(false, "VTL IntraDay ");
}

void TScrollWindow::SaveGraphDocument(bool endOfDay, const char* namePrefix)
{
    // MakeGraphDocument is handed the kind, the first symbol and the drawing objects but none of
    // the settings fields, so an open settings window is synchronized before the document is made.
    if (drawer)
        SynchronizePreferences();
    // Without a surface the document gets an empty array of objects, so saving still works.
    toolbox::PlistValue objects = scrollableView ? scrollableView->SaveObjListToDictionnary()
                                                 : toolbox::PlistValue(toolbox::PlistValue::Array{});
    const toolbox::PlistValue document = MakeGraphDocument(endOfDay, symbols[0], std::move(objects));
    // "VTL IntraDay %s.vtl" or "VTL EOD %s.vtl" with the title for %s.
    SaveGraphDocumentWithDialog(namePrefix + toolbox::GetWindowTitle(fWindow) + ".vtl", document);
}

// Answers paramErr when there is no image, ioErr when the PDF context can't be made, and otherwise
// what Finish reports.
OSStatus TScrollWindow::WriteChartPDF(const std::string& path)
{
    const toolbox::BitmapContext* image = scrollableView ? scrollableView->GetImageRef() : nullptr;
    if (!image || !image->IsValid())
        return paramErr;
    // The whole image, whatever part of it the window shows or its zoom.
    toolbox::PdfContext pdf(path, kChartImageWidth, kChartImageHeight);
    if (!pdf.IsValid())
        return ioErr;
    pdf.DrawBitmapLossless({0, 0, double(kChartImageWidth), double(kChartImageHeight)}, *image);
    // The drawing objects on top, in the page's space, which is the image's.
    RenderDrawObjList(&pdf.Context(), &scrollableView->drawObjects, 1);
    return pdf.Finish();
}

void TScrollWindow::Generate_PDF_File()
{
    char name[256];
    std::snprintf(name, sizeof name, "VTL Graph %s.pdf", toolbox::GetWindowTitle(fWindow).c_str());
    FSSpec spec{};
    Boolean replacing = false;
    // Any answer but noErr, a cancelled dialog included, ends the export without a message; only a
    // failed write raises the alert.
    if (SaveFileDialog(name, "pdf", 'PDF ', 0, &spec, &replacing, nullptr) != noErr)
        return;
    std::string path;
    if (toolbox::FSpGetPath(spec, &path) != noErr)
        return;
    if (const OSStatus err = WriteChartPDF(path); err != noErr)
        toolbox::StopAlert("The chart could not be exported as \"" + toolbox::FSpGetName(spec) + "\".",
                           "Error " + std::to_string(err) + ". The file on disk is unchanged.");
}

void TScrollWindow::InitGraphsWithNewValues(unsigned char keepRange)
{
    RestartChart(keepRange, false);
}

// Unregisters the symbols, resets the layers and the axis under the new settings, then registers
// the symbols again. Registration can deliver ticks at once, so the layers and the axis must be
// ready before it.
void TScrollWindow::RestartChart(unsigned char keepRange, bool tickIndexAlways)
{
    UnRegisterQuotes();
    if (scrollableView)
        scrollableView->EraseBackground();
    if (layerCount > 0) {
        layers[0]->SetDrawVolumeOnMainGraph(DrawGraphVolume, VolumeMAPeriod);
        layers[0]->SetDrawCandleSticksOnMainGraph(DrawCandleSticks);
    }
    PushSettingsToLayers(keepRange);
    SetNeedDisplay();
    // The old positions were computed with the old grid. The next tick that has a time makes
    // ProcessQuote build a new axis.
    axis.DropAxis();
    // Passing 0 for `first` registers an entry without appending it to the list again. The pointer
    // lies inside `symbols`, so a name changed by registration is changed in the list itself.
    for (UInt32 i = 0; i < symbolCount; ++i)
        if (DrawTIC || tickIndexAlways || std::strcmp(symbols[i], kTICKIndexSymbol) != 0)
            RegisterQuote(module, symbols[i], 0);
    if (!module || layerCount == 0)
        return;
    // The index is attached only when the main layer doesn't have it yet, at half the chart's
    // sampling: 60 gives 30. A Sampling of 1 gives 0, which AddQuoteToMainGraph takes as the full
    // Sampling.
    if (DrawTIC && layers[0]->GetGraphIDFromQuote(kTICKIndexSymbol) == -1) {
        AddQuoteToMainGraph(kTICKIndexSymbol, Sampling / 2);
    } else if (!DrawTIC && std::strcmp(layers[0]->symbols[0], kTICKIndexSymbol) != 0) {
        // The test above spares a chart whose own first symbol is the index, which would otherwise
        // lose its ticks.
        char symbol[kChartSymbolEntrySize];
        CopySymbolEntry(symbol, kTICKIndexSymbol);
        UnRegisterTicker(symbol, module);
    }
}

// Binds the chart to the module, even when the symbol is null, and returns the number of listed
// symbols. With `first` set it also hands the layers their sampling, installs the module's event
// handler once and appends the symbol to the list.
UInt32 TScrollWindow::RegisterQuote(ModuleRec* moduleIn, const char* symbol, unsigned char first)
{
    module = moduleIn;
    if (!symbol)
        return symbolCount;
    char* entry = nullptr;
    char local[kChartSymbolEntrySize];
    if (first) {
        for (short i = 0; i < layerCount; ++i)
            layers[i]->SetSamplingIndex(UInt32(Sampling));
        // The first five kinds are taken under the class shared by plug-ins, the other seven under
        // this module's pluginID, so the chart receives ticks and signals of its own module's
        // class only.
        if (!moduleEventHandler && module) {
            std::vector<toolbox::EventTypeSpec> types;
            for (OSType kind : std::initializer_list<OSType>{kEndOfTradingDayEventKind, kModulesStartEventKind,
                                                          kEnableModulesEventKind, kDisableModulesEventKind,
                                                          kLiquidateEventKind})
                types.push_back({kPlugInEventClass, kind});
            for (OSType kind : std::initializer_list<OSType>{kQuoteEventKind, kEndOfDayQuoteEventKind, kBuySignalEventKind,
                                                          kSellSignalEventKind, kTradeEventKind, kTerminateEventKind,
                                                          kHistoryFailedEventKind})
                types.push_back({module->pluginID, kind});
            toolbox::InstallEventHandler(toolbox::GetApplicationEventTarget(), ChartEventHandler, types, this,
                                         &moduleEventHandler);
        }
        if (symbolCount < kMaxChartSymbols) {
            entry = symbols[symbolCount++];
            CopySymbolEntry(entry, symbol);
        }
    }
    if (!entry) {
        // A symbol that already points into the list is used in place, so RegisterTicker can
        // rewrite the listed name. Any other pointer is copied to a local buffer, and a rewrite
        // there is dropped on return.
        entry = symbol >= &symbols[0][0] && symbol < &symbols[0][0] + sizeof symbols ? const_cast<char*>(symbol)
                                                                                 : local;
        if (entry == local)
            CopySymbolEntry(local, symbol);
    }
    if (module) {
        Boolean isNew = false;
        // RegisterTicker may change the entry, and RenameQuote needs the old name to find the
        // quote in each layer, so a copy is taken first.
        char before[kChartSymbolEntrySize];
        std::memcpy(before, entry, sizeof before);
        RegisterTicker(module, entry, short(Sampling), 0, StartSecs, EndSecs, nullptr, nullptr, &isNew);
        // Ticks carry the symbol as registered ("DJI" comes as "^DJI"): the
        // layers built with the typed one follow the list.
        if (first && std::strncmp(before, entry, sizeof before) != 0)
            for (short i = 0; i < layerCount; ++i)
                layers[i]->RenameQuote(before, entry);
    }
    return symbolCount;
}

bool TScrollWindow::AddQuoteToMainGraph(const char* symbol, long sampling)
{
    if (!module || !symbol)
        return false;
    // Looking one character past the limit tells a symbol of exactly the allowed length from one
    // that is too long, without reading further into the string.
    const size_t length = strnlen(symbol, kChartSymbolLength + 1);
    // The list and the main layer take the symbol together or not at all.
    if (length == 0 || length > kChartSymbolLength || symbolCount >= kMaxChartSymbols || layerCount == 0 ||
        layers[0]->symbolCount >= kMaxGraphSymbols)
        return false;
    if (const std::string why = SymbolRefusalMessage(symbol, 0); !why.empty()) {
        std::fprintf(stderr, "Vantrel: %s\n", why.c_str());
        return false;
    }
    if (sampling == 0)
        sampling = Sampling;
    // The symbol goes into the first free slot while symbolCount still excludes it. A refusal
    // therefore only has to clear the slot, and the list is as it was.
    char* entry = symbols[symbolCount];
    CopySymbolEntry(entry, symbol);
    Boolean isNew = false;
    if (!RegisterTicker(module, entry, short(sampling), 0, StartSecs, EndSecs, nullptr, nullptr, &isNew)) {
        std::memset(entry, 0, kChartSymbolEntrySize);  // refused: no quote service takes it
        return false;
    }
    ++symbolCount;
    // After the registration: ticks carry the symbol as it was registered.
    layers[0]->AttachNewQuote(entry);
    return true;
}

// Only the registrations end; the names stay in the list, which is how RestartChart can register
// them again.
UInt32 TScrollWindow::UnRegisterQuotes()
{
    if (module)
        for (UInt32 i = 0; i < symbolCount; ++i)
            UnRegisterTicker(symbols[i], module);
    return 1;
}

void TScrollWindow::ProcessQuote(GenericTickRec* tick)
{
    // A tick without a time (an empty ring's, sent at registration) has no
    // place on the axis and would build it at 1904.
    if (!tick || tick->time == 0)
        return;
    // The axis starts at the first tick that has a time, and again after RestartChart has dropped
    // it. It must exist before the layers ask for positions.
    if (!axis.HasAxis())
        BuildHPositionArray(tick->time);
    // The layers draw between this call and EndImageChange, which then redraws only the part of
    // the view they touched.
    if (scrollableView)
        scrollableView->BeginImageChange();
    // The chart's first symbol goes to every layer, from the last down to layer 0, so with six
    // layers the order is 5 to 0 and the main layer draws last.
    if (symbolCount > 0 && std::strncmp(tick->symbol, symbols[0], sizeof tick->symbol) == 0) {
        for (short i = layerCount - 1; i >= 0; --i)
            layers[i]->ProcessQuote(tick, 0);
    } else if (layerCount > 0) {
        // The chart's further symbols live on the main layer.
        layers[0]->ProcessQuote(tick, 0);
    }
    if (scrollableView)
        scrollableView->EndImageChange();
}

// Signals are marked on the main layer only. The price parameter is unnamed because nothing here
// uses it.
void TScrollWindow::HandleBuySellOrder(unsigned char buy, unsigned long time, float, const char* text)
{
    if (layerCount == 0)
        return;
    layers[0]->drawBuySellSignal(time, buy, text);
    SetNeedDisplay();
}

// Returns the first layer that claims the row, or -1 when none does, as callers must expect
// between two bands.
long TScrollWindow::FindPointInGraphs(long y) const
{
    for (short i = 0; i < layerCount; ++i)
        if (layers[i]->IsPointInGraph(y))
            return i;
    return -1;
}

void TScrollWindow::SetNeedDisplay()
{
    if (scrollableView)
        scrollableView->SetNeedsDisplay();
}

void TScrollWindow::BuildHPositionArray(unsigned long firstTickTime)
{
    axis.BuildHPositionArray(firstTickTime, Grid());
}

float TScrollWindow::GetHPosition(unsigned long time)
{
    // The grid is made from the current settings at each call, while the reverse lookup in
    // SecondsFromPosition relies on the stored axis alone. Changed settings need a dropped axis
    // for the two to agree.
    return axis.GetHPosition(time, Grid());
}

void TScrollWindow::SecondsFromPosition(float x, unsigned long* time)
{
    axis.SecondsFromPosition(x, time);
}

long TScrollWindow::GetHPositionInfoByIndex(long index, unsigned long* time, long* x, unsigned char* newDay)
{
    return axis.GetHPositionInfoByIndex(index, time, x, newDay);
}

void TScrollWindow::ScaleBy(float s)
{
    if (scrollableView)
        scrollableView->ScaleBy(s);
}

// A new layer enters two lists, the surface's and this one, and the two must stay in step.
// Creation order matters: layers[0] is treated as the main price layer throughout. Null means no
// surface, a full list or an unknown type.
graphicObject* TScrollWindow::CreateNewGraphic(InitGraphData* init, mRect rect, short type)
{
    if (!scrollableView || layerCount >= kMaxChartLayers)
        return nullptr;
    graphicObject* layer = scrollableView->CreateNewGraphic(init, rect, this, type);
    if (layer)
        layers[layerCount++] = layer;
    return layer;
}
