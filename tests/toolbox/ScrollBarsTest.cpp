// Scroll bars made in code with their live action, 16-bit bitmaps and the
// copy of part of a bitmap.
#include "tests/support/TestSupport.h"
#include "toolbox/Drawing.h"
#include "toolbox/ScrollBars.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolbox;

namespace {

class ScrollBars : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override { ASSERT_EQ(CreateNewWindow(WindowClass::Document, {0, 0, 200, 300}, &fWindow), noErr); }
    void TearDown() override
    {
        DisposeWindow(fWindow);
        testsupport::FlushDeferredDeletes();
    }
    WindowRef fWindow = nullptr;
};

TEST_F(ScrollBars, TheActionDecidesEveryStepAndTheThumbMovesItself)
{
    std::vector<int16_t> parts;
    ControlRef bar = nullptr;
    auto action = [&](ControlRef b, int16_t part) {
        parts.push_back(part);
        if (part == kControlDownButtonPart)
            SetControlValue(b, GetControlValue(b) + 7);
    };
    ASSERT_EQ(CreateScrollBarControl(fWindow, {100, 0, 111, 250}, {'HScr', 2}, 10, 0, 1000, 50, action, &bar), noErr);
    ControlRef found = nullptr;
    ASSERT_EQ(GetControlByID(fWindow, {'HScr', 2}, &found), noErr);
    EXPECT_EQ(found, bar);
    EXPECT_EQ(GetControlBounds(bar), (Rect{100, 0, 111, 250}));
    EXPECT_EQ(GetControlMaximum(bar), 1000);
    EXPECT_EQ(GetScrollBarViewSize(bar), 50);

    SimulateScrollBarPart(bar, kControlDownButtonPart);
    EXPECT_EQ(GetControlValue(bar), 17);  // the action's step, not the bar's own
    SimulateScrollBarPart(bar, kControlPageUpPart);
    EXPECT_EQ(GetControlValue(bar), 17);  // an action that sets nothing leaves the value
    DragScrollBarThumb(bar, 400);
    EXPECT_EQ(GetControlValue(bar), 400);
    EXPECT_EQ(parts, (std::vector<int16_t>{kControlDownButtonPart, kControlPageUpPart, kControlIndicatorPart}));
    SetControlValue(bar, 30);  // the program's own changes are not tracking
    EXPECT_EQ(parts.size(), 3u);
    SetControlValue(bar, 5000);
    EXPECT_EQ(GetControlValue(bar), 1000);
}

TEST(Bitmaps, SixteenBitPixelsAndPartialCopies)
{
    BitmapContext wide(300, 20, Origin::TopLeft, PixelFormat::RGB16);
    ASSERT_TRUE(wide.IsValid());
    EXPECT_EQ(wide.Format(), PixelFormat::RGB16);
    EXPECT_EQ(wide.Pixels(), nullptr);  // no 32-bit rows to hand out
    EXPECT_EQ(wide.PixelAt(5, 5), 0u);
    wide.SetShouldAntialias(false);
    wide.SetFillColor({1, 0, 0, 1});
    wide.FillRect({200, 0, 10, 20});
    wide.SetFillColor({0, 1, 0, 1});
    wide.FillRect({210, 0, 10, 20});
    EXPECT_EQ(wide.PixelAt(205, 3), 0xFF0000u);
    EXPECT_EQ(wide.PixelAt(215, 3), 0x00FF00u);
    // 5 bits of red: a mid gray comes back as its nearest 16-bit colour.
    wide.SetFillColor({0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0, 1});
    wide.FillRect({0, 0, 1, 1});
    const uint32_t gray = wide.PixelAt(0, 0);
    EXPECT_NEAR(double((gray >> 16) & 0xFF), 128.0, 5.0);

    BitmapContext screen(30, 20);
    EXPECT_EQ(screen.Format(), PixelFormat::RGB);
    screen.DrawBitmapPart({0, 0, 20, 20}, wide, {0, 200, 20, 220});
    EXPECT_EQ(screen.PixelAt(5, 10), 0xFF0000u);
    EXPECT_EQ(screen.PixelAt(15, 10), 0x00FF00u);
    EXPECT_EQ(screen.PixelAt(25, 10), 0u);  // nothing outside the target
}

}  // namespace
