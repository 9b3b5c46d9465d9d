// An opaque view's pixels kept in the X server, for views that scroll many
// times a second (the ticker band: 28 frames a second). A scroll moves the
// pixels there, sends only the strip that came in and shows the view again,
// in one batch of requests with no reply to wait for. Through Qt the same
// frame is a backing-store scroll, a paint event, a shared-memory put and a
// wait for its completion: most of an idle application's time.
// Internal to the toolbox.
#pragma once

#include <QRect>

#include <cstdint>

#include <functional>
#include <memory>

class QPainter;
class QWidget;
struct xcb_connection_t;

namespace toolbox {

class X11ScrollCopy {
public:
    // Null where the application does not show its windows through X11
    // (the offscreen platform, Wayland).
    static std::unique_ptr<X11ScrollCopy> Create();
    ~X11ScrollCopy();
    X11ScrollCopy(const X11ScrollCopy&) = delete;
    X11ScrollCopy& operator=(const X11ScrollCopy&) = delete;

    // Paints the widget's area given in its own coordinates, background first.
    using Painter = std::function<void(QPainter& painter, const QRect& area)>;
    // Moves the widget's pixels by (dx, dy) and paints what came in; false
    // when this cannot be done here (the widget hidden, partly covered by a
    // sibling, scaled, on a visual of another pixel layout): the caller
    // scrolls through Qt.
    bool Scroll(QWidget* widget, int dx, int dy, const Painter& paint);
    // Qt painted the area of the widget: the copy follows, so that the
    // next scroll draws only what comes in.
    void Painted(QWidget* widget, const QRect& area, const Painter& paint);
    // The screen shows scrolls the toolkit's backing store has not seen:
    // the toolkit must paint the widget whole before it shows any of it.
    bool AheadOfToolkit() const { return fAhead; }
    // Scrolls done in the server so far.
    uint32_t Scrolls() const { return fScrolls; }

private:
    X11ScrollCopy() = default;
    // The widget shown as it is and the pixmap of its size; false when the
    // copy cannot be used now.
    bool Prepare(QWidget* widget);
    void Put(const QRect& area, const Painter& paint);
    void Release();

    xcb_connection_t* fConnection = nullptr;  // the application's, not owned
    unsigned fMaxRequestBytes = 0;
    unsigned fWindow = 0, fPixmap = 0, fContext = 0;  // X ids
    unsigned fDepth = 0;
    bool fUsable = false;  // the window's visual takes Qt's RGB32 pixels as they are
    QSize fSize;
    bool fValid = false;  // the pixmap holds what the view shows
    bool fAhead = false;
    uint32_t fScrolls = 0;
};

}  // namespace toolbox
