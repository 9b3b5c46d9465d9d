// What the drawing tools need of the toolbox: bitmaps with alpha (a black
// stroke differs from nothing), clearing to transparent, tangent arcs,
// mapping a path into place, the colour picker's test hook and menu
// buttons whose items send commands.
#include "tests/support/TestSupport.h"
#include "toolbox/ColorPicker.h"
#include "toolbox/Controls.h"
#include "toolbox/Drawing.h"
#include "toolbox/MenuButtons.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <vector>

using namespace toolbox;

namespace {

// Checks drawing, colour picking and menu button calls by what comes out of them: pixels read
// back, values written to the caller's variables, and commands caught by an event handler. The
// bitmap tests draw first and then probe single pixels on both sides of an expected edge. The
// picker and control tests need no user: a hook supplies the colour, and direct calls choose items
// and drag the slider. The fixture starts the application before the first test of the suite.
class DrawingToolsSupport : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
};

TEST_F(DrawingToolsSupport, OnlyABitmapWithAlphaTellsABlackStrokeFromNothing)
{
    BitmapContext rgb(1, 1);
    BitmapContext alpha(1, 1, Origin::TopLeft, PixelFormat::PremultipliedARGB);
    EXPECT_EQ(alpha.Pixel32At(0, 0), 0u) << "starts transparent";
    for (BitmapContext* c : {&rgb, &alpha}) {
        c->SetFillColor({0, 0, 0, 1});
        c->FillRect({0, 0, 1, 1});
    }
    EXPECT_EQ(rgb.PixelAt(0, 0), 0u) << "black is nothing without alpha";
    // Opaque black sets just the top byte and leaves the colour bytes 0, so the pixel differs from
    // the 0 of an untouched one.
    EXPECT_EQ(alpha.Pixel32At(0, 0), 0xFF000000u);
    alpha.SetAlpha(0.5);  // clearing ignores the state
    alpha.ClearRect({0, 0, 1, 1});
    EXPECT_EQ(alpha.Pixel32At(0, 0), 0u);

    BitmapContext white(4, 4);
    white.SetFillColor({1, 1, 1, 1});
    white.FillRect({0, 0, 4, 4});
    white.ClearRect({0, 0, 2, 4});
    EXPECT_EQ(white.PixelAt(1, 1), 0u) << "cleared to black without alpha";
    EXPECT_EQ(white.PixelAt(3, 1), 0xFFFFFFu);
}

TEST_F(DrawingToolsSupport, ATangentArcRoundsTheCorner)
{
    BitmapContext c(60, 60);
    c.SetFillColor({1, 1, 1, 1});
    c.FillRect({0, 0, 60, 60});
    c.SetStrokeColor({0, 0, 0, 1});
    c.SetLineWidth(2);
    c.BeginPath();
    c.MoveToPoint(5, 50);
    // The sides meet at a right angle, so the arc touches them 20 before the corner, at (30, 50)
    // and (50, 30), round a centre at (30, 30). Its middle lies at 30 + 20 * 0.707, about 44, on
    // both axes. The pixel (49, 49) is about 27 from the centre, past the stroke's outer edge at
    // 21.
    c.AddArcToPoint(50, 50, 50, 5, 20);  // a corner at (50, 50) rounded with radius 20
    c.AddLineToPoint(50, 5);
    c.StrokePath();
    auto dark = [&](int x, int y) { return (c.PixelAt(x, y) & 0xFF) < 100; };
    EXPECT_TRUE(dark(20, 50)) << "the line up to the arc";
    EXPECT_TRUE(dark(44, 44)) << "the arc at 45 degrees";
    EXPECT_TRUE(dark(50, 20)) << "the line after it";
    EXPECT_FALSE(dark(49, 49)) << "the corner itself cut off";

    // Straight on: no arc, a line to the point.
    c.BeginPath();
    c.MoveToPoint(0, 0);
    c.AddArcToPoint(10, 0, 20, 0, 5);
    EXPECT_FALSE(c.IsPathEmpty());
}

TEST_F(DrawingToolsSupport, APathBuiltInUnitsIsMappedIntoPlace)
{
    BitmapContext c(40, 40);
    c.SetFillColor({1, 1, 1, 1});
    c.BeginPath();
    c.AddRect({0, 0, 1, 1});
    // The unit square becomes x 5 to 15 and y 5 to 25, so (14, 24) is its last pixel, while the
    // other two probes lie to the right of it and below it.
    c.TransformPath(10, 20, 5, 5);  // x * 10 + 5, y * 20 + 5
    c.FillPath();
    EXPECT_EQ(c.PixelAt(14, 24), 0xFFFFFFu);
    EXPECT_EQ(c.PixelAt(16, 10), 0u);
    EXPECT_EQ(c.PixelAt(10, 26), 0u);
}

TEST_F(DrawingToolsSupport, TheColourPickerKeepsAlphaAndACancelChangesNothing)
{
    std::vector<Color> starts;
    SetColorPickerHook([&](const Color& start) -> std::optional<Color> {
        starts.push_back(start);
        return Color{1, 0.5, 0, 1};
    });
    Color c{0, 0, 1, 0.25};
    EXPECT_EQ(PickColor("Stroke", &c), noErr);
    // The hook answered with alpha 1, yet the 0.25 the caller passed in stays.
    EXPECT_EQ(c, (Color{1, 0.5, 0, 0.25}));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].blue, 1);
    SetColorPickerHook([](const Color&) -> std::optional<Color> { return std::nullopt; });
    EXPECT_EQ(PickColor("Stroke", &c), userCanceledErr);
    EXPECT_EQ(c, (Color{1, 0.5, 0, 0.25}));
    // An empty hook ends the override, so it cannot answer for a later test.
    SetColorPickerHook({});
    EXPECT_EQ(PickColor("x", nullptr), paramErr);
}

TEST_F(DrawingToolsSupport, MenuButtonItemsSendCommandsAndTheValueShowsTheCurrentOne)
{
    WindowRef window = nullptr;
    ASSERT_EQ(CreateWindowFromNib("graph", "ToolPalette", &window), noErr);
    std::vector<FourCC> received;
    InstallEventHandler(
        GetWindowEventTarget(window),
        [&](EventHandlerCallRef, Event& e) {
            received.push_back(GetCommandFromEvent(e)->commandID);
            return OSStatus(noErr);
        },
        {{kEventClassCommand, kEventCommandProcess}});
    ControlRef button = nullptr;
    ASSERT_EQ(GetControlByID(window, {'Tool', 17}, &button), noErr);
    ASSERT_EQ(SetMenuButtonItems(button, {{"Butt", 'Cap1'}, {"Round", 'Cap2'}, {"Square", 'Cap3'}}), noErr);
    EXPECT_EQ(GetMenuButtonItems(button).size(), 3u);
    // Values count from 1, so 2 is "Round", and 0 stands for no current item.
    SetMenuButtonValue(button, 2);
    EXPECT_EQ(GetMenuButtonValue(button), 2);
    EXPECT_EQ(GetControlText(button), "Round");
    EXPECT_EQ(ChooseMenuButtonItem(button, 3), noErr);
    EXPECT_EQ(received, std::vector<FourCC>{'Cap3'});
    EXPECT_EQ(GetMenuButtonValue(button), 2) << "the program says what is current";
    SetMenuButtonValue(button, 9);
    EXPECT_EQ(GetMenuButtonValue(button), 0) << "past the end shows none";
    EXPECT_EQ(ChooseMenuButtonItem(button, 4), paramErr);
    ControlRef slider = nullptr;
    ASSERT_EQ(GetControlByID(window, {'Tool', 12}, &slider), noErr);
    EXPECT_EQ(SetMenuButtonItems(slider, {{"x", 'xxxx'}}), paramErr);

    // A slider's live action runs while it is dragged, not when the program sets it.
    int moves = 0;
    SetSliderLiveAction(slider, [&](ControlRef) { ++moves; });
    SetControlValue(slider, 30);
    EXPECT_EQ(moves, 0);
    DragSlider(slider, 40);
    DragSlider(slider, 45);
    ReleaseSlider(slider);
    // Two drags give two calls; neither the value set to 30 nor the release adds one.
    EXPECT_EQ(moves, 2);
    // The command handler and the live action hold references to the locals received and moves, so
    // the window goes while both still exist.
    DisposeWindow(window);
}

}  // namespace
