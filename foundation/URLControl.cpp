// The hyperlink label is a view over its placeholder that owns the record;
// the record goes with the placeholder.
#include "foundation/URLControl.h"

#include "foundation/Strings.h"
#include "toolbox/System.h"
#include "toolbox/Text.h"
#include "toolbox/CustomViews.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using toolbox::Point;

namespace {

// Draws a hyperlink label over a placeholder control and reacts to the mouse there.
// CreateNewURLControl fills the record inside a new view, attaches the view to the placeholder and
// has DrawURL fit the box to the title. The box is kept in window coordinates, so drawing, mouse
// positions and GetURLControlRec first let it follow the placeholder. The view turns its own mouse
// points into window coordinates and hands them to URLControlEventHandlerProc, which tests them
// against the box, sets the cursor and opens the address.
constexpr toolbox::Color kLinkColor{0, 0, 0xD00D / 65535.0, 1};

toolbox::Font LinkFont()
{
    return toolbox::Font{"", 10, toolbox::underline};
}

std::string PString(ConstStr255Param s)
{
    return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string();
}

void SetPString(StringPtr dst, const std::string& text)
{
    // The length byte holds at most 255, so longer text is cut; no NUL is added.
    const size_t n = std::min<size_t>(text.size(), 255);
    dst[0] = UInt8(n);
    std::memcpy(dst + 1, text.data(), n);
}

void SetTextAndAddress(URLControlRec* link, ConstStr255Param title, ConstStr255Param url)
{
    // A null url keeps the stored address, while an empty one clears it.
    if (url)
        PStrCopy(url, link->url);
    if (title && title[0])
        PStrCopy(title, link->title);
    else if (url && url[0])
        PStrCopy(url, link->title);
    else
        SetPString(link->title, "WWW");
}

class URLLabelView : public toolbox::CustomView {
public:
    URLLabelView() : fRec(std::make_unique<URLControlRec>(URLControlRec{}))
    {
        // The record points back at the view that owns it, so the two end together and pointers
        // from rec() are valid only while the view lives.
        fRec->view = this;
    }
    URLControlRec* rec() const { return fRec.get(); }

    FourCC GetKindSignature() const override { return 'URLs'; }
    FourCC GetKind() const override { return 'URLs'; }

    // The placeholder's box when the label was placed in it.
    void PlacedIn(const Rect& area, short center)
    {
        fArea = area;
        fCenter = center;
    }
    // A placeholder in a layout gets its place when the window is first laid
    // out, after the label was made: the box moves with it, centred again
    // when it was centred.
    void FollowPlaceholder()
    {
        const Rect now = toolbox::GetControlBounds(Control());
        if (now == fArea)
            return;
        Rect& b = fRec->bounds;
        const int width = b.width(), height = b.height();
        // Keeps the box's offset from the placeholder: a box at left 25 in an area at 20 goes to
        // 105 when the area moves to 100.
        int left = now.left + (b.left - fArea.left), top = now.top + (b.top - fArea.top);
        if (fCenter == 1) {
            // Uses the same sums as DrawURL, so a moved label lands where a fresh fit would centre
            // it.
            left = now.left + 5 + (now.width() - width) / 2;
            top = now.top + 2 + (now.height() - height) / 2;
        }
        b = Rect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
        // Updated last, because the offsets above are measured from the old place.
        fArea = now;
    }

    void Draw(toolbox::DrawContext& context) override
    {
        // The box is in window coordinates; the view lies at the
        // placeholder's place.
        FollowPlaceholder();
        const Rect placeholder = toolbox::GetControlBounds(Control());
        const URLControlRec& r = *fRec;
        const toolbox::RectF box{double(r.bounds.left - placeholder.left), double(r.bounds.top - placeholder.top),
                                 double(r.bounds.width()), double(r.bounds.height())};
        context.SaveGState();
        context.SetFillColor(kLinkColor);
        toolbox::DrawTextBox(context, PString(r.title), LinkFont(), box, toolbox::teFlushDefault, true);
        context.RestoreGState();
    }

    Point InWindow(Point where)
    {
        // The box must follow before the point is converted, so that both refer to the
        // placeholder's present place when they are compared.
        FollowPlaceholder();
        const Rect placeholder = toolbox::GetControlBounds(Control());
        return {where.x + placeholder.left, where.y + placeholder.top};
    }
    void MouseMoved(Point where) override
    {
        URLControlEventHandlerProc(fRec.get(), toolbox::ViewMouse::Move, InWindow(where));
    }
    void MouseEntered(Point where) override { MouseMoved(where); }
    // The empty point is harmless, as the handler does not look at it for Leave.
    void MouseExited() override { URLControlEventHandlerProc(fRec.get(), toolbox::ViewMouse::Leave, {}); }
    void MouseDown(Point where, int) override
    {
        URLControlEventHandlerProc(fRec.get(), toolbox::ViewMouse::Down, InWindow(where));
    }

private:
    std::unique_ptr<URLControlRec> fRec;
    Rect fArea{};
    short fCenter = 0;
};

URLLabelView* LabelView(ControlRef control)
{
    // The cast gives null for a view of another class, which is how callers recognise a control
    // that is no label.
    return dynamic_cast<URLLabelView*>(toolbox::GetViewFromControl(control));
}

}  // namespace

OSStatus URLControlEventHandlerProc(URLControlRec* link, toolbox::ViewMouse what, Point where)
{
    if (!link)
        return eventNotHandledErr;
    const Rect& b = link->bounds;
    // The right and bottom edges lie outside: a box at left 10 with width 60 takes x from 10 up
    // to, but not including, 70.
    const bool inBox = what != toolbox::ViewMouse::Leave && where.x >= b.left && where.x < b.right &&
                       where.y >= b.top && where.y < b.bottom;
    if (!inBox) {
        if (link->view)
            link->view->SetCursor(toolbox::ThemeCursor::Arrow);
        return eventNotHandledErr;
    }
    if (what == toolbox::ViewMouse::Down) {
        LaunchURL(PString(link->url).c_str());
        return eventNotHandledErr;
    }
    if (link->view)
        link->view->SetCursor(toolbox::ThemeCursor::PointingHand);
    return noErr;
}

URLControlRec* GetURLControlRec(ControlRef control)
{
    URLLabelView* view = LabelView(control);
    if (!view)
        return nullptr;
    view->FollowPlaceholder();  // the box as the placeholder lies now
    return view->rec();
}

void CreateNewURLControl(ControlRef placeholder, ConstStr255Param title, ConstStr255Param url, short center)
{
    if (!placeholder)
        return;
    auto view = std::make_unique<URLLabelView>();
    URLControlRec* link = view->rec();
    SetTextAndAddress(link, title, url);
    // DrawURL fits the label within the current bounds, so they must start as the whole
    // placeholder.
    link->bounds = toolbox::GetControlBounds(placeholder);
    link->window = toolbox::GetControlOwner(placeholder);
    // Ownership of the view passes on here. After a failure link may have gone with the view, so
    // it is not used again.
    if (toolbox::AttachViewToControl(placeholder, std::move(view)) != noErr)
        return;
    DrawURL(link, true, center);
}

void UpdateURLControl(ControlRef control, ConstStr255Param title, ConstStr255Param url)
{
    if (URLControlRec* link = GetURLControlRec(control))
        SetTextAndAddress(link, title, url);
}

void DrawURL(URLControlRec* link, Boolean resize, short center)
{
    if (!link)
        return;
    if (resize) {
        const toolbox::Font font = LinkFont();
        // A text 50.2 wide is rounded up to 51 and gets 10 more, 61 in all. The 5 and 2 added when
        // centring are half the extra width and height.
        const int width = int(std::ceil(toolbox::MeasureTextWidth(PString(link->title), font))) + 10;
        const int height = int(std::ceil(toolbox::GetFontMetrics(font).LineHeight())) + 4;
        const Rect area = link->bounds;
        int left = area.left, top = area.top;
        if (center == 1) {
            left += 5 + (area.width() - width) / 2;
            top += 2 + (area.height() - height) / 2;
        }
        link->bounds = Rect{SInt16(top), SInt16(left), SInt16(top + height), SInt16(left + width)};
        // The area before fitting is handed over, since FollowPlaceholder compares it with the
        // placeholder's bounds to detect a move.
        if (auto* view = dynamic_cast<URLLabelView*>(link->view))
            view->PlacedIn(area, center);
    }
    if (link->view)
        link->view->SetNeedsDisplay();
}
