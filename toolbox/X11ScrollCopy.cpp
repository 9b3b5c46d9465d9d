// An opaque view's pixels in an X pixmap of the same size: moved there by
// a scroll, completed by the strip that came in, copied onto the window.
#include "toolbox/X11ScrollCopy.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace toolbox {

namespace {

xcb_connection_t* ApplicationConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Qt's RGB32 pixels go to the server as they are: 32 bits a pixel, least
// significant byte first, red, green and blue in the visual's usual places.
bool TakesRGB32(xcb_connection_t* connection, xcb_window_t window, unsigned* depth)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    bool takes = false;
    if (geometry && attributes && (geometry->depth == 24 || geometry->depth == 32)) {
        *depth = geometry->depth;
        const xcb_setup_t* setup = xcb_get_setup(connection);
        bool thirtyTwoBits = false;
        for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
            if (f.data->depth == geometry->depth)
                thirtyTwoBits = f.data->bits_per_pixel == 32;
        const xcb_visualtype_t* visual = nullptr;
        for (auto s = xcb_setup_roots_iterator(setup); s.rem && !visual; xcb_screen_next(&s))
            for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !visual; xcb_depth_next(&d))
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                    if (v.data->visual_id == attributes->visual) {
                        visual = v.data;
                        break;
                    }
        takes = thirtyTwoBits && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST && visual &&
                visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000 &&
                visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    }
    std::free(geometry);
    std::free(attributes);
    return takes;
}

// Another widget lies over a part of this one, transparent or not (the
// toolkit's visible region leaves out only opaque ones).
bool Covered(const QWidget* widget)
{
    QRect area = widget->rect();
    for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        area.translate(w->pos());  // in the parent's coordinates
        const QObjectList& siblings = w->parentWidget()->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            if (above && !above->isWindow() && above->isVisible() && above->geometry().intersects(area))
                return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<X11ScrollCopy> X11ScrollCopy::Create()
{
    xcb_connection_t* connection = ApplicationConnection();
    if (!connection)
        return nullptr;
    std::unique_ptr<X11ScrollCopy> copy(new X11ScrollCopy);
    copy->fConnection = connection;
    return copy;
}

X11ScrollCopy::~X11ScrollCopy()
{
    // At the end of the application its connection may be gone already.
    if (ApplicationConnection() == fConnection)
        Release();
}

void X11ScrollCopy::Release()
{
    if (fPixmap)
        xcb_free_pixmap(fConnection, fPixmap);
    if (fContext)
        xcb_free_gc(fConnection, fContext);
    fPixmap = fContext = fWindow = 0;
    fUsable = fValid = false;
    fSize = QSize();
}

bool X11ScrollCopy::Prepare(QWidget* widget)
{
    QWidget* top = widget ? widget->window() : nullptr;
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (!handle || !handle->isExposed() || !widget->isVisible() || widget->size().isEmpty())
        return false;
    // Pixels a point, and nothing of the window over the view: else Qt
    // knows better what to show.
    if (top->devicePixelRatioF() != 1.0 || widget->visibleRegion() != QRegion(widget->rect()) || Covered(widget))
        return false;
    const auto window = xcb_window_t(top->internalWinId());
    if (!window)
        return false;
    if (window != fWindow) {
        // Once a window: what its pixels are like (two round trips).
        Release();
        fWindow = window;
        fUsable = TakesRGB32(fConnection, window, &fDepth);
        if (!fUsable)
            return false;
        fContext = xcb_generate_id(fConnection);
        const uint32_t noExposures = 0;  // copies from a pixmap never need them
        xcb_create_gc(fConnection, fContext, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
        fMaxRequestBytes = xcb_get_maximum_request_length(fConnection) * 4;
    }
    if (!fUsable)
        return false;
    if (!fPixmap || widget->size() != fSize) {
        if (fPixmap)
            xcb_free_pixmap(fConnection, fPixmap);
        fSize = widget->size();
        fPixmap = xcb_generate_id(fConnection);
        xcb_create_pixmap(fConnection, uint8_t(fDepth), fPixmap, window, uint16_t(fSize.width()),
                          uint16_t(fSize.height()));
        fValid = false;
    }
    return true;
}

void X11ScrollCopy::Put(const QRect& area, const Painter& paint)
{
    if (area.isEmpty())
        return;
    QImage image(area.size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        paint(painter, area);
    }
    // In bands of rows that fit a request.
    const int rowBytes = int(image.bytesPerLine());
    const int rowsAtOnce = std::max(1, int((fMaxRequestBytes - 64) / unsigned(rowBytes)));
    for (int y = 0; y < area.height(); y += rowsAtOnce) {
        const int rows = std::min(rowsAtOnce, area.height() - y);
        xcb_put_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fPixmap, fContext, uint16_t(area.width()),
                      uint16_t(rows), int16_t(area.x()), int16_t(area.y() + y), 0, uint8_t(fDepth),
                      uint32_t(rows * rowBytes), image.constScanLine(y));
    }
}

void X11ScrollCopy::Painted(QWidget* widget, const QRect& area, const Painter& paint)
{
    if (area.contains(widget->visibleRegion().boundingRect()))
        fAhead = false;  // what shows of the backing store is new
    if (!Prepare(widget)) {
        fValid = false;
        return;
    }
    const QRect all(QPoint(0, 0), fSize);
    Put(fValid ? area & all : all, paint);
    fValid = true;
}

bool X11ScrollCopy::Scroll(QWidget* widget, int dx, int dy, const Painter& paint)
{
    if (!Prepare(widget))
        return false;
    const QRect all(QPoint(0, 0), fSize);
    if (!fValid || std::abs(dx) >= fSize.width() || std::abs(dy) >= fSize.height()) {
        Put(all, paint);
        fValid = true;
    } else {
        const QRect landed = all.translated(dx, dy) & all;
        const QRect from = landed.translated(-dx, -dy);
        xcb_copy_area(fConnection, fPixmap, fPixmap, fContext, int16_t(from.x()), int16_t(from.y()),
                      int16_t(landed.x()), int16_t(landed.y()), uint16_t(landed.width()), uint16_t(landed.height()));
        // What came in: whole columns on the side left behind, then the rows
        // above or below the moved pixels.
        if (dx < 0)
            Put(QRect(landed.right() + 1, 0, -dx, fSize.height()), paint);
        else if (dx > 0)
            Put(QRect(0, 0, dx, fSize.height()), paint);
        if (dy < 0)
            Put(QRect(landed.x(), landed.bottom() + 1, landed.width(), -dy), paint);
        else if (dy > 0)
            Put(QRect(landed.x(), 0, landed.width(), dy), paint);
    }
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    xcb_copy_area(fConnection, fPixmap, fWindow, fContext, 0, 0, int16_t(at.x()), int16_t(at.y()),
                  uint16_t(fSize.width()), uint16_t(fSize.height()));
    xcb_flush(fConnection);
    fAhead = true;
    ++fScrolls;
    return true;
}

}  // namespace toolbox
