// The drawing tool palette: its storage, its controls and the change
// commands it sends to the front chart window.
#include "charts/ToolPalette.h"

#include "charts/DrawObjects.h"
#include "toolbox/MenuButtons.h"

#include <cmath>
#include <initializer_list>
#include <new>

// Runs the single drawing palette, whose tool, line settings and colours live in a heap block
// attached to the window as a property. Opening the window creates the block, hooks up the
// controls and sets them to match; the close event frees it. A width, cap, join or style command
// writes its value into the block, then sends a change command to the front non-floating window;
// tool buttons only update the block, and sliders only send. The getters fall back to the starting
// values when there is no palette. PaletteControl works through this variable, so it must be set
// before the controls are looked up.
toolbox::WindowRef sToolPaletteWindow = nullptr;

namespace {

// Serves twice: copied into each new storage block, and read directly by the getters when the
// palette is null or closed.
const ToolPaletteStorage kInitialStorage = {kToolLine, 4.0f, 1, 1, kLineStyleSolid, {0, 0, 0, 1}, {1, 1, 1, 1}, 1};

// Null for a null or closed window, and after the close handler has cleared the property, so
// callers must test the result.
ToolPaletteStorage* Storage(toolbox::WindowRef palette)
{
    if (!palette || !toolbox::IsValidWindowRef(palette))
        return nullptr;
    return static_cast<ToolPaletteStorage*>(toolbox::GetWindowProperty(palette, kToolPaletteStorageProperty));
}

// The reference points into the live block, so it must not be kept past the closing of the
// palette.
const ToolPaletteStorage& Read(toolbox::WindowRef palette)
{
    const ToolPaletteStorage* s = Storage(palette);
    return s ? *s : kInitialStorage;
}

toolbox::ControlRef PaletteControl(SInt32 id)
{
    toolbox::ControlRef c = nullptr;
    if (!toolbox::IsValidWindowRef(sToolPaletteWindow) ||
        toolbox::GetControlByID(sToolPaletteWindow, {kToolPaletteSignature, id}, &c) != noErr)
        return nullptr;
    return c;
}

// The command carries its code and no value, so a receiver that wants the new setting has to ask
// the getters or the control for it.
void SendToFrontWindow(FourCC command)
{
    toolbox::WindowRef front = toolbox::FrontNonFloatingWindow();
    if (!front)
        return;
    const toolbox::HICommand hi{0, command, nullptr, 0};
    SendWindowCommandEvent(front, &hi);
}

// The items of the menu buttons; their values are the item numbers.
void BuildMenus()
{
    // The order of the items is fixed by InternalSyncPopups, which selects by item number: the
    // widths must stay in the order of LineWidthToMenuItem, and a stored cap or join of 2 selects
    // item 3.
    const struct {
        SInt32 id;
        std::initializer_list<toolbox::MenuButtonItem> items;
    } kMenus[] = {
        {kLineWidthMenu,
         {{"No line", 'WdNn'}, {"1 pt", 'Wd01'}, {"2 pt", 'Wd02'}, {"4 pt", 'Wd04'}, {"8 pt", 'Wd08'}, {"16 pt", 'Wd16'}}},
        {kLineCapMenu, {{"Butt cap", 'Cap1'}, {"Round cap", 'Cap2'}, {"Square cap", 'Cap3'}}},
        {kLineJoinMenu, {{"Miter join", 'Jon1'}, {"Round join", 'Jon2'}, {"Bevel join", 'Jon3'}}},
        {kLineStyleMenu, {{"Solid", 'Stl1'}, {"Dashed", 'Stl2'}}},
    };
    for (const auto& menu : kMenus)
        if (toolbox::ControlRef c = PaletteControl(menu.id))
            toolbox::SetMenuButtonItems(c, std::vector<toolbox::MenuButtonItem>(menu.items));
}

// Fading out stops at 0.4, so the palette stays visible when the mouse leaves it. Fading in starts
// at 0.5 and ends fully opaque.
void Fade(toolbox::WindowRef window, bool in)
{
    // One tick between steps.
    toolbox::FadeWindowAlpha(window, in ? std::vector<float>{0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}
                                        : std::vector<float>{0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f},
                             17);
}

}  // namespace

// Returns null when memory runs out. The caller owns the block until it is attached to a window;
// from then on the window's close handler deletes it.
ToolPaletteStorage* NewToolPaletteStorage()
{
    auto* s = new (std::nothrow) ToolPaletteStorage{};
    if (s)
        *s = kInitialStorage;
    return s;
}

// Opens the palette, or returns the one already open without showing it again or resetting its
// settings. Null means that the window or its storage could not be created.
toolbox::WindowRef CSkToolPalette(const char* nibName)
{
    if (toolbox::IsValidWindowRef(sToolPaletteWindow))
        return sToolPaletteWindow;
    sToolPaletteWindow = nullptr;
    toolbox::WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib(nibName ? nibName : "graph", kToolPaletteWindowName, &window) != noErr ||
        !window)
        return nullptr;
    ToolPaletteStorage* storage = NewToolPaletteStorage();
    if (!storage) {
        // The storage is not attached yet and no handler is installed, so disposing of the window
        // is all the cleanup needed.
        toolbox::DisposeWindow(window);
        return nullptr;
    }
    toolbox::SetWindowProperty(window, kToolPaletteStorageProperty, storage);
    // Set before the controls are prepared: PaletteControl, and with it BuildMenus and
    // InternalSyncPopups, finds nothing while this is null.
    sToolPaletteWindow = window;
    const OSStatus installed = toolbox::InstallEventHandler(
        toolbox::GetWindowEventTarget(window), GetToolPaletteEventHandlerUPP(),
        {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess},
         {toolbox::kEventClassWindow, toolbox::kEventWindowClickContentRgn},
         {toolbox::kEventClassWindow, toolbox::kEventWindowClose},
         {toolbox::kEventClassMouse, toolbox::kEventMouseEntered},
         {toolbox::kEventClassMouse, toolbox::kEventMouseExited}},
        window);
    if (installed == noErr) {
        // Tool numbers double as control IDs, so the stored tool directly names the button to
        // switch on.
        if (toolbox::ControlRef tool = PaletteControl(storage->tool))
            toolbox::SetControlValue(tool, 1);
        for (SInt32 id = 1; id <= 11; ++id)
            if (toolbox::ControlRef c = PaletteControl(id))
                toolbox::InstallEventHandler(toolbox::GetControlEventTarget(c), ControlEventHandler,
                                             {{toolbox::kEventClassControl, toolbox::kEventControlHit}}, window);
        // The menus get their items first, then the selection: the starting width 4 selects item
        // 4, "4 pt".
        BuildMenus();
        InternalSyncPopups(storage->lineWidth, storage->lineCap, storage->lineJoin, storage->lineStyle);
        // The sliders report while they are dragged.
        for (SInt32 id : {kStrokeAlphaSlider, kFillAlphaSlider})
            if (toolbox::ControlRef c = PaletteControl(id))
                toolbox::SetSliderLiveAction(c, [](toolbox::ControlRef slider) { SliderControlActionProc(slider, 0); });
        // The enter and exit events that drive the fade come from this tracking region.
        toolbox::SetWindowMouseTrackingRegion(window, kToolPaletteTrackingSignature, 0, true);
    }
    toolbox::ShowWindow(window);
    return window;
}

void CloseToolPalette()
{
    // The close event reaches ToolPaletteEventHandler, which frees the storage and clears the
    // variable. If the window is still valid after the request, the variable keeps it, so the
    // palette can still be found.
    if (toolbox::IsValidWindowRef(sToolPaletteWindow))
        toolbox::SendWindowCloseRequest(sToolPaletteWindow);
    if (!toolbox::IsValidWindowRef(sToolPaletteWindow))
        sToolPaletteWindow = nullptr;
}

int CSkToolPaletteGetTool(toolbox::WindowRef palette)
{
    return Read(palette).tool;
}

float CSkToolPaletteGetLineWidth(toolbox::WindowRef palette)
{
    return Read(palette).lineWidth;
}

UInt8 CSkToolPaletteGetLineCap(toolbox::WindowRef palette)
{
    return Read(palette).lineCap;
}

UInt8 CSkToolPaletteGetLineJoin(toolbox::WindowRef palette)
{
    return Read(palette).lineJoin;
}

int CSkToolPaletteGetLineStyle(toolbox::WindowRef palette)
{
    return Read(palette).lineStyle;
}

UInt8 CSkToolPaletteGetFilled(toolbox::WindowRef palette)
{
    return Read(palette).filled;
}

// Returns the pointer it was given, so the call can be used inside an expression; a null pointer
// is passed back with nothing written.
CGrgba* CSkToolPaletteGetStrokeColor(toolbox::WindowRef palette, CGrgba* color)
{
    if (color)
        *color = Read(palette).stroke;
    return color;
}

CGrgba* CSkToolPaletteGetFillColor(toolbox::WindowRef palette, CGrgba* color)
{
    if (color)
        *color = Read(palette).fill;
    return color;
}

// Does nothing without an open palette or a colour. Unlike the colour commands, it sends no change
// command to the front window.
void CSkToolPaletteSetStrokeColor(toolbox::WindowRef palette, const CGrgba* color)
{
    if (ToolPaletteStorage* s = Storage(palette); s && color)
        s->stroke = *color;
}

void CSkToolPaletteSetFillColor(toolbox::WindowRef palette, const CGrgba* color)
{
    if (ToolPaletteStorage* s = Storage(palette); s && color)
        s->fill = *color;
}

// Applies width, cap, join and both colours; the line style and the filled switch are left to the
// caller. A null palette gives the starting values, and a cap or join code other than 1 or 2 gives
// butt or miter.
void CSkToolPaletteSetContextState(toolbox::DrawContext* context, toolbox::WindowRef palette)
{
    if (!context)
        return;
    const ToolPaletteStorage& s = Read(palette);
    context->SetLineWidth(s.lineWidth);
    context->SetLineCap(s.lineCap == 1 ? toolbox::LineCap::Round
                        : s.lineCap == 2 ? toolbox::LineCap::Square
                                         : toolbox::LineCap::Butt);
    context->SetLineJoin(s.lineJoin == 1 ? toolbox::LineJoin::Round
                         : s.lineJoin == 2 ? toolbox::LineJoin::Bevel
                                           : toolbox::LineJoin::Miter);
    context->SetStrokeColor(ToColor(s.stroke));
    context->SetFillColor(ToColor(s.fill));
}

// Shapes are numbered one below the tools, so tool 3 gives shape 2.
int MapToolToShape(int tool)
{
    return tool - 1;
}

// The exact comparison works because the menu commands store these same whole numbers. Width 4
// gives item 4; width 3, reachable with the step commands, has no item and gives 0.
int LineWidthToMenuItem(float width)
{
    const float kWidths[] = {0, 1, 2, 4, 8, 16};
    for (int i = 0; i < 6; ++i)
        if (width == kWidths[i])
            return i + 1;
    return 0;
}

// Cap and join are stored from 0 and need 1 added to become item numbers; the style is used as the
// item number unchanged. Only the controls are set here, not the storage.
void InternalSyncPopups(float width, UInt8 cap, UInt8 join, int style)
{
    const std::pair<SInt32, int> values[] = {
        {kLineWidthMenu, LineWidthToMenuItem(width)}, {kLineCapMenu, cap + 1}, {kLineJoinMenu, join + 1},
        {kLineStyleMenu, style}};
    for (const auto& [id, value] : values)
        if (toolbox::ControlRef c = PaletteControl(id))
            toolbox::SetMenuButtonValue(c, value);
}

void SyncAlphaSliders(float strokeAlpha, float fillAlpha)
{
    if (toolbox::ControlRef c = PaletteControl(kStrokeAlphaSlider))
        toolbox::SetControlValue(c, int32_t(std::trunc(strokeAlpha * 100)));
    if (toolbox::ControlRef c = PaletteControl(kFillAlphaSlider))
        toolbox::SetControlValue(c, int32_t(std::trunc(fillAlpha * 100)));
}

// Shows an object's settings in the palette's controls. The storage is not written, so the getters
// still return the palette's own values.
void CSkToolPaletteSyncPopups(const CSkObject* obj)
{
    if (!obj)
        return;
    InternalSyncPopups(obj->lineWidth, obj->lineCap, obj->lineJoin, obj->lineStyle);
    SyncAlphaSliders(obj->stroke.alpha, obj->fill.alpha);
}

// Mouse and close events are acted on but reported as not handled, so that their normal processing
// goes on. Only a recognised command returns noErr.
OSStatus ToolPaletteEventHandler(toolbox::EventHandlerCallRef, toolbox::Event& event, void* data)
{
    auto window = static_cast<toolbox::WindowRef>(data);
    const FourCC eventClass = event.eventClass();
    const UInt32 kind = event.kind();
    if (eventClass == toolbox::kEventClassMouse) {
        Fade(window, kind == toolbox::kEventMouseEntered);
        return eventNotHandledErr;
    }
    if (eventClass == toolbox::kEventClassWindow && kind == toolbox::kEventWindowClose) {
        delete Storage(window);
        // Cleared right after the delete, so a later look-up on this window finds null and not the
        // freed block.
        toolbox::SetWindowProperty(window, kToolPaletteStorageProperty, nullptr);
        if (sToolPaletteWindow == window)
            sToolPaletteWindow = nullptr;
        return eventNotHandledErr;  // the window closes as usual
    }
    if (eventClass != toolbox::kEventClassCommand || kind != toolbox::kEventCommandProcess)
        return eventNotHandledErr;
    ToolPaletteStorage* s = Storage(window);
    const auto command = toolbox::GetCommandFromEvent(event);
    if (!s || !command)
        return eventNotHandledErr;
    // Stays 0 when there is nothing to announce; the command still counts as handled.
    FourCC change = 0;
    switch (command->commandID) {
    case 'Wd01': s->lineWidth = 1; change = kLineWidthChanged; break;
    case 'Wd02': s->lineWidth = 2; change = kLineWidthChanged; break;
    case 'Wd04': s->lineWidth = 4; change = kLineWidthChanged; break;
    case 'Wd08': s->lineWidth = 8; change = kLineWidthChanged; break;
    case 'Wd16': s->lineWidth = 16; change = kLineWidthChanged; break;
    case 'WdNn': s->lineWidth = 0; change = kLineWidthChanged; break;
    // Steps down by 1 and stops at 0, the "No line" width. The change is announced even when the
    // width was already 0.
    case 'Wd< ':
        if (s->lineWidth > 0)
            s->lineWidth -= 1;
        change = kLineWidthChanged;
        break;
    case 'Wd> ': s->lineWidth += 1; change = kLineWidthChanged; break;
    case 'Cap1': s->lineCap = 0; change = kLineCapChanged; break;
    case 'Cap2': s->lineCap = 1; change = kLineCapChanged; break;
    case 'Cap3': s->lineCap = 2; change = kLineCapChanged; break;
    case 'Jon1': s->lineJoin = 0; change = kLineJoinChanged; break;
    case 'Jon2': s->lineJoin = 1; change = kLineJoinChanged; break;
    case 'Jon3': s->lineJoin = 2; change = kLineJoinChanged; break;
    case 'Stl1': s->lineStyle = kLineStyleSolid; change = kLineStyleChanged; break;
    case 'Stl2': s->lineStyle = kLineStyleDashed; change = kLineStyleChanged; break;
    // A cancelled picker changes nothing and so sends nothing.
    case 'StrC': change = PickSomeColor(&s->stroke) == noErr ? FourCC(kStrokeColorChanged) : FourCC(0); break;
    case 'FilC': change = PickSomeColor(&s->fill) == noErr ? FourCC(kFillColorChanged) : FourCC(0); break;
    // The slider commands store nothing in the block; they only pass on the news that a slider
    // moved.
    case 'Ssld': change = kStrokeSliderMoved; break;
    case 'Fsld': change = kFillSliderMoved; break;
    default: return eventNotHandledErr;
    }
    if (change)
        SendToFrontWindow(change);
    // Taken here: nothing behind the palette should apply it once more.
    return noErr;
}

toolbox::EventHandlerUPP GetToolPaletteEventHandlerUPP()
{
    static const toolbox::EventHandlerUPP sUPP = ToolPaletteEventHandler;
    return sUPP;
}

// Makes the tool buttons act as one radio group. Hits on controls outside the tool range change
// nothing, and every hit is reported as not handled so the control's usual processing continues.
OSStatus ControlEventHandler(toolbox::EventHandlerCallRef, toolbox::Event& event, void* data)
{
    auto window = static_cast<toolbox::WindowRef>(data);
    toolbox::ControlRef control = nullptr;
    if (event.GetParameter(toolbox::kEventParamDirectObject, toolbox::typeControlRef, &control, sizeof control) !=
            noErr ||
        !control)
        return eventNotHandledErr;
    const SInt32 n = toolbox::GetControlID(control).id;
    ToolPaletteStorage* s = Storage(window);
    if (s && n >= kToolArrow && n <= kToolFibFan) {
        s->tool = n;
        // The clicked button is set again along with the rest, so exactly one stays on whatever
        // the click did to it. The loop ends at the first missing ID, so the buttons' IDs must run
        // without a gap.
        for (SInt32 i = kToolArrow; i <= kToolFibFan; ++i) {
            toolbox::ControlRef button = nullptr;
            if (toolbox::GetControlByID(window, {kToolPaletteSignature, i}, &button) != noErr)
                break;
            toolbox::SetControlValue(button, i == n ? 1 : 0);
        }
    }
    return eventNotHandledErr;
}

// Called repeatedly during a drag, so the front window hears of each reported movement and not
// just the final position.
void SliderControlActionProc(toolbox::ControlRef slider, short)
{
    const SInt32 id = toolbox::GetControlID(slider).id;
    if (id == kStrokeAlphaSlider)
        SendToFrontWindow(kStrokeSliderMoved);
    else if (id == kFillAlphaSlider)
        SendToFrontWindow(kFillSliderMoved);
}
