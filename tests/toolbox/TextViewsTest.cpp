// Text views that insert at their selection in a typing size, controls
// bound to their window's sides, and pop-up menus that send a command.
#include "tests/support/TestSupport.h"
#include "toolbox/ControlBindings.h"
#include "toolbox/Controls.h"
#include "toolbox/Events.h"
#include "toolbox/TextViews.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace toolbox;

namespace {

// Exercises text views, side bindings and pop-up menus in a window loaded from the test fixtures.
// The fixture path is set once before the application starts, and each test then gets its own
// window and looks controls up by signature and id. The tests act as the program or as the user
// and read the state back through getters, control bounds or the commands that reach the window's
// handler.
class TextViewsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The last argument overwrites a value already in the environment. This comes before the
        // application is started so that it finds the fixtures from the beginning.
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
    }
    void SetUp() override { ASSERT_EQ(CreateWindowFromNib("TextViewTest", "Window", &window), noErr); }
    void TearDown() override { DisposeWindow(window); }
    ControlRef Control(FourCC signature, int32_t id)
    {
        // Starting from null lets a failed lookup reach the caller as a null control instead of an
        // uninitialised pointer.
        ControlRef c = nullptr;
        GetControlByID(window, {signature, id}, &c);
        return c;
    }
    WindowRef window = nullptr;
};

TEST_F(TextViewsTest, InsertsAtTheSelectionInTheTypingSize)
{
    // Both views go through the same steps, and the id in the messages tells which of them failed.
    for (int32_t id : {0, 1}) {
        ControlRef view = Control('text', id);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(SetTextViewTypingSize(view, 10), noErr);
        EXPECT_DOUBLE_EQ(GetTextViewTypingSize(view), 10);
        EXPECT_EQ(InsertTextAtSelection(view, "Header"), noErr);
        EXPECT_EQ(InsertTextAtSelection(view, "\nline one"), noErr);
        EXPECT_EQ(GetControlText(view), "Header\nline one") << id;
        // The braces make a list of one element, 10, not ten elements. Both insertions took the
        // typing size, so the text reports a single size.
        EXPECT_EQ(GetTextViewRunSizes(view), std::vector<double>{10}) << id;
        // A selection is replaced; the insertion point follows the new text.
        SelectAllControlText(view);
        InsertTextAtSelection(view, "new");
        InsertTextAtSelection(view, " text");
        // Had the first insertion left its own text selected, the second would have replaced it
        // and the result would be " text".
        EXPECT_EQ(GetControlText(view), "new text") << id;
    }
    ControlRef popup = Control('PopM', 0);
    EXPECT_EQ(SetTextViewTypingSize(popup, 10), paramErr);
    EXPECT_EQ(InsertTextAtSelection(popup, "x"), paramErr);
    // A size of zero is refused even for a control that is a text view.
    EXPECT_EQ(SetTextViewTypingSize(Control('text', 0), 0), paramErr);
}

TEST_F(TextViewsTest, BackgroundColour)
{
    ControlRef view = Control('text', 0);
    ASSERT_EQ(SetTextViewBackgroundColor(view, {0.7, 0.7, 0.2, 0.5}), noErr);
    const Color c = GetTextViewBackgroundColor(view);
    // The tolerance allows for components stored in 8 bits, where one step is 1/255 or about
    // 0.004.
    EXPECT_NEAR(c.red, 0.7, 0.01);
    EXPECT_NEAR(c.blue, 0.2, 0.01);
    EXPECT_NEAR(c.alpha, 0.5, 0.01);
}

TEST_F(TextViewsTest, BoundSidesFollowTheWindow)
{
    ControlRef all = Control('text', 0), bottom = Control('text', 1);
    ASSERT_EQ(SetControlBindings(all, kBindAllSides), noErr);
    ASSERT_EQ(SetControlBindings(bottom, kBindLeft | kBindBottom), noErr);
    ShowWindow(window);
    SizeWindow(window, 500, 360);
    // The event loop gets a moment to run so that the controls can follow the new window size
    // before they are measured.
    testsupport::PumpFor(20);
    // The rectangles read top, left, bottom, right. In the 500 by 360 window this one ends 10
    // short of both the right and the bottom edge, while the other keeps its 180 by 100 size with
    // its bottom 160 above the window's.
    EXPECT_EQ(GetControlBounds(all), (Rect{150, 10, 350, 490}));     // grew with the window
    EXPECT_EQ(GetControlBounds(bottom), (Rect{100, 10, 200, 190}));  // moved down, same size
    EXPECT_EQ(SetControlBindings(nullptr, kBindAllSides), paramErr);
    // Zero is a valid value that unbinds all sides, unlike the null control above, which is an
    // error.
    EXPECT_EQ(SetControlBindings(all, 0), noErr);
    EXPECT_EQ(GetControlBindings(all), 0u);
}

TEST_F(TextViewsTest, PopupsSendTheirCommandWhenPicked)
{
    std::vector<FourCC> commands;
    InstallEventHandler(GetWindowEventTarget(window),
                        [&](EventHandlerCallRef, Event& e) -> OSStatus {
                            if (auto command = GetCommandFromEvent(e))
                                commands.push_back(command->commandID);
                            return noErr;
                        },
                        {{kEventClassCommand, kEventCommandProcess}});
    ChoosePopupItem(Control('PopM', 0), 2);
    EXPECT_EQ(GetControlValue(Control('PopM', 0)), 2);
    ChoosePopupItem(Control('PopM', 1), 2);  // no command of its own
    SetControlValue(Control('PopM', 0), 1);  // the program's own change sends nothing
    ChoosePopupItem(Control('PopM', 0), 9);  // no such item
    // Of the four changes above, just the first is a user's pick of an existing item that has a
    // command.
    EXPECT_EQ(commands, std::vector<FourCC>{'pick'});
    // An item without a command is still chosen; it is merely silent.
    EXPECT_EQ(GetControlValue(Control('PopM', 1)), 2);
}

}  // namespace
