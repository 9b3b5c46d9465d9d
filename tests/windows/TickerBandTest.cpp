// The ticker band frame by frame: the texts it builds from the intraday
// list, the segments' advance, what a frame draws, and its window's size.
#include "engine/TickRecords.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/TestSupport.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Menus.h"
#include "toolbox/Windows.h"
#include "windows/TickerBand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace toolbox;

namespace {

// Intraday tickers linked into g.tickerList for the test's life.
class FakeTickers {
public:
    ~FakeTickers() { Clear(); }
    TickerRec* Add(const char* symbol, float price, float change)
    {
        auto ticker = std::make_unique<TickerRec>();
        std::memset(ticker.get(), 0, sizeof(TickerRec));
        std::strcpy(ticker->symbol, symbol);
        ticker->newestTick = 3;
        ticker->ticks[3].price = price;
        ticker->ticks[3].dayChange = change;
        auto node = std::make_unique<TickerLLRec>();
        std::memset(node.get(), 0, sizeof(TickerLLRec));
        node->ticker = ticker.get();
        TickerLLRec** tail = &g.tickerList;
        while (*tail)
            tail = &(*tail)->next;
        *tail = node.get();
        fTickers.push_back(std::move(ticker));
        fNodes.push_back(std::move(node));
        return fTickers.back().get();
    }
    void Clear()
    {
        g.tickerList = nullptr;
        fNodes.clear();
        fTickers.clear();
    }

private:
    std::vector<std::unique_ptr<TickerRec>> fTickers;
    std::vector<std::unique_ptr<TickerLLRec>> fNodes;
};

bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The leftmost column of the bitmap with ink (anything but the white it
// was cleared to), -1 for none.
int LeftmostInk(const BitmapContext& bitmap)
{
    for (int x = 0; x < bitmap.Width(); ++x)
        for (int y = 0; y < bitmap.Height(); ++y)
            if (bitmap.PixelAt(x, y) != 0xFFFFFF)
                return x;
    return -1;
}

class TickerBand : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        ResetGlobals();
        g.mainNib = "Larkspire";
        SetMenuBarFromNib("Larkspire", "MenuBar");
    }
    void SetUp() override
    {
        lastTickerLL = nullptr;
        CreateNewScrollingTickerWindow();
        GetWindowOfType(kTickerBandWindowType, &fBand, nullptr);
        ASSERT_NE(fBand, nullptr);
        fView = GetTickerBandView();
        ASSERT_NE(fView, nullptr);
        // Frames are driven by hand: the timer's marks are cleared each time.
        fView->needsAdvance = 0;
    }
    void TearDown() override
    {
        if (IsValidWindowRef(fBand))
            SendWindowCloseRequest(fBand);
        fTickers.Clear();
    }
    // One frame, drawn into a white bitmap of the view's size.
    int Frame(BitmapContext* out = nullptr)
    {
        fView->needsAdvance = 1;
        BitmapContext bitmap(fView->Bounds().width(), fView->Bounds().height());
        bitmap.SetFillColor({1, 1, 1, 1});
        bitmap.FillRect({0, 0, double(bitmap.Width()), double(bitmap.Height())});
        DrawViewInto(fView, bitmap);
        const int left = LeftmostInk(bitmap);
        if (out)
            DrawViewInto(fView, *out);
        return left;
    }
    // IBM falling, AAPL rising and GE unchanged in a 600-pixel band whose
    // segments start again from its right edge.
    void StartThreeSymbolBand()
    {
        fTickers.Add("IBM", 95.0f, -1.5f);
        fTickers.Add("AAPL", 84.0f, 2.0f);
        fTickers.Add("GE", 35.0f, 0);
        SendWindowBoundsChanged(fBand, Rect{0, 0, kTickerBandHeight, 600});
        fView->segments.clear();
        fView->UpdateScrollingTickerCFString();
    }
    FakeTickers fTickers;
    WindowRef fBand = nullptr;
    TTickerView* fView = nullptr;
};

TEST_F(TickerBand, OpensAlongTheBottomOfTheScreenEighteenHigh)
{
    const Rect screen = GetMainScreenAvailableBounds();
    const Rect bounds = GetWindowBounds(fBand);
    EXPECT_EQ(bounds.height(), kTickerBandHeight);
    EXPECT_EQ(bounds.left, screen.left + 20);
    EXPECT_EQ(bounds.right, screen.right - 20);
    EXPECT_EQ(bounds.bottom, screen.bottom);
    EXPECT_EQ(fView->Bounds().width(), bounds.width());
    EXPECT_EQ(GetMenuCommandMark('TikV'), char(0x12));
    // Resizing changes only the width.
    SendWindowBoundsChanged(fBand, Rect{0, 0, 300, 640});
    EXPECT_EQ(GetWindowBounds(fBand).width(), 640);
    EXPECT_EQ(GetWindowBounds(fBand).height(), kTickerBandHeight);
    EXPECT_EQ(fView->Bounds().width(), 640);
    // Closing removes the mark and the registration.
    SendWindowCloseRequest(fBand);
    EXPECT_EQ(GetMenuCommandMark('TikV'), 0);
    EXPECT_EQ(GetTickerBandView(), nullptr);
}

TEST_F(TickerBand, TextsOfTheIntradaySymbols)
{
    // No symbols: blanks, and the band keeps scrolling.
    fView->UpdateScrollingTickerCFString();
    EXPECT_EQ(fView->nextText, std::string(15, ' '));

    fTickers.Add("AAPL", 84.0f, 2.0f);
    fTickers.Add("^TICK", 81.9f, 0);
    fTickers.Add("^TIC2", -30.0f, 5);
    // Counts beyond a whole number's range (a hostile page) are clamped.
    fTickers.Add("^TIC3", 3e38f, 0);
    fTickers.Add("^TIC4", -std::numeric_limits<float>::infinity(), 0);
    fTickers.Add("IBM", 95.0f, -1.5f);
    fTickers.Add("GE", 35.0f, 0);
    struct Expect {
        const char* text;
        const RGBColor* color;
    };
    const Expect expected[] = {
        {"AAPL 84.00 (2.00 2.44%),   ", &g.darkGreen},
        {"^TICK 81,   ", &g.darkGreen},  // a count: the whole number, no change
        {"^TIC2 -30,   ", &g.darkRed},
        {"^TIC3 9223372036854775807,   ", &g.darkGreen},
        {"^TIC4 -9223372036854775808,   ", &g.darkRed},
        {"IBM 95.00 (-1.50 -1.55%),   ", &g.darkRed},
        {"GE 35.00 (0.00 0.00%),   ", &g.black},
        {"AAPL 84.00 (2.00 2.44%),   ", &g.darkGreen},  // round again
    };
    for (const Expect& e : expected) {
        fView->UpdateScrollingTickerCFString();
        EXPECT_EQ(fView->nextText, e.text);
        EXPECT_TRUE(SameColor(fView->nextColor, *e.color)) << e.text;
    }
    // A shown node that left the list: the rotation starts at the head.
    TickerLLRec gone{};
    lastTickerLL = &gone;
    fView->UpdateScrollingTickerCFString();
    EXPECT_EQ(fView->nextText, "AAPL 84.00 (2.00 2.44%),   ");
}

TEST_F(TickerBand, FramesMoveTwoPixelsAndTheNextSymbolFollows)
{
    fTickers.Add("AAPL", 84.0f, 2.0f);
    SendWindowBoundsChanged(fBand, Rect{0, 0, kTickerBandHeight, 400});
    fView->segments.clear();
    fView->UpdateScrollingTickerCFString();
    const int viewWidth = fView->Bounds().width();
    ASSERT_EQ(viewWidth, 400);

    Frame();
    ASSERT_EQ(fView->segments.size(), 1u);
    EXPECT_EQ(fView->segments[0].offset, -1);
    EXPECT_EQ(fView->segments[0].text, "AAPL 84.00 (2.00 2.44%),   ");
    const int width = fView->segments[0].width;
    ASSERT_GT(width, 0);
    const UInt32 built = fView->textsBuilt;

    // Rendered frames: the text's left edge 2 pixels further left each time.
    int previous = Frame();
    for (int i = 0; i < 5; ++i) {
        const int left = Frame();
        EXPECT_EQ(left, previous - 2) << i;
        previous = left;
    }
    EXPECT_EQ(fView->segments[0].offset, -1 - 12);
    // Until the whole segment has come in, nothing is built or appended.
    EXPECT_EQ(fView->textsBuilt, built);
    int frames = 0;
    while (fView->segments.size() == 1 && frames++ < 1000)
        Frame();
    // The next segment came in the frame the first one's right end entered.
    EXPECT_LT(fView->segments[0].offset + fView->segments[0].width, 0);
    EXPECT_GE(fView->segments[0].offset + fView->segments[0].width, -2);
    // With one symbol the same text follows itself.
    ASSERT_EQ(fView->segments.size(), 2u);
    EXPECT_EQ(fView->segments[1].text, fView->segments[0].text);
    EXPECT_EQ(fView->segments[1].offset, -1);
    EXPECT_EQ(fView->textsBuilt, built + 1);
    // A segment that has left on the left is dropped.
    for (int i = 0; i < (viewWidth + width) / 2 + 2; ++i)
        Frame();
    for (const TickerSegment& s : fView->segments)
        EXPECT_GE(viewWidth + s.offset + s.width, 0);
}

TEST_F(TickerBand, SegmentsAreDrawnInTheirColour)
{
    fTickers.Add("IBM", 95.0f, -1.5f);
    fView->segments.clear();
    fView->UpdateScrollingTickerCFString();
    for (int i = 0; i < 60; ++i)
        Frame();
    BitmapContext bitmap(fView->Bounds().width(), kTickerBandHeight);
    bitmap.SetFillColor({1, 1, 1, 1});
    bitmap.FillRect({0, 0, double(bitmap.Width()), double(bitmap.Height())});
    DrawViewInto(fView, bitmap);
    int red = 0, other = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const Color c = bitmap.ColorAt(x, y);
            if (bitmap.PixelAt(x, y) == 0xFFFFFF)
                continue;
            red += c.red > c.green + 0.2 && c.red > c.blue + 0.2;
            other += c.green > c.red + 0.05 || c.blue > c.red + 0.05;  // no other hue anywhere
        }
    EXPECT_GT(red, 30);
    EXPECT_EQ(other, 0);
}

// A frame copies each segment's text from an image drawn when the segment
// first showed: the pixels are those of the text drawn straight into the
// frame, and frames that only scroll draw no text.
TEST_F(TickerBand, FramesCopyEachSegmentsTextDrawnOnce)
{
    StartThreeSymbolBand();
    for (int i = 0; i < 400 && fView->segments.size() < 3; ++i)
        Frame();
    ASSERT_GE(fView->segments.size(), 3u);
    const UInt32 drawn = fView->imagesDrawn;
    const size_t segments = fView->segments.size();
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(fView->segments.size(), segments);
    EXPECT_EQ(fView->imagesDrawn, drawn);

    const int width = fView->Bounds().width();
    auto white = [&] {
        auto bitmap = std::make_unique<BitmapContext>(width, kTickerBandHeight);
        bitmap->SetFillColor({1, 1, 1, 1});
        bitmap->FillRect({0, 0, double(width), double(kTickerBandHeight)});
        return bitmap;
    };
    auto copied = white(), straight = white();
    DrawViewInto(fView, *copied);
    const Rect bounds = fView->Bounds();
    for (const TickerSegment& s : fView->segments)
        fView->DrawSegmentText(*straight, s, bounds.right + s.offset);
    int ink = 0, differing = 0;
    for (int y = 0; y < kTickerBandHeight; ++y)
        for (int x = 0; x < width; ++x) {
            const Color a = copied->ColorAt(x, y), b = straight->ColorAt(x, y);
            ink += straight->PixelAt(x, y) != 0xFFFFFF;
            // Compositing the image may round a component by a step.
            differing += std::abs(a.red - b.red) > 2.5 / 255 || std::abs(a.green - b.green) > 2.5 / 255 ||
                         std::abs(a.blue - b.blue) > 2.5 / 255;
        }
    EXPECT_GT(ink, 100);
    EXPECT_EQ(differing, 0);
}

// On screen a frame moves the band's pixels two to the left and draws only
// the strip that came in: after hundreds of frames (some painted two at a
// time) the band shows what a full drawing of it shows, and a change to
// the segments that no frame asked for stays off the screen but for the
// strip.
TEST_F(TickerBand, FramesOnScreenMoveThePixelsAndDrawOnlyTheNewStrip)
{
    StartThreeSymbolBand();
    RemoveEventLoopTimer(fView->animationTimer);  // frames are driven here
    fView->animationTimer = nullptr;
    const int width = fView->Bounds().width(), height = kTickerBandHeight;
    testsupport::PumpFor(50);
    const UInt32 texts = fView->textsBuilt, inServer = ServerScrollCount(fView);
    for (int i = 0; i < 700; ++i) {
        TTickerView::AnimationTimer(nullptr, fView);
        if (i % 7 != 3)
            testsupport::PumpFor(1);
    }
    testsupport::PumpFor(20);
    ASSERT_GE(fView->textsBuilt, texts + 3);  // segments came in and left meanwhile
    // On X11 (the desktop suite runs this test there) every frame moves the
    // pixels in the X server.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) == "xcb") {
        EXPECT_GE(ServerScrollCount(fView), inServer + 699);  // all but a first, which starts the copy
    }

    auto shown = [&] {
        auto bitmap = std::make_unique<BitmapContext>(width, height);
        EXPECT_EQ(CopyViewShownPixels(fView, *bitmap), noErr);
        return bitmap;
    };
    BitmapContext drawn(width, height);
    const Color band = kTickerBandBackground;
    drawn.SetFillColor(band);
    drawn.FillRect({0, 0, double(width), double(height)});
    DrawViewInto(fView, drawn);
    const auto before = shown();
    int differing = 0, ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            differing += before->PixelAt(x, y) != drawn.PixelAt(x, y);
            ink += drawn.PixelAt(x, y) != 0xF4F4EE;
        }
    EXPECT_GT(ink, 300);
    EXPECT_EQ(differing, 0);

    // Every segment turns blue behind the frames' back: the next frame
    // shows blue only in the two columns it drew.
    for (TickerSegment& s : fView->segments) {
        s.image.reset();
        s.red = s.green = 0;
        s.blue = 65535;
    }
    TTickerView::AnimationTimer(nullptr, fView);
    testsupport::PumpFor(20);
    const auto after = shown();
    int blueLeft = 0, moved = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Color c = after->ColorAt(x, y);
            blueLeft += x < width - kTickerBandStep && c.blue > c.red + 0.2;
            moved += x < width - kTickerBandStep && after->PixelAt(x, y) != before->PixelAt(x + kTickerBandStep, y);
        }
    EXPECT_EQ(blueLeft, 0);
    EXPECT_EQ(moved, 0);
}

TEST(TickerBandRect, HIRectToQDRectTruncates)
{
    const RectF from{10.7, 20.2, -5.5, 30.9};
    Rect to;
    HIRectToQDRect(&from, &to);
    EXPECT_EQ(to, (Rect{20, 5, 51, 10}));
}

}  // namespace
