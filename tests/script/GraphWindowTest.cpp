// The script graph window on a fake calendar: graph numbers and their
// limits, each band's time axis (intraday, daily, a weekend, a half day,
// before its start, past its end), scrolling, the strips the content copies,
// the markers under the mouse with the summary drawer, and a close.
#include "ScriptTestSupport.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"

#include "foundation/ControlUtils.h"
#include "foundation/WindowStorage.h"
#include "script/GraphPlot.h"
#include "script/GraphWindow.h"
#include "script/RTLBuiltins.h"
#include "script/ScriptMachine.h"
#include "script/ScriptModules.h"
#include "toolbox/CustomViews.h"
#include "toolbox/ScrollBars.h"
#include "toolbox/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using charttest::At;
using namespace toolbox;

namespace {

// Allows several modules per test, each with a graph window of its own, and reads the time axis
// entry by entry.
class GraphWindow : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.mainNib = "Larkspire";
    }
    void TearDown() override
    {
        // The simulated keys are global, so an Option key left down would change how bars scroll
        // in later tests.
        SetSimulatedModifierKeys({});
        // All windows close before any module is deleted, since a close still writes to its
        // module.
        for (ModuleRec* m : fModules)
            if (GetGraphWindowInfo(m->graphWindow))
                SendWindowCloseRequest(m->graphWindow);
        for (ModuleRec* m : fModules)
            delete m;
        g.moduleList = nullptr;
        testsupport::FlushDeferredDeletes();
        ResetMarketClockState();
    }
    // Puts the new module at the head of the global list and also remembers it in fModules, which
    // TearDown uses for closing and deleting.
    ModuleRec* Module()
    {
        auto* m = new ModuleRec{};
        m->next = g.moduleList;
        g.moduleList = m;
        fModules.push_back(m);
        return m;
    }
    // Turns a failed lookup into null, so that a test can assert on it.
    static GraphContext* Band(ModuleRec* m, UInt32 number)
    {
        GraphContext* c = nullptr;
        return GetGraphContextsFromGraphNumber(m, number, &c, nullptr) == noErr ? c : nullptr;
    }
    // Reads an entry through the accessor rather than the array, so a bad index becomes a test
    // failure that names it. The locals are there because the accessor's pointer types differ from
    // the record's fields.
    static HorizPositionsRec Entry(GraphContext* c, long i)
    {
        HorizPositionsRec e{};
        long px = 0;
        UInt32 time = 0;
        UInt8 newDay = 0;
        EXPECT_EQ(GetHPositionInfoByIndex(c, i, &time, &px, &newDay), noErr) << i;
        e.time = time;
        e.x = SInt32(px);
        e.newDay = newDay;
        return e;
    }
    // Finds an exact time, not the nearest one, and gives -1 if no entry has it; callers check for
    // that before using the index.
    static long IndexOf(GraphContext* c, UInt32 time)
    {
        for (long i = 0; i < c->positionCount; ++i)
            if (c->positions[i].time == time)
                return i;
        return -1;
    }

    std::vector<ModuleRec*> fModules;
};

// A graph number is the band in the upper 16 bits and the series in the lower 16, both counted
// from 1: 65537 is 1 << 16 | 1 and 131073 is 2 << 16 | 1. Since 0 names nothing, it can stand for
// failure.
TEST_F(GraphWindow, GraphNumbersNameBandsAndSeriesWithinTheirLimits)
{
    ModuleRec* m = Module();
    EXPECT_EQ(GetGraphContextsFromGraphNumber(m, 65537, nullptr, nullptr), kNoGraphContextErr);  // no window
    EXPECT_EQ(NewGraphContext(m, "price", "Breakout", 0, 100, 0, 60, 0), 65537u);
    ASSERT_NE(m->graphWindow, nullptr);
    EXPECT_TRUE(IsWindowVisible(m->graphWindow));
    EXPECT_EQ(GetWindowTitle(m->graphWindow), "Breakout");
    // A null title leaves the window's title as it was.
    EXPECT_EQ(NewGraphContext(m, "volume", nullptr, 0, 100, 4, 60, 0), 131073u);
    EXPECT_EQ(GetWindowTitle(m->graphWindow), "Breakout");
    EXPECT_EQ(NewGraphSubContext(m, "fast", 65537, 0, 1, 0, 0), 65538u);
    EXPECT_EQ(NewGraphSubContext(m, "slow", 65538, 0, 1, 3, 0), 65539u);  // any number of the band

    // The series part is checked only if the caller asks for the series. So 65540, a fourth series
    // that isn't there, and 65536, series 0, still find their band.
    const struct {
        UInt32 number;
        OSErr band, series;
    } resolve[] = {
        {65537, noErr, noErr},          {65539, noErr, noErr},   {65540, noErr, kNoSubGraphErr},
        {65536, noErr, kNoSubGraphErr}, {1, kNoGraphContextErr, kNoGraphContextErr},
        {3u << 16 | 1, kNoGraphContextErr, kNoGraphContextErr}, {0, kNoGraphContextErr, kNoGraphContextErr},
    };
    for (const auto& r : resolve) {
        GraphContext* c = nullptr;
        SubGraphContext* s = nullptr;
        EXPECT_EQ(GetGraphContextsFromGraphNumber(m, r.number, &c, nullptr), r.band) << r.number;
        EXPECT_EQ(GetGraphContextsFromGraphNumber(m, r.number, &c, &s), r.series) << r.number;
    }
    GraphContext* first = Band(m, 65537);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->series[2].flags, 1u);  // a trade series always draws thick
    EXPECT_EQ(first->top, 0);
    // Bands are stacked 324 pixels apart: 300 for the image and 24 below it.
    EXPECT_EQ(Band(m, 131073)->top, 324);
    ASSERT_NE(first->offscreen, nullptr);
    EXPECT_EQ(first->offscreen->Format(), PixelFormat::RGB16);
    EXPECT_EQ(first->offscreen->Width(), 24000);
    EXPECT_EQ(first->offscreen->Height(), 300);

    // 32 series a band, colours repeating after 28; 16 bands a window.
    for (int i = 4; i <= 32; ++i)
        EXPECT_EQ(NewGraphSubContext(m, "s", 65537, 0, 1, 0, 0), 65536u + UInt32(i));
    // The 33rd series is refused with 0 and the band keeps the ones it has.
    EXPECT_EQ(NewGraphSubContext(m, "s", 65537, 0, 1, 0, 0), 0u);
    // Entry 28 is the 29th series, the first one to reuse a colour.
    EXPECT_EQ(std::memcmp(&first->series[28].color, &first->series[0].color, sizeof(RGBColor)), 0);
    EXPECT_EQ(std::memcmp(&first->series[1].color, &sColors[1], sizeof(RGBColor)), 0);
    // Two bands exist already, so these fill the window up to 16 and the next call gets 0.
    for (UInt32 band = 3; band <= 16; ++band)
        EXPECT_EQ(NewGraphContext(m, "b", "Breakout", 0, 1, 0, 60, 0), band << 16 | 1);
    EXPECT_EQ(NewGraphContext(m, "b", "Breakout", 0, 1, 0, 60, 0), 0u);
    EXPECT_EQ(GetGraphWindowInfo(m->graphWindow)->contextCount, 16);

    // Names are cut to their room.
    const std::string longName(100, 'n');
    // A second module has its own window, so its numbering starts at 65537 again.
    ModuleRec* other = Module();
    NewGraphContext(other, longName.c_str(), "Other", 0, 1, 0, 60, 0);
    // 63 characters and the terminator fill the room for a name.
    EXPECT_EQ(std::strlen(Band(other, 65537)->series[0].name), 63u);
}

// Follows the axis from its settings to its entries: seconds per bar decide the grid interval and
// the pixels per bar, and BuildHPositionArray then lays out entries until the 24000-pixel image is
// filled or the axis has to stop.
TEST_F(GraphWindow, IntradayAndDailyAxesAtTheirSecondsPerBar)
{
    ModuleRec* m = Module();
    const UInt32 minute = NewGraphContext(m, "a", "T", 0, 1, 0, 60, 0);
    const UInt32 fiveMinutes = NewGraphContext(m, "b", "T", 0, 1, 0, 300, 0);
    // 20000 seconds is not kept as it is: the band becomes a daily one, with 86400 seconds per
    // bar.
    const UInt32 daily = NewGraphContext(m, "c", "T", 0, 1, 0, 20000, 0);
    const UInt32 second = NewGraphContext(m, "d", "T", 0, 1, 0, 0, 0);  // below 1 counts as 1
    const struct {
        UInt32 number;
        UInt32 secondsPerBar, gridMinutes, pixelsPerBar;
    } settings[] = {{minute, 60, 15, 1}, {fiveMinutes, 300, 30, 1}, {daily, 86400, 1440, 20}, {second, 1, 15, 1}};
    for (const auto& s : settings) {
        GraphContext* c = Band(m, s.number);
        EXPECT_EQ(c->secondsPerBar, s.secondsPerBar);
        EXPECT_EQ(c->gridMinutes, s.gridMinutes);
        EXPECT_EQ(c->pixelsPerBar, s.pixelsPerBar);
    }

    // One-minute bars: 15-minute entries 15 pixels apart, from one grid
    // point before the first time.
    GraphContext* c = Band(m, minute);
    // 10:07 falls back to the quarter hour 10:00, and one more grid step gives the first entry at
    // 9:45.
    BuildHPositionArray(c, At(2005, 3, 15, 10, 7));
    // 24000 pixels at 15 per entry make 1600 entries.
    EXPECT_GE(c->positionCount, 1600);  // a last pass may add a close and an open
    EXPECT_LE(c->positionCount, 1601);
    EXPECT_EQ(Entry(c, 0).time, At(2005, 3, 15, 9, 45));
    EXPECT_EQ(Entry(c, 1).time, At(2005, 3, 15, 10, 0));
    EXPECT_EQ(Entry(c, 1).x, 15);
    // A minute is one pixel, and 10:07 is 22 minutes after the first entry at 9:45. The fraction
    // between two entries counts, not just the entry before.
    EXPECT_EQ(GetHPosition(c, At(2005, 3, 15, 10, 7)), 22.0f);
    EXPECT_EQ(GetHPosition(c, At(2005, 3, 15, 9, 0)), 0.0f);  // before the start: x 0
    // The index is checked first, and callers may pass null for values they don't want.
    EXPECT_EQ(GetHPositionInfoByIndex(c, -1, nullptr, nullptr, nullptr), kTimeAxisIndexErr);
    EXPECT_EQ(GetHPositionInfoByIndex(c, 1600, nullptr, nullptr, nullptr), kTimeAxisIndexErr);

    // Five-minute bars: 30-minute entries 6 pixels apart.
    c = Band(m, fiveMinutes);
    // The same start time now falls back to 10:00 and then by 30 minutes to 9:30, which is the
    // open, so the very first entry is marked as a new day.
    BuildHPositionArray(c, At(2005, 3, 15, 10, 7));
    // 30 minutes are six bars of one pixel, and 24000 / 6 = 4000 entries.
    EXPECT_GE(c->positionCount, 4000);
    EXPECT_LE(c->positionCount, 4001);
    EXPECT_EQ(Entry(c, 0).time, At(2005, 3, 15, 9, 30));
    EXPECT_EQ(Entry(c, 0).newDay, 1);
    EXPECT_EQ(Entry(c, 1).x, 6);
    // 45 minutes after 9:30 are nine bars of five minutes.
    EXPECT_EQ(GetHPosition(c, At(2005, 3, 15, 10, 15)), 9.0f);

    // Daily: 15 pixels a trading day, its open 2 pixels on, its close 13 further.
    c = Band(m, daily);
    BuildHPositionArray(c, At(2005, 3, 17, 10, 0));
    EXPECT_LE(c->positionCount, kDailyAxisRoom);
    // The daily axis begins at midnight of the first day, with an entry of its own before the
    // open.
    EXPECT_EQ(Entry(c, 0).time, At(2005, 3, 17));
    EXPECT_EQ(Entry(c, 1).time, At(2005, 3, 17, 9, 30));
    EXPECT_EQ(Entry(c, 1).x, 2);
    EXPECT_EQ(Entry(c, 1).newDay, 1);
    // The close entry is one second past 16:00, because 16:00 itself still counts as open.
    EXPECT_EQ(Entry(c, 2).time, At(2005, 3, 17, 16, 0, 1));
    EXPECT_EQ(Entry(c, 2).x, 15);
    EXPECT_EQ(Entry(c, 3).time, At(2005, 3, 18, 9, 30));
    EXPECT_EQ(Entry(c, 3).x, 17);
    // Entry 4 is Friday's close. Saturday and Sunday get no entries, so Monday's open follows two
    // pixels later, just as after a weekday.
    EXPECT_EQ(Entry(c, 5).time, At(2005, 3, 21, 9, 30));  // over the weekend
    EXPECT_EQ(Entry(c, 5).x, 32);
    EXPECT_LT(Entry(c, c->positionCount - 1).x, 24000);
    // The axis has to reach the end of the image to within one 15-pixel day, without running over
    // it.
    EXPECT_GE(Entry(c, c->positionCount - 1).x + 16, 24000 - 15);

    // One-second bars: 15-minute entries of 900 pixels, an axis under a day.
    c = Band(m, second);
    BuildHPositionArray(c, At(2005, 3, 15, 9, 30));
    // Entries 0 to 25 are 900 pixels apart, from 9:30 to 15:45, so the last one is at 25 * 900 =
    // 22500.
    EXPECT_EQ(c->positionCount, 26);
    EXPECT_EQ(Entry(c, 25).x, 22500);
    // Late times wrap by whole days, and an axis of little more than six hours has none. Later
    // times therefore stay on the last entry, the next morning's included.
    EXPECT_EQ(GetHPosition(c, At(2005, 3, 15, 17, 0)), 22500.0f);  // no wrap span: the last entry
    EXPECT_EQ(GetHPosition(c, At(2005, 3, 16, 9, 31)), 22500.0f);
    EXPECT_EQ(GetHPosition(c, At(2005, 3, 15, 9, 31)), 60.0f);
}

TEST_F(GraphWindow, WeekendsAndHalfDaysCollapseIntoShortGaps)
{
    ModuleRec* m = Module();
    GraphContext* c = Band(m, NewGraphContext(m, "a", "T", 0, 1, 0, 60, 0));
    // Friday: 16:00 still counts as open, Monday 09:30 comes 5 pixels on.
    BuildHPositionArray(c, At(2005, 3, 18, 15, 10));
    // The entry after this one is the next open, so the index of the close is the base for all the
    // gap checks.
    const long close = IndexOf(c, At(2005, 3, 18, 16, 0));
    ASSERT_GE(close, 0);
    EXPECT_EQ(Entry(c, close + 1).time, At(2005, 3, 21, 9, 30));
    EXPECT_EQ(Entry(c, close + 1).newDay, 1);
    // More than two days of closed market take 5 pixels, while the quarter hour after the open has
    // its normal 15 again.
    EXPECT_EQ(Entry(c, close + 1).x - Entry(c, close).x, 5);
    EXPECT_EQ(Entry(c, close + 2).x - Entry(c, close + 1).x, 15);
    // Within a gap the x runs evenly over its few pixels.
    EXPECT_FLOAT_EQ(GetHPosition(c, At(2005, 3, 18, 16, 0) + (Entry(c, close + 1).time - Entry(c, close).time) / 5),
                    float(Entry(c, close).x) + 1.0f);

    // The half day closes at 12:30: 12:20, its last open 20-minute mark, has
    // an entry of its own between the 15-minute ones.
    BuildHPositionArray(c, At(2005, 11, 25, 9, 45));
    // 12:15 is the last regular quarter hour before the extra entry, so the entries after it show
    // how the short day ends.
    const long last = IndexOf(c, At(2005, 11, 25, 12, 15));
    ASSERT_GE(last, 0);
    EXPECT_EQ(Entry(c, last + 1).time, At(2005, 11, 25, 12, 20));
    // The extra entry keeps the scale of one pixel a minute: five minutes on, five pixels on.
    EXPECT_EQ(Entry(c, last + 1).x, Entry(c, last).x + 5);
    EXPECT_EQ(Entry(c, last + 2).time, At(2005, 11, 28, 9, 30));
    EXPECT_EQ(Entry(c, last + 2).newDay, 1);
    // An extra entry at a close must neither repeat a time nor step backwards. Times rise strictly
    // along the whole axis, which also makes IndexOf's first match the only one.
    for (long i = 1; i < c->positionCount; ++i)
        ASSERT_LT(c->positions[i - 1].time, c->positions[i].time) << i;
}

// Two bands with the same axis but in different windows; asking one for a late time must not
// disturb the other.
TEST_F(GraphWindow, TimesPastTheAxisWrapByWholeDaysOfTheirOwnBand)
{
    ModuleRec* a = Module();
    ModuleRec* b = Module();
    GraphContext* wrapping = Band(a, NewGraphContext(a, "a", "A", 0, 1, 0, 60, 0));
    GraphContext* other = Band(b, NewGraphContext(b, "b", "B", 0, 1, 0, 60, 0));
    BuildHPositionArray(wrapping, At(2005, 3, 15, 10, 0));
    BuildHPositionArray(other, At(2005, 3, 15, 10, 0));
    const UInt32 first = wrapping->positions[0].time;
    const UInt32 end = wrapping->positions[wrapping->positionCount - 1].time;
    // The division drops the part of a day, so a wrapped time keeps its time of day.
    const UInt32 span = (end - first) / 86400 * 86400;
    const UInt32 later = end + 3 * 86400 + 3600;  // 3 days and an hour past the end

    // The first lookup past the end sets the band's wrap span and counts one lap; the checks below
    // see both.
    const float seen = GetHPosition(wrapping, later);
    EXPECT_EQ(wrapping->wrapSpan, span);
    EXPECT_EQ(wrapping->lapCount, 1u);
    // The late time and the one a span earlier share a position. The earlier one is on the axis
    // already, so looking it up adds no lap.
    EXPECT_EQ(seen, GetHPosition(wrapping, later - span));
    EXPECT_LT(seen, float(wrapping->positions[wrapping->positionCount - 1].x));
    EXPECT_EQ(wrapping->lapCount, 1u);

    // The other window's band keeps its own state and its positions.
    EXPECT_EQ(other->lapCount, 0u);
    EXPECT_EQ(other->wrapSpanFixed, 0);
    // 10:30 is 45 minutes after the first entry at 9:45, so the other band still answers from its
    // unwrapped axis.
    EXPECT_EQ(GetHPosition(other, At(2005, 3, 15, 10, 30)), 45.0f);
}

// Scroll state lives in the bars: one horizontal bar per band and one vertical bar for the whole
// content. The test moves them and then checks that the drawn view follows.
TEST_F(GraphWindow, BarsScrollTheirBandOrAllWithOptionAndTheContentCopiesTheStrips)
{
    ModuleRec* m = Module();
    const UInt32 one = NewGraphContext(m, "a", "T", 0, 100, 0, 60, 0);
    const UInt32 two = NewGraphContext(m, "b", "T", 0, 100, 0, 60, 0);
    GraphWindowInfoStruct* info = GetGraphWindowInfo(m->graphWindow);
    GraphContext* b1 = Band(m, one);
    GraphContext* b2 = Band(m, two);
    SizeWindow(m->graphWindow, 600, 400);
    // Drawing after a resize lays out the bars and sets their limits, so it has to come before the
    // checks.
    DrawGraphWindow(info);
    // The vertical bar takes 11 of the 600 pixels, which leaves 589 columns in view; the last
    // position shows the image's right end.
    EXPECT_EQ(GetControlMaximum(b1->hScrollBar), 24000 - 589);
    // The second band's top, its image and 26 pixels below make 650 in all, of which 400 are in
    // view.
    EXPECT_EQ(GetControlMaximum(info->scrollBar), 324 + 300 + 26 - 400);
    // The rectangle is top, left, bottom, right: the bar sits right under the second image, at 324
    // + 300.
    EXPECT_EQ(GetControlBounds(b2->hScrollBar), (Rect{624, 0, 635, 589}));
    EXPECT_EQ(GetControlBounds(info->scrollBar), (Rect{0, 589, 385, 600}));

    SimulateScrollBarPart(b1->hScrollBar, kControlPageDownPart);
    SimulateScrollBarPart(b1->hScrollBar, kControlDownButtonPart);
    // A page is 300 pixels and a button step 5.
    EXPECT_EQ(GetControlValue(b1->hScrollBar), 305);
    EXPECT_EQ(GetControlValue(b2->hScrollBar), 0);
    SimulateScrollBarPart(b2->hScrollBar, kControlUpButtonPart);
    EXPECT_EQ(GetControlValue(b2->hScrollBar), 0);  // kept within the bar
    SetSimulatedModifierKeys([](ModifierKey key) { return key == ModifierKey::Option; });
    SimulateScrollBarPart(b2->hScrollBar, kControlPageDownPart);
    // The first bar goes from 305 back to 300: with Option the other bars take over the moved
    // bar's value instead of shifting by the same distance.
    EXPECT_EQ(GetControlValue(b1->hScrollBar), 300);
    EXPECT_EQ(GetControlValue(b2->hScrollBar), 300);
    SetSimulatedModifierKeys({});
    // With the key released again a drag moves its own band and leaves the second at 300.
    DragScrollBarThumb(b1->hScrollBar, 1000);
    EXPECT_EQ(GetControlValue(b1->hScrollBar), 1000);
    EXPECT_EQ(GetControlValue(b2->hScrollBar), 300);

    // The view shows image column h + x of each band at window column x.
    b1->offscreen->SetFillColor({1, 0, 0, 1});
    // At scroll position 1000 the red square's column 1010 shows at window column 10. The blue one
    // at 320, scrolled by 300, shows at 20.
    b1->offscreen->FillRect({1010, 40, 5, 5});
    b2->offscreen->SetFillColor({0, 0, 1, 1});
    b2->offscreen->FillRect({320, 10, 5, 5});
    CustomView* view = GetViewByID(m->graphWindow, {'Graf', 1});
    ASSERT_NE(view, nullptr);
    BitmapContext shot(600, 700);
    SimulateScrollBarPart(info->scrollBar, kControlDownButtonPart);  // the whole content 5 up
    ASSERT_EQ(DrawViewInto(view, shot), noErr);
    // The vertical step of 5 moves the red square to rows 35 to 39 and the blue one to 324 + 5 up
    // to 324 + 9, so both points lie inside their squares.
    EXPECT_EQ(shot.PixelAt(12, 37), 0xFF0000u);
    EXPECT_EQ(shot.PixelAt(22, 324 + 7), 0x0000FFu);

    // A window taller than its bands has nothing to scroll vertically.
    SizeWindow(m->graphWindow, 600, 900);
    // The content is 650 high and the window 900. The redraw must also bring the bar back from its
    // old value of 5, or the bands would stay shifted.
    DrawGraphWindow(info);
    EXPECT_EQ(GetControlMaximum(info->scrollBar), 0);
    EXPECT_EQ(GetControlValue(info->scrollBar), 0);
}

// Takes one marker from hit test to label text and cursor, and then to the drawer that a click
// opens. The trades are in the second band, so its offset counts too.
TEST_F(GraphWindow, MarkersUnderTheMouseShowTheirTextAndTheSummaryDrawer)
{
    ModuleRec* m = Module();
    NewGraphContext(m, "first", "T", 0, 100, 0, 60, 0);
    const UInt32 second = NewGraphContext(m, "trades", "T", 0, 20, 0, 60, 0);
    GraphWindowInfoStruct* info = GetGraphWindowInfo(m->graphWindow);
    SizeWindow(m->graphWindow, 700, 700);
    DrawGraphWindow(info);
    const UInt32 t = At(2005, 3, 15, 10, 0);
    PlotTrade(m, second, t, 10, 100, "open");
    PlotTrade(m, second, t + 1800, 12, -50, nullptr);
    PlotTrade(m, second, t + 3600, 8, 10, "add");
    GraphContext* band = Band(m, second);
    ASSERT_EQ(band->markerCount, 3u);
    EXPECT_STREQ(band->markers[0].text, "Trade: 100.0 shares @ 10.00 = $1000.00\topen");
    // A null note leaves the text ending in the tab.
    EXPECT_STREQ(band->markers[1].text, "Trade: -50.0 shares @ 12.00 = $-600.00\t");

    CustomView* view = GetViewByID(m->graphWindow, {'Graf', 1});
    const GraphPoint at = band->markers[1].where;
    // Marker points are relative to their band's image; adding the band's top gives content
    // coordinates, which match the view's as nothing is scrolled.
    const Point over = {double(at.h + 2), double(band->top + at.v - 3)};
    long hitBand = -1, hitMarker = -1;
    // The old point type takes the vertical coordinate first, so y and x swap places here.
    EXPECT_TRUE(PointInMarker(info, {SInt16(over.y), SInt16(over.x)}, &hitBand, &hitMarker));
    EXPECT_EQ(hitBand, 1);
    EXPECT_EQ(hitMarker, 1);
    // Five pixels right and three up is outside, so the hit area does not fill the whole box
    // around the marker.
    EXPECT_FALSE(PointInMarker(info, {SInt16(over.y), SInt16(over.x + 3)}, nullptr, nullptr));

    SimulateViewMouse(view, ViewMouse::Move, over);
    EXPECT_EQ(GetControlCFString(m->graphWindow, 'STxt', 0), band->markers[1].text);
    EXPECT_EQ(view->Cursor(), ThemeCursor::PointingHand);
    // Leaving the marker must clear both the text and the hand cursor, or the old trade would seem
    // to stay selected.
    SimulateViewMouse(view, ViewMouse::Move, {over.x + 40, over.y});
    EXPECT_EQ(GetControlCFString(m->graphWindow, 'STxt', 0), "");
    EXPECT_EQ(view->Cursor(), ThemeCursor::Arrow);

    // A click opens the drawer with the summary up to and including it.
    SimulateViewMouse(view, ViewMouse::Down, over);
    ASSERT_NE(info->tradeSummaryDrawer, nullptr);
    EXPECT_TRUE(IsWindowVisible(info->tradeSummaryDrawer));
    // The numbers follow from 25000 in cash. Buying 100 at 10 leaves 24000 and selling 50 at 12
    // makes 24600, so the first three are the lowest, last and highest cash. With the 50 shares
    // left at 12 the total is 25200; the last three are its lowest, last and highest.
    const char* expected[6] = {"24000.00", "24600.00", "25000.00", "25000.00", "25200.00", "25200.00"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(GetControlCFString(info->tradeSummaryDrawer, 'STxt', i), expected[i]) << i;
    // Moving over the third marker with the drawer open follows it.
    const GraphPoint third = band->markers[2].where;
    SimulateViewMouse(view, ViewMouse::Move, {double(third.h), double(band->top + third.v)});
    // The third trade buys 10 at 8: 24600 - 80 = 24520.
    EXPECT_EQ(GetControlCFString(info->tradeSummaryDrawer, 'STxt', 1), "24520.00");
    // 60 shares are now priced at 8, so the total is 24520 + 480 = 25000.
    EXPECT_EQ(GetControlCFString(info->tradeSummaryDrawer, 'STxt', 4), "25000.00");
    // The command hides the drawer; the test checks its visibility, not that it is destroyed.
    SendCommandProcessEventToTarget(GetWindowEventTarget(info->tradeSummaryDrawer), 'clos');
    EXPECT_FALSE(IsWindowVisible(info->tradeSummaryDrawer));
}

// A script may go on using its numbers after the user has closed the window, so these calls must
// find nothing and must not bring a window back.
TEST_F(GraphWindow, AfterACloseOldNumbersDrawNothingAndANewWindowStartsEmpty)
{
    ModuleRec* m = Module();
    const UInt32 number = NewGraphContext(m, "a", "T", 0, 100, 0, 60, 0);
    Plot(m, number, At(2005, 3, 15, 10, 0), 50, 0, 0, 0);
    // The reference is kept in a local because the close clears the module's field.
    WindowRef closed = m->graphWindow;
    ASSERT_EQ(SendWindowCloseRequest(closed), noErr);
    // The reference stays valid until the queued destruction has run, so the flush comes before
    // the check.
    testsupport::FlushDeferredDeletes();
    EXPECT_FALSE(IsValidWindowRef(closed));
    EXPECT_EQ(m->graphWindow, nullptr);
    EXPECT_EQ(GetGraphContextsFromGraphNumber(m, number, nullptr, nullptr), kNoGraphContextErr);
    Plot(m, number, At(2005, 3, 15, 10, 1), 60, 0, 0, 0);  // nothing, and no window
    PlotReferenceLine(m, number, 10);
    PlotTrade(m, number, At(2005, 3, 15, 10, 1), 10, 1, nullptr);
    EXPECT_EQ(m->graphWindow, nullptr);

    // Numbering starts over, so a number kept from the closed window now names a band in the new
    // one.
    EXPECT_EQ(NewGraphContext(m, "b", "T", 0, 100, 0, 60, 0), 65537u);
    GraphContext* fresh = Band(m, 65537);
    ASSERT_NE(fresh, nullptr);
    // The old band had started and had been plotted into; none of that may show in the band that
    // now has its number.
    EXPECT_EQ(fresh->started, 0);
    EXPECT_EQ(fresh->seriesCount, 1);
    EXPECT_STREQ(fresh->series[0].name, "b");
    EXPECT_EQ(fresh->offscreen->PixelAt(150, 150), 0xFFFFFFu);
}

// Runs the same calls from compiled script text, to check that the script's arguments and the
// running module reach the window functions.
TEST_F(GraphWindow, AScriptsGraphCallsReachItsWindow)
{
    scripttest::RegisterTestBuiltins();
    InitializeRealTimeLanguage();
    InstallScriptModules();
    ModuleRec* m = Module();
    // The context ties the run to the module that gets the window. The script passes no title, so
    // the window takes the context's name.
    RTLModuleStruct context{};
    context.module = m;
    std::strcpy(context.name, "Breakout");
    // The time goes into the script's source as a plain decimal number.
    const std::string t = std::to_string(At(2005, 3, 15, 10, 0));
    // The script's order is name, range, seconds per bar and then the kind as a word; 'DOT'
    // arrives as graph type 2. The second number, 65538, is written out in the script and so
    // relies on the series being made in this order.
    scripttest::Compiled c = scripttest::Compile("Keep(NewGraphContext('price', 0, 100, 60, 'DOT'));"
                                                 "Keep(NewGraphSubContext('line', 65537, 0, 100));"
                                                 "Plot(65537, " + t + ", 30); PlotReferenceLine(65538, 75);");
    ASSERT_EQ(c.status, 0) << c.error;
    // The list is shared between tests, so results kept by an earlier run have to go before this
    // one.
    scripttest::gKept.clear();
    ASSERT_EQ(dmachine(c.block(), &context), noErr);
    EXPECT_EQ(scripttest::gKept, (std::vector<std::string>{"65537", "65538"}));
    ASSERT_NE(m->graphWindow, nullptr);
    EXPECT_EQ(GetWindowTitle(m->graphWindow), "Breakout");
    GraphContext* band = Band(m, 65537);
    EXPECT_EQ(band->started, 1);
    EXPECT_EQ(band->series[0].graphType, 2);
    // 10:00 is one quarter hour after the axis' first entry, so it is at column 15, and 30 of
    // 0..100 is on row 210.
    EXPECT_EQ(band->offscreen->PixelAt(15, 210), 0u);  // the black dot of series 1
    // 75 of 0..100 is on row 75. Column 200 lies between the vertical lines at 195 and 210, so the
    // colour comes from the horizontal line.
    EXPECT_NE(band->offscreen->PixelAt(200, 75), 0xFFFFFFu);  // the reference line
}

}  // namespace
