// The ticker band: a strip 18 pixels high along the bottom of the main
// screen in which the quotes of every intraday symbol scroll from right to
// left, two pixels a frame at 28 frames a second, one segment per symbol
// coloured by the day's change. At most one band is open; it reads the
// engine's intraday list and registers nothing.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Text.h"
#include "toolbox/CustomViews.h"
#include "toolbox/Drawing.h"
#include "toolbox/Windows.h"

#include <memory>
#include <string>
#include <vector>

struct TickerLLRec;

constexpr const char* kTickerViewClassID = "VantrelTickerView";
constexpr OSType kTickerBandWindowType = 'TikV';
enum { kTickerBandHeight = 18, kTickerBandStep = 2 };
// The band's colour, as its window's interface file has it.
constexpr toolbox::Color kTickerBandBackground{0xf4 / 255.0, 0xf4 / 255.0, 0xee / 255.0, 1};

// One segment on screen, with the keys of its dictionary.
struct TickerSegment {
    std::string text;
    SInt32 width = 0;   // pixels, when appended
    SInt32 offset = -1; // of its left end from the view's right edge; negative inside
    UInt16 red = 0, green = 0, blue = 0;
    // The text drawn once, as the band shows it; each frame copies it.
    std::shared_ptr<toolbox::BitmapContext> image;
};

class TTickerView : public toolbox::CustomView {
public:
    TTickerView();
    ~TTickerView() override;

    OSStatus Initialize(const toolbox::Event& initialization) override;
    FourCC GetKindSignature() const override { return 'TikV'; }
    FourCC GetKind() const override { return 'TikV'; }
    void Draw(toolbox::DrawContext& context) override;
    OSStatus GetRegion(int16_t part, toolbox::Rect* region) override;

    static void RegisterClass();
    static OSStatus Create(ControlRef* view, const toolbox::Rect* frame, WindowRef window);
    static void AnimationTimer(toolbox::EventLoopTimerRef timer, void* view);
    void UpdateScrollingTickerCFString();
    // One frame's advance without drawing (Draw does both).
    void Advance();

    // The font segments are measured and drawn in.
    static toolbox::Font SegmentFont();
    // Draws a segment's text as a frame shows it, clipped to the segment,
    // with the segment's left end at x = left.
    void DrawSegmentText(toolbox::DrawContext& context, const TickerSegment& segment, double left) const;

    std::vector<TickerSegment> segments;
    bool hasNextText = false;
    std::string nextText;
    RGBColor nextColor{0, 0, 0};
    toolbox::EventLoopTimerRef animationTimer = nullptr;
    Boolean needsAdvance = 0;
    // Texts built so far (benchmarks and tests count them).
    UInt32 textsBuilt = 0;
    // Segment images drawn so far (a frame that only scrolls draws none).
    UInt32 imagesDrawn = 0;
};

// The node of g.tickerList whose symbol was shown last; NULL at first.
extern TickerLLRec* lastTickerLL;

void HIRectToQDRect(const toolbox::RectF* from, toolbox::Rect* to);

// Opens the band; a window that cannot be made is not shown.
void CreateNewScrollingTickerWindow();
OSStatus ScrollingTickerWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                               void* userData);
// The band's view; NULL when no band is open.
TTickerView* GetTickerBandView();
