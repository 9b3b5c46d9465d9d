// The level-2 order book window.
#include "windows/Level2Window.h"

#include "engine/ExtendedQuotePages.h"
#include "engine/QuoteParsers.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "foundation/TextDrawing.h"
#include "foundation/URLControl.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Text.h"
#include "windows/PortfolioCells.h"
#include "windows/PortfolioServices.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using toolbox::Event;

// One colour for each price level of a side, best price first. ParseSide steps through them as the
// price changes and stays on the seventh for the levels beyond it.
const RGBColor sLevel2Colors[7] = {
    {0x9999, 0xCCCC, 0xCCCC}, {0x9999, 0xCCCC, 0x9999}, {0x9999, 0xCCCC, 0xFFFF}, {0x9999, 0xFFFF, 0xCCCC},
    {0xCCCC, 0xCCCC, 0x9999}, {0xFFFF, 0x9999, 0x9999}, {0xCCCC, 0xCCCC, 0xCCCC},
};

namespace {

// Stands before the first cell of a row, the participant in bold. It begins with the same
// characters as kCellMarker, so a search for a plain cell also matches a row start; ParseSide
// therefore searches for cells only from a point already past the row marker.
constexpr const char* kRowMarker = "align=\"right\"><B>";
constexpr const char* kCellMarker = "align=\"right\">";
constexpr const char* kTableEnd = "</table>";

// The four bid columns, then the four ask columns. The titles and widths in
// NewArchapelagoLevel2Window go by the same index, so a change of order here has to be made there
// too.
constexpr OSType kColumns[8] = {'MM_B', 'BPrc', 'BShr', 'BTim', 'MM_A', 'SPrc', 'SShr', 'ATim'};

// Scales the 16-bit channels to the range 0 to 1, fully opaque: 0x9999 is 39321, and 39321 / 65535
// gives 0.6.
toolbox::Color ToColor(const RGBColor& c)
{
    return {c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0, 1};
}

// Copies up to the first character found in stops or the end of the text, cut to fit and always
// terminated: "ARCA</B>" with the stop "<" gives "ARCA". The size must be at least 1, because size
// - 1 is unsigned.
void CopyUpTo(char* field, size_t size, const char* from, const char* stops)
{
    size_t n = std::strcspn(from, stops);
    n = std::min(n, size - 1);
    std::memcpy(field, from, n);
    field[n] = 0;
}

// Returns the position just behind the marker, or null when it is not found. A null start gives
// null again, so searches can be chained and checked once at the end.
const char* AfterMarker(const char* from, const char* marker)
{
    const char* at = from ? std::strstr(from, marker) : nullptr;
    return at ? at + std::strlen(marker) : nullptr;
}

// One side of the book between its start and its "</table>".
short ParseSide(const char* start, const char* tableEnd, Level2Row* rows)
{
    short count = 0;
    int level = 0;
    const char* row = start;
    while (row && row < tableEnd && count < kLevel2MaxRows) {
        Level2Row& r = rows[count];
        // The row pointer stands right behind the bold tag, so the name runs up to the next "<".
        // Price, shares and time are then taken from the three cells that follow, each search
        // starting where the last one ended.
        CopyUpTo(r.participant, sizeof r.participant, row, "<");
        const char* price = AfterMarker(row, kCellMarker);
        if (!price)
            break;
        r.price = ParsePrice(price);
        // A price of zero ends the side. The participant is already copied by then, so the row is
        // wiped and not counted.
        if (r.price == 0) {
            r = Level2Row{};
            break;
        }
        const char* shares = AfterMarker(price, kCellMarker);
        r.shares = shares ? ParseVolume(shares) : 0;
        const char* time = shares ? AfterMarker(shares, kCellMarker) : nullptr;
        if (time)
            CopyUpTo(r.time, sizeof r.time, time, " ");
        // The level rises whenever the price differs from the row before: 25.10, 25.10, 25.09 get
        // the levels 0, 0, 1. The limit of 6 keeps the index inside the seven colours.
        if (count > 0 && r.price != rows[count - 1].price && level < 6)
            ++level;
        r.color = sLevel2Colors[level];
        ++count;
        // For the last bid row this search can run on into the ask table. The loop's test against
        // tableEnd then ends the side, so no ask row is counted as a bid.
        const char* next = time ? std::strstr(time, kRowMarker) : nullptr;
        row = next ? next + std::strlen(kRowMarker) : nullptr;
    }
    return count;
}

UInt32 BidVolume(const Level2WindowInfoStruct* info)
{
    UInt32 sum = 0;
    const float best = info->bidRowCount ? info->bidRows[0].price : 0;
    for (int i = 0; i < info->bidRowCount && info->bidRows[i].price + best * 0.005f >= best; ++i)
        sum += info->bidRows[i].shares;
    return sum;
}

UInt32 AskVolume(const Level2WindowInfoStruct* info)
{
    UInt32 sum = 0;
    const float best = info->askRowCount ? info->askRows[0].price : 0;
    for (int i = 0; i < info->askRowCount && info->askRows[i].price - best * 0.005f <= best; ++i)
        sum += info->askRows[i].shares;
    return sum;
}

// Works out the bid share of the volume near the best prices and hands it to the bar together with
// the ratio before it: 3000 bid and 1000 ask shares give 0.75. The rows must be parsed first,
// since both sums are taken from them.
void DrawPressureBar(Level2WindowInfoStruct* info)
{
    auto* bar = dynamic_cast<PressureBarView*>(toolbox::GetViewByID(info->window, {'Pres', 0}));
    const double bid = BidVolume(info), ask = AskVolume(info);
    const float previous = info->pressure;
    // Neither side has shares near its best price: the ratio stays.
    const float ratio = bid + ask > 0 ? float(bid / (bid + ask)) : previous;
    // Kept even when the window has no bar view, so the next call still compares with the latest
    // ratio.
    info->pressure = ratio;
    if (!bar)
        return;
    bar->previous = previous;
    bar->ratio = ratio;
    bar->color = *Colorize(previous, ratio);
    bar->drawn = true;
    bar->SetNeedsDisplay();
}

// Gives the whole reply one time limit; arriving bytes do not extend it. When it runs out, the
// download is cancelled unparsed, so the last book stays, and the next refresh is scheduled.
void ArmReplyTimer(Level2WindowInfoStruct* info)
{
    // A timer left from an earlier request would otherwise fire into the new one, and its
    // reference would be lost when the field is overwritten below.
    if (info->replyTimer)
        toolbox::RemoveEventLoopTimer(info->replyTimer);
    toolbox::InstallEventLoopTimer(
            kLevel2ReplyTimeoutSeconds, 0.0,
            [](toolbox::EventLoopTimerRef, void* p) {
                auto* info = static_cast<Level2WindowInfoStruct*>(p);
                if (!info->stream)
                    return;
                TerminateDownloadStream(info);
                ResetDownloadTimer(info);
            },
            info, &info->replyTimer);
}

// Takes the symbol from the edit field. Empty text or text too long for info->symbol is refused,
// and the field shows the old symbol again.
void ChangeSymbol(Level2WindowInfoStruct* info)
{
    char text[kControlCStringSize];
    GetControlCString(info->window, 'ETxt', 0, text);
    UpperCaseString(text);
    if (!text[0] || std::strlen(text) >= kLevel2SymbolFieldSize) {
        MySysBeep(1);  // the old symbol stays
        SetControlCString(info->window, 'ETxt', 0, info->symbol);
        return;
    }
    // Fits with its terminator, because the length was checked above.
    std::strcpy(info->symbol, text);
    toolbox::SetWindowTitle(info->window, info->symbol);
    // The old request has to go first: StartDownloadStream overwrites info->stream, and a late
    // reply for the old symbol would be shown under the new title.
    TerminateDownloadStream(info);
    StartDownloadStream(info);
    ControlRef pane = nullptr;
    if (GetControlBySigAndID(info->window, 'UPan', 0, &pane) == noErr)
        toolbox::DrawControlNow(pane);
}

void RegisterPressureBar()
{
    // The class is registered once per run, however many windows are opened.
    static bool sRegistered = false;
    if (!sRegistered) {
        sRegistered = true;
        toolbox::RegisterViewClass(kPressureBarClassID, [] { return std::make_unique<PressureBarView>(); });
    }
}

}  // namespace

// Shows the ratio as a marker three units wide, centred on its place along the bar: at a width of
// 200 and a ratio of 0.75 it covers 149 to 152 from the left edge. Until DrawPressureBar has
// supplied values, only the white background is drawn.
void PressureBarView::Draw(toolbox::DrawContext& context)
{
    const toolbox::Rect b = Bounds();
    context.SetFillColor({1, 1, 1, 1});
    context.FillRect(toolbox::ToRectF(b));
    if (!drawn)
        return;
    const double width = b.width();
    // The previous ratio goes first in grey, so the current marker covers it where the two meet.
    context.SetFillColor(ToColor(g.mediumGray));
    context.FillRect({std::floor(b.left + previous * width - 1), double(b.top), 3, double(b.height())});
    context.SetFillColor(ToColor(color));
    context.FillRect({std::floor(b.left + ratio * width - 1), double(b.top), 3, double(b.height())});
}

Level2WindowInfoStruct* GetLevel2Info(WindowRef window)
{
    // By the window: the option scan's windows are 'Lvl2' too.
    if (!window || GetWindowType(window) != kLevel2WindowType)
        return nullptr;
    auto* info = static_cast<Level2WindowInfoStruct*>(GetWindowStorage(window));
    // clientContext points back at the record itself in the windows made here. Storage that lacks
    // this mark is not taken for a Level2WindowInfoStruct, even under the same window type.
    return info && info->clientContext == info ? info : nullptr;
}

// Ends the current request, frees its stream and removes the reply timer. It does nothing when no
// stream is running, so callers need not check first.
void TerminateDownloadStream(Level2WindowInfoStruct* info)
{
    if (!info->stream)
        return;
    toolbox::HttpReadStream* stream = info->stream;
    // Cleared before Cancel, so anything that looks at info->stream during the cancellation
    // already finds no download and cannot free the stream a second time.
    info->stream = nullptr;
    stream->Cancel();
    delete stream;
    if (info->replyTimer)
        toolbox::RemoveEventLoopTimer(info->replyTimer);
    info->replyTimer = nullptr;
}

// The line above the book that says why it is empty or old; hidden when
// there is nothing to say.
static void ShowNotice(WindowRef window, const std::string& text)
{
    // The error callback keeps its own copy of the WindowRef, so the window is checked before its
    // controls are touched.
    if (!toolbox::IsValidWindowRef(window))
        return;
    SetControlCString(window, 'STxt', 11, text.c_str());
    HideControlBySigAndID(window, 'STxt', 11, text.empty());
}

// Starts one request for the current symbol. A running stream must be terminated beforehand, as
// its pointer is overwritten here. The callbacks pass through StreamCallback: bytes collect in
// info->buffer, the end parses them, and end and error both schedule DownloadTimer, which comes
// back here. This keeps the refresh going for as long as requests can be opened.
void StartDownloadStream(Level2WindowInfoStruct* info)
{
    const std::string server = InformationServer("Level2Book");
    std::snprintf(info->url, sizeof info->url, "%s/arcadataserver/ArcaBookData.php?Symbol=%s", server.c_str(),
                  PercentEncodeSymbol(info->symbol).c_str());
    // StreamCallback appends at this offset, so it must be back at zero before the first bytes
    // arrive.
    info->bytesReceived = 0;
    info->buffer[0] = 0;
    auto* stream = new toolbox::HttpReadStream;
    info->stream = stream;
    toolbox::HttpStreamCallbacks callbacks;
    callbacks.onBytes = [info](const char* bytes, size_t count) {
        StreamCallback(info, Level2StreamEvent::BytesAvailable, bytes, count);
    };
    callbacks.onEnd = [info](int) { StreamCallback(info, Level2StreamEvent::EndEncountered, nullptr, 0); };
    WindowRef window = info->window;
    // Captured by value, so the failure text names the address of this request even after
    // info->url has been rewritten.
    const std::string url = info->url;
    callbacks.onError = [info, window, url](OSStatus err, int status) {
        // Said where the book would be; the list keeps the last book.
        ShowNotice(window, "The order book did not come: " + DownloadFailureText(err, status, url));
        StreamCallback(info, Level2StreamEvent::ErrorOccurred, nullptr, 0);
    };
    if (server.empty())
        ShowNotice(info->window, MissingServerText("order-book", "QuoteServer_Level2Book"));
    // The checks run from left to right, so nothing is opened without a server or a usable symbol.
    // On each of these failures the stream created above is freed again.
    if (server.empty() || PercentEncodeSymbol(info->symbol).empty() ||
        stream->Open(info->url, std::move(callbacks)) != noErr) {
        // Idle until the symbol changes: nothing re-arms the timer.
        TerminateDownloadStream(info);
        return;
    }
    ArmReplyTimer(info);
}

void StreamCallback(Level2WindowInfoStruct* info, Level2StreamEvent type, const char* bytes, size_t count)
{
    switch (type) {
    case Level2StreamEvent::BytesAvailable: {
        // One byte stays for the NUL; a longer reply is cut there.
        const size_t room = size_t(kLevel2BufferSize - 1 - info->bytesReceived);
        // Keeps bytesReceived at or below kLevel2BufferSize - 1. With 100 bytes of room and a
        // chunk of 300, 100 are copied; from then on the room is 0 and further chunks are dropped.
        // The terminator below therefore always lands inside the buffer.
        const size_t n = std::min(room, count);
        if (n > 0) {
            std::memcpy(info->buffer + info->bytesReceived, bytes, n);
            info->bytesReceived += SInt32(n);
        }
        info->buffer[info->bytesReceived] = 0;
        break;
    }
    case Level2StreamEvent::EndEncountered:
        ShowNotice(info->window, "");
        info->buffer[info->bytesReceived] = 0;
        // The result is not needed here: with or without a readable book, the stream is released
        // and the next refresh scheduled.
        ParseArchapelagoLevel2QuotesBuffer(info);
        TerminateDownloadStream(info);
        ResetDownloadTimer(info);
        break;
    // The buffer is not parsed, so rows already shown survive a failed download. The notice was
    // set by the onError callback before this.
    case Level2StreamEvent::ErrorOccurred:
        TerminateDownloadStream(info);
        ResetDownloadTimer(info);
        break;
    case Level2StreamEvent::OpenCompleted:
        break;
    }
}

// The waiting time counts from the end of a download, not from its start, so a slow reply pushes
// the next request back. Without a timer, as after closing, nothing is scheduled.
void ResetDownloadTimer(Level2WindowInfoStruct* info)
{
    if (info->downloadTimer)
        toolbox::SetEventLoopTimerNextFireTime(info->downloadTimer, kLevel2RefreshSeconds);
}

void DownloadTimer(toolbox::EventLoopTimerRef, void* p)
{
    auto* info = static_cast<Level2WindowInfoStruct*>(p);
    TerminateDownloadStream(info);
    StartDownloadStream(info);
}

// Turns the buffered page into the two row arrays and then refreshes the list, the time and the
// pressure bar. The bid table is expected first and the ask table after its end.
OSStatus ParseArchapelagoLevel2QuotesBuffer(Level2WindowInfoStruct* info)
{
    // Cleared before the markers are looked for, so rows of an earlier reply never mix with the
    // new ones, and both counts are 0 when a table is missing.
    info->bidRowCount = info->askRowCount = 0;
    for (Level2Row& r : info->bidRows)
        r = Level2Row{};
    for (Level2Row& r : info->askRows)
        r = Level2Row{};
    const char* text = info->buffer;
    const char* bidStart = AfterMarker(text, kRowMarker);
    const char* bidEnd = bidStart ? std::strstr(bidStart, kTableEnd) : nullptr;
    if (!bidEnd)
        return kLevel2NoMarkersErr;
    const char* askStart = AfterMarker(bidEnd + std::strlen(kTableEnd), kRowMarker);
    const char* askEnd = askStart ? std::strstr(askStart, kTableEnd) : nullptr;
    // Both tables must be complete before either is parsed. A reply cut off within the ask table
    // gives an empty book, not one with bids alone.
    if (!askEnd)
        return kLevel2NoMarkersErr;
    info->bidRowCount = ParseSide(bidStart, bidEnd, info->bidRows);
    info->askRowCount = ParseSide(askStart, askEnd, info->askRows);

    OSStatus err = noErr;
    // The list can be missing: the event handler is installed before the list is created, so a new
    // symbol can start a download even if that creation failed.
    if (info->browser)
        err = toolbox::UpdateListViewItems(info->browser, toolbox::GetListViewItems(info->browser));
    char time[32];
    SetControlCString(info->window, 'STxt', 100, CreateDateMinuteSecondCString(g.now, time));
    DrawPressureBar(info);
    return err;
}

// Draws one cell from the record, choosing the side by the column and the row by the item number.
// The list holds kLevel2MaxRows items at all times; those beyond the row count get only their
// border.
void Level2DataBrowserCustomDrawProc(toolbox::ListViewRef browser, toolbox::DrawContext& context,
                                     const toolbox::ListDrawInfo& cell)
{
    WindowRef window = toolbox::GetListViewOwner(browser);
    Level2WindowInfoStruct* info = GetLevel2Info(window);
    if (!info || !toolbox::IsWindowVisible(window) ||
        toolbox::GetWindowBounds(window).height() <= 0 || cell.item < 1 || cell.item > kLevel2MaxRows)
        return;
    // Items count from 1, rows from 0.
    const int index = int(cell.item) - 1;
    const bool bidSide = cell.property == 'MM_B' || cell.property == 'BPrc' || cell.property == 'BShr' ||
                         cell.property == 'BTim';
    const Level2Row& row = bidSide ? info->bidRows[index] : info->askRows[index];
    const bool present = index < (bidSide ? info->bidRowCount : info->askRowCount);

    toolbox::RectF frame = toolbox::ToRectF(cell.rect);
    frame.height += 1;
    context.SaveGState();
    // The selection shows in the border and, further down, in bold text; the level's colour stays
    // as it is.
    context.SetStrokeColor(ToColor(cell.selected ? g.hiliteColor : g.white));
    context.SetLineWidth(2);
    context.StrokeRect(frame);

    char text[64] = {};
    if (present) {
        switch (cell.property) {
        case 'BShr':
        case 'SShr':
            // Zero shares leave the text empty, and a cell without text gets neither fill nor
            // marker.
            if (row.shares)
                std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(row.shares));
            break;
        case 'BPrc':
        case 'SPrc':
            if (row.price != 0)
                std::snprintf(text, sizeof text, "%.3f", double(row.price));
            break;
        case 'MM_B':
        case 'MM_A':
            std::snprintf(text, sizeof text, "%.4s", row.participant);
            break;
        default:
            std::snprintf(text, sizeof text, "%s", row.time);
            break;
        }
    }
    if (text[0]) {
        context.SetFillColor(ToColor(row.color));
        context.FillRect({frame.x + 1, frame.y + 1, frame.width - 2, frame.height - 2});
        const bool sharesCell = cell.property == 'BShr' || cell.property == 'SShr';
        if (sharesCell) {
            const float bestBid = info->bidRowCount ? info->bidRows[0].price : 0;
            const float bestAsk = info->askRowCount ? info->askRows[0].price : 0;
            // The same half percent as in BidVolume and AskVolume, so the small square marks the
            // sizes that feed the pressure bar. With a best bid of 20.00, 19.95 is marked and
            // 19.85 is not. A row exactly on the limit is summed there but not marked here.
            const bool nearBest = bidSide ? bestBid < row.price + bestBid * 0.005f
                                          : row.price - bestAsk * 0.005f < bestAsk;
            if (nearBest) {
                context.SetFillColor(ToColor(g.darkGray));
                context.FillRect({frame.x + 2, frame.y + 6, 3, 3});
            }
        }
        toolbox::Rect box = cell.rect;
        box.right = SInt16(box.right - 3);
        Str255 pascal;
        CopyCStringToPString(text, pascal);
        context.SetFillColor(ToColor(g.black));
        CheesyDrawThemeTextBox(pascal, cell.selected ? toolbox::bold : toolbox::normal, &box, -1, 12, true, &context);
    }
    context.RestoreGState();
}

// userData is the window, not the record. The record is looked up for each event, so events that
// arrive after the storage was removed are passed on untouched.
OSStatus Level2WindowEventHandlerProc(toolbox::EventHandlerCallRef, Event& event, void* userData)
{
    auto window = static_cast<WindowRef>(userData);
    Level2WindowInfoStruct* info = GetLevel2Info(window);
    if (!info)
        return eventNotHandledErr;
    if (event.eventClass() == toolbox::kEventClassCommand && event.kind() == toolbox::kEventCommandProcess) {
        const auto command = toolbox::GetCommandFromEvent(event);
        if (!command || command->commandID != 'ok  ')
            return eventNotHandledErr;
        ChangeSymbol(info);
        return noErr;
    }
    if (event.eventClass() != toolbox::kEventClassWindow)
        return eventNotHandledErr;
    switch (event.kind()) {
    case toolbox::kEventWindowBoundsChanged: {
        const auto attributes = event.Get<uint32_t>(toolbox::kEventParamAttributes, toolbox::typeUInt32);
        auto bounds = event.Get<Rect>(toolbox::kEventParamCurrentBounds, toolbox::typeQDRectangle);
        if (!attributes || !(*attributes & 6) || !bounds)
            return eventNotHandledErr;
        // The width is held at kLevel2WindowWidth while the height may change. The corrected
        // rectangle goes back into the event, and the window itself is resized only when its width
        // is really off.
        bounds->right = SInt16(bounds->left + kLevel2WindowWidth);
        const Rect now = toolbox::GetWindowBounds(window);
        if (now.width() != kLevel2WindowWidth)
            toolbox::SizeWindow(window, kLevel2WindowWidth, now.height());
        event.Set(toolbox::kEventParamCurrentBounds, toolbox::typeQDRectangle, *bounds);
        return noErr;
    }
    case toolbox::kEventWindowClose:
    case toolbox::kEventWindowClosed:  // disposed of without a close event
        // Stream and timers hold the bare info pointer, so they must be gone before
        // RemoveWindowStorage. If both close events arrive, the second finds no record and returns
        // early.
        TerminateDownloadStream(info);
        if (info->downloadTimer)
            toolbox::RemoveEventLoopTimer(info->downloadTimer);
        info->downloadTimer = nullptr;
        RemoveWindowStorage(window);
        // Reported as not handled, so the normal closing of the window goes on.
        return eventNotHandledErr;
    default:
        return eventNotHandledErr;
    }
}

// Opens a window and starts its first download. A null symbol means "INTC"; an empty or overlong
// one beeps and gives null before anything is created.
WindowRef NewArchapelagoLevel2Window(const char* symbol)
{
    // Done before the interface file is loaded, so the class is known when the window's views are
    // built.
    RegisterPressureBar();
    const char* chosen = symbol ? symbol : "INTC";
    if (std::strlen(chosen) >= kLevel2SymbolFieldSize || !chosen[0]) {
        MySysBeep(1);
        return nullptr;
    }
    WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib("Level2", "ArchapelagoLevel2Window", &window) != noErr) {
        MySysBeep(1);
        return nullptr;
    }
    auto* info = static_cast<Level2WindowInfoStruct*>(
        NewWindowStorage(window, kLevel2WindowType, sizeof(Level2WindowInfoStruct)));
    if (!info) {
        MySysBeep(1);
        return window;
    }
    info->window = window;
    // The mark GetLevel2Info looks for. Until it is set, the event handler would ignore the
    // window's events.
    info->clientContext = info;
    std::strcpy(info->symbol, chosen);
    UpperCaseString(info->symbol);
    toolbox::SetWindowTitle(window, info->symbol);
    toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window), Level2WindowEventHandlerProc,
                                 {{toolbox::kEventClassWindow, toolbox::kEventWindowClose},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowClosed},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowBoundsChanged},
                                  {toolbox::kEventClassCommand, toolbox::kEventCommandProcess}},
                                 window);
    HideControlBySigAndID(window, 'STxt', 11, true);
    ControlRef link = nullptr;
    if (GetControlBySigAndID(window, 'URLs', 0, &link) == noErr) {
        Str255 title, url;
        CopyCStringToPString("Symbol Lookup", title);
        CopyCStringToPString((InformationServer("YahooPages") + "/l").c_str(), url);
        CreateNewURLControl(link, title, url, 1);
    }
    SetControlCString(window, 'ETxt', 0, info->symbol);
    if (toolbox::CreateListViewInControl(window, {'Brow', 0}, &info->browser) != noErr) {
        MySysBeep(1);
        return window;
    }
    static const char* const kTitles[8] = {"MM", "Bid", "Size", "Time", "MM", "Ask", "Size", "Time"};
    for (int i = 0; i < 8; ++i) {
        toolbox::ListColumnDesc column;
        column.property = kColumns[i];
        column.title = kTitles[i];
        // Participant columns (0 and 4) are 44 wide, time columns (3 and 7) 52, price and size
        // columns 50.
        column.width = i % 4 == 0 ? 44 : i % 4 == 3 ? 52 : 50;
        column.minWidth = 20;
        column.flags = toolbox::kListColumnCustomDrawn;
        toolbox::AddListViewColumn(info->browser, column);
    }
    toolbox::ListViewCallbacks callbacks;
    callbacks.draw = Level2DataBrowserCustomDrawProc;
    toolbox::SetListViewCallbacks(info->browser, callbacks);
    // The items are added once for the largest possible book. Later replies only refresh them, and
    // the draw callback leaves the surplus ones blank.
    std::vector<uint32_t> rows;
    for (uint32_t id = 1; id <= kLevel2MaxRows; ++id)
        rows.push_back(id);
    toolbox::AddListViewItems(info->browser, rows);
    // ResetDownloadTimer only moves an existing timer, so it must be installed before the first
    // download can end.
    toolbox::InstallEventLoopTimer(0.0, 0.0, DownloadTimer, info, &info->downloadTimer);
    StartDownloadStream(info);
    toolbox::ShowWindow(window);
    return window;
}

// Other code opens these windows through the gMarketWindows entry, which is set here. The entry
// returns nothing, so its callers do not learn whether a window was opened.
void InitLevel2Windows()
{
    gMarketWindows.newLevel2Window = [](const char* symbol) { NewArchapelagoLevel2Window(symbol); };
}
