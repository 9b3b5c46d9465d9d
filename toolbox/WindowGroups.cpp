// Window groups on event filters that pass moves, raises and hides on.
#include "toolbox/WindowGroups.h"

#include "toolbox/WindowsQt.h"

#include <QEvent>
#include <QEventLoop>
#include <QMoveEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>
#include <map>

namespace toolbox {

// Keeps windows in groups and repeats what happens to one member on the others. SetWindowGroup
// enters a window in the group's member list and in the Membership map and puts one shared event
// filter on its widget; Qt's events for that widget then reach GroupFilter, which looks up the
// group and acts on the remaining members. The document group stores no members: they are worked
// out from the window class when asked for. Separate from the groups, the last two functions read
// a window's outer bounds and slide it to new ones.
struct WindowGroupData {
    uint32_t attributes = 0;
    WindowGroupRef parent = nullptr;
    std::vector<WindowRef> members;
};

namespace {

// Each window's group other than the document group; kept here, since a
// window being disposed of no longer answers for its properties.
std::map<WindowRef, WindowGroupRef>& Membership()
{
    static std::map<WindowRef, WindowGroupRef> sMembership;
    return sMembership;
}

WindowGroupRef GroupOf(WindowRef window)
{
    auto it = Membership().find(window);
    return it == Membership().end() ? nullptr : it->second;
}

WindowGroupData& DocumentGroup()
{
    static WindowGroupData sGroup;
    return sGroup;
}

// Passes a member's moves, raises and hides to the other members.
class GroupFilter : public QObject {
public:
    static GroupFilter& Instance()
    {
        static GroupFilter sFilter;
        return sFilter;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        WindowRef window = widget ? WindowFromWidget(widget) : nullptr;
        WindowGroupRef group = window ? GroupOf(window) : nullptr;
        // While Follow runs, the windows it moves or raises send events of their own through this
        // same filter. Without the flag each of those would set the whole group going again.
        if (!group || fFollowing)
            return false;
        switch (event->type()) {
        case QEvent::Move:
            if (group->attributes & kWindowGroupAttrMoveTogether) {
                auto* move = static_cast<QMoveEvent*>(event);
                // The members shift by the distance, not to the position: a move from (10,10) to
                // (15,30) gives a delta of (5,20), added to each other window's place, so the gaps
                // between them stay.
                Follow(group, window, [delta = move->pos() - move->oldPos()](QWidget* w) { w->move(w->pos() + delta); });
            }
            break;
        case QEvent::WindowActivate:
            // Only the activated member is raised last; the others are not
            // activated, so nothing bounces back.
            if (group->attributes & kWindowGroupAttrLayerTogether) {
                Follow(group, window, [](QWidget* w) { w->raise(); });
                widget->raise();
            }
            break;
        case QEvent::WindowStateChange:
            // The state has already changed when this event comes, so only becoming minimized
            // hides the others; maximizing or restoring does nothing here.
            if ((group->attributes & kWindowGroupAttrHideOnCollapse) && widget->isMinimized())
                Follow(group, window, [](QWidget* w) { w->hide(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    template <class F>
    void Follow(WindowGroupRef group, WindowRef moved, F f)
    {
        fFollowing = true;
        // The loop walks a copy, since a handler set off by f may take windows out of the group
        // and so change or free the list.
        for (WindowRef member : std::vector<WindowRef>(group->members))
            if (member != moved)
                if (QWidget* w = WindowWidget(member))
                    f(w);
        fFollowing = false;
    }
    bool fFollowing = false;
};

// Works from Membership alone, so it also serves as the disposal observer, when the window no
// longer counts as valid. A group left empty is deleted here, and references to it must not be
// used afterwards.
void Leave(WindowRef window)
{
    WindowGroupRef group = GroupOf(window);
    if (!group)
        return;
    Membership().erase(window);
    auto& m = group->members;
    m.erase(std::remove(m.begin(), m.end(), window), m.end());
    if (m.empty() && group != &DocumentGroup())
        delete group;
}

void ObserveDisposal()
{
    static bool sObserving = false;
    if (!sObserving) {
        sObserving = true;
        AddWindowDisposalObserver(Leave);
    }
}

}  // namespace

OSStatus CreateWindowGroup(uint32_t attributes, WindowGroupRef* outGroup)
{
    if (!outGroup)
        return paramErr;
    *outGroup = new WindowGroupData{attributes, nullptr, {}};
    return noErr;
}

WindowGroupRef GetDocumentWindowGroup()
{
    return &DocumentGroup();
}

OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent)
{
    if (!group || group == parent)
        return paramErr;
    group->parent = parent;
    return noErr;
}

WindowGroupRef GetWindowGroupParent(WindowGroupRef group)
{
    return group ? group->parent : nullptr;
}

OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group)
{
    QWidget* widget = WindowWidget(window);
    if (!widget || !group)
        return paramErr;
    ObserveDisposal();
    Leave(window);
    // The document group needs no entry. A filter still on the widget from an earlier group finds
    // nothing in Membership and lets events pass.
    if (group != &DocumentGroup()) {
        group->members.push_back(window);
        Membership()[window] = group;
        widget->removeEventFilter(&GroupFilter::Instance());
        widget->installEventFilter(&GroupFilter::Instance());
    }
    return noErr;
}

WindowGroupRef GetWindowGroup(WindowRef window)
{
    // GetWindowClass answers Document for an unknown reference, which would otherwise put it in
    // the document group.
    if (!IsValidWindowRef(window))
        return nullptr;
    if (WindowGroupRef group = GroupOf(window))
        return group;
    return GetWindowClass(window) == WindowClass::Document ? &DocumentGroup() : nullptr;
}

std::vector<WindowRef> GetWindowGroupMembers(WindowGroupRef group)
{
    if (!group)
        return {};
    if (group != &DocumentGroup())
        return group->members;
    // Worked out afresh at each call, front window first.
    std::vector<WindowRef> members;
    for (WindowRef w : WindowsInOrder())
        if (GetWindowGroup(w) == group)
            members.push_back(w);
    return members;
}

Rect GetWindowStructureBounds(WindowRef window)
{
    QWidget* w = WindowWidget(window);
    if (!w)
        return {};
    const QRect f = w->frameGeometry();
    // The ends are exclusive: a frame at top 100 with height 50 gives bottom 150, where
    // QRect::bottom() would say 149.
    return Rect{int16_t(f.top()), int16_t(f.left()), int16_t(f.top() + f.height()), int16_t(f.left() + f.width())};
}

OSStatus TransitionWindowStructureBounds(WindowRef window, const Rect& structure, WindowTransition how)
{
    QWidget* w = WindowWidget(window);
    if (!w)
        return errUnknownWindow;
    // The frame's thickness on each side, to turn outer bounds into content.
    const QRect frame = w->frameGeometry(), content = w->geometry();
    // With the frame's corner at (100,100) and the content's at (108,130), dl is 8 and dt is 30,
    // so an outer left of 200 puts the content at 208.
    const int dl = content.left() - frame.left(), dt = content.top() - frame.top();
    const int dw = frame.width() - content.width(), dh = frame.height() - content.height();
    QRect target(structure.left + dl, structure.top + dt, content.width(), content.height());
    if (how == WindowTransition::Resize)
        target.setSize(QSize(std::max(0, structure.width() - dw), std::max(0, structure.height() - dh)));
    if (IsHeadless() || !w->isVisible()) {
        w->setGeometry(target);
        return noErr;
    }
    // The nested loop below runs other handlers, which may delete the window; the guard turns null
    // then.
    QPointer<QWidget> guard(w);
    auto* animation = new QPropertyAnimation(w, "geometry");
    animation->setDuration(180);
    animation->setStartValue(content);
    animation->setEndValue(target);
    QEventLoop loop;
    QObject::connect(animation, &QPropertyAnimation::finished, &loop, &QEventLoop::quit);
    // Ends the wait when the window is destroyed during the slide.
    QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    loop.exec();
    return guard ? noErr : errUnknownWindow;
}

}  // namespace toolbox
