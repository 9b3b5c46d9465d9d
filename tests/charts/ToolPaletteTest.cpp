// The drawing tool palette: one window, its storage, the tool buttons,
// and what each command stores and sends to the front window.
#include "charts/DrawObjects.h"
#include "charts/ToolPalette.h"

#include "tests/support/TestSupport.h"
#include "toolbox/ColorPicker.h"
#include "toolbox/MenuButtons.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using testsupport::PumpUntil;

namespace {

// Drives the palette from outside and checks two results of each action: what the palette's
// storage holds and which commands reach a document window. That window is shown and selected
// before the palette opens, so it is the front window the palette sends to, and its handler
// records each command ID in order of arrival. Tests act through command events, control hits,
// slider drags or close requests, then read the storage, the controls and the record. The record
// runs on through a test, so a step that needs only its own commands clears it first.
class ToolPalette : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        ASSERT_EQ(toolbox::CreateNewWindow(toolbox::WindowClass::Document, {100, 100, 300, 400}, &fFront), noErr);
        toolbox::InstallEventHandler(
            toolbox::GetWindowEventTarget(fFront),
            [this](toolbox::EventHandlerCallRef, toolbox::Event& e) {
                sent.push_back(toolbox::GetCommandFromEvent(e)->commandID);
                return OSStatus(noErr);
            },
            {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess}});
        toolbox::ShowWindow(fFront);
        toolbox::SelectWindow(fFront);
        fPalette = CSkToolPalette("graph");
        ASSERT_NE(fPalette, nullptr);
    }
    // The colour picker hook is set by a free function and would outlast the test, so it is
    // emptied here. The front window goes last, after the palette that sends to it.
    void TearDown() override
    {
        CloseToolPalette();
        toolbox::SetColorPickerHook({});
        toolbox::DisposeWindow(fFront);
    }
    void Command(FourCC id)
    {
        toolbox::Event e = toolbox::MakeCommandEvent(id);
        toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(fPalette));
    }
    toolbox::ControlRef Control(SInt32 id)
    {
        toolbox::ControlRef c = nullptr;
        toolbox::GetControlByID(fPalette, {kToolPaletteSignature, id}, &c);
        return c;
    }
    // This is the live record, not a copy: tests write through it to give a command its starting
    // state.
    ToolPaletteStorage* Storage()
    {
        return static_cast<ToolPaletteStorage*>(toolbox::GetWindowProperty(fPalette, kToolPaletteStorageProperty));
    }

    toolbox::WindowRef fFront = nullptr;
    toolbox::WindowRef fPalette = nullptr;
    std::vector<FourCC> sent;
};

TEST_F(ToolPalette, OneWindowWithTheStartingValues)
{
    EXPECT_EQ(CSkToolPalette("graph"), fPalette);
    int palettes = 0;
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        palettes += toolbox::GetWindowName(w) == kToolPaletteWindowName ? 1 : 0;
    EXPECT_EQ(palettes, 1);
    EXPECT_EQ(toolbox::GetWindowClass(fPalette), toolbox::WindowClass::Floating);
    EXPECT_EQ(CSkToolPaletteGetTool(fPalette), kToolLine);
    EXPECT_EQ(toolbox::GetControlValue(Control(kToolLine)), 1);
    EXPECT_EQ(CSkToolPaletteGetLineWidth(fPalette), 4);
    CGrgba stroke, fill;
    EXPECT_EQ(*CSkToolPaletteGetStrokeColor(fPalette, &stroke), (CGrgba{0, 0, 0, 1}));
    EXPECT_EQ(*CSkToolPaletteGetFillColor(fPalette, &fill), (CGrgba{1, 1, 1, 1}));
    EXPECT_EQ(CSkToolPaletteGetFilled(fPalette), 1);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineWidthMenu)), 4) << "4 points is the fourth item";
    // Cap and join menus count items from 1 while the stored values count from 0, so item 2 stands
    // for the stored value 1.
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineCapMenu)), 2);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineJoinMenu)), 2);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineStyleMenu)), 1);
    // Opening the palette and filling its controls must not look like a change by the user.
    EXPECT_TRUE(sent.empty());
}

TEST_F(ToolPalette, EachCommandStoresAndSendsItsChange)
{
    ToolPaletteStorage* s = Storage();
    // The step down takes one off and stops at 0: 1 gives 0, 0 stays 0, and 2.5 gives 1.5 with its
    // fraction kept. The step up may pass the widths that have an item, 16 to 17. The change is
    // sent even when the width stays the same, as in the row from 0 to 0.
    const struct {
        float widthBefore;
        FourCC command;
        float width;
        FourCC change;
    } widths[] = {
        {4, 'Wd01', 1, 'LwCh'}, {4, 'Wd16', 16, 'LwCh'}, {4, 'WdNn', 0, 'LwCh'}, {1, 'Wd< ', 0, 'LwCh'},
        {0, 'Wd< ', 0, 'LwCh'}, {16, 'Wd> ', 17, 'LwCh'}, {2.5f, 'Wd< ', 1.5f, 'LwCh'},
    };
    for (const auto& c : widths) {
        s->lineWidth = c.widthBefore;
        sent.clear();
        Command(c.command);
        EXPECT_EQ(s->lineWidth, c.width);
        EXPECT_EQ(sent, std::vector<FourCC>{c.change});
    }
    EXPECT_EQ(LineWidthToMenuItem(17), 0) << "17 has no item";
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineWidthMenu)), 4) << "the palette's menus stay as they were";

    const struct {
        FourCC command;
        UInt8 ToolPaletteStorage::*field;
        UInt8 value;
        FourCC change;
    } bytes[] = {{'Cap1', &ToolPaletteStorage::lineCap, 0, 'LcCh'}, {'Cap3', &ToolPaletteStorage::lineCap, 2, 'LcCh'},
                 {'Jon1', &ToolPaletteStorage::lineJoin, 0, 'LjCh'}, {'Jon3', &ToolPaletteStorage::lineJoin, 2, 'LjCh'}};
    for (const auto& c : bytes) {
        sent.clear();
        Command(c.command);
        EXPECT_EQ(s->*c.field, c.value);
        EXPECT_EQ(sent, std::vector<FourCC>{c.change});
    }
    sent.clear();
    Command('Stl2');
    EXPECT_EQ(s->lineStyle, kLineStyleDashed);
    // The two slider commands pass on under their own codes, while an unknown code sends nothing.
    // The record is not cleared between these four commands, so their order is checked too.
    Command('Ssld');
    Command('Fsld');
    Command('xxxx');
    EXPECT_EQ(sent, (std::vector<FourCC>{'LsCh', 'Ssld', 'Fsld'}));

    // A menu button's item goes the same way.
    sent.clear();
    ASSERT_EQ(toolbox::ChooseMenuButtonItem(Control(kLineWidthMenu), 3), noErr);
    // Item numbers are not widths: item 3 is 2 points, item 4 is 4 and item 5 is 8.
    EXPECT_EQ(s->lineWidth, 2);
    EXPECT_EQ(sent, std::vector<FourCC>{'LwCh'});
}

TEST_F(ToolPalette, ColoursKeepTheirAlphaAndACancelSendsNothing)
{
    ToolPaletteStorage* s = Storage();
    // The picker below answers with alpha 1, so a stored alpha other than 1 is needed to show that
    // only the red, green and blue are taken over.
    s->stroke.alpha = 0.3f;
    toolbox::SetColorPickerHook([](const toolbox::Color&) -> std::optional<toolbox::Color> {
        return toolbox::Color{1, 0, 0, 1};
    });
    Command('StrC');
    EXPECT_EQ(s->stroke, (CGrgba{1, 0, 0, 0.3f}));
    EXPECT_EQ(sent, std::vector<FourCC>{'SCCh'});
    // An empty answer from the hook stands for a cancelled picker.
    toolbox::SetColorPickerHook([](const toolbox::Color&) -> std::optional<toolbox::Color> { return std::nullopt; });
    sent.clear();
    Command('FilC');
    Command('StrC');
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(s->fill, (CGrgba{1, 1, 1, 1}));
    EXPECT_EQ(s->stroke, (CGrgba{1, 0, 0, 0.3f}));
}

TEST_F(ToolPalette, ToolButtonsAndSliders)
{
    SendControlEventHit(Control(kToolFibArcs));
    EXPECT_EQ(CSkToolPaletteGetTool(fPalette), kToolFibArcs);
    // The buttons behave as one group: choosing a tool must also switch off the line tool that was
    // on at the start. The loop relies on the tool IDs being consecutive.
    for (SInt32 i = kToolArrow; i <= kToolFibFan; ++i)
        EXPECT_EQ(toolbox::GetControlValue(Control(i)), i == kToolFibArcs ? 1 : 0) << i;
    // Any other control's hit changes nothing.
    toolbox::Event hit(toolbox::kEventClassControl, toolbox::kEventControlHit);
    toolbox::ControlRef slider = Control(kStrokeAlphaSlider);
    hit.Set(toolbox::kEventParamDirectObject, toolbox::typeControlRef, slider);
    // The handler is called directly with the slider as the control hit, so a control ID that is
    // no tool must leave the chosen tool alone.
    ControlEventHandler(nullptr, hit, fPalette);
    EXPECT_EQ(CSkToolPaletteGetTool(fPalette), kToolFibArcs);
    EXPECT_EQ(MapToolToShape(kToolFibArcs), kCSkFibArcs);

    // The sliders report while they are dragged; the palette stores nothing of them.
    toolbox::DragSlider(slider, 40);
    toolbox::DragSlider(Control(kFillAlphaSlider), 20);
    toolbox::ReleaseSlider(slider);
    // Two drags and one release give just two commands, so letting go of the stroke slider adds
    // none.
    EXPECT_EQ(sent, (std::vector<FourCC>{'Ssld', 'Fsld'}));
    EXPECT_EQ(Storage()->stroke.alpha, 1);

    // An object's attributes show without being stored.
    CSkObject obj{};
    obj.lineWidth = 8;
    obj.lineCap = 2;
    obj.lineJoin = 0;
    obj.lineStyle = kLineStyleDashed;
    obj.stroke.alpha = 0.255f;
    obj.fill.alpha = 0.5f;
    CSkToolPaletteSyncPopups(&obj);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineWidthMenu)), 5);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineCapMenu)), 3);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineJoinMenu)), 1);
    EXPECT_EQ(toolbox::GetMenuButtonValue(Control(kLineStyleMenu)), 2);
    // An alpha of 0.255 shows as 25, not 26: the slider holds whole percents.
    EXPECT_EQ(toolbox::GetControlValue(slider), 25);
    EXPECT_EQ(toolbox::GetControlValue(Control(kFillAlphaSlider)), 50);
    EXPECT_EQ(CSkToolPaletteGetLineWidth(fPalette), 4);
}

TEST_F(ToolPalette, FadesAndClosing)
{
    // The platform may send crossings of its own meanwhile: each fade is
    // seen reaching its end.
    PumpUntil([] { return false; }, 300);  // the platform's own crossings of a new window
    // False is the pointer leaving, which fades the palette to 0.4; true, further down, is its
    // return, which brings it back to 1.
    toolbox::SendMouseCrossing(fPalette, false);
    EXPECT_TRUE(toolbox::IsWindowFading(fPalette));
    EXPECT_TRUE(PumpUntil([this] { return toolbox::GetWindowAlpha(fPalette) < 0.45f; }, 3000));
    EXPECT_FLOAT_EQ(toolbox::GetWindowAlpha(fPalette), 0.4f);
    toolbox::SendMouseCrossing(fPalette, true);
    EXPECT_TRUE(PumpUntil([this] { return toolbox::GetWindowAlpha(fPalette) > 0.95f; }, 3000));
    EXPECT_FLOAT_EQ(toolbox::GetWindowAlpha(fPalette), 1.0f);

    // A width other than the starting 4 shows that neither the fallback nor the reopened palette
    // picks up the closed one's value.
    Storage()->lineWidth = 9;
    toolbox::SendWindowCloseRequest(fPalette);
    EXPECT_EQ(sToolPaletteWindow, nullptr);
    EXPECT_FALSE(toolbox::IsValidWindowRef(fPalette));
    EXPECT_EQ(CSkToolPaletteGetLineWidth(sToolPaletteWindow), 4) << "no palette: the starting values";
    // The getters accept a null window, so callers can ask for the tool or width with no palette
    // open.
    EXPECT_EQ(CSkToolPaletteGetTool(nullptr), kToolLine);
    fPalette = CSkToolPalette("graph");
    ASSERT_NE(fPalette, nullptr);
    EXPECT_EQ(CSkToolPaletteGetLineWidth(fPalette), 4) << "a new palette starts afresh";
}

}  // namespace
