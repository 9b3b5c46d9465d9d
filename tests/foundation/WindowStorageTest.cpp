// The window storage registry: payloads, newest-first order, windows
// registered twice, iteration by type and over every type.
#include "foundation/WindowStorage.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Window references are only compared, never followed.
WindowRef FakeWindow(uintptr_t n)
{
    // Multiples of 64 give distinct values, 0x40 for 1 and 0x80 for 2. Pass 1 or more, as 0 would
    // make a null window.
    return reinterpret_cast<WindowRef>(n * 64);
}

// The list hangs off the global g and outlives a test, so each test has to leave it empty for the
// next.
class WindowStorage : public testing::Test {
protected:
    void TearDown() override
    {
        // Removal takes a window's newest node, and the head is the newest of all, so each pass
        // drops the head. A window registered twice takes two passes.
        while (g.windowStorageList)
            RemoveWindowStorage(g.windowStorageList->window);
    }
};

// Walks the registry as callers do: a null iterator starts at the newest node, each call moves on
// from the last, and a null window ends the walk.
std::vector<WindowRef> WindowsOfType(OSType type)
{
    std::vector<WindowRef> found;
    WindowStorageRec* iterator = nullptr;
    WindowRef window = nullptr;
    for (GetWindowOfType(type, &window, &iterator); window; GetWindowOfType(type, &window, &iterator))
        found.push_back(window);
    EXPECT_EQ(iterator, nullptr) << "the end resets the iterator";
    return found;
}

}  // namespace

TEST_F(WindowStorage, PayloadsAreZeroFilledAndFoundFromTheirWindow)
{
    auto* payload = static_cast<unsigned char*>(NewWindowStorage(FakeWindow(1), 'TWin', 300));
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(payload) % alignof(std::max_align_t), 0u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(payload[i], 0) << i;
    std::memset(payload, 0xAB, 300);  // the whole payload is ours to write
    // Finding the payload after all 300 bytes were overwritten shows that the registry's own links
    // lie outside it.
    EXPECT_EQ(GetWindowStorage(FakeWindow(1)), payload);
    EXPECT_EQ(GetWindowType(FakeWindow(1)), OSType('TWin'));
    // Size 0 still registers the window and returns a non-null payload; a negative size is
    // refused.
    EXPECT_NE(NewWindowStorage(FakeWindow(2), 'Info', 0), nullptr);

    EXPECT_EQ(GetWindowStorage(FakeWindow(3)), nullptr);
    EXPECT_EQ(GetWindowType(FakeWindow(3)), 0u);
    EXPECT_EQ(GetWindowStorage(nullptr), nullptr);
}

TEST_F(WindowStorage, ANullWindowOrABadSizeRegistersNothing)
{
    EXPECT_EQ(NewWindowStorage(nullptr, 'TWin', 10), nullptr);
    EXPECT_EQ(NewWindowStorage(FakeWindow(1), 'TWin', -1), nullptr);
    // A refused call must leave no half-made node in the list.
    EXPECT_EQ(g.windowStorageList, nullptr);
    RemoveWindowStorage(FakeWindow(1));  // no node: nothing happens
    EXPECT_EQ(g.windowStorageList, nullptr);
}

TEST_F(WindowStorage, WindowsOfOneTypeAreFoundNewestFirst)
{
    NewWindowStorage(FakeWindow(1), 'TWin', 8);
    NewWindowStorage(FakeWindow(2), 'Info', 8);
    NewWindowStorage(FakeWindow(3), 'TWin', 8);

    WindowRef window = nullptr;
    GetWindowOfType('TWin', &window, nullptr);
    EXPECT_EQ(window, FakeWindow(3)) << "NULL iterator: the newest";
    EXPECT_EQ(WindowsOfType('TWin'), (std::vector<WindowRef>{FakeWindow(3), FakeWindow(1)}));
    EXPECT_EQ(WindowsOfType('Info'), std::vector<WindowRef>{FakeWindow(2)});
    EXPECT_TRUE(WindowsOfType('Lvl2').empty());
    EXPECT_EQ(WindowsOfType(kAnyWindowType),
              (std::vector<WindowRef>{FakeWindow(3), FakeWindow(2), FakeWindow(1)}));
    // Every bit is set, so this value differs from the four-character types used here.
    EXPECT_EQ(kAnyWindowType, OSType(-1));

    RemoveWindowStorage(FakeWindow(3));
    // With the head gone, the search passes the 'Info' node of window 2 and stops at window 1.
    GetWindowOfType('TWin', &window, nullptr);
    EXPECT_EQ(window, FakeWindow(1));
}

// Nodes are listed, not windows, so a walk over every type meets window 1 twice, once on each side
// of window 2.
TEST_F(WindowStorage, AWindowRegisteredTwiceShowsItsNewerNodeUntilThatIsRemoved)
{
    void* older = NewWindowStorage(FakeWindow(1), 'Scpt', 16);
    NewWindowStorage(FakeWindow(2), 'Rule', 16);
    void* newer = NewWindowStorage(FakeWindow(1), 'Graf', 16);
    EXPECT_EQ(GetWindowStorage(FakeWindow(1)), newer);
    EXPECT_EQ(GetWindowType(FakeWindow(1)), OSType('Graf'));
    EXPECT_EQ(WindowsOfType(kAnyWindowType),
              (std::vector<WindowRef>{FakeWindow(1), FakeWindow(2), FakeWindow(1)}));

    // One call removes one node, the newest of that window, and uncovers the older payload and
    // type. Each registration needs its own removal.
    RemoveWindowStorage(FakeWindow(1));
    EXPECT_EQ(GetWindowStorage(FakeWindow(1)), older);
    EXPECT_EQ(GetWindowType(FakeWindow(1)), OSType('Scpt'));
    EXPECT_EQ(GetWindowType(FakeWindow(2)), OSType('Rule'));
    RemoveWindowStorage(FakeWindow(1));
    EXPECT_EQ(GetWindowStorage(FakeWindow(1)), nullptr);
    EXPECT_EQ(WindowsOfType(kAnyWindowType), std::vector<WindowRef>{FakeWindow(2)});
}

TEST_F(WindowStorage, ADisposedWindowLeavesNoNodeBehind)
{
    // Fake references cannot be disposed, so this test needs a real window and with it the
    // application.
    testsupport::EnsureApplication();
    WindowRef real = nullptr;
    ASSERT_EQ(toolbox::CreateNewWindow(toolbox::WindowClass::Document, Rect{0, 0, 100, 100}, &real), noErr);
    ASSERT_NE(NewWindowStorage(real, 'TWin', 16), nullptr);
    // Registered a second time on purpose: disposal has to drop both nodes of the window, not just
    // the newest.
    auto* state = static_cast<unsigned char*>(NewWindowStorage(real, 'TWin', 16));
    ASSERT_NE(state, nullptr);
    std::memset(state, 0xAB, 16);
    // A node of another window has to survive the disposal.
    ASSERT_NE(NewWindowStorage(FakeWindow(3), 'TWin', 16), nullptr);
    toolbox::DisposeWindow(real);  // no close handler removed its storage
    EXPECT_EQ(WindowsOfType('TWin'), (std::vector<WindowRef>{FakeWindow(3)}));
    // The reference is dead by now and serves as a value to compare, nothing more.
    EXPECT_EQ(GetWindowStorage(real), nullptr);
    // The window's own timers may still read its state: the payload stays
    // whole and is never handed out again.
    for (uintptr_t n = 4; n < 8; ++n)
        ASSERT_NE(NewWindowStorage(FakeWindow(n), 'Rule', 16), state);
    // New payloads are zero-filled, so if one of the four registrations above had reused this
    // memory, even in part, some byte would no longer be 0xAB.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(state[i], 0xAB) << i;
}
