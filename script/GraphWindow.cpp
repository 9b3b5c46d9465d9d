// The script graph window: bands and series, graph numbers, each band's
// time axis, the window's drawing and scrolling, trade markers under the
// mouse and the trade summary drawer.
#include "script/GraphWindow.h"

#include "engine/MarketClock.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "script/GraphPlot.h"
#include "script/RTLBuiltins.h"
#include "toolbox/CustomViews.h"
#include "toolbox/ScrollBars.h"
#include "toolbox/Text.h"
#include "toolbox/View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace toolbox;

namespace {

constexpr ControlID kContentViewID = {'Graf', 1};
constexpr ControlID kVerticalBarID = {'VScr', 0};
// The control id beside this signature is the band's index. ScrollTrackingProc tells a band's bar
// from the window's vertical bar by the signature alone.
constexpr FourCC kHorizontalBarSignature = 'HScr';
constexpr char kContentViewClass[] = "GraphContentView";
// The cash a summary starts from before the first marker's trade is applied.
constexpr double kTradeSummaryStartingCash = 25000.0;

const char* MainNib()
{
    return g.mainNib ? g.mainNib : "Larkspire";
}

// Null when the bar's owner is not a graph window, so callers must test the result.
GraphWindowInfoStruct* InfoOfBar(ControlRef bar)
{
    return GetGraphWindowInfo(GetControlOwner(bar));
}

// The content: the visible strip of every band image, copied at each
// update, and the line above the status text.
class TGraphContentView : public CustomView {
public:
    void Draw(DrawContext& context) override
    {
        const Rect bounds = Bounds();
        context.SetFillColor({1, 1, 1, 1});
        context.FillRect(ToRectF(bounds));
        GraphWindowInfoStruct* info = GetGraphWindowInfo(Window());
        if (!info)
            return;
        // The vertical bar moves all bands together, while each band's own bar below chooses the
        // strip of its image.
        const int v = info->scrollBar ? GetControlValue(info->scrollBar) : 0;
        const int width = std::max(0, bounds.width() - kGraphScrollBarSize);
        for (short i = 0; i < info->contextCount; ++i) {
            const GraphContext& c = info->contexts[i];
            if (!c.offscreen)
                continue;
            const int h = c.hScrollBar ? GetControlValue(c.hScrollBar) : 0;
            // Rect runs top, left, bottom, right. With h = 100 and a 600-pixel width the strip is
            // columns 100 to 700, cut off at the image's right edge.
            const Rect source = {0, SInt16(h), SInt16(kGraphImageHeight), SInt16(std::min(h + width, int(kGraphImageWidth)))};
            // The target is as wide as the source strip, not as the window, so the pixels are
            // copied one to one and never stretched.
            const RectF where = {0, double(c.top - v), double(source.width()), double(kGraphImageHeight)};
            context.DrawBitmapPart(where, *c.offscreen, source);
        }
        // Painted after the bands, so a band scrolled down to the window's bottom is covered by
        // the status strip.
        const Rect status = {SInt16(bounds.bottom - 12), 0, bounds.bottom, bounds.right};
        StatusBarControlColorProc(context, status);
        context.SetFillColor({0, 0, 0, 1});
        context.FillRect({0, double(bounds.bottom - 13), double(bounds.width()), 1});
    }
    void MouseMoved(Point where) override
    {
        // GraphPoint takes the vertical coordinate first, hence y before x.
        if (GraphWindowInfoStruct* info = GetGraphWindowInfo(Window()))
            GraphWindowMouseMoved(info, {SInt16(where.y), SInt16(where.x)});
    }
    void MouseExited() override { SetCursor(ThemeCursor::Arrow); }
    void MouseDown(Point where, int) override
    {
        if (GraphWindowInfoStruct* info = GetGraphWindowInfo(Window()))
            GraphWindowMouseDown(info, {SInt16(where.y), SInt16(where.x)});
    }
};

TGraphContentView* ContentView(WindowRef window)
{
    return dynamic_cast<TGraphContentView*>(GetViewByID(window, kContentViewID));
}

// A graph number packs two 1-based numbers: the band in the high 16 bits and the series in the low
// 16. 0x00020003 is series 3 of band 2, and a zero half names nothing.
UInt32 ContextNumber(UInt32 graphNumber)
{
    return graphNumber >> 16;
}

UInt32 SeriesNumber(UInt32 graphNumber)
{
    return graphNumber & 0xFFFF;
}

// The image was made with new and the position array with calloc, so each needs its own kind of
// release. Pointers and counts are cleared together, so a second call does nothing and the
// look-ups see an empty band.
void ReleaseBand(GraphContext& c)
{
    delete c.offscreen;
    c.offscreen = nullptr;
    std::free(c.markers);
    c.markers = nullptr;
    c.markerCount = 0;
    std::free(c.positions);
    c.positions = nullptr;
    c.positionCount = 0;
}

// Appends an entry while there is room for it.
void Append(GraphContext* c, SInt32 room, UInt32 time, SInt32 x, UInt8 newDay)
{
    if (c->positionCount < room)
        c->positions[c->positionCount++] = {time, x, newDay};
}

}  // namespace

// The window type is checked before the cast because the storage pointer itself carries no type.
// Everything here that starts from a window or a module goes through this test, and null means
// there is no graph window.
GraphWindowInfoStruct* GetGraphWindowInfo(WindowRef window)
{
    return window && IsValidWindowRef(window) && GetWindowType(window) == kGraphWindowType
               ? static_cast<GraphWindowInfoStruct*>(GetWindowStorage(window))
               : nullptr;
}

// ---- Window, bands and series ----------------------------------------------

WindowRef NewGraphWindow()
{
    // The view class has to be registered before the nib is loaded, and one registration serves
    // all later windows.
    if (!IsViewClassRegistered(kContentViewClass))
        RegisterViewClass(kContentViewClass, [] { return std::make_unique<TGraphContentView>(); });
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "GraphWindow", &window) != noErr)
        return nullptr;
    auto* info =
        static_cast<GraphWindowInfoStruct*>(NewWindowStorage(window, kGraphWindowType, sizeof(GraphWindowInfoStruct)));
    // Without its storage the window would be of no use to any call here, so it is disposed at
    // once.
    if (!info) {
        DisposeWindow(window);
        return nullptr;
    }
    info->window = window;
    InstallEventHandler(GetWindowEventTarget(window), GraphWindowEventHandlerProc,
                        {{kEventClassWindow, kEventWindowClose}, {kEventClassWindow, kEventWindowBoundsChanged}},
                        info);
    const Size content = GetWindowContentSize(window);
    const int W = int(content.width), H = int(content.height);
    const Rect bar = {0, SInt16(W - kGraphScrollBarSize), SInt16(std::max(1, H - 15)), SInt16(W)};
    // The bar starts with an empty range; DrawGraphWindow sets the real maximum once there are
    // bands.
    CreateScrollBarControl(window, bar, kVerticalBarID, 0, 0, 0, 50, ScrollTrackingProc, &info->scrollBar);
    return window;
}

// Adds a band with its first series and returns that series' graph number, or 0 on failure. The
// module's window is made on the first call, and again after the user has closed it, since closing
// clears module->graphWindow.
UInt32 NewGraphContext(ModuleRec* module, const char* seriesName, const char* windowTitle, float min, float max,
                       short graphType, UInt32 secondsPerBar, UInt32 flags)
{
    if (!module)
        return 0;
    if (!GetGraphWindowInfo(module->graphWindow))
        module->graphWindow = NewGraphWindow();
    GraphWindowInfoStruct* info = GetGraphWindowInfo(module->graphWindow);
    if (!info || info->contextCount >= kMaxGraphContexts)
        return 0;
    if (windowTitle)
        SetWindowTitle(info->window, windowTitle);

    const short index = info->contextCount;
    GraphContext& c = info->contexts[index];
    // The slot is filled before contextCount counts it, so a failure further down leaves the band
    // list as it was.
    c = GraphContext{};
    // Fewer than one second a bar counts as one.
    const UInt32 given = std::max<UInt32>(secondsPerBar, 1);
    // Bars of 20000 seconds or more are treated as daily. So 60 gives 1 pixel a bar and a
    // 15-minute grid, 300 gives 1 pixel and 30 minutes, and 20000 gives 86400-second bars of 20
    // pixels with a 1440-minute grid.
    c.secondsPerBar = given < 20000 ? given : 86400;
    c.gridMinutes = given >= 20000 ? 1440 : given >= 150 ? 30 : 15;
    c.pixelsPerBar = given < 20000 ? 1 : 20;
    c.window = info->window;
    c.top = short(index * kGraphBandSpacing);
    c.height = kGraphImageHeight;
    c.offscreenBounds = {0, 0, kGraphImageHeight, kGraphImageWidth};

    const Size content = GetWindowContentSize(info->window);
    const int width = int(content.width);
    const Rect barBounds = {SInt16(c.top + kGraphImageHeight), 0, SInt16(c.top + kGraphImageHeight + kGraphScrollBarSize),
                            SInt16(std::max(1, width - kGraphScrollBarSize))};
    auto image = std::make_unique<BitmapContext>(kGraphImageWidth, kGraphImageHeight, Origin::TopLeft,
                                                 PixelFormat::RGB16);
    if (!image->IsValid())
        return 0;
    image->SetShouldAntialias(false);
    image->SetFillColor({1, 1, 1, 1});
    image->FillRect({0, 0, double(kGraphImageWidth), double(kGraphImageHeight)});
    CreateScrollBarControl(info->window, barBounds, {kHorizontalBarSignature, index}, 0, 0,
                           std::max(0, kGraphImageWidth - width), 50, ScrollTrackingProc, &c.hScrollBar);
    // From here the band owns the image, and ReleaseBand deletes it.
    c.offscreen = image.release();
    // Must come before NewGraphSubContext, whose look-up rejects band numbers above contextCount.
    ++info->contextCount;

    // Only the band half is filled in: index 0 passes 0x10000 and gets 0x10001 back for its first
    // series.
    const UInt32 number = NewGraphSubContext(module, seriesName, UInt32(index + 1) << 16, min, max, graphType, flags);
    ShowWindow(info->window);
    DrawGraphWindow(info);
    return number;
}

// Adds a series to the band named by the high half of graphNumber and returns its number, or 0
// when the band is unknown or full. The low half is ignored, so the number of any series in the
// band will do.
UInt32 NewGraphSubContext(ModuleRec* module, const char* seriesName, UInt32 graphNumber, float min, float max,
                          short graphType, UInt32 flags)
{
    GraphContext* c = nullptr;
    if (GetGraphContextsFromGraphNumber(module, graphNumber, &c, nullptr) != noErr || c->seriesCount >= kMaxSubGraphs)
        return 0;
    SubGraphContext& s = c->series[c->seriesCount];
    std::memset(&s, 0, sizeof s);
    // A longer name is cut to fit the field and stays terminated; a null name becomes an empty
    // one.
    std::snprintf(s.name, sizeof s.name, "%s", seriesName ? seriesName : "");
    s.color = sColors[c->seriesCount % 28];
    s.graphType = graphType;
    s.min = min;
    s.max = max;
    // Graph type 3 has flag bit 0 set whatever the caller passed.
    s.flags = graphType == 3 ? (flags | 1) : flags;
    ++c->seriesCount;
    return (graphNumber & 0xFFFF0000u) | UInt32(c->seriesCount);
}

// Resolves a graph number to its band and, when series is not null, its series. The band is stored
// before the series is checked, so on kNoSubGraphErr *context is already set while *series is
// untouched.
OSErr GetGraphContextsFromGraphNumber(ModuleRec* module, UInt32 graphNumber, GraphContext** context,
                                      SubGraphContext** series)
{
    GraphWindowInfoStruct* info = module ? GetGraphWindowInfo(module->graphWindow) : nullptr;
    const UInt32 band = ContextNumber(graphNumber);
    if (!info || band == 0 || band > UInt32(info->contextCount))
        return kNoGraphContextErr;
    GraphContext* c = &info->contexts[band - 1];
    if (context)
        *context = c;
    // Callers that need only the band stop here, and a low half of zero is then no error.
    if (!series)
        return noErr;
    const UInt32 number = SeriesNumber(graphNumber);
    if (number == 0 || number > UInt32(c->seriesCount))
        return kNoSubGraphErr;
    *series = &c->series[number - 1];
    return noErr;
}

// ---- Time axis -------------------------------------------------------------

void BuildHPositionArray(GraphContext* c, UInt32 t)
{
    const UInt32 interval = std::max<UInt32>(c->gridMinutes, 1) * 60;
    const UInt32 perBar = std::max<UInt32>(c->secondsPerBar, 1);
    // Starts one grid step before the step holding t, except in that step's last second. With
    // 900-second steps t = 2000 gives 900 and t = 2699 gives 1800. The test on t + 1 keeps the
    // unsigned subtraction from wrapping.
    UInt32 start = t + 1 >= interval ? (t - interval + 1) / interval * interval : 0;
    // When the earlier step is outside trading hours the axis starts at the step holding t itself:
    // 1800 for t = 2000.
    if (!IsMarketOpenForTrading(start))
        start = t / interval * interval;

    // The axis may be built again, so the former array is released first.
    std::free(c->positions);
    c->positions = nullptr;
    c->positionCount = 0;
    SInt32 room = 0;
    SInt32 wanted = 0;
    SInt32 ppi = 1;
    if (perBar == 86400) {
        room = kDailyAxisRoom;
    } else {
        // Pixels per grid step: 60-second bars at 1 pixel on a 15-minute grid give 900 / 60 = 15.
        // The minimum of 1 keeps the division on the next line valid.
        ppi = SInt32(std::max<uint64_t>(1, uint64_t(c->pixelsPerBar) * interval / perBar));
        wanted = kGraphImageWidth / ppi;
        room = wanted + 1;
    }
    // One zeroed entry past the room: the look-ups read it as the end.
    c->positions = static_cast<HorizPositionsRec*>(std::calloc(size_t(room) + 1, sizeof(HorizPositionsRec)));
    // positionCount is still 0 here, and GetHPosition then answers 0 for every time.
    if (!c->positions)
        return;
    Append(c, room, start, 0, UInt8(start % kSecondsPerDay == kMarketOpenTimeOfDay ? 1 : 0));

    if (perBar == 86400) {
        // Each trading day: its open 2 pixels on, its close 13 further.
        UInt32 next = start;
        // Each pass adds two entries, so room for both is tested beforehand. From a start at 0 the
        // positions run 2, 15, 17, 30 and so on, 15 pixels a day.
        while (c->positions[c->positionCount - 1].x + 16 < kGraphImageWidth && c->positionCount + 2 <= room) {
            const UInt32 open = NextMarketOpen(next);
            const SInt32 openX = c->positions[c->positionCount - 1].x + 2;
            Append(c, room, open, openX, 1);
            // One second past the close, so that the next search for an open begins after this
            // session.
            next = open / kSecondsPerDay * kSecondsPerDay + kMarketCloseTimeOfDay + 1;
            Append(c, room, next, openX + 13, 0);
        }
    } else {
        // The gap between sessions is never wider than an ordinary grid step.
        const SInt32 gap = std::min<SInt32>(ppi, kNewDayGapPixels);
        while (c->positionCount < wanted && c->positionCount < room) {
            const HorizPositionsRec last = c->positions[c->positionCount - 1];
            const UInt32 next = last.time + interval;
            // With only the start entry present a plain step follows even outside trading hours,
            // so a closed market is handled from the second entry on.
            if (!IsMarketOpenForTrading(next) && c->positionCount >= 2) {
                // The close of the session the last entry lies in gets an
                // entry of its own; an entry already outside trading hours
                // has none (the next session's close would lie after its
                // open and run the axis backwards).
                if (IsMarketOpenForTrading(last.time)) {
                    const UInt32 close = NextMarketClose(last.time);
                    if (close != last.time) {
                        // The close seldom falls on a grid step, so it gets its share of one: 900
                        // seconds into an 1800-second step of 6 pixels is 3 pixels on.
                        const float dx = float(close - last.time) / float(interval) * float(ppi);
                        Append(c, room, close, last.x + SInt32(std::trunc(dx)), 0);
                    }
                }
                // Reads the last entry afresh, because a close may just have been appended and the
                // gap has to count from there.
                Append(c, room, NextMarketOpen(next), c->positions[c->positionCount - 1].x + gap, 1);
            } else {
                Append(c, room, next, last.x + ppi, 0);
            }
        }
    }
    // The index remembered by GetHPosition belonged to the former array.
    c->axisIndex = 0;
}

// Turns a time into a horizontal pixel of the band image. It remembers the axis segment last used,
// and for times past the axis the lap count too, so calls change the band's state and are meant to
// come in roughly rising time order. Without an axis the result is 0.
float GetHPosition(GraphContext* c, UInt32 time)
{
    if (!c || !c->positions || c->positionCount <= 0)
        return 0;
    const HorizPositionsRec* a = c->positions;
    const long last = c->positionCount - 1;
    long cur = std::clamp<long>(c->axisIndex, 0, last);
    // Times before the axis are held at its first entry, which also keeps the unsigned differences
    // below from wrapping.
    UInt32 t = std::max(time, a[0].time);
    // The last entry opens no segment, so a time exactly on it always goes through the search.
    auto inCurrent = [&](UInt32 v) { return cur < last && a[cur].time <= v && v < a[cur + 1].time; };

    if (!inCurrent(t)) {
        bool found = false;
        if (t > a[last].time) {
            // Past the axis: back by whole days of its span, a lap more each
            // time a time still lies past it.
            if (!c->wrapSpanFixed) {
                // Whole days keep the time of day when a time is moved back. An axis of 10.5 days
                // wraps by 10 days, or 864000 seconds, and the span stays fixed from its first
                // use.
                c->wrapSpan = (a[last].time - a[0].time) / kSecondsPerDay * kSecondsPerDay;
                c->wrapSpanFixed = 1;
            }
            if (c->wrapSpan == 0)
                return float(a[last].x);  // an axis under a day: later times stay at its end
            // At most one lap is added per call. A time more than a lap ahead is therefore still
            // past the axis below and is drawn at its end.
            if (uint64_t(a[last].time) + uint64_t(c->lapCount) * c->wrapSpan < t)
                ++c->lapCount;
            const uint64_t back = uint64_t(c->lapCount) * c->wrapSpan;
            t = std::max(back < t ? UInt32(t - back) : 0u, a[0].time);
            if (t > a[last].time)
                return float(a[last].x);
            found = inCurrent(t);
        }
        if (!found) {
            long index = 0;
            HorizPositionBinSearch(a, t, c->positionCount, &index);
            cur = index;
            c->axisIndex = SInt32(cur);
        }
    }
    // The next entry opens a session, so this segment is the closed time before it. The position
    // is spread evenly over the gap, since at the normal rate a night would run far past it.
    // Halfway through a 6-pixel gap adds 3.
    if (cur < last && a[cur + 1].newDay) {
        const float span = float(a[cur + 1].x - a[cur].x);
        return float(a[cur].x) + span * float(t - a[cur].time) / float(a[cur + 1].time - a[cur].time);
    }
    // Within a session the rate is pixelsPerBar per bar in whole pixels, rounded down: 150 seconds
    // of 60-second bars at 1 pixel add 2. The product is 64 bits wide so that it cannot overflow.
    const uint64_t advance = uint64_t(c->pixelsPerBar) * (t - a[cur].time) / std::max<UInt32>(c->secondsPerBar, 1);
    return float(a[cur].x) + float(advance);
}

// Pixels count down from the top: max is at 0 and min at the image height, so with a range of 10
// to 20 the value 15 lands halfway. Values outside are held at the edges, and NaN or a null series
// gives the bottom.
float GetVPosition(GraphContext*, SubGraphContext* s, float value)
{
    if (!s || std::isnan(value))
        return float(kGraphImageHeight);
    if (value >= s->max)
        return 0;
    if (value <= s->min)
        return float(kGraphImageHeight);
    // Reached only when the value lies strictly between min and max, so an empty range never
    // causes a division by zero.
    return float(kGraphImageHeight) * (1.0f - (value - s->min) / (s->max - s->min));
}

// Reads one axis entry. Each output pointer may be null, and on a bad index or a missing axis none
// of them is written.
OSErr GetHPositionInfoByIndex(GraphContext* c, long index, UInt32* time, long* x, UInt8* newDay)
{
    if (!c || !c->positions || index < 0 || index >= c->positionCount)
        return OSErr(kTimeAxisIndexErr);
    const HorizPositionsRec& e = c->positions[index];
    if (time)
        *time = e.time;
    if (x)
        *x = e.x;
    if (newDay)
        *newDay = e.newDay;
    return noErr;
}

// ---- Drawing, scrolling and the mouse --------------------------------------

void StatusBarControlColorProc(DrawContext& context, const Rect& bounds)
{
    // The toolbar's light gray.
    context.SetFillColor({0.91, 0.91, 0.91, 1});
    context.FillRect(ToRectF(bounds));
}

// Fits the bars, the status text and the content view to the window's present size and scroll
// position, then asks for a redraw. The images are copied later, in the view's Draw. Call it after
// a change of size, bands or scroll values; a null info is ignored.
void DrawGraphWindow(GraphWindowInfoStruct* info)
{
    if (!info || !info->window)
        return;
    const Size content = GetWindowContentSize(info->window);
    const int W = int(content.width), H = int(content.height);
    if (info->scrollBar) {
        const int bottom = info->contextCount > 0
                               ? info->contexts[info->contextCount - 1].top + info->contexts[info->contextCount - 1].height
                               : 0;
        // How far the last band's bottom plus 26 pixels reaches below the window: a bottom of 400
        // in a height of 300 gives 126. Zero when everything fits.
        const int maximum = std::max(0, bottom + 26 - H);
        SetControlMaximum(info->scrollBar, maximum);
        // A window made taller can leave the value above the new maximum, which would scroll the
        // bands too far up.
        if (GetControlValue(info->scrollBar) > maximum)
            SetControlValue(info->scrollBar, maximum);
        SetControlBounds(info->scrollBar,
                         {0, SInt16(W - kGraphScrollBarSize), SInt16(std::max(0, H - 15)), SInt16(W)});
    }
    const int v = info->scrollBar ? GetControlValue(info->scrollBar) : 0;
    for (short i = 0; i < info->contextCount; ++i) {
        GraphContext& c = info->contexts[i];
        if (!c.hScrollBar)
            continue;
        SetControlMaximum(c.hScrollBar, std::max(0, kGraphImageWidth - (W - kGraphScrollBarSize)));
        // The band bars are controls of their own, so they have to be moved by the scroll value to
        // stay under their images.
        const int y = c.top + kGraphImageHeight - v;
        SetControlBounds(c.hScrollBar, {SInt16(y), 0, SInt16(y + kGraphScrollBarSize),
                                        SInt16(std::max(1, W - kGraphScrollBarSize))});
    }
    ControlRef status = nullptr;
    if (GetControlBySigAndID(info->window, 'STxt', 0, &status) == noErr)
        SetControlBounds(status, {SInt16(H - 12), 0, SInt16(H), SInt16(std::max(0, W - 15))});
    if (TGraphContentView* view = ContentView(info->window)) {
        if (ControlRef control = view->Control())
            SetControlBounds(control, {0, 0, SInt16(H), SInt16(W)});
        view->SetNeedsDisplay();
    }
}

// The sum is taken in int so that it cannot overflow a short before it is limited. From 290, a
// page of 300 against a maximum of 400 gives 400. The inner max guards std::clamp, which requires
// its upper limit not to be below the lower.
short ComputeScroll(ControlRef bar, short delta, short value)
{
    const int next = int(value) + int(delta);
    return short(std::clamp(next, int(GetControlMinimum(bar)), std::max(int(GetControlMinimum(bar)), int(GetControlMaximum(bar)))));
}

void ScrollTrackingProc(ControlRef bar, short part)
{
    GraphWindowInfoStruct* info = InfoOfBar(bar);
    short delta = 0;
    switch (part) {
    case kControlUpButtonPart: delta = -5; break;
    case kControlDownButtonPart: delta = 5; break;
    case kControlPageUpPart: delta = -300; break;
    case kControlPageDownPart: delta = 300; break;
    default: break;  // the thumb has moved the value itself
    }
    const short value = ComputeScroll(bar, delta, short(GetControlValue(bar)));
    const bool horizontal = GetControlID(bar).signature == kHorizontalBarSignature;
    // With the Option key held the bands are set to the same position, not moved by the same
    // amount, so bands that were apart line up.
    if (info && horizontal && IsPressed(kVirtualOptionKey)) {
        // All bands scroll together.
        for (short i = 0; i < info->contextCount; ++i)
            if (info->contexts[i].hScrollBar)
                SetControlValue(info->contexts[i].hScrollBar, value);
    } else {
        SetControlValue(bar, value);
    }
    DrawGraphWindow(info);
}

// Finds the marker under a window point and gives its band and marker indices, both 0-based. The
// outputs are written only when the result is true.
Boolean PointInMarker(GraphWindowInfoStruct* info, GraphPoint mouse, long* context, long* marker)
{
    if (!info)
        return false;
    // Markers are stored in image coordinates, so the vertical scroll is added here and the band's
    // own horizontal scroll below.
    const int v = mouse.v + (info->scrollBar ? GetControlValue(info->scrollBar) : 0);
    for (short i = 0; i < info->contextCount; ++i) {
        const GraphContext& c = info->contexts[i];
        if (v < c.top || v > c.top + c.height)
            continue;
        const int bandV = v - c.top;
        const int bandH = mouse.h + (c.hScrollBar ? GetControlValue(c.hScrollBar) : 0);
        for (UInt32 k = 0; k < c.markerCount; ++k) {
            const GraphPoint& at = c.markers[k].where;
            // A hit is within 3 pixels either way, a 7 by 7 square round the marker. Where markers
            // overlap, the one stored first wins.
            if (std::abs(at.v - bandV) < 4 && std::abs(at.h - bandH) < 4) {
                if (context)
                    *context = i;
                if (marker)
                    *marker = long(k);
                return true;
            }
        }
        return false;  // the first band under the point decides
    }
    return false;
}

// Replays the band's trades from the first up to the given marker and shows the lowest, current
// and highest cash and account value. Nothing is kept between calls, and nothing happens until the
// drawer exists.
void DisplayTradeSummary(GraphWindowInfoStruct* info, GraphContext* c, short marker)
{
    if (!info || !info->tradeSummaryDrawer || !c || marker < 0 || UInt32(marker) >= c->markerCount)
        return;
    double cash = kTradeSummaryStartingCash, shares = 0;
    double lowCash = cash, highCash = cash, lowValue = cash, highValue = cash, value = cash;
    for (short j = 0; j <= marker; ++j) {
        const TradeMarkerRec& m = c->markers[j];
        // Positive shares are a purchase. Buying 100 at 50 leaves 20000 cash and a value of 25000;
        // selling them at 55 gives 25500 for both.
        cash -= double(m.shares) * double(m.price);
        shares += m.shares;
        // The whole holding is valued at this trade's price, so the extremes reflect prices at
        // trades and not those between them.
        value = double(m.price) * shares + cash;
        lowCash = std::min(lowCash, cash);
        highCash = std::max(highCash, cash);
        lowValue = std::min(lowValue, value);
        highValue = std::max(highValue, value);
    }
    // The order must match the drawer's text controls, whose ids are 0 to 5.
    const double shown[6] = {lowCash, cash, highCash, lowValue, value, highValue};
    for (int i = 0; i < 6; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", shown[i]);
        SetControlCString(info->tradeSummaryDrawer, 'STxt', i, text);
    }
}

OSStatus TradeSummaryDrawerEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<GraphWindowInfoStruct*>(userData);
    const auto command = GetCommandFromEvent(event);
    if (!command || command->commandID != 'clos' || !info || !info->tradeSummaryDrawer)
        return eventNotHandledErr;
    // The drawer is closed, not disposed: info keeps it and the next click on a marker opens it
    // again.
    CloseDrawer(info->tradeSummaryDrawer);
    return noErr;
}

void GraphWindowMouseMoved(GraphWindowInfoStruct* info, GraphPoint mouse)
{
    long band = 0, marker = 0;
    TGraphContentView* view = ContentView(info->window);
    // The present text is read first so that the control is written only when the text changes,
    // not at every mouse move.
    const std::string shown = GetControlCFString(info->window, 'STxt', 0);
    if (!PointInMarker(info, mouse, &band, &marker)) {
        // Off every marker: the arrow, and no marker text.
        if (view)
            view->SetCursor(ThemeCursor::Arrow);
        if (!shown.empty())
            SetControlCString(info->window, 'STxt', 0, "");
        return;
    }
    if (view)
        view->SetCursor(ThemeCursor::PointingHand);
    GraphContext* c = &info->contexts[band];
    const char* text = c->markers[marker].text;
    if (shown != text)
        SetControlCString(info->window, 'STxt', 0, text);
    // An open drawer follows the mouse from marker to marker; a closed one is left alone.
    if (info->tradeSummaryDrawer && IsWindowVisible(info->tradeSummaryDrawer))
        DisplayTradeSummary(info, c, short(marker));
}

void GraphWindowMouseDown(GraphWindowInfoStruct* info, GraphPoint mouse)
{
    long band = 0, marker = 0;
    if (!PointInMarker(info, mouse, &band, &marker))
        return;
    // Made at the first click on a marker and then kept until the graph window closes.
    if (!info->tradeSummaryDrawer) {
        WindowRef drawer = nullptr;
        if (CreateWindowFromNib(MainNib(), "TradeSummary", &drawer) != noErr)
            return;
        SetDrawerParent(drawer, info->window);
        SetDrawerPreferredEdge(drawer, DrawerEdge::Bottom);
        InstallEventHandler(GetWindowEventTarget(drawer), TradeSummaryDrawerEventHandlerProc,
                            {{kEventClassCommand, kEventCommandProcess}}, info);
        info->tradeSummaryDrawer = drawer;
    }
    // Filled before opening, so the drawer does not appear with the figures of an earlier marker.
    DisplayTradeSummary(info, &info->contexts[band], short(marker));
    OpenDrawer(info->tradeSummaryDrawer);
}

OSStatus GraphWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* info = static_cast<GraphWindowInfoStruct*>(userData);
    if (event.eventClass() != kEventClassWindow)
        return eventNotHandledErr;
    switch (event.kind()) {
    case kEventWindowBoundsChanged:
        // A move alone leaves the content as it is.
        if (event.Get<uint32_t>(kEventParamAttributes, typeUInt32).value_or(0) != 2)
            DrawGraphWindow(info);
        // Reported as not handled so that the window's standard handling still runs.
        return eventNotHandledErr;
    case kEventWindowClose: {
        WindowRef window = info->window;
        // Modules hold plain pointers to the window. Clearing them lets a later NewGraphContext
        // make a new window.
        for (ModuleRec* m = g.moduleList; m; m = m->next)
            if (m->graphWindow == window)
                m->graphWindow = nullptr;
        // The bands have to be released while info can still be read, since it holds the only
        // pointers to their images and arrays.
        for (short i = 0; i < info->contextCount; ++i)
            ReleaseBand(info->contexts[i]);
        info->contextCount = 0;
        if (info->tradeSummaryDrawer)
            DisposeWindow(info->tradeSummaryDrawer);
        info->tradeSummaryDrawer = nullptr;
        // info is this storage, so nothing may use it after this call.
        RemoveWindowStorage(window);
        return eventNotHandledErr;  // the window closes
    }
    default: return eventNotHandledErr;
    }
}

// ---- Legend and hour labels ------------------------------------------------

void DrawLegend(GraphContext* c)
{
    if (!c || !c->offscreen)
        return;
    SetGraphPort(c);
    for (short i = 0; i < c->seriesCount; ++i) {
        // Rows are 13 pixels apart with 11-pixel swatches: series 0 spans 13 to 24 and series 1
        // spans 26 to 37. The name's baseline lies one pixel above the swatch's bottom.
        const Rect swatch = {SInt16(13 * i + 13), 11, SInt16(13 * i + 24), 22};
        DrawRectangle(&swatch, &c->series[i].color, nullptr);
        PlotText(25, short(13 * i + 23), c->series[i].name, 12, &g.black, toolbox::condense);
    }
}

// Writes the hour under the band's axis, for times on a full hour only; others return without
// drawing. A time 36000 seconds into its day is labelled 10.
void DrawTimeOfDayFeedback(GraphContext* c, UInt32 time)
{
    if (!c || time % 3600 != 0)
        return;
    char text[8];
    std::snprintf(text, sizeof text, "%d", int(time % kSecondsPerDay / 3600));
    SetGraphPort(c);
    // The 3 pixels to the left roughly centre the label on its time. GetHPosition may move the
    // band's remembered segment or lap, as it does for a plotted value.
    PlotText(short(std::trunc(GetHPosition(c, time)) - 3), kGraphImageHeight, text, 9, &g.black, toolbox::normal);
}

// Scripts reach the graph functions through these pointers, so this has to run before a script
// makes or plots a graph.
void InstallGraphWindows()
{
    gScriptServices.newGraphContext = NewGraphContext;
    gScriptServices.newGraphSubContext = NewGraphSubContext;
    gScriptServices.plot = Plot;
    gScriptServices.plotReferenceLine = PlotReferenceLine;
}
