// The colour text view: one line of text in a chosen colour, alpha, font,
// face and size, optionally fitted to its bounds (size 0). Interface files
// place it by the class name below; the code sets its text and colour
// through data tags.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "toolbox/Text.h"
#include "toolbox/CustomViews.h"

#include <cstdint>
#include <functional>
#include <string>

constexpr const char* kHIColorTextViewClassID = "VantrelColorTextView";

enum : OSType {
    kColorTextViewKind = 'CTxt',
    kControlStaticTextCFStringTag = 'cfst',  // UTF-8 bytes
    kControlStaticTextTextTag = 'text',      // Mac Roman bytes
    kColorTextViewAlphaTag = 'Alph',         // a 4-byte float
    kControlFontStyleTag = 'Font',           // a ControlFontStyleRec
    kControlStandardFontStyleTag = 'font',   // not taken
};

// ControlFontStyleRec.flags.
enum : SInt16 {
    kControlUseFontMask = 1,
    kControlUseFaceMask = 2,
    kControlUseSizeMask = 4,
    kControlUseForeColorMask = 8,
};

struct ControlFontStyleRec {
    SInt16 flags;
    SInt16 font;   // a font family number
    SInt16 size;
    SInt16 style;  // face bits
    SInt16 mode;
    SInt16 just;
    RGBColor foreColor;
    RGBColor backColor;
};

// Font family numbers: 0 is the desktop's general font; other names get a
// number on first use, kept for the run.
SInt16 GetFontFamilyNumber(const std::string& name);
std::string GetFontFamilyName(SInt16 number);

// The style the view draws with.
struct ATSUStyle {
    toolbox::Font font;
    toolbox::Color color;
    bool made = false;
};

class HIColorTextView : public toolbox::CustomView {
public:
    HIColorTextView();
    ~HIColorTextView() override;

    OSStatus Initialize(const toolbox::Event& initialization) override;
    FourCC GetKindSignature() const override { return kColorTextViewKind; }
    FourCC GetKind() const override { return kColorTextViewKind; }
    void Draw(toolbox::DrawContext& context) override;
    OSStatus GetRegion(int16_t part, toolbox::Rect* region) override;
    int16_t HitTest(toolbox::Point where) override;
    OSStatus SetData(FourCC tag, const void* data, size_t size) override;

    // The initialisation event with the text and the colour, each only
    // when given, and a new view made with it.
    static toolbox::Event CreateInitializationEvent(const char* text, const RGBColor* color);
    static OSStatus Create(ControlRef* view, const toolbox::Rect& frame, WindowRef window, const char* text,
                           const RGBColor* color);

    // The text's ink bounds relative to the pen (y downwards) at a font:
    // tests put a measure of known sizes here; {} brings the real one back.
    using InkBoundsProc = std::function<toolbox::Rect(const std::string& text, const toolbox::Font& font)>;
    static void SetInkBoundsHook(InkBoundsProc hook);

    // Fields, in this order.
    bool hasText = false;
    std::string text;      // UTF-8
    SInt16 size = 0;       // points; 0: fit to the bounds
    SInt16 fittedSize = 0;
    SInt16 fontFamily = 0;
    SInt16 face = 0;
    RGBColor color{0, 0, 0};
    float alpha = 1.0f;
    Boolean needsStyle = 1;
    ATSUStyle style;
    bool hasLayout = false;
    toolbox::Rect textBox;

    OSStatus MakeSimpleATSUIStyle(const std::string& fontName, short pointSize, short faceBits,
                                  const RGBColor* textColor, float textAlpha, ATSUStyle& into);
    OSStatus MeasureATSUIText(const std::string& textToMeasure, toolbox::Rect* box);
    OSStatus RenderCFString(const std::string& textToDraw, short x, short y, toolbox::DrawContext* context);
    OSStatus RenderUnicodeString(const char16_t* characters, size_t length, short x, short y,
                                 toolbox::DrawContext* context);
    void CreateATSUStyleForRect(const toolbox::Rect& rect);
    void DrawTextInView(toolbox::DrawContext& context);

private:
    void Changed(bool newText);
    SInt16 boxSize = 0;  // the size textBox was measured at
};

// Registers the class once per run.
void RegisterHIColorTextView();
// A new view with text and colour in the window (when given) at frame.
OSStatus CreateHIColorTextView(const toolbox::Rect& frame, WindowRef window, toolbox::ControlID id,
                               const char* text, const RGBColor* color, ControlRef* view);
