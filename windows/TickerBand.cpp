// The ticker band. A frame only shifts the segments' offsets; a text is
// built and measured once per segment appended.
#include "windows/TickerBand.h"

#include "engine/Tickers.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "toolbox/Menus.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using toolbox::Rect;

// Runs the quotes of the global ticker list from right to left through a strip window at the
// bottom of the screen. A timer calls Advance, which shifts the queue of segments, drops those
// gone on the left and takes the next text from UpdateScrollingTickerCFString once the right end
// is free; Draw paints from the offsets Advance left. The window functions create the strip, hold
// its height and keep the view in the window's storage, where GetTickerBandView finds it. The node
// last turned into text is kept here, outside the view, so a reopened band goes on in the list.
TickerLLRec* lastTickerLL = nullptr;

namespace {

// Compares addresses only and never reads the node asked about, so a node that has since left the
// list may be passed.
bool InTickerList(const TickerLLRec* node)
{
    for (const TickerLLRec* n = g.tickerList; n; n = n->next)
        if (n == node)
            return true;
    return false;
}

}  // namespace

TTickerView::TTickerView() = default;

TTickerView::~TTickerView()
{
    // The timer holds this view as a bare pointer, so it must be gone before the view is. It is
    // null when Initialize could not install it.
    if (animationTimer)
        toolbox::RemoveEventLoopTimer(animationTimer);
}

toolbox::Font TTickerView::SegmentFont()
{
    return toolbox::Font{"", 15, uint8_t(toolbox::bold | toolbox::condense)};
}

OSStatus TTickerView::Initialize(const toolbox::Event&)
{
    // Opaque, so that a frame moves the band's pixels on screen and draws
    // only the strip that came in on the right.
    SetOpaqueBackground(kTickerBandBackground);
    const OSStatus err = toolbox::InstallEventLoopTimer(0.0, 1.0 / 28.0, AnimationTimer, this, &animationTimer);
    if (err == noErr)
        UpdateScrollingTickerCFString();
    return err;
}

OSStatus TTickerView::GetRegion(int16_t part, Rect* region)
{
    if (part != toolbox::kControlStructureMetaPart && part != toolbox::kControlContentMetaPart)
        return eventNotHandledErr;
    // A null region is allowed: the caller then learns only that the part exists.
    if (region)
        *region = Bounds();
    return noErr;
}

void TTickerView::AnimationTimer(toolbox::EventLoopTimerRef, void* view)
{
    // Redrawing the whole band 28 times a second was nearly all of the
    // application's idle time. A frame moves every segment two pixels left
    // and appends or drops segments only where nothing else shows, so the
    // picture is the last one moved by two pixels plus the strip uncovered
    // on the right. Each advance is matched by one move, however the
    // paints fall.
    auto* self = static_cast<TTickerView*>(view);
    // The offsets move first, because the strip uncovered by the scroll is painted from them.
    self->Advance();
    self->ScrollContentBy(-kTickerBandStep, 0);
}

void TTickerView::UpdateScrollingTickerCFString()
{
    ++textsBuilt;
    if (!g.tickerList) {
        // With no tickers a blank segment keeps the band running, so quotes added later follow it
        // without a restart.
        nextText = std::string(15, ' ');
        hasNextText = true;
        return;
    }
    // Membership is tested before next is read, since the remembered node may have been removed. A
    // removed node, or the last one, leads back to the head of the list.
    TickerLLRec* node = lastTickerLL && InTickerList(lastTickerLL) && lastTickerLL->next ? lastTickerLL->next
                                                                                         : g.tickerList;
    lastTickerLL = node;
    const TickerRec* ticker = node->ticker;
    const GenericTickRec& tick = ticker->ticks[ticker->newestTick];
    const float price = tick.price, change = tick.dayChange;
    char text[128];
    float sign = 0;
    if (std::strstr(ticker->symbol, "TIC")) {
        // A count such as the NYSE tick, not a price.
        const long count = ClampToInteger<long>(price);
        std::snprintf(text, sizeof text, "%s %ld,   ", ticker->symbol, count);
        sign = float(count);
    } else {
        // The percentage is taken on the price before the change: price 102 and change 2 give 2 /
        // 100, shown as 2.00%. The test for zero also avoids 0 / 0 when the price is 0.
        const float percent = change == 0 ? 0.0f : change / (price - change) * 100.0f;
        std::snprintf(text, sizeof text, "%s %.2f (%.2f %.2f%%),   ", ticker->symbol, price, change, percent);
        sign = change;
    }
    nextColor = sign < 0 ? g.darkRed : sign > 0 ? g.darkGreen : g.black;
    nextText = text;
    hasNextText = true;
}

// Offsets count from the view's right edge, so a segment's left edge is right + offset and its end
// is offset + width.
void TTickerView::Advance()
{
    if (segments.empty())
        UpdateScrollingTickerCFString();
    const int viewWidth = Bounds().width();
    bool anyKept = false;
    SInt32 lastRight = 0;
    for (size_t i = 0; i < segments.size();) {
        TickerSegment& s = segments[i];
        const SInt32 offset = s.offset - kTickerBandStep;
        // A segment goes only when its end is past the left edge: in a view 800 wide, one of width
        // 100 stays at offset -900 and is dropped at -901. After the erase the next segment sits
        // at index i, so i is not raised.
        if (viewWidth + offset + s.width < 0) {
            segments.erase(segments.begin() + long(i));
            continue;
        }
        s.offset = offset;
        lastRight = offset + s.width;
        anyKept = true;
        ++i;
    }
    // The newest segment must have cleared the right edge. One of width 100 starts at -1 and after
    // 50 steps of 2 is at -101, its end at -1, so the next begins right behind it; with width 101
    // it takes 51 steps and leaves one pixel between them.
    if ((!anyKept || lastRight < 0) && hasNextText) {
        // For a band that was empty on entry the text was already built above; building again here
        // would pass over a ticker.
        if (anyKept)
            UpdateScrollingTickerCFString();
        TickerSegment s;
        s.text = nextText;
        // Rounded to whole pixels, because the width is also the size of the cached image and the
        // distance to the next segment.
        s.width = SInt32(std::lround(toolbox::MeasureTextWidth(nextText, SegmentFont())));
        s.offset = -1;
        s.red = nextColor.red;
        s.green = nextColor.green;
        s.blue = nextColor.blue;
        segments.push_back(std::move(s));
    }
    // Draw advances by itself while this is set, so clearing it keeps one frame from being
    // advanced twice.
    needsAdvance = 0;
}

void TTickerView::DrawSegmentText(toolbox::DrawContext& context, const TickerSegment& segment, double left) const
{
    const Rect bounds = Bounds();
    const double bottom = bounds.bottom - 1;
    // The division is in whole numbers: at height 18 and top 0, bottom is 17 and the baseline 17 -
    // 5 / 2 = 15.
    const double baseline = bottom - (bounds.height() - 13) / 2;
    context.SaveGState();
    context.ClipToRect({left, double(bounds.top - 1), double(segment.width), double(bounds.height())});
    context.SetFillColor({segment.red / 65535.0, segment.green / 65535.0, segment.blue / 65535.0, 1});
    toolbox::DrawTextLine(context, segment.text, SegmentFont(), {left, baseline});
    context.RestoreGState();
}

void TTickerView::Draw(toolbox::DrawContext& context)
{
    if (needsAdvance)
        Advance();
    const Rect bounds = Bounds();
    const Rect exposed = ExposedRect();
    // Laying out and rasterising text 28 times a second was most of the
    // band's cost: each segment's text is drawn once into an image of its
    // clip, which every later frame only copies.
    for (TickerSegment& s : segments) {
        const double left = bounds.right + s.offset;
        if (left >= exposed.right || left + s.width <= exposed.left)
            continue;  // a frame on screen draws only the strip that came in
        const toolbox::RectF place{left, double(bounds.top - 1), double(s.width), double(bounds.height())};
        // Text, colour and width stay fixed once a segment is appended, so only a changed height
        // makes its image stale. A segment of width 0 gets no image.
        if (s.width > 0 && (!s.image || s.image->Height() != bounds.height())) {
            auto image = std::make_shared<toolbox::BitmapContext>(s.width, bounds.height(), toolbox::Origin::TopLeft,
                                                                  toolbox::PixelFormat::PremultipliedARGB);
            if (image->IsValid()) {
                // The image's top-left is the clip's.
                image->TranslateCTM(0, 1 - bounds.top);
                DrawSegmentText(*image, s, 0);
                ++imagesDrawn;
                s.image = std::move(image);
            }
        }
        // Without a usable image the text is drawn directly, in the same place, and the image is
        // tried again at the next paint.
        if (s.image && s.image->IsValid())
            context.DrawBitmap(place, *s.image);
        else
            DrawSegmentText(context, s, left);
    }
}

void TTickerView::RegisterClass()
{
    static bool sRegistered = false;
    // Both Create and CreateNewScrollingTickerWindow call this, in either order and repeatedly;
    // only the first call registers.
    if (sRegistered)
        return;
    sRegistered = true;
    toolbox::RegisterViewClass(kTickerViewClassID, [] { return std::make_unique<TTickerView>(); });
}

OSStatus TTickerView::Create(ControlRef* view, const Rect* frame, WindowRef window)
{
    RegisterClass();
    return toolbox::CreateView(kTickerViewClassID, window, frame ? *frame : Rect{}, {'TikV', 0},
                               toolbox::Event('hiob', 2), view);
}

// Takes the smaller and larger of each pair of edges, so a negative width or height still gives an
// ordered rectangle: x 30 with width -20 becomes left 10, right 30. Fractions are cut off toward
// zero.
void HIRectToQDRect(const toolbox::RectF* from, Rect* to)
{
    const double x1 = from->x, x2 = from->x + from->width, y1 = from->y, y2 = from->y + from->height;
    to->top = SInt16(std::min(y1, y2));
    to->left = SInt16(std::min(x1, x2));
    to->bottom = SInt16(std::max(y1, y2));
    to->right = SInt16(std::max(x1, x2));
}

namespace {

void SizeBand(WindowRef window, int width)
{
    toolbox::SizeWindow(window, width, kTickerBandHeight);
    ControlRef view = nullptr;
    if (GetControlBySigAndID(window, 'TikV', 0, &view) == noErr)
        toolbox::SetControlBounds(view, Rect{0, 0, kTickerBandHeight, SInt16(width)});
}

}  // namespace

// Only the bounds case reports the event as handled; activation and closing do their part and
// return eventNotHandledErr, so that the standard handling still follows.
OSStatus ScrollingTickerWindowEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event, void* userData)
{
    auto window = static_cast<WindowRef>(userData);
    if (event.eventClass() != toolbox::kEventClassWindow)
        return eventNotHandledErr;
    switch (event.kind()) {
    case toolbox::kEventWindowBoundsChanged: {
        const auto attributes = event.Get<uint32_t>(toolbox::kEventParamAttributes, toolbox::typeUInt32);
        auto bounds = event.Get<Rect>(toolbox::kEventParamCurrentBounds, toolbox::typeQDRectangle);
        // Only a change of size concerns the band: its height stays 18.
        if (!attributes || !(*attributes & 6) || !bounds)
            return eventNotHandledErr;
        bounds->bottom = SInt16(bounds->top + kTickerBandHeight);
        // Resizes only on a real difference, so a size already right does not start another resize
        // from inside the handler.
        if (toolbox::GetWindowBounds(window).width() != bounds->width() ||
            toolbox::GetWindowBounds(window).height() != kTickerBandHeight)
            SizeBand(window, bounds->width());
        event.Set(toolbox::kEventParamCurrentBounds, toolbox::typeQDRectangle, *bounds);
        return noErr;
    }
    case toolbox::kEventWindowActivated:
        // A click on the band brings the application forward.
        MakeMeTheFrontProcess();
        return eventNotHandledErr;
    case toolbox::kEventWindowClose:
        toolbox::SetMenuCommandMark('TikV', 0);
        RemoveWindowStorage(window);
        return eventNotHandledErr;
    default:
        return eventNotHandledErr;
    }
}

void CreateNewScrollingTickerWindow()
{
    // The class has to be known before the interface file is loaded, since the window's 'TikV'
    // view is made from it.
    TTickerView::RegisterClass();
    WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib(MainNib(), "ScrollTickerWindow", &window) != noErr)
        return;
    ControlRef view = nullptr;
    if (GetControlBySigAndID(window, 'TikV', 0, &view) != noErr || !toolbox::GetViewFromControl(view)) {
        // Nothing but the window exists at this point: the menu mark and the storage are set
        // later, so disposing of it undoes everything.
        toolbox::DisposeWindow(window);
        return;
    }
    toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window), ScrollingTickerWindowEventHandlerProc,
                                 {{toolbox::kEventClassWindow, toolbox::kEventWindowClose},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowActivated},
                                  {toolbox::kEventClassWindow, toolbox::kEventWindowBoundsChanged}},
                                 window);
    const Rect available = toolbox::GetMainScreenAvailableBounds();
    // Leaves 20 pixels free on either side: an area from 0 to 1000 gives a band from 20 to 980,
    // 960 wide, resting on the bottom edge.
    const int left = available.left + 20, right = available.right - 20;
    const int bottom = available.bottom, top = bottom - kTickerBandHeight;
    SizeBand(window, right - left);
    toolbox::MoveWindow(window, left, top);
    toolbox::SetMenuCommandMark('TikV', kMenuCheckMark);
    // GetTickerBandView depends on this entry; if the storage cannot be made, the band still runs
    // but that function returns null.
    if (auto* storage = static_cast<ControlRef*>(NewWindowStorage(window, kTickerBandWindowType, sizeof(ControlRef))))
        *storage = view;
    // Shown last, so the window first appears at its final size and place.
    toolbox::ShowWindow(window);
}

// Null when no band is open, when its window has no storage, or when the stored control's view is
// not a TTickerView; callers must check.
TTickerView* GetTickerBandView()
{
    WindowRef band = nullptr;
    GetWindowOfType(kTickerBandWindowType, &band, nullptr);
    if (!band)
        return nullptr;
    auto* storage = static_cast<ControlRef*>(GetWindowStorage(band));
    return storage ? dynamic_cast<TTickerView*>(toolbox::GetViewFromControl(*storage)) : nullptr;
}
