// Window groups: windows that move, layer and hide together, and the outer
// (frame) bounds and animated moves that arranging them needs.
//
// Qt has no groups of its own: a member that moves moves the others by the
// same distance, a member raised raises the others, a member hidden hides
// them. Every document window starts in the document group, whose members
// do none of this; a window is in one group at a time.
#pragma once

#include "toolbox/Status.h"
#include "toolbox/Windows.h"

#include <cstdint>
#include <vector>

namespace toolbox {

struct WindowGroupData;
using WindowGroupRef = WindowGroupData*;

enum : uint32_t {
    kWindowGroupAttrMoveTogether = 1u << 0,
    kWindowGroupAttrLayerTogether = 1u << 1,
    kWindowGroupAttrHideOnCollapse = 1u << 2,
};

// A new empty group; it is freed when its last member goes.
OSStatus CreateWindowGroup(uint32_t attributes, WindowGroupRef* outGroup);
// The group of ordinary document windows.
WindowGroupRef GetDocumentWindowGroup();
OSStatus SetWindowGroupParent(WindowGroupRef group, WindowGroupRef parent);
WindowGroupRef GetWindowGroupParent(WindowGroupRef group);
// Moves the window into the group (out of the one it was in).
OSStatus SetWindowGroup(WindowRef window, WindowGroupRef group);
// The window's group: the document group for document windows that joined
// no other, null for other windows.
WindowGroupRef GetWindowGroup(WindowRef window);
std::vector<WindowRef> GetWindowGroupMembers(WindowGroupRef group);

// The outer bounds (title bar and frame included), global coordinates.
Rect GetWindowStructureBounds(WindowRef window);

enum class WindowTransition { Move, Resize };
// Slides the window to the outer bounds (a Move keeps its size); at once
// when headless. errUnknownWindow for a window that is gone.
OSStatus TransitionWindowStructureBounds(WindowRef window, const Rect& structure, WindowTransition how);

}  // namespace toolbox
