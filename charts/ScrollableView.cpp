// The chart's drawing surface: its image, the layer factory, showing the
// image at a zoom and a scroll origin.
#include "charts/ScrollableView.h"

#include "charts/DrawRendering.h"
#include "charts/GraphPercentage.h"
#include "charts/GraphQuote.h"
#include "charts/Oscillators.h"
#include "charts/ScrollWindow.h"

#include <cmath>

std::unique_ptr<toolbox::BitmapContext> CreateSinglePixelBitmapContext()
{
    return std::make_unique<toolbox::BitmapContext>(1, 1, toolbox::Origin::TopLeft,
                                                    toolbox::PixelFormat::PremultipliedARGB);
}

// On success the caller owns the view and must delete it, as the chart window's destructor does.
// The smart pointer holds it until the scroll view exists, so a failure destroys the view and
// leaves `outView` null.
OSStatus TScrollableView::Create(toolbox::WindowRef window, toolbox::ControlID placeholder, TScrollableView** outView,
                                 toolbox::ScrollViewRef* outScrollView)
{
    if (!outView || !outScrollView)
        return paramErr;
    *outView = nullptr;
    *outScrollView = nullptr;
    auto view = std::make_unique<TScrollableView>();
    const OSStatus status = toolbox::CreateScrollView(window, placeholder, view.get(), outScrollView);
    if (status != noErr)
        return status;
    *outView = view.release();
    return noErr;
}

TScrollableView::TScrollableView() : hitTestContext(CreateSinglePixelBitmapContext()) {}

TScrollableView::~TScrollableView()
{
    // Mouse tracking is cancelled while the drawing objects still exist; the list is released only
    // afterwards.
    MouseCancelled();
    ReleaseDrawObjList(&drawObjects);
    if (windowHandler)
        toolbox::RemoveEventHandler(windowHandler);
    if (scrollView())
        toolbox::DetachView(scrollView());
}

// Makes the image the layers draw into. Call it before creating layers: each is handed the raw
// image pointer, and a second call would destroy the context given to existing layers.
OSStatus TScrollableView::InitOffscreen(unsigned long width, unsigned long height)
{
    scaledImageSize = {double(width), double(height)};
    imageHeight = UInt32(height);
    imageWidth = UInt32(width);
    // Layers draw in image space: origin at the bottom-left, y upwards.
    offscreenContext = std::make_unique<toolbox::BitmapContext>(int(width), int(height), toolbox::Origin::BottomLeft);
    // An unusable context is dropped, and a null pointer then stands for "no image". The answer is
    // noErr all the same, so the pointer is what tells the methods below.
    if (!offscreenContext->IsValid())
        offscreenContext.reset();
    EraseBackground();
    // Needs `window` set beforehand. The test of windowHandler keeps a repeated call from
    // installing the handler twice.
    if (window && !windowHandler)
        toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window->GetWindowRef()), EventHandler,
                                     {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess},
                                      {toolbox::kEventClassKeyboard, toolbox::kEventRawKeyDown}},
                                     this, &windowHandler);
    InfoChanged();
    return noErr;
}

void TScrollableView::EraseBackground()
{
    if (!offscreenContext)
        return;
    toolbox::DrawContext& c = *offscreenContext;
    // The layers share this context, so the colours and line style set here are undone at the end.
    // The drawing objects survive an erase because they are kept in a list, not in the image.
    c.SaveGState();
    c.SetStrokeColor({0, 0, 1, 1});
    c.SetLineWidth(1.25);
    c.SetLineCap(toolbox::LineCap::Square);
    c.SetLineJoin(toolbox::LineJoin::Bevel);
    c.SetFillColor({0.7, 0.7, 0.7, 1});
    c.FillRect({0, 0, double(imageWidth), double(imageHeight)});
    c.RestoreGState();
}

graphicObject* TScrollableView::CreateNewGraphic(InitGraphData* init, mRect rect, TScrollWindow* owner, short type)
{
    window = owner;
    // A bottom or right of 0 stands for the image's own edge, so an all-zero rectangle covers the
    // whole image.
    if (rect.bottom == 0)
        rect.bottom = SInt32(kChartImageHeight);
    if (rect.right == 0)
        rect.right = SInt32(kChartImageWidth);
    // Tested before anything is allocated, so a full list can't leave a layer without a holder.
    if (graphCount >= kMaxChartLayers)
        return nullptr;
    graphicObject* layer = nullptr;
    switch (type) {
    case kGraphQuote:
        layer = new graphQuote(rect, offscreenContext.get(), kChartImageWidth, kChartImageHeight, owner);
        break;
    case kGraphRSI:
        layer = new graphRSI(rect, offscreenContext.get(), kChartImageWidth, kChartImageHeight, owner);
        break;
    case kGraphMACD:
        layer = new graphMACD(rect, offscreenContext.get(), kChartImageWidth, kChartImageHeight, owner);
        break;
    case kGraphStochastic:
        layer = new graphStochastic(rect, offscreenContext.get(), kChartImageWidth, kChartImageHeight, owner);
        break;
    case kGraphMomentum:
        layer = new graphMomentum(rect, offscreenContext.get(), kChartImageWidth, kChartImageHeight, owner);
        break;
    case kGraphPercentage:
        layer = new graphPercentage(rect, offscreenContext.get(), kChartImageWidth, kChartImageHeight, owner);
        break;
    default:
        return nullptr;
    }
    // Only these two types take the init record here; for the others it is ignored.
    if (type == kGraphQuote || type == kGraphPercentage)
        layer->initFeedbackGrid(init);
    // The list only refers to the layer. The chart's owner deletes it, and EndChart zeroes the
    // count beforehand.
    graphs[graphCount++] = layer;
    return layer;
}

void TScrollableView::Draw(toolbox::DrawContext& context, const toolbox::RectF& exposed)
{
    // Saving the state confines the clip and the image transform to this call. With the image at
    // 5000 x 1200, a scale of 0.5 and an origin of (100, 50), the bitmap is placed at (-100, -50)
    // and measures 2500 x 600.
    context.SaveGState();
    context.ClipToRect(exposed);
    if (offscreenContext)
        context.DrawBitmap({-origin.x, -origin.y, scale * double(kChartImageWidth), scale * double(kChartImageHeight)},
                           *offscreenContext);
    // The drawing objects over the image, in its space.
    ApplyImageTransform(context);
    RenderDrawObjList(&context, &drawObjects, 1);
    context.RestoreGState();
}

// Pairs with EndImageChange. Without an image nothing can be tracked, so the whole view is marked
// for redrawing.
void TScrollableView::BeginImageChange()
{
    if (offscreenContext)
        offscreenContext->BeginTouchTracking();
    else
        SetNeedsDisplay();
}

void TScrollableView::EndImageChange()
{
    if (!offscreenContext)
        return;
    const toolbox::Rect touched = offscreenContext->EndTouchTracking();
    if (touched.width() <= 0 || touched.height() <= 0)
        return;
    // Image pixels to view pixels, as Draw shows the image; a view pixel
    // more around for the smoothing of a zoomed image.
    const double s = scale;
    // With a scale of 0.5 and an origin of 100, touched columns 401 to 405 become 100.5 to 102.5,
    // rounded outwards to 100 and 103, then widened to 99 and 104.
    const double left = std::floor(touched.left * s - origin.x) - 1, right = std::ceil(touched.right * s - origin.x) + 1;
    const double top = std::floor(touched.top * s - origin.y) - 1, bottom = std::ceil(touched.bottom * s - origin.y) + 1;
    const toolbox::Size size = ViewSize();
    // Clipping to the view also keeps the numbers small enough for the int16_t casts below: column
    // 5000 at a scale of 10 would be 50000, past the limit of 32767.
    const double l = std::max(left, 0.0), t = std::max(top, 0.0);
    const double r = std::min(right, size.width), b = std::min(bottom, size.height);
    if (r <= l || b <= t)
        return;  // off the visible part
    SetNeedsDisplayInRect(toolbox::Rect{int16_t(t), int16_t(l), int16_t(b), int16_t(r)});
}

short TScrollableView::HitTest(const toolbox::Point& p)
{
    const toolbox::Size size = ViewSize();
    // The far edges are excluded: in a view 200 wide, x = 199.5 hits and x = 200 doesn't.
    return p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height ? kChartViewPart : kControlNoPart;
}

toolbox::Rect TScrollableView::GetRegion(short part)
{
    if (part != kControlOpaqueMetaPart)
        return {};
    const toolbox::Size size = ViewSize();
    // The whole view counts as opaque. Fractions are cut off so that a partly covered last pixel
    // isn't claimed, and the order is top, left, bottom, right.
    return {0, 0, int16_t(std::trunc(size.height)), int16_t(std::trunc(size.width))};
}

void TScrollableView::GetSizeConstraints(toolbox::Size* minimum, toolbox::Size* maximum) const
{
    if (minimum)
        *minimum = {0, 0};
    // The view needs to grow no larger than the image at its present zoom.
    if (maximum)
        *maximum = scaledImageSize;
}

void TScrollableView::ScrollTo(const toolbox::Point& p)
{
    const toolbox::Point old = origin;
    // The origin changes before the content moves, so that redrawing uses the new one. Going from
    // x = 100 to 130 shifts the content by -30.
    origin = p;
    ScrollContent(old.x - p.x, old.y - p.y);
}

void TScrollableView::ScaleBy(float s)
{
    // Written as a negated test so that NaN is refused along with zero and negative scales.
    if (!(s > 0) || !std::isfinite(s))
        return;
    scale = s;
    // The scale is absolute, since the size is computed from the unscaled image: 2 followed by 0.5
    // gives half the image's size, not the original size.
    scaledImageSize = {double(imageWidth) * s, double(imageHeight) * s};
    for (short i = 0; i < graphCount; ++i)
        if (graphs[i])
            graphs[i]->SetScaling(s);
    // The scroll view has to be told after the new size is stored, because it reads the size back
    // through GetSizeConstraints.
    InfoChanged();
    SetNeedsDisplay();
}

toolbox::PlistValue TScrollableView::SaveObjListToDictionnary() const
{
    // The leading `::` picks the free function of the same name; without it the name would resolve
    // to this method.
    return ::SaveObjListToDictionnary(&drawObjects);
}

void TScrollableView::LoadFromArrayDrawingObjects(const toolbox::PlistValue& objects)
{
    ::LoadFromArrayDrawingObjects(&drawObjects, this, objects);
    // The loaded objects are painted by Draw over the image, not into it, so a redraw of the view
    // is enough to show them.
    SetNeedsDisplay();
}

void TScrollableView::EnableDrawing(UInt8 first, UInt8 second)
{
    drawingSwitches[0] = first;
    drawingSwitches[1] = second;
}
