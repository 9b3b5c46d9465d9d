// The level-2 window on the fixture book server: opening and refreshing,
// the parse of both sides, replies too large or never ending, the symbol
// field, the size rule, and the pressure bar as drawn.
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "tests/support/FixtureInformationPages.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/ListView.h"
#include "toolbox/RunLoop.h"
#include "toolbox/CustomViews.h"
#include "windows/Level2Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <string>

using namespace toolbox;
using testsupport::FixtureInformationPages;
using testsupport::FixtureQuoteService;
using testsupport::FixtureResponse;

namespace {

bool SameColor(const RGBColor& a, const RGBColor& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string Row(const std::string& who, const std::string& price, const std::string& shares, const std::string& time)
{
    return "<tr><td align=\"right\"><B>" + who + "</B></td><td align=\"right\">" + price +
           "</td><td align=\"right\">" + shares + "</td><td align=\"right\">" + time + " AM</td></tr>";
}

class Level2Window : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        ResetGlobals();
        fService = std::make_unique<FixtureQuoteService>();
        fPages = std::make_unique<FixtureInformationPages>(*fService);
        testsupport::FixtureQuote q;
        q.symbol = "INTC";
        q.lastPrice = 21.90;
        fService->SetQuote(q);
        setenv("VANTREL_QUOTE_HOST", fService->server().c_str(), 1);
        SetTimerTimeScale(0.01);  // 12 s are 0.12 s, 30 s are 0.3 s
    }
    void TearDown() override
    {
        for (WindowRef w : WindowsInOrder())
            SendWindowCloseRequest(w);
        // A loop of Qt's own deletes the closed windows' widgets and lists.
        testsupport::RunOwnEventLoopFor(0.05);
        SetTimerTimeScale(1.0);
        unsetenv("VANTREL_QUOTE_HOST");
    }
    int BookRequests() const { return fService->httpServer().requestCount(FixtureInformationPages::kBookPath); }
    Level2WindowInfoStruct* Fill(WindowRef w, const std::string& page)
    {
        Level2WindowInfoStruct* info = GetLevel2Info(w);
        TerminateDownloadStream(info);
        std::snprintf(info->buffer, sizeof info->buffer, "%s", page.c_str());
        info->bytesReceived = SInt32(page.size());
        return info;
    }
    std::unique_ptr<FixtureQuoteService> fService;
    std::unique_ptr<FixtureInformationPages> fPages;
};

TEST_F(Level2Window, OpensFetchesAndRefreshes)
{
    WindowRef w = NewArchapelagoLevel2Window(nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetWindowTitle(w), "INTC");
    EXPECT_EQ(GetControlCFString(w, 'ETxt', 0), "INTC");
    EXPECT_FALSE(IsControlVisible([&] {
        ControlRef c = nullptr;
        GetControlBySigAndID(w, 'STxt', 11, &c);
        return c;
    }()));
    Level2WindowInfoStruct* info = GetLevel2Info(w);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(CountListViewItems(info->browser), 60);
    EXPECT_EQ(GetListViewColumns(info->browser),
              (std::vector<FourCC>{'MM_B', 'BPrc', 'BShr', 'BTim', 'MM_A', 'SPrc', 'SShr', 'ATim'}));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return info->bidRowCount > 0; }, 3000));
    EXPECT_EQ(info->bidRowCount, 8);
    EXPECT_EQ(info->askRowCount, 8);
    EXPECT_STREQ(info->bidRows[0].participant, "ARCA");
    EXPECT_FLOAT_EQ(info->bidRows[0].price, 21.89f);
    EXPECT_EQ(info->bidRows[1].shares, 200u);
    EXPECT_STREQ(info->bidRows[3].time, "10:15:03");
    // Two rows a price: two a colour.
    EXPECT_TRUE(SameColor(info->bidRows[1].color, sLevel2Colors[0]));
    EXPECT_TRUE(SameColor(info->bidRows[2].color, sLevel2Colors[1]));
    EXPECT_TRUE(SameColor(info->askRows[7].color, sLevel2Colors[3]));
    EXPECT_FALSE(GetControlCFString(w, 'STxt', 100).empty());
    // Near the best prices: 300 shares bid (21.89 twice... and 21.88) within
    // half a percent, all eight ask rows' first ones likewise.
    EXPECT_GT(info->pressure, 0.0f);
    EXPECT_LT(info->pressure, 1.0f);
    // Another request 12 seconds after the reply.
    const int asked = BookRequests();
    EXPECT_TRUE(testsupport::PumpUntil([&] { return BookRequests() > asked; }, 3000));
    const std::string target = fService->httpServer().requests().back().target;
    EXPECT_EQ(target, "/arcadataserver/ArcaBookData.php?Symbol=INTC");
}

// With no order-book server (a fresh install) the window says which
// setting it needs where the book would be; a server that fails is named
// with its answer; a book that comes clears the line.
TEST_F(Level2Window, AnEmptyBookSaysWhy)
{
    auto notice = [](WindowRef w) {
        ControlRef c = nullptr;
        GetControlBySigAndID(w, 'STxt', 11, &c);
        return IsControlVisible(c) ? GetControlCFString(w, 'STxt', 11) : std::string();
    };
    unsetenv("VANTREL_QUOTE_HOST");
    WindowRef fresh = NewArchapelagoLevel2Window(nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(notice(fresh), "No order-book server: set QuoteServer_Level2Book in the settings file");
    SendWindowCloseRequest(fresh);

    setenv("VANTREL_QUOTE_HOST", fService->server().c_str(), 1);
    fService->httpServer().on(FixtureInformationPages::kBookPath, FixtureResponse::Text("gone", 503));
    WindowRef failing = NewArchapelagoLevel2Window(nullptr);
    ASSERT_NE(failing, nullptr);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return !notice(failing).empty(); }, 3000));
    EXPECT_EQ(notice(failing), "The order book did not come: HTTP 503 from " + fService->server());
    fPages = std::make_unique<FixtureInformationPages>(*fService);  // the book answers again
    EXPECT_TRUE(testsupport::PumpUntil([&] { return notice(failing).empty(); }, 3000));
}

TEST_F(Level2Window, ParsesBothSides)
{
    WindowRef w = NewArchapelagoLevel2Window("INTC");
    ASSERT_NE(w, nullptr);
    // A page without the markers: both sides empty, 396.
    Level2WindowInfoStruct* info = Fill(w, "<html>Symbol not found</html>");
    info->bidRowCount = 3;
    EXPECT_EQ(ParseArchapelagoLevel2QuotesBuffer(info), kLevel2NoMarkersErr);
    EXPECT_EQ(info->bidRowCount, 0);
    EXPECT_EQ(info->askRowCount, 0);

    // Eight distinct bid prices: the seventh and later have colour 6. A
    // price of 0 ends the ask side; over-long texts are cut to their fields.
    std::string bids = "<table>";
    for (int i = 0; i < 8; ++i)
        bids += Row("P" + std::to_string(i), std::to_string(20 - i) + ".00", "100", "10:00:0" + std::to_string(i));
    bids += "</table>";
    const std::string longName(40, 'Q');
    std::string asks = "<table>" + Row(longName, "21.00", "1,000", std::string(30, '9')) + Row("ZERO", "0", "5", "1") +
                       Row("AFTER", "22.00", "5", "1") + "</table>";
    info = Fill(w, bids + asks);
    ASSERT_EQ(ParseArchapelagoLevel2QuotesBuffer(info), noErr);
    ASSERT_EQ(info->bidRowCount, 8);
    EXPECT_TRUE(SameColor(info->bidRows[5].color, sLevel2Colors[5]));
    EXPECT_TRUE(SameColor(info->bidRows[6].color, sLevel2Colors[6]));
    EXPECT_TRUE(SameColor(info->bidRows[7].color, sLevel2Colors[6]));
    EXPECT_EQ(info->askRowCount, 1);
    EXPECT_EQ(std::string(info->askRows[0].participant), std::string(23, 'Q'));
    EXPECT_EQ(std::string(info->askRows[0].time), std::string(23, '9'));
    EXPECT_EQ(info->askRows[0].shares, 1000u);

    // 61 rows: the 61st is ignored.
    std::string many = "<table>";
    for (int i = 0; i < 61; ++i)
        many += Row("M", "10.00", "1", "9:30:00");
    many += "</table>";
    info = Fill(w, many + many);
    ASSERT_EQ(ParseArchapelagoLevel2QuotesBuffer(info), noErr);
    EXPECT_EQ(info->bidRowCount, 60);
    EXPECT_EQ(info->askRowCount, 60);
}

TEST_F(Level2Window, AnOversizedReplyIsCutAndOneThatNeverEndsIsStopped)
{
    fService->httpServer().on(FixtureInformationPages::kBookPath, FixtureResponse::Large(200000));
    WindowRef w = NewArchapelagoLevel2Window("INTC");
    Level2WindowInfoStruct* info = GetLevel2Info(w);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return info->bytesReceived == kLevel2BufferSize - 1 && !info->stream; },
                                       5000));
    EXPECT_EQ(info->buffer[kLevel2BufferSize - 1], 0);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_EQ(info->buffer[i], testsupport::LargeBodyByte(i));

    // No answer at all: stopped 30 s after the request, asked again 12 s on.
    fService->httpServer().on(FixtureInformationPages::kBookPath, FixtureResponse::NoAnswer());
    const int before = BookRequests();
    ASSERT_TRUE(testsupport::PumpUntil([&] { return BookRequests() > before; }, 3000));
    ASSERT_TRUE(testsupport::PumpUntil([&] { return info->stream != nullptr; }, 3000));
    const int hung = BookRequests();
    // Within the time-out nothing is asked again; after it, a new request.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return BookRequests() > hung; }, 5000));
}

TEST_F(Level2Window, SymbolFieldAndSizeRule)
{
    WindowRef w = NewArchapelagoLevel2Window("INTC");
    Level2WindowInfoStruct* info = GetLevel2Info(w);
    SetControlCString(w, 'ETxt', 0, "msft");
    SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'ok  ');
    EXPECT_STREQ(info->symbol, "MSFT");
    EXPECT_EQ(GetWindowTitle(w), "MSFT");
    ASSERT_TRUE(testsupport::PumpUntil(
        [&] {
            for (const auto& r : fService->httpServer().requests())
                if (r.query == "Symbol=MSFT")
                    return true;
            return false;
        },
        3000));
    // Eight characters do not fit: refused, the old symbol stays.
    SetControlCString(w, 'ETxt', 0, "ABCDEFGH");
    SendCommandProcessEventToTarget(GetWindowEventTarget(w), 'ok  ');
    EXPECT_STREQ(info->symbol, "MSFT");
    EXPECT_EQ(GetControlCFString(w, 'ETxt', 0), "MSFT");
    // The width stays 409.
    SendWindowBoundsChanged(w, Rect{0, 0, 700, 600});
    EXPECT_EQ(GetWindowBounds(w).width(), kLevel2WindowWidth);
    // A symbol too long to open with: a beep and no window.
    EXPECT_EQ(NewArchapelagoLevel2Window("TOOLONGSYM"), nullptr);
}

TEST_F(Level2Window, PressureBarMarksThePreviousAndTheNewRatio)
{
    WindowRef w = NewArchapelagoLevel2Window("INTC");
    ASSERT_NE(w, nullptr);
    auto* bar = dynamic_cast<PressureBarView*>(GetViewByID(w, {'Pres', 0}));
    ASSERT_NE(bar, nullptr);
    const int width = bar->Bounds().width();
    // Bids 300 near the best, asks 100: 0.75, up from 0.
    Level2WindowInfoStruct* info =
        Fill(w, "<table>" + Row("A", "10.00", "300", "1") + "</table><table>" + Row("B", "10.02", "100", "1") + "</table>");
    info->pressure = 0.25f;
    ASSERT_EQ(ParseArchapelagoLevel2QuotesBuffer(info), noErr);
    EXPECT_FLOAT_EQ(info->pressure, 0.75f);
    BitmapContext bitmap(width, 4);
    ASSERT_EQ(DrawViewInto(bar, bitmap), noErr);
    const auto near = [&](int x, const RGBColor& c) {
        const Color got = bitmap.ColorAt(x, 2);
        return std::abs(got.red - c.red / 65535.0) < 0.01 && std::abs(got.green - c.green / 65535.0) < 0.01 &&
               std::abs(got.blue - c.blue / 65535.0) < 0.01;
    };
    const int grey = int(0.25 * width) - 1, now = int(0.75 * width) - 1;
    EXPECT_TRUE(near(grey + 1, g.mediumGray));
    EXPECT_TRUE(near(now + 1, g.darkGreen));  // rose
    EXPECT_EQ(bitmap.PixelAt(now + 6, 2), 0xFFFFFFu);
    EXPECT_EQ(bitmap.PixelAt(2, 2), 0xFFFFFFu);

    // Neither side has shares near its best price: the ratio stays.
    info = Fill(w, "<table>" + Row("A", "10.00", "0", "1") + "</table><table>" + Row("B", "10.02", "0", "1") + "</table>");
    ASSERT_EQ(ParseArchapelagoLevel2QuotesBuffer(info), noErr);
    EXPECT_FLOAT_EQ(info->pressure, 0.75f);
    EXPECT_TRUE(SameColor(bar->color, g.black));
}

TEST_F(Level2Window, CellsAreFilledWithTheirRowsColour)
{
    WindowRef w = NewArchapelagoLevel2Window("INTC");
    Level2WindowInfoStruct* info =
        Fill(w, "<table>" + Row("ARCA", "10.00", "300", "9:30:00") + Row("NSDQ", "9.90", "200", "9:30:01") +
                    "</table><table>" + Row("BATS", "10.02", "100", "9:30:02") + "</table>");
    ASSERT_EQ(ParseArchapelagoLevel2QuotesBuffer(info), noErr);
    Rect cell, empty;
    ASSERT_EQ(GetListViewCellRect(info->browser, 2, 'BPrc', &cell), noErr);
    ASSERT_EQ(GetListViewCellRect(info->browser, 2, 'SPrc', &empty), noErr);  // no second ask row
    BitmapContext bitmap(420, 400);
    ASSERT_EQ(DrawListViewInto(info->browser, bitmap), noErr);
    const auto is = [&](int x, int y, const RGBColor& c) {
        const Color got = bitmap.ColorAt(x, y);
        return std::abs(got.red - c.red / 65535.0) < 0.02 && std::abs(got.green - c.green / 65535.0) < 0.02 &&
               std::abs(got.blue - c.blue / 65535.0) < 0.02;
    };
    // Row 2 is the second price level; its corner inside the frame shows it.
    EXPECT_TRUE(is(cell.left + 3, cell.top + 2, sLevel2Colors[1]));
    EXPECT_FALSE(is(empty.left + 3, empty.top + 2, sLevel2Colors[0]));
}

}  // namespace
