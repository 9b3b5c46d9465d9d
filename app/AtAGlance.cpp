// At a Glance. Each window is placed from the final rectangles of the ones
// before it; a window that is missing or fails to move keeps its place and
// stays out of the group, and the next ones are placed all the same.
#include "app/AtAGlance.h"

#include "engine/TickRecords.h"
#include "options/OptionWindows.h"
#include "toolbox/WindowGroups.h"
#include "toolbox/Windows.h"
#include "windows/GetInfoWindow.h"
#include "windows/Level2Window.h"

#include <cstring>

using toolbox::Rect;
using toolbox::WindowRef;

namespace {

// Slides the window to the rectangle and adds it to the group when that
// worked; the rectangle the next windows are placed from either way.
OSStatus Place(WindowRef window, const Rect& target, toolbox::WindowTransition how, toolbox::WindowGroupRef group)
{
    OSStatus err = toolbox::TransitionWindowStructureBounds(window, target, how);
    if (err == noErr)
        err = toolbox::SetWindowGroup(window, group);
    return err;
}

Rect WithTopLeft(const Rect& outer, int left, int top)
{
    return Rect{int16_t(top), int16_t(left), int16_t(top + outer.height()), int16_t(left + outer.width())};
}

}  // namespace

OSStatus AtAGlance(const char* symbolIn)
{
    char symbol[kSymbolFieldSize + 2] = {};
    if (symbolIn && std::strlen(symbolIn) <= kMaxSymbolLength)
        std::strcpy(symbol, symbolIn);
    if (!symbol[0])
        std::strcpy(symbol, "QQQQ");

    toolbox::WindowGroupRef group = nullptr;
    toolbox::CreateWindowGroup(toolbox::kWindowGroupAttrMoveTogether | toolbox::kWindowGroupAttrLayerTogether |
                                   toolbox::kWindowGroupAttrHideOnCollapse,
                               &group);
    toolbox::SetWindowGroupParent(group, toolbox::GetDocumentWindowGroup());

    Rect info{30, 40, 30, 40};
    if (WindowRef w = NewGetInfoWindow(symbol, nullptr)) {
        info = WithTopLeft(toolbox::GetWindowStructureBounds(w), 40, 30);
        Place(w, info, toolbox::WindowTransition::Move, group);
    }

    Rect pain{info.top, info.right, info.top, info.right};
    if (gOptionWindows.newMaxPainWindow)
        if (WindowRef w = gOptionWindows.newMaxPainWindow(symbol)) {
            pain = WithTopLeft(toolbox::GetWindowStructureBounds(w), info.right, info.top);
            Place(w, pain, toolbox::WindowTransition::Move, group);
        }

    Rect book{info.bottom, info.right, int16_t(info.bottom + 300), info.right};
    if (WindowRef w = NewArchapelagoLevel2Window(symbol)) {
        const int width = toolbox::GetWindowStructureBounds(w).width();
        book = Rect{info.bottom, int16_t(info.right - width), int16_t(info.bottom + 300), info.right};
        Place(w, book, toolbox::WindowTransition::Resize, group);
    }

    if (!gOptionWindows.newOptionTableListView)
        return noErr;
    gOptionWindows.newOptionTableListView(symbol, 0.0f);
    WindowRef table = toolbox::FrontNonFloatingWindow();
    if (!table)
        return noErr;
    const Rect target{pain.bottom, book.right, book.bottom, pain.right};
    return Place(table, target, toolbox::WindowTransition::Resize, group);
}
