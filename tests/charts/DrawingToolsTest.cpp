// The drawing tools on a chart, through the view's mouse and keys and the
// window's commands: drawing with a shape tool, selecting (click, shift,
// rubber band), moving and resizing at zoom 1 and 2, cancelling, deleting,
// duplicating and restyling; then end to end: a chart with drawings saved,
// reopened from the command line, and exported as PDF.
#include "app/DocumentOpening.h"
#include "charts/DrawRendering.h"
#include "charts/GraphDocument.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "charts/ToolPalette.h"
#include "engine/Modules.h"
#include "foundation/ByteOrder.h"
#include "foundation/Globals.h"
#include "toolbox/PropertyList.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/MenuButtons.h"
#include "toolbox/Menus.h"
#include "toolbox/SingleInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using charttest::At;
using testsupport::PumpUntil;

namespace {

// Each test opens one chart and drives it with made-up pointer, key and command events. Positions
// come in two systems: the view counts down from its top left corner and includes zoom and
// scrolling, while drawn objects live in image space, where y grows upwards. Tests place objects
// in image space, turn points into view points with ViewPoint, and compare results in image space.
// The tool palette is a global window that outlasts a single gesture, so TearDown closes it before
// the charts.
class DrawingTools : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        // The clock is set before the chart opens, so the result does not depend on the day the
        // tests run. 9:00 is half an hour before the first tick that the end to end test sends.
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
        fChart = OpenChart();
        ASSERT_NE(fChart, nullptr);
        fView = fChart->GetScrollableView();
        ASSERT_NE(fView, nullptr);
        // The tests press at fixed view points such as (300, 60) and (250, 200), which must fall
        // inside the view.
        ASSERT_GT(fView->ViewSize().width, 300);
        ASSERT_GT(fView->ViewSize().height, 250);
        fView->ScrollTo({0, 0});
    }
    void TearDown() override
    {
        // Closing the palette puts the next test back to the state without one, in which the arrow
        // is the tool.
        CloseToolPalette();
        for (TScrollWindow* w : fOpen)
            if (toolbox::IsValidWindowRef(w->GetWindowRef()))
                w->Close();
        // The predicate is never true, so the event loop runs for the whole timeout. Closing a
        // window finishes in the loop, and that work has to run before the overlays and the
        // deferred deletes are dealt with.
        PumpUntil([] { return false; }, 400);
        charttest::DisposeChartCursorOverlays();
        testsupport::FlushDeferredDeletes();
    }
    TScrollWindow* OpenChart()
    {
        // A null return makes SetUp's assertion stop the test. A chart that did open is recorded
        // in fOpen, so TearDown closes it even when a later assertion fails.
        ModuleRec* module = CreateUinqueModule(kChartModuleType);
        quoteMaster* chart = NewIntradayChart(module, "IBM", module->pluginID);
        if (!chart || !chart->window)
            return nullptr;
        fOpen.push_back(chart->window);
        return chart->window;
    }
    // The view point that shows an image point.
    toolbox::Point ViewPoint(CGPoint image) const
    {
        // Zoom is applied before the scroll origin is taken off, and y is flipped about the image
        // height. With an image 1200 high, (130, 1020) shows at (130, 180) at zoom 1 unscrolled,
        // and at zoom 2 scrolled to (50, 300) it shows at (210, 60).
        return {image.x * fView->scale - fView->origin.x,
                (fView->imageHeight - image.y) * fView->scale - fView->origin.y};
    }
    // The pointer helpers call the view directly, while Key and Command go through the window's
    // event target. Modifiers travel with the press alone, so a shift-drag works only if the view
    // remembers shift from the press.
    void Press(toolbox::Point p, UInt32 modifiers = 0) { fView->MouseDown({p, modifiers, 1}); }
    void Drag(toolbox::Point p) { fView->MouseDragged({p, 0, 0}); }
    void Release(toolbox::Point p) { fView->MouseUp({p, 0, 0}); }
    // The stop halfway gives the view two drag events, so code that adds up movement from event to
    // event is exercised as well as code that measures from the press.
    void DragFromTo(toolbox::Point a, toolbox::Point b, UInt32 modifiers = 0)
    {
        Press(a, modifiers);
        Drag({(a.x + b.x) / 2, (a.y + b.y) / 2});
        Drag(b);
        Release(b);
    }
    // Puts an object in the list without any tool or palette, with bounds in image space. The list
    // holds the object from here on, so the returned pointer is good only until the object is
    // deleted or the list is released.
    CSkObject* AddRect(CGRect r, bool selected)
    {
        CSkObject* o = CreateDrawObj(nullptr, kCSkRect, fView);
        CSkShapeSetBounds(o->shape, r);
        o->filled = 0;
        o->selected = selected ? 1 : 0;
        AddDrawObjToList(&fView->drawObjects, o);
        return o;
    }
    // Only the character code is set, and the event goes to the window rather than to a control.
    // The result tells whether a handler took the key: noErr if so, eventNotHandledErr if not.
    OSStatus Key(char ch)
    {
        toolbox::Event e(toolbox::kEventClassKeyboard, toolbox::kEventRawKeyDown);
        e.Set(toolbox::kEventParamKeyMacCharCodes, toolbox::typeChar, ch);
        return toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(fChart->GetWindowRef()));
    }
    OSStatus Command(FourCC id)
    {
        toolbox::Event e = toolbox::MakeCommandEvent(id);
        return toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(fChart->GetWindowRef()));
    }
    int Count() const { return CountDrawObjs(&fView->drawObjects); }
    // 'dTol' opens the palette, or closes an open one.
    toolbox::WindowRef OpenPalette()
    {
        // The command is sent only when no palette is open, because it would close an open one. A
        // test that loops over zooms therefore keeps the same palette in its second pass.
        if (!sToolPaletteWindow) {
            EXPECT_EQ(Command(kToolPaletteCommand), noErr);
        }
        EXPECT_NE(sToolPaletteWindow, nullptr);
        return sToolPaletteWindow;
    }
    // A tool's number is also the ID of its button, so one value finds the control and checks the
    // outcome. The palette must already be open.
    void ChooseTool(SInt32 tool)
    {
        toolbox::ControlRef c = nullptr;
        ASSERT_EQ(toolbox::GetControlByID(sToolPaletteWindow, {kToolPaletteSignature, tool}, &c), noErr);
        SendControlEventHit(c);
        ASSERT_EQ(CSkToolPaletteGetTool(sToolPaletteWindow), tool);
    }

    TScrollWindow* fChart = nullptr;
    TScrollableView* fView = nullptr;
    // The charts TearDown still has to close. TearDown dereferences each entry, so a test that
    // closes a chart itself clears the list once the window is gone.
    std::vector<TScrollWindow*> fOpen;
};

// Runs the same gesture at both zooms and compares the new object with the press and release
// points converted to image space. The second pass is also scrolled, so a conversion that forgot
// the origin would show.
TEST_F(DrawingTools, AShapeToolDragAddsASelectedObjectAndReturnsToTheArrow)
{
    for (float zoom : {1.0f, 2.0f}) {
        fView->ScaleBy(zoom);
        fView->ScrollTo({zoom == 1 ? 0.0 : 300.0, zoom == 1 ? 0.0 : 900.0});
        OpenPalette();
        ChooseTool(kToolRect);
        // Selected beforehand, so the test can see that drawing a new object takes the selection
        // away from the old one.
        CSkObject* before = AddRect(CGRectMake(1, 1, 5, 5), true);
        const toolbox::Point a{60, 70}, b{200, 150};
        Press(a);
        EXPECT_NE(fView->overlayWindow, nullptr) << "an overlay while the mouse is held";
        Drag({120, 100});
        EXPECT_EQ(Count(), 1) << "nothing added before the release";
        Drag(b);
        Release(b);
        EXPECT_EQ(fView->overlayWindow, nullptr);
        ASSERT_EQ(Count(), 2);
        CSkObject* drawn = fView->drawObjects.first;
        EXPECT_EQ(GetDrawObjShapeType(drawn), kCSkRect);
        EXPECT_TRUE(IsDrawObjSelected(drawn));
        EXPECT_FALSE(IsDrawObjSelected(before));
        EXPECT_EQ(drawn->tracking, 0);
        EXPECT_EQ(drawn->lineWidth, 4) << "the palette's attributes";
        const CGPoint ia = fView->QDCoordsToDrawDocCGCoords(a, 1, 1), ib = fView->QDCoordsToDrawDocCGCoords(b, 1, 1);
        EXPECT_FLOAT_EQ(ia.x, (60 + fView->origin.x) / zoom);
        // The height comes out negative when the pointer moves down, because image y grows
        // upwards, hence the standardizing. At zoom 2 the press is image (180, 715) and the
        // release (250, 675) in an image 1200 high, which gives the rectangle (180, 675) of size
        // 70 by 40.
        EXPECT_EQ(GetDrawObjBounds(drawn), CGRectStandardize(CGRectMake(ia.x, ia.y, ib.x - ia.x, ib.y - ia.y)))
            << "in image space at zoom " << zoom;
        EXPECT_EQ(CSkToolPaletteGetTool(sToolPaletteWindow), kToolArrow);

        // A line: its points where the pointer pressed and let go.
        ChooseTool(kToolLine);
        // Drawn from right to left, so the check below would notice if the end points were sorted
        // instead of kept in the order of press and release.
        DragFromTo({300, 60}, {250, 200});
        CGPoint p1, p2;
        CSkShapeGetLine(fView->drawObjects.first->shape, &p1, &p2);
        EXPECT_EQ(p1, fView->QDCoordsToDrawDocCGCoords({300, 60}, 1, 1));
        EXPECT_EQ(p2, fView->QDCoordsToDrawDocCGCoords({250, 200}, 1, 1));
        // The next pass counts from an empty list: one object before the release, two after it.
        ReleaseDrawObjList(&fView->drawObjects);
    }
}

// The press and release share one point with no drag between them. The tool goes back to the arrow
// only after it has made an object, so here it has to stay chosen.
TEST_F(DrawingTools, AClickWithAShapeToolAddsNothing)
{
    OpenPalette();
    EXPECT_EQ(Command(kToolPaletteCommand), noErr);
    EXPECT_EQ(sToolPaletteWindow, nullptr) << "'dTol' closes it again";
    OpenPalette();
    ChooseTool(kToolFibLines);
    Press({100, 100});
    Release({100, 100});
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(CSkToolPaletteGetTool(sToolPaletteWindow), kToolFibLines) << "the tool stays";
    EXPECT_EQ(fView->overlayWindow, nullptr);
}

// Both rectangles lie at the same height, at x 100 to 150 and 300 to 350, so x 220 is empty space
// between them. The steps build on each other: each starts from the selection the previous one
// left.
TEST_F(DrawingTools, ClicksSelectDeselectAndToggle)
{
    CSkObject* a = AddRect(CGRectMake(100, 900, 50, 50), false);
    CSkObject* b = AddRect(CGRectMake(300, 900, 50, 50), true);
    const toolbox::Point onA = ViewPoint({125, 925}), empty = ViewPoint({220, 925});
    // Without a palette the arrow is the tool.
    Press(onA);
    Release(onA);
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    Press(ViewPoint({325, 925}), toolbox::shiftKey);
    Release(ViewPoint({325, 925}));
    EXPECT_TRUE(a->selected && b->selected) << "shift adds";
    Press(onA, toolbox::shiftKey);
    Release(onA);
    EXPECT_FALSE(a->selected) << "shift toggles";
    Press(empty, toolbox::shiftKey);
    Release(empty);
    EXPECT_TRUE(b->selected) << "a shift-click on empty space changes nothing";
    Press(empty);
    Release(empty);
    EXPECT_FALSE(a->selected || b->selected) << "a click on empty space deselects";
}

// A distance on the screen counts for half as much in the image at zoom 2, for moving and resizing
// alike. Screen down is image minus, so the signs of y are reversed in the expected bounds.
TEST_F(DrawingTools, MovesAndResizesFollowThePointerAtZoomOneAndTwo)
{
    for (float zoom : {1.0f, 2.0f}) {
        fView->ScaleBy(zoom);
        fView->ScrollTo({zoom == 1 ? 0.0 : 100.0, zoom == 1 ? 0.0 : 1500.0});
        // This is ViewPoint's y solved for the image: view y 60 is image y 1140 at zoom 1 and 420
        // at zoom 2 when the image is 1200 high. The object built from it stays near the top of
        // the view in both passes.
        const double top = fView->imageHeight - (fView->origin.y + 60) / zoom;  // an image y shown near the top
        CSkObject* r = AddRect(CGRectMake(100, top - 50, 40, 30), true);
        // Move: press inside, drag 30 right and 20 down on the screen.
        const toolbox::Point inside = ViewPoint({120, top - 35});
        Press(inside);
        EXPECT_EQ(fView->tracking.mode, kArrowMove);
        // DragFromTo presses again at the same point while the first press is still down, and the
        // object must still move by the drag's distance just once. At zoom 2 that is 15 to the
        // right and 10 down.
        DragFromTo(inside, {inside.x + 30, inside.y + 20});
        EXPECT_EQ(GetDrawObjBounds(r), CGRectMake(100 + 30 / zoom, top - 50 - 20 / zoom, 40, 30)) << "zoom " << zoom;

        // Resize by the far corner (grabber 8): it lands under the pointer.
        const CGRect b = GetDrawObjBounds(r);
        const toolbox::Point corner = ViewPoint({b.x + b.width, b.y + b.height});
        // Kept so the end of the test can tell that the ghost's lower alpha was not carried over
        // to the object on release.
        const double alpha = r->stroke.alpha;
        Press(corner);
        EXPECT_EQ(fView->tracking.mode, kArrowResize);
        EXPECT_EQ(fView->tracking.grabber, 8u);
        Drag({corner.x + 10, corner.y - 10});
        // During a resize the view works on tracking.object and leaves the listed object alone
        // until the release. It appears at 0.4 of the object's alpha.
        ASSERT_NE(fView->tracking.object, nullptr);
        EXPECT_FLOAT_EQ(fView->tracking.object->stroke.alpha, float(alpha * 0.4)) << "the ghost";
        EXPECT_EQ(GetDrawObjBounds(r), b) << "nothing changes before the release";
        const toolbox::Point to{corner.x + 20, corner.y - 16};
        Drag(to);
        Release(to);
        // The corner opposite the grabber stays put, so only the size changes. From 40 by 30, a
        // drag of 20 right and 16 up gives 60 by 46 at zoom 1 and 50 by 38 at zoom 2.
        const CGPoint end = fView->QDCoordsToDrawDocCGCoords(to, 1, 1);
        EXPECT_EQ(GetDrawObjBounds(r), CGRectMake(b.x, b.y, end.x - b.x, end.y - b.y)) << "zoom " << zoom;
        EXPECT_FLOAT_EQ(r->stroke.alpha, float(alpha)) << "the object keeps its own alpha";
        ReleaseDrawObjList(&fView->drawObjects);
    }
}

TEST_F(DrawingTools, RubberBandSelectionAndItsLimits)
{
    CSkObject* a = AddRect(CGRectMake(100, 900, 50, 50), false);
    const toolbox::Point start = ViewPoint({20, 990});
    // Looks for one pixel that is not fully clear in a rectangle of view pixels, both ends
    // included. No overlay context counts as no ink.
    auto overlayHasInk = [this](int x0, int y0, int x1, int y1) {
        const toolbox::BitmapContext* c = fView->GetOverlayContext();
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (c && c->Pixel32At(x, y) != 0)
                    return true;
        return false;
    };
    // Under 3 pixels either way: no rectangle.
    const float phase = gSelectionDashPhase;
    Press(start);
    // The drag is 40 pixels tall but only 2 wide: one short side is enough to keep the rectangle
    // from being drawn. The probe reaches a pixel past it on both sides.
    Drag({start.x + 2, start.y + 40});
    EXPECT_FALSE(overlayHasInk(int(start.x) - 1, int(start.y), int(start.x) + 3, int(start.y) + 40));
    EXPECT_EQ(gSelectionDashPhase, phase);
    Drag({start.x + 40, start.y + 40});
    // Only the strip along the top edge is probed, three rows deep. The outline is dashed, so some
    // ink anywhere on the strip is enough.
    EXPECT_TRUE(overlayHasInk(int(start.x), int(start.y) - 1, int(start.x) + 40, int(start.y) + 1));
    EXPECT_EQ(gSelectionDashPhase, phase + 1) << "the phase moves on with each rectangle";
    Release({start.x + 40, start.y + 40});

    // A shift-drag toggles an object once, however often the pointer crosses it.
    const toolbox::Point onA = ViewPoint({125, 925});
    Press(start, toolbox::shiftKey);
    // Three drag events in a row have the pointer on the object. The first selects it, and neither
    // the following ones nor moving off to x 220 may change that before the release.
    Drag(onA);
    Drag({onA.x + 1, onA.y + 1});
    Drag({onA.x + 2, onA.y});
    EXPECT_TRUE(a->selected);
    Drag(ViewPoint({220, 925}));
    Release(ViewPoint({220, 925}));
    EXPECT_TRUE(a->selected);
    // Without shift, a drag over empty space deselects.
    DragFromTo(start, ViewPoint({220, 925}));
    EXPECT_FALSE(a->selected);
}

// Covers both ways out of a drag, losing the mouse and pressing Escape. A release can still arrive
// afterwards, and it must find no drag to finish.
TEST_F(DrawingTools, ACancelledDragChangesNothing)
{
    CSkObject* r = AddRect(CGRectMake(100, 900, 40, 30), true);
    const CGRect before = GetDrawObjBounds(r);
    const toolbox::Point inside = ViewPoint({120, 915});
    Press(inside);
    Drag({inside.x + 50, inside.y + 50});
    fView->MouseCancelled();  // the mouse lost
    // The late release, 50 pixels away from the press: the object would move if the drag were
    // still alive.
    Release({inside.x + 50, inside.y + 50});
    EXPECT_EQ(GetDrawObjBounds(r), before);
    EXPECT_EQ(fView->overlayWindow, nullptr);
    Press(inside);
    Drag({inside.x + 50, inside.y + 50});
    EXPECT_EQ(Key(0x1B), noErr);  // Escape
    EXPECT_FALSE(fView->IsTracking());
    Release({inside.x + 50, inside.y + 50});
    EXPECT_EQ(GetDrawObjBounds(r), before);

    OpenPalette();
    ChooseTool(kToolLine);
    // With a shape tool the object is created at the release, so a cancel before it leaves just
    // the rectangle from the start of the test.
    Press({100, 100});
    Drag({200, 200});
    fView->MouseCancelled();
    EXPECT_EQ(Count(), 1) << "no new object";
}

// Keys reach the view by two routes here, as a character through the window's event target and as
// a key code through the view's KeyDown, and both delete the selection.
TEST_F(DrawingTools, KeysDeleteAndDuplicateTheSelection)
{
    CSkObject* keep = AddRect(CGRectMake(10, 10, 5, 5), false);
    AddRect(CGRectMake(100, 100, 40, 30), true);
    EXPECT_EQ(Key('c'), noErr);
    ASSERT_EQ(Count(), 3);
    // The copy becomes the first in the list and sits 10 to the right and 10 up in image space.
    EXPECT_EQ(GetDrawObjBounds(fView->drawObjects.first), CGRectMake(110, 110, 40, 30));
    // Exactly one more object shows that the copy took the selection over from its original. Had
    // both stayed selected, this would add two and give 5.
    EXPECT_EQ(Key('C'), noErr);
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Key('x'), noErr) << "other keys are consumed";
    EXPECT_EQ(Count(), 4);
    EXPECT_EQ(Key(8), noErr);  // Backspace: the selected one, freed
    EXPECT_EQ(Count(), 3);
    // The view reports the key as handled even with nothing to delete.
    EXPECT_TRUE(fView->KeyDown({"", 0x01000003, 0}));  // Backspace as the keyboard sends it
    EXPECT_EQ(Count(), 3) << "nothing selected any more";
    // Everything is selected and then one object is let go, so two of the three are deleted and
    // the survivor must be the unselected one.
    SetDrawObjListSelectState(&fView->drawObjects, 1);
    keep->selected = 0;
    EXPECT_TRUE(fView->KeyDown({"", 0x01000003, 0}));
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(fView->drawObjects.first, keep);

    // A key typed into the window's symbol field stays the field's.
    keep->selected = 1;
    toolbox::ControlRef field = nullptr;
    ASSERT_EQ(toolbox::GetControlByID(fChart->GetWindowRef(), kChartQuoteFieldID, &field), noErr);
    toolbox::Event typed(toolbox::kEventClassKeyboard, toolbox::kEventRawKeyDown);
    typed.Set(toolbox::kEventParamKeyMacCharCodes, toolbox::typeChar, char(8));
    typed.Set(toolbox::kEventParamKeyCode, toolbox::typeUInt32, uint32_t(22));
    // Not handled here means the chart leaves the key alone, so the field's own editing can have
    // it.
    EXPECT_EQ(toolbox::SendEventToEventTarget(typed, toolbox::GetControlEventTarget(field)), eventNotHandledErr);
    EXPECT_EQ(Count(), 1);
}

// Backspace, 'c' and Duplicate while the button is still down: the drag
// holds the pressed object (and its resize ghost) until the release, so the
// keys wait for it; before the mend the release wrote into a freed object.
TEST_F(DrawingTools, KeysPressedMidDragWaitForTheRelease)
{
    // One row per gesture and key. Backspace would free the object being dragged, while the two
    // duplicating actions would add to the list in the middle of the drag.
    struct Case {
        const char* what;
        bool resize;  // press the far corner, else the inside
        char key;     // 0: the Duplicate command
    };
    const Case cases[] = {
        {"Backspace mid-resize", true, 8},  {"'c' mid-resize", true, 'c'},  {"Duplicate mid-resize", true, 0},
        {"Backspace mid-move", false, 8},   {"'c' mid-move", false, 'c'},   {"Duplicate mid-move", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An unselected bystander, there to show that the release writes to the object that was
        // pressed and to no other.
        CSkObject* other = AddRect(CGRectMake(300, 800, 20, 20), false);
        CSkObject* r = AddRect(CGRectMake(100, 900, 40, 30), true);
        const CGRect b = GetDrawObjBounds(r);
        const toolbox::Point from = c.resize ? ViewPoint({b.x + b.width, b.y + b.height}) : ViewPoint({120, 915});
        const toolbox::Point to{from.x + 20, from.y - 16};
        Press(from);
        ASSERT_EQ(fView->tracking.mode, c.resize ? kArrowResize : kArrowMove);
        Drag(to);
        if (c.key)
            EXPECT_EQ(Key(c.key), noErr);
        else
            EXPECT_EQ(Command(kDuplicateCommand), noErr);
        EXPECT_TRUE(fView->IsTracking()) << "the drag goes on";
        EXPECT_EQ(Count(), 2) << "nothing freed or added mid-drag";
        Release(to);
        const CGPoint end = fView->QDCoordsToDrawDocCGCoords(to, 1, 1);
        // At zoom 1 the drag is 20 right and 16 up. A resize gives (100, 900) with size 60 by 46,
        // a move gives (120, 916) with size 40 by 30.
        const CGRect moved = c.resize ? CGRectMake(b.x, b.y, end.x - b.x, end.y - b.y)
                                      : CGRectMake(b.x + 20, b.y + 16, b.width, b.height);
        EXPECT_EQ(GetDrawObjBounds(r), moved) << "the pressed object took the drag";
        EXPECT_EQ(GetDrawObjBounds(other), CGRectMake(300, 800, 20, 20)) << "and no other";
        // Once released, the same key works on the selection again.
        if (c.key)
            EXPECT_EQ(Key(c.key), noErr);
        else
            EXPECT_EQ(Command(kDuplicateCommand), noErr);
        // Backspace leaves only the bystander, and a duplicate makes three. Three, not four, also
        // shows that the key pressed during the drag was dropped rather than kept and carried out
        // at the release.
        EXPECT_EQ(Count(), c.key == 8 ? 1 : 3);
        ReleaseDrawObjList(&fView->drawObjects);
    }
}

// Style and order commands work on the selection only, so the unselected object serves as the
// control. The second half sends the same kind of change through the palette, which hands it on to
// the front chart.
TEST_F(DrawingTools, CommandsRestyleAndReorderTheSelection)
{
    CSkObject* back = AddRect(CGRectMake(10, 10, 5, 5), false);
    CSkObject* front = AddRect(CGRectMake(100, 100, 40, 30), true);
    front->lineWidth = 2;
    EXPECT_EQ(Command('S100'), noErr);
    EXPECT_EQ(Command('S050'), noErr);
    EXPECT_EQ(Command('Wd> '), noErr);
    EXPECT_EQ(front->lineWidth, 3);
    // Three steps down from 3 end at 1 and not 0: the width has a lower limit of 1.
    EXPECT_EQ(Command('Wd< '), noErr);
    EXPECT_EQ(Command('Wd< '), noErr);
    EXPECT_EQ(Command('Wd< '), noErr);
    EXPECT_EQ(front->lineWidth, 1);
    EXPECT_EQ(Command('Stl2'), noErr);
    EXPECT_EQ(front->lineStyle, kLineStyleDashed);
    EXPECT_EQ(Command('Cap3'), noErr);
    // The command's last digit counts from 1 and the stored cap from 0.
    EXPECT_EQ(front->lineCap, 2);
    EXPECT_EQ(back->lineStyle, kLineStyleSolid);
    EXPECT_EQ(Command('Back'), noErr);
    // The front of the drawing is the first in the list and the back is the last. With two
    // objects, one step forward brings it from the back to the front again.
    EXPECT_EQ(fView->drawObjects.last, front);
    EXPECT_EQ(Command('Fwrd'), noErr);
    EXPECT_EQ(fView->drawObjects.first, front);
    EXPECT_EQ(Command('Dupl'), noErr);
    // The command places its copy 2 away from the original, where the 'c' key uses 10.
    EXPECT_EQ(GetDrawObjBounds(fView->drawObjects.first), CGRectMake(102, 102, 40, 30));

    // The palette's changes come to the front window and apply to its selection.
    toolbox::WindowRef palette = OpenPalette();
    // The palette passes its changes to the front window that is not floating, so the chart has to
    // be that window first.
    toolbox::SelectWindow(fChart->GetWindowRef());
    ASSERT_EQ(toolbox::FrontNonFloatingWindow(), fChart->GetWindowRef());
    CSkObject* copy = fView->drawObjects.first;
    toolbox::Event wd = toolbox::MakeCommandEvent('Wd08');
    toolbox::SendEventToEventTarget(wd, toolbox::GetWindowEventTarget(palette));
    EXPECT_EQ(copy->lineWidth, 8);
    toolbox::ControlRef slider = nullptr;
    ASSERT_EQ(toolbox::GetControlByID(palette, {kToolPaletteSignature, kFillAlphaSlider}, &slider), noErr);
    // The slider counts in percent: 30 becomes alpha 0.3, in the selected object and in the
    // palette's own fill colour.
    toolbox::DragSlider(slider, 30);
    toolbox::ReleaseSlider(slider);
    EXPECT_FLOAT_EQ(copy->fill.alpha, 0.3f);
    CGrgba fill;
    EXPECT_FLOAT_EQ(CSkToolPaletteGetFillColor(palette, &fill)->alpha, 0.3f) << "the palette's colour too";
    EXPECT_EQ(Command('what'), eventNotHandledErr);

    // Selecting with the arrow shows the object in the palette.
    ChooseTool(kToolArrow);
    // The original and its copy both cover this point, and the click goes to the copy in front.
    // The width menu proves it, since the copy has width 8 and the original 1.
    const toolbox::Point on = ViewPoint({120, 115});
    Press(on);
    Release(on);
    toolbox::ControlRef widthMenu = nullptr;
    ASSERT_EQ(toolbox::GetControlByID(palette, {kToolPaletteSignature, kLineWidthMenu}, &widthMenu), noErr);
    EXPECT_EQ(toolbox::GetMenuButtonValue(widthMenu), 5) << "the copy's width 8";
    EXPECT_EQ(CSkToolPaletteGetLineWidth(palette), 8) << "the palette's own width came from 'Wd08'";
}

// Compares single pixels of the rendered view at both zooms, with the points computed by
// ViewPoint, so the objects have to scale and scroll exactly as the image does.
TEST_F(DrawingTools, TheViewDrawsItsObjectsOverTheImageAtItsZoom)
{
    CSkObject* r = AddRect(CGRectMake(100, 1000, 60, 40), false);
    r->filled = 1;
    r->fill = {1, 0, 0, 1};
    for (float zoom : {1.0f, 2.0f}) {
        fView->ScaleBy(zoom);
        fView->ScrollTo({zoom == 1 ? 0.0 : 50.0, zoom == 1 ? 0.0 : 300.0});
        const toolbox::Size size = fView->ViewSize();
        toolbox::BitmapContext shot(int(size.width), int(size.height));
        fView->Render(shot);
        const toolbox::Point inside = ViewPoint({130, 1020}), outside = ViewPoint({90, 1020});
        EXPECT_EQ(shot.PixelAt(int(inside.x), int(inside.y)), 0xFF0000u) << "zoom " << zoom;
        EXPECT_NE(shot.PixelAt(int(outside.x), int(outside.y)), 0xFF0000u);
        // Both points lie near the rectangle's lower right corner, one just inside the outline and
        // one on it. At zoom 2 the left edge shows at x 150 and the fill point at x 262, which an
        // object drawn 60 view pixels wide would never reach.
        const toolbox::Point fill = ViewPoint({156, 1004}), stroke = ViewPoint({159.5, 1000.5});
        EXPECT_EQ(shot.PixelAt(int(fill.x), int(fill.y)), 0xFF0000u) << "it scales with the chart";
        EXPECT_EQ(shot.PixelAt(int(stroke.x), int(stroke.y)), 0u) << "its black outline";
    }
}

TEST_F(DrawingTools, TheDrawMenuCarriesTheCommands)
{
    toolbox::MenuRef menu = nullptr;
    ASSERT_EQ(toolbox::CreateMenuFromNib(kChartInterfaceFile, "DrawMenu", &menu), noErr);
    EXPECT_EQ(toolbox::GetMenuTitle(menu), "Draw");
    std::vector<FourCC> commands;
    // Menu items count from 1. An item without a command gives 0 and is skipped, and the check
    // below asks only that the listed commands are present, in any order.
    for (int i = 1; i <= toolbox::CountMenuItems(menu); ++i)
        if (FourCC c = toolbox::GetMenuItemCommandID(menu, i))
            commands.push_back(c);
    for (FourCC c : {FourCC('dTol'), FourCC('WdNn'), FourCC('Wd01'), FourCC('Wd16'), FourCC('Wd< '), FourCC('Wd> '),
                     FourCC('Cap1'), FourCC('Jon3'), FourCC('Stl2'), FourCC('Frnt'), FourCC('Back'), FourCC('Fwrd'),
                     FourCC('Bwrd'), FourCC('Dupl'), FourCC('S050'), FourCC('S100'), FourCC('S200')})
        EXPECT_NE(std::find(commands.begin(), commands.end(), c), commands.end()) << FourCCToString(c);
    toolbox::DisposeMenu(menu);
}

TEST_F(DrawingTools, ThePositionLabelOverTheBands)
{
    // At zoom 2 and unscrolled, an image row is half the view's y. The label depends on the band
    // under that row: a price carries a dollar sign, a MACD value does not, and outside the bands
    // there is no label.
    fView->ScaleBy(2);
    fView->ScrollTo({0, 0});
    const std::string price = fView->PositionLabel({100, 300});  // row 150 of the price band
    EXPECT_NE(price.find(" \u2022 $"), std::string::npos) << price;
    const std::string macd = fView->PositionLabel({100, 1000});  // row 500: the MACD band
    EXPECT_NE(macd.find(" \u2022 "), std::string::npos) << macd;
    EXPECT_EQ(macd.find("$"), std::string::npos);
    EXPECT_EQ(fView->PositionLabel({100, 20}), "") << "row 10 lies above every band";
    // Drawn while the pointer drags.
    Press({100, 300});
    Drag({110, 310});
    EXPECT_NE(fView->positionLabel.find(" \u2022 $"), std::string::npos);
    Release({110, 310});
}

}  // namespace

namespace {

// Finds an open chart by its window title, which is the symbol, and returns null if there is none.
// The tests use it both to get hold of a reopened chart and to wait until a closed one is gone.
TScrollWindow* ChartTitled(const std::string& title)
{
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        if (toolbox::GetWindowName(w) == kChartWindowName && toolbox::GetWindowTitle(w) == title)
            return static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty));
    return nullptr;
}

// Adds what saving and reopening need: a folder of its own, the service that opens chart
// documents, and hooks that stand in for the save dialog and the alerts. All of these are
// process-wide, so TearDown puts them back.
class DrawingToolsEndToEnd : public DrawingTools {
protected:
    void SetUp() override
    {
        // The process ID keeps test runs at the same time apart, and anything left from an earlier
        // run is removed, so the folder starts out empty.
        fFolder = fs::temp_directory_path() / ("vantrel-drawings-" + std::to_string(::getpid()));
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        fSavedApp = gAppWindows;
        gAppWindows.openIntradayChartDocument = OpenIntradayChartDocument;
        // The hook captures this fixture, so it must be taken out in TearDown before the fixture
        // goes away. Alerts are collected here so that a test can check for them.
        toolbox::SetAlertHook([this](const std::string& m, const std::string& e) { fAlerts.push_back(m + " " + e); });
        DrawingTools::SetUp();
    }
    void TearDown() override
    {
        // Charts opened from a document are not in fOpen unless the test got as far as adding
        // them. Those missing are added before the base class closes the list, each only once so
        // that none is closed twice.
        for (toolbox::WindowRef w : toolbox::WindowsInOrder())
            if (auto* chart = static_cast<TScrollWindow*>(toolbox::GetWindowProperty(w, kChartWindowProperty)))
                if (std::find(fOpen.begin(), fOpen.end(), chart) == fOpen.end())
                    fOpen.push_back(chart);
        DrawingTools::TearDown();
        // Handing over launch documents can leave this process listening for other instances, and
        // that must not carry on into the next test.
        toolbox::StopListeningForOtherInstances();
        toolbox::SetSaveDialogHook({});
        toolbox::SetAlertHook({});
        gAppWindows = fSavedApp;
        fs::remove_all(fFolder);
    }
    void SaveAs(const std::string& name)
    {
        // The hook runs after this function has returned, so it keeps its own copy of the name.
        toolbox::SetSaveDialogHook([this, name](const toolbox::SaveDialogOptions&) {
            return toolbox::SaveDialogReply{false, fFolder.string(), name, false};
        });
    }

    fs::path fFolder;
    AppWindowServices fSavedApp;
    std::vector<std::string> fAlerts;
};

// A graph document whose drawing colours are NaN or out of range: the NaN
// one is left out (it reached a float-to-int conversion in the palette and
// Qt's colour constructor), the other clamped, selected, synced into the
// palette and drawn.
TEST_F(DrawingToolsEndToEnd, ADocumentsBadColoursAreRefusedOrClamped)
{
    OpenPalette();
    ChooseTool(kToolRect);
    DragFromTo({300, 80}, {380, 180});
    ASSERT_EQ(Count(), 1);
    // The element below is a reference into this value, so it has to stay alive while the altered
    // copies are made.
    const toolbox::PlistValue saved = fView->SaveObjListToDictionnary();
    const toolbox::PlistValue& element = (*saved.asArray())[0];
    // Makes a copy of the saved object with one float overwritten in its packed data. The original
    // element is not touched, so each of the three objects has exactly one bad value.
    auto withColour = [&](size_t offset, float value) {
        toolbox::PlistValue::Data obj = *element.find(kToolsObjStructKey)->asData();
        bytes::PutF32(&obj[offset], value);
        toolbox::PlistValue::Dictionary d = *element.asDictionary();
        d[kToolsObjStructKey] = toolbox::PlistValue(obj);
        return toolbox::PlistValue(d);
    };
    const toolbox::PlistValue objects(toolbox::PlistValue::Array{
        withColour(20, std::numeric_limits<float>::quiet_NaN()),  // stroke red
        withColour(48, 7.5f),                                     // fill alpha
        withColour(36, -std::numeric_limits<float>::infinity()),  // fill red
    });
    const fs::path document = fFolder / "Colours.vtl";
    ASSERT_EQ(toolbox::WritePropertyListFile(document.string(), MakeGraphDocument(false, "IBM", objects)), noErr);
    fChart->Close();
    // The old chart must be gone first, because the search by title further down would otherwise
    // find it in place of the reopened one.
    ASSERT_TRUE(PumpUntil([] { return ChartTitled("IBM") == nullptr; }, 3000));
    fOpen.clear();

    // The reasons for leaving an object out go to the error stream, so opening has to happen
    // between the capture and its end.
    testing::internal::CaptureStderr();
    OpenIntradayChartDocument(CreateUinqueModule(kChartModuleType), [&] {
        // Static, because the lambda returns a pointer to it that is used after the lambda has
        // ended.
        static toolbox::FSRef ref{};
        toolbox::FSPathMakeRef(document.string(), &ref);
        return &ref;
    }());
    const std::string log = testing::internal::GetCapturedStderr();
    TScrollWindow* reopened = ChartTitled("IBM");
    ASSERT_NE(reopened, nullptr);
    fOpen.push_back(reopened);
    EXPECT_NE(log.find("drawing object 0 of the graph document is left out: a colour"), std::string::npos) << log;
    EXPECT_NE(log.find("drawing object 2 of the graph document is left out: a colour"), std::string::npos) << log;
    TScrollableView* view = reopened->GetScrollableView();
    // Objects 0 and 2 are refused, as infinity is treated like NaN. Object 1 had a finite alpha of
    // 7.5, which is brought down to 1.
    ASSERT_EQ(CountDrawObjs(&view->drawObjects), 1);
    const CSkObject* kept = view->drawObjects.first;
    EXPECT_FLOAT_EQ(kept->fill.alpha, 1.0f);
    // Selected by a click: the palette's sliders follow it, and it is drawn.
    fView = view;
    const CGRect b = GetDrawObjBounds(kept);
    const toolbox::Point on = ViewPoint({b.x + 1, b.y + b.height / 2});
    Press(on);
    Release(on);
    toolbox::ControlRef fillSlider = nullptr;
    ASSERT_EQ(toolbox::GetControlByID(sToolPaletteWindow, {kToolPaletteSignature, kFillAlphaSlider}, &fillSlider),
              noErr);
    // Alpha 1 is 100 on the slider's percent scale, so the palette was given the clamped value.
    EXPECT_EQ(toolbox::GetControlValue(fillSlider), 100);
    toolbox::BitmapContext picture(400, 300, toolbox::Origin::TopLeft);
    view->Draw(picture, {0, 0, 400, 300});
}

TEST_F(DrawingToolsEndToEnd, DrawingsSurviveTheDocumentAndShowInThePdf)
{
    // One tick a minute from 9:30 to 10:29, with prices running from 80 to 88 over and over, so
    // that the chart has an image behind the drawings.
    for (int i = 0; i < 60; ++i) {
        GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 9, 30) + UInt32(i) * 60, 80.0f + float(i % 9));
        tick.volume = 1000;
        SendPluginSpecificEvent(fChart->module, fChart->module->pluginID, kQuoteEventKind, &tick);
    }
    OpenPalette();
    ChooseTool(kToolLine);
    DragFromTo({40, 60}, {260, 200});
    ChooseTool(kToolRect);
    DragFromTo({300, 80}, {380, 180});
    ASSERT_EQ(Count(), 2);
    const toolbox::PlistValue saved = fView->SaveObjListToDictionnary();
    // The newest object comes first, so the line drawn earlier is the last. The bounds are copied
    // now because the objects go away when the chart closes.
    const CGRect lineBounds = GetDrawObjBounds(fView->drawObjects.last);
    const CGRect rectBounds = GetDrawObjBounds(fView->drawObjects.first);
    EXPECT_FALSE(fView->drawObjects.last->selected);
    EXPECT_TRUE(fView->drawObjects.first->selected);

    SaveAs("Drawn");
    fChart->HandleCommand({0, kChartSaveDocumentCommand, nullptr, 0});
    ASSERT_TRUE(fAlerts.empty()) << fAlerts[0];
    fs::path document;
    // The folder was empty before the save, so its one entry is the document, whatever extension
    // the chart gave it.
    for (const auto& entry : fs::directory_iterator(fFolder))
        document = entry.path();
    ASSERT_FALSE(document.empty());
    fChart->Close();
    ASSERT_TRUE(PumpUntil([] { return ChartTitled("IBM") == nullptr; }, 3000));
    fOpen.clear();

    // Reopened from the command line, once start-up is done.
    std::string path = document.string();
    char program[] = "vantrel";
    char* argv[] = {program, path.data()};
    // False means that no other running instance took the document, so this process has to open
    // it.
    ASSERT_FALSE(HandLaunchDocumentsToRunningInstance(2, argv));
    OpenLaunchDocuments();
    TScrollWindow* reopened = ChartTitled("IBM");
    ASSERT_NE(reopened, nullptr);
    fOpen.push_back(reopened);
    TScrollableView* view = reopened->GetScrollableView();
    ASSERT_EQ(CountDrawObjs(&view->drawObjects), 2);
    const CSkObject* rect = view->drawObjects.first;
    const CSkObject* line = view->drawObjects.last;
    EXPECT_EQ(GetDrawObjShapeType(rect), kCSkRect);
    EXPECT_EQ(GetDrawObjShapeType(line), kCSkLine);
    EXPECT_EQ(GetDrawObjBounds(rect), rectBounds);
    EXPECT_EQ(GetDrawObjBounds(line), lineBounds);
    EXPECT_TRUE(rect->selected) << "the selection kept";
    EXPECT_FALSE(line->selected);
    // The link from object to view cannot come from the file. It must point to the new view, since
    // the old one is gone.
    EXPECT_EQ(rect->view, view);
    EXPECT_EQ(view->SaveObjListToDictionnary(), saved) << "the same objects, byte for byte";

    // Exported: the page shows the objects over the image.
    for (int i = 0; i < 60; ++i) {
        GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 9, 30) + UInt32(i) * 60, 80.0f + float(i % 9));
        SendPluginSpecificEvent(reopened->module, reopened->module->pluginID, kQuoteEventKind, &tick);
    }
    SaveAs("Exported");
    reopened->HandleCommand({0, kChartExportPDFCommand, nullptr, 0});
    const fs::path pdf = fFolder / "Exported.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    const fs::path prefix = fFolder / "page";
    // At 72 dots per inch a point on the page is one pixel, so page positions equal image
    // positions, 5000 by 1200. Smoothing is off to keep the lines fully dark. The test needs
    // pdftoppm to be installed.
    const std::string command =
        "pdftoppm -r 72 -singlefile -aa no -aaVector no '" + pdf.string() + "' '" + prefix.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    charttest::Ppm page;
    ASSERT_TRUE(charttest::ReadPpm(prefix.string() + ".ppm", &page));
    ASSERT_EQ(page.width, 5000);
    ASSERT_EQ(page.height, 1200);
    const toolbox::BitmapContext* image = view->GetImageRef();
    auto dark = [](const unsigned char* p) { return p[0] < 60 && p[1] < 60 && p[2] < 60; };
    // Rows count from the top here, as on the page, while the saved bounds count y from the
    // bottom. That is why the loop subtracts from 1200.
    auto imageDark = [image](int x, int row) {
        const uint32_t p = image->PixelAtRow(x, row);
        return (p >> 16 & 0xFF) < 60 && (p >> 8 & 0xFF) < 60 && (p & 0xFF) < 60;
    };
    // Along the line's middle and the rectangle's left edge: black on the
    // page where the image itself is not.
    int lineInk = 0, rectInk = 0, samples = 0;
    // The line runs down to the right, so its y falls from the top of its bounds as t grows. With
    // t at 0.5, x is 150 and the row is 130. The ends are left out.
    for (int i = 1; i < 20; ++i) {
        const double t = i / 20.0;
        const int x = int(std::lround(lineBounds.x + t * lineBounds.width));
        const int row = int(std::lround(1200 - (lineBounds.y + lineBounds.height - t * lineBounds.height)));
        const int ex = int(std::lround(rectBounds.x));
        const int erow = int(std::lround(1200 - (rectBounds.y + t * rectBounds.height)));
        // The selected rectangle's grabber 4 covers its edge's middle.
        if (imageDark(x, row) || imageDark(ex, erow) || i == 10)
            continue;
        ++samples;
        bool near = false;
        // Rounding can put the line one row off, so its neighbours count too. The rectangle's edge
        // gets the same leeway with one column to the right.
        for (int d = -1; d <= 1; ++d)
            near |= dark(page.At(x, row + d));
        lineInk += near ? 1 : 0;
        rectInk += dark(page.At(ex, erow)) || dark(page.At(ex + 1, erow)) ? 1 : 0;
    }
    // With the middle left out at most 18 samples remain. Without this check the two below would
    // pass even if every sample had been skipped.
    EXPECT_GT(samples, 10);
    EXPECT_EQ(lineInk, samples);
    EXPECT_EQ(rectInk, samples);
    // Inside the rectangle: its white fill, whatever the image had there.
    const unsigned char* inside =
        page.At(int(rectBounds.x + rectBounds.width / 2), int(1200 - (rectBounds.y + rectBounds.height / 2)));
    EXPECT_GT(inside[0], 240);
    EXPECT_GT(inside[2], 240);
}

}  // namespace
