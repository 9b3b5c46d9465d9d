// Control accessors by signature and id, the numbers filter and synthetic
// events, on a small interface file.
#include "foundation/ControlUtils.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace toolbox;

namespace {
// Gives each test a fresh Form window, so texts and values set by one test do not reach the next.
// The resource path is set before the application and the window are created, because the
// interface file comes from the fixtures. If the window cannot be made, the ASSERT keeps the test
// body from running.
class ControlUtils : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("VANTREL_RESOURCES", VANTREL_TEST_FIXTURES, 1);
        testsupport::EnsureApplication();
        ASSERT_EQ(CreateWindowFromNib("Test", "Form", &window), noErr);
    }
    void TearDown() override { DisposeWindow(window); }
    WindowRef window = nullptr;
};
}  // namespace

TEST_F(ControlUtils, TextsAreBoundedToTheirBuffers)
{
    SetControlCString(window, 'Test', 1, std::string(5000, 'a').c_str());
    char text[kControlCStringSize];
    // Filled with 'z' so that a missing terminator would let strlen run past the 4095 characters
    // expected.
    std::memset(text, 'z', sizeof text);
    GetControlCString(window, 'Test', 1, text);
    EXPECT_EQ(std::strlen(text), 4095u);

    SetControlCString(window, 'Test', 1, std::string(300, 'b').c_str());
    Str255 p;
    GetControlPString(window, 'Test', 1, p);
    // Byte 0 of a Str255 is the length, so 255 is the most it can express. Of the 300 characters
    // the last one kept is at p[255].
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[255], 'b');

    // Missing controls read as empty or 0 and ignore setters.
    GetControlCString(window, 'Nope', 1, text);
    // The buffer still holds the long text from above, so an empty result proves that the getter
    // writes even when it finds no control.
    EXPECT_STREQ(text, "");
    GetControlPString(window, 'Nope', 1, p);
    EXPECT_EQ(p[0], 0);
    SetControlValueByID(window, 'Nope', 1, 3);
    EXPECT_EQ(GetControlValueByID(window, 'Nope', 1), 0);
}

TEST_F(ControlUtils, FloatFieldsAndTheStatusBar)
{
    // The number at the start of the text counts and what follows is dropped; a text without one
    // reads as 0.
    struct Case {
        const char* text;
        float value;
    } cases[] = {{"", 0.0f}, {"abc", 0.0f}, {"12.5", 12.5f}, {"3.25xyz", 3.25f}, {"-7", -7.0f}};
    for (const Case& c : cases) {
        SetControlCString(window, 'Test', 1, c.text);
        EXPECT_FLOAT_EQ(GetTextControlValueAsFloat(window, 'Test', 1), c.value) << c.text;
    }
    SetStatusBarValue(window, 'Test', 4, 3, 4);
    EXPECT_EQ(GetControlValueByID(window, 'Test', 4), 75);
    // A total of 0 must give 0 without a division. The 75 from 3 of 4 is still in the control, so
    // the 0 has to be written.
    SetStatusBarValue(window, 'Test', 4, 3, 0);
    EXPECT_EQ(GetControlValueByID(window, 'Test', 4), 0);
}

TEST_F(ControlUtils, PasswordAndTabTitles)
{
    SetControlCString(window, 'Test', 2, "hunter2");
    Str255 password;
    GetPasswordControlPString(window, 'Test', 2, password);
    // A Pascal string need not end in a zero byte, so the text is built from its length byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(password + 1), password[0]), "hunter2");
    ControlRef tabs = nullptr;
    ASSERT_EQ(GetControlBySigAndID(window, 'Tabs', 1, &tabs), noErr);
    const unsigned char title[] = "\x05Stock";
    SetTabTitle(tabs, 1, title);
    EXPECT_EQ(GetTabTitle(tabs, 1), "Stock");
}

// eventNotHandledErr means the filter lets the key go on to the field; another result means it has
// swallowed the key.
TEST_F(ControlUtils, NumbersFilterPassesDigitsAndShortcutsOnly)
{
    // Modifiers matter as much as the character: Num Lock leaves a digit alone, Command lets a
    // letter through, but Command with Shift does not, and Option blocks even a digit.
    struct Case {
        char ch;
        UInt32 modifiers;
        bool passes;
    } cases[] = {
        {'7', 0, true},        {'.', 0, true},          {'-', 0, true},       {8, 0, true},
        {0x7F, 0, true},       {'\t', 0, true},         {13, 0, true},        {10, 0, true},
        {'5', kEventKeyModifierNumLockMask, true},      {'a', 0, false},      {0x1C, 0, false},
        {0x1B, 0, true},
        {'v', cmdKey, true},   {'v', cmdKey | shiftKey, false},               {'1', optionKey, false},
    };
    for (const Case& c : cases) {
        Event e(kEventClassKeyboard, kEventRawKeyDown);
        e.Set(kEventParamKeyMacCharCodes, typeChar, c.ch);
        e.Set(kEventParamKeyModifiers, typeUInt32, c.modifiers);
        const OSStatus result = NumbersFilterEventHandlerProc(nullptr, e, nullptr);
        EXPECT_EQ(result == eventNotHandledErr, c.passes) << int(c.ch) << " mods " << c.modifiers;
    }
}

TEST_F(ControlUtils, SyntheticEventsReachTheirTargets)
{
    FourCC received = 0;
    EventHandlerRef ref = nullptr;
    InstallEventHandler(GetApplicationEventTarget(), [&](EventHandlerCallRef, Event& e) {
        received = GetCommandFromEvent(e)->commandID;
        return OSStatus(noErr);
    }, {{kEventClassCommand, kEventCommandProcess}}, &ref);
    SendCommandProcessEvent('pref');
    EXPECT_EQ(received, FourCC('pref'));
    // The handler writes to a local variable by reference and the application target outlives this
    // test, so it has to be removed before the test returns.
    RemoveEventHandler(ref);

    Rect seen{};
    InstallEventHandler(GetWindowEventTarget(window), [&](EventHandlerCallRef, Event& e) {
        seen = *e.Get<Rect>(kEventParamCurrentBounds, typeQDRectangle);
        return OSStatus(noErr);
    }, {{kEventClassWindow, kEventWindowBoundsChanged}});
    const Rect bounds{40, 50, 240, 450};
    SendWindowBoundsChangedEvent(window, &bounds);
    EXPECT_EQ(seen, bounds);
    // The event tells the handler; the window itself is not moved, so a
    // port rectangle (origin 0,0) carries a size without a place.
    SetWindowBounds(window, Rect{300, 200, 400, 500});
    // Rect runs top, left, bottom, right, so this is 18 high and 700 wide.
    const Rect port{0, 0, 18, 700};
    SendWindowBoundsChangedEvent(window, &port);
    EXPECT_EQ(seen, port);
    EXPECT_EQ(GetWindowBounds(window), (Rect{300, 200, 400, 500}));

    // Closing destroys the window, so a second one is used and the fixture's own stays valid for
    // TearDown.
    WindowRef other = nullptr;
    CreateWindowFromNib("Test", "Form", &other);
    SendWindowCloseEvent(other);
    EXPECT_FALSE(IsValidWindowRef(other));
}
