// The colour text view: the fit searches sizes in steps of two from the
// last size found, so a redraw with nothing changed measures nothing.
#include "foundation/ColorTextView.h"

#include "foundation/MacRoman.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <vector>

using toolbox::Rect;

namespace {

// The index in this table is the family number. Entry 0 is the empty name, so real names start at
// 1; the static is built on first use, which lets a view made early rely on it.
std::vector<std::string>& FamilyNames()
{
    static std::vector<std::string> sNames{""};
    return sNames;
}

HIColorTextView::InkBoundsProc& InkBoundsHook()
{
    static HIColorTextView::InkBoundsProc sHook;
    return sHook;
}

Rect RealInkBounds(const std::string& text, const toolbox::Font& font)
{
    // The line's advance and the font's ascent and descent stand for the
    // ink: the box then sits the same for every text of a size.
    const toolbox::FontMetrics m = toolbox::GetFontMetrics(font);
    // y grows downward from the baseline here, so the ascent is negative. Rounding outward keeps
    // the box from being smaller than the text.
    return Rect{int16_t(-std::ceil(m.ascent)), 0, int16_t(std::ceil(m.descent)),
                int16_t(std::ceil(toolbox::MeasureTextWidth(text, font)))};
}

// Compares sizes only, not positions; an exact match counts as a fit.
bool Fits(const Rect& box, const Rect& rect)
{
    return box.width() <= rect.width() && box.height() <= rect.height();
}

template <class T>
bool ReadParam(const toolbox::Event& e, FourCC name, FourCC type, T* out)
{
    return e.GetParameter(name, type, out, sizeof(T)) == noErr;
}

std::string TextParam(const toolbox::Event& e, FourCC name)
{
    const size_t n = e.ParameterSize(name);
    std::string s(n, '\0');
    if (n == 0 || e.GetParameter(name, toolbox::typeChar, s.data(), n) != noErr)
        return {};
    return s;
}

}  // namespace

// Adds an unknown name at the end. Entries are not removed or moved, so a number stays valid while
// the program runs, but it depends on the order of first use and means nothing in another run.
SInt16 GetFontFamilyNumber(const std::string& name)
{
    auto& names = FamilyNames();
    auto it = std::find(names.begin(), names.end(), name);
    if (it != names.end())
        return SInt16(it - names.begin());
    names.push_back(name);
    return SInt16(names.size() - 1);
}

std::string GetFontFamilyName(SInt16 number)
{
    const auto& names = FamilyNames();
    return number >= 0 && size_t(number) < names.size() ? names[number] : std::string();
}

HIColorTextView::HIColorTextView() : fontFamily(GetFontFamilyNumber("Lucida Grande")) {}
HIColorTextView::~HIColorTextView() = default;

void HIColorTextView::SetInkBoundsHook(InkBoundsProc hook)
{
    InkBoundsHook() = std::move(hook);
}

// Each parameter is optional, and one that is absent leaves its field as it was.
OSStatus HIColorTextView::Initialize(const toolbox::Event& e)
{
    if (e.HasParameter('TEXT')) {
        text = TextParam(e, 'TEXT');
        hasText = true;
    }
    RGBColor rgb;
    if (ReadParam(e, 'RGB ', toolbox::typeRGBColor, &rgb))
        color = rgb;
    int32_t component = 0;
    // The single components come after 'RGB ' and so override it one by one.
    if (ReadParam(e, 'rgbR', toolbox::typeSInt32, &component))
        color.red = UInt16(component);
    if (ReadParam(e, 'rgbG', toolbox::typeSInt32, &component))
        color.green = UInt16(component);
    if (ReadParam(e, 'rgbB', toolbox::typeSInt32, &component))
        color.blue = UInt16(component);
    // Alpha may come as a floating number or an integer; the integer is not scaled, so 1 means
    // opaque.
    double a = 0;
    if (ReadParam(e, 'rgbA', toolbox::typeFloat, &a))
        alpha = float(a);
    else if (ReadParam(e, 'rgbA', toolbox::typeSInt32, &component))
        alpha = float(component);
    if (ReadParam(e, 'Styl', toolbox::typeSInt32, &component))
        face = SInt16(component);
    if (e.HasParameter('Font')) {
        // Family names are Mac Roman: what cannot be written in it is '^'.
        const std::string roman = UTF8ToMacRoman(TextParam(e, 'Font'), '^');
        // Converted back to UTF-8, so that the table sees the name as Mac Roman can hold it and
        // equal names share a number.
        fontFamily = GetFontFamilyNumber(MacRomanToUTF8(roman.data(), roman.size()));
    }
    if (ReadParam(e, 'Size', toolbox::typeSInt32, &component))
        size = SInt16(component);
    return noErr;
}

OSStatus HIColorTextView::GetRegion(int16_t part, Rect* region)
{
    if ((part == toolbox::kControlContentMetaPart || part == toolbox::kControlStructureMetaPart) && region)
        *region = Bounds();
    return noErr;
}

int16_t HIColorTextView::HitTest(toolbox::Point where)
{
    const Rect b = Bounds();
    return where.x >= b.left && where.x < b.right && where.y >= b.top && where.y < b.bottom ? 1 : 0;
}

// Restyling is put off until the next draw, so several changes in a row cost one fit.
void HIColorTextView::Changed(bool newText)
{
    needsStyle = 1;
    if (newText)
        hasLayout = false;
    SetNeedsDisplay();
}

OSStatus HIColorTextView::SetData(FourCC tag, const void* data, size_t length)
{
    switch (tag) {
    case kControlStaticTextCFStringTag:
        text.assign(static_cast<const char*>(data), data ? length : 0);
        // NULL data means no text at all, and DrawTextInView then draws nothing; the Mac Roman tag
        // below instead takes NULL as an empty text.
        hasText = data != nullptr;
        Changed(true);
        return noErr;
    case kControlStaticTextTextTag:
        text = MacRomanToUTF8(static_cast<const char*>(data), data ? length : 0);
        hasText = true;
        Changed(true);
        return noErr;
    case kColorTextViewAlphaTag:
        if (!data || length < sizeof(float))
            return paramErr;
        std::memcpy(&alpha, data, sizeof(float));
        Changed(false);
        return noErr;
    case kControlFontStyleTag: {
        if (!data || length < sizeof(ControlFontStyleRec))
            return paramErr;
        ControlFontStyleRec rec;
        std::memcpy(&rec, data, sizeof rec);
        // Only fields whose flag is set are taken. A size of 0 turns the automatic fit on.
        if (rec.flags & kControlUseFontMask)
            fontFamily = rec.font;
        if (rec.flags & kControlUseFaceMask)
            face = rec.style;
        if (rec.flags & kControlUseSizeMask)
            size = rec.size;
        if (rec.flags & kControlUseForeColorMask)
            color = rec.foreColor;
        Changed(false);
        return noErr;
    }
    default:
        return eventNotHandledErr;
    }
}

OSStatus HIColorTextView::MakeSimpleATSUIStyle(const std::string& fontName, short pointSize, short faceBits,
                                               const RGBColor* textColor, float textAlpha, ATSUStyle& into)
{
    into.font.family = fontName;
    into.font.size = pointSize;
    into.font.face = uint8_t(faceBits & (toolbox::bold | toolbox::italic | toolbox::underline |
                                         toolbox::condense | toolbox::extend));
    // Components run from 0 to 65535 and become 0.0 to 1.0; without a colour the text is white.
    into.color = textColor ? toolbox::Color{textColor->red / 65535.0, textColor->green / 65535.0,
                                            textColor->blue / 65535.0, textAlpha}
                           : toolbox::Color{1.0, 1.0, 1.0, textAlpha};
    into.made = true;
    return noErr;
}

OSStatus HIColorTextView::MeasureATSUIText(const std::string& textToMeasure, Rect* box)
{
    if (!style.made || !box)
        return paramErr;
    *box = Rect{};
    // Empty text succeeds with an all-zero box; the growing loop of CreateATSUStyleForRect relies
    // on that width of 0 to stop.
    if (textToMeasure.empty())
        return noErr;
    const Rect ink = InkBoundsHook() ? InkBoundsHook()(textToMeasure, style.font)
                                     : RealInkBounds(textToMeasure, style.font);
    const int l = ink.left, t = ink.top, r = ink.right, b = ink.bottom;
    // Turned over so that y grows upward from the baseline: ink from -15 to 4 and 100 wide gives
    // top -4, bottom 15, left 0 and right 100.
    Rect out{int16_t(-b), int16_t(-l), int16_t(-t), int16_t((r - l) - l)};
    // Bold text gets extra room. A box 100 wide and 19 high has dx 2 and dy 0 after truncation, so
    // left moves to 2, right to 106 and the width grows to 104.
    if (style.font.face & toolbox::bold) {
        const int dx = int(out.width() * 0.024), dy = int(out.height() * 0.028);
        out.left = int16_t(out.left + dx);
        out.top = int16_t(out.top - dy);
        out.right = int16_t(out.right + 3 * dx);
        out.bottom = int16_t(out.bottom + dy);
    }
    *box = out;
    return noErr;
}

OSStatus HIColorTextView::RenderCFString(const std::string& textToDraw, short x, short y,
                                         toolbox::DrawContext* context)
{
    if (!style.made)
        return paramErr;
    hasLayout = true;
    if (!context)
        return noErr;
    context->SaveGState();
    context->SetFillColor(style.color);
    toolbox::DrawTextLine(*context, textToDraw, style.font, {double(x), double(y)});
    context->RestoreGState();
    return noErr;
}

OSStatus HIColorTextView::RenderUnicodeString(const char16_t* characters, size_t length, short x, short y,
                                              toolbox::DrawContext* context)
{
    if (!characters || !style.made)
        return paramErr;
    // RenderCFString takes UTF-8, so the UTF-16 units are re-encoded first. The pair D83D DE00
    // becomes 0x10000 + 0xF400 + 0x200 = 0x1F600 and is written as F0 9F 98 80.
    std::string utf8;
    for (size_t i = 0; i < length; ++i) {
        char32_t c = characters[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length)
            c = 0x10000 + ((c - 0xD800) << 10) + (characters[++i] - 0xDC00);
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return RenderCFString(utf8, x, y, context);
}

void HIColorTextView::CreateATSUStyleForRect(const Rect& rect)
{
    const std::string fontName = GetFontFamilyName(fontFamily);
    const auto make = [&](SInt16 points) { MakeSimpleATSUIStyle(fontName, points, face, &color, alpha, style); };
    Rect box;
    // A set size is used as it is, even when the box exceeds rect, and leaves fittedSize alone for
    // a later automatic fit.
    if (size != 0) {
        make(size);
        MeasureATSUIText(text, &box);
        textBox = box;
        boxSize = size;
        return;
    }
    // Sizes of 2 and less are what the shrinking loop gives up on, so the search starts from 20
    // instead.
    if (fittedSize < 3)
        fittedSize = 20;
    make(fittedSize);
    MeasureATSUIText(text, &box);
    bool shrunk = false;
    SInt16 final = fittedSize;
    // Shrinking stops at the first size that fits: from 20, with 17 the largest that would fit, 18
    // fails and 16 is taken.
    while (!Fits(box, rect)) {
        fittedSize = SInt16(fittedSize - 2);
        if (fittedSize <= 2) {
            // Nothing fits: the earlier placement stays, drawn at its size.
            fittedSize = boxSize;
            if (boxSize > 0)
                make(boxSize);
            return;
        }
        make(fittedSize);
        MeasureATSUIText(text, &box);
        shrunk = true;
    }
    if (shrunk) {
        final = fittedSize;
    } else {
        // Growing goes on until a size fails, then takes one point less than the last that fitted:
        // from 20, if 24 fits and 26 does not, the result is 23.
        for (;;) {
            make(SInt16(fittedSize + 2));
            MeasureATSUIText(text, &box);
            // An empty text has width 0 and would go on fitting as the size grows, so the width
            // test is what ends the loop for it.
            if (box.width() <= 0 || !Fits(box, rect))
                break;
            fittedSize = SInt16(fittedSize + 2);
        }
        final = SInt16(fittedSize - 1);
    }
    // The last trial of the growing loop left style and box at a size that failed, so both are
    // made again for the final one.
    make(final);
    MeasureATSUIText(text, &box);
    textBox = box;
    boxSize = final;
    fittedSize = final;
}

void HIColorTextView::DrawTextInView(toolbox::DrawContext& context)
{
    if (!hasText)
        return;
    const Rect rect = Bounds();
    if (needsStyle) {
        CreateATSUStyleForRect(rect);
        needsStyle = 0;
    }
    context.SaveGState();
    // Flips the view to y upward from its bottom edge, the direction in which textBox is measured.
    context.TranslateCTM(0, rect.bottom);
    context.ScaleCTM(1, -1);
    // One unit in from the left and top edges: with bounds from 0 to 30 and textBox.bottom 15 the
    // baseline is 14 above the bottom edge and the text reaches 29.
    RenderCFString(text, short(textBox.left + 1), short(rect.bottom - textBox.bottom - 1), &context);
    context.RestoreGState();
}

void HIColorTextView::Draw(toolbox::DrawContext& context)
{
    DrawTextInView(context);
    if (IsHighlighted()) {
        context.SaveGState();
        context.SetStrokeColor({1, 0, 1, 1});
        context.SetLineWidth(1);
        const Rect b = Bounds();
        // The half-unit inset puts the one-unit line wholly inside the bounds; a line centred on
        // the edge would lie half outside.
        context.StrokeRect({b.left + 0.5, b.top + 0.5, b.width() - 1.0, b.height() - 1.0});
        context.RestoreGState();
    }
}

// Both creation functions call this, so their callers need no registration step; the flag keeps
// later calls from registering the class again.
void RegisterHIColorTextView()
{
    static bool sRegistered = false;
    if (sRegistered)
        return;
    sRegistered = true;
    toolbox::RegisterViewClass(kHIColorTextViewClassID, [] { return std::make_unique<HIColorTextView>(); });
}

toolbox::Event HIColorTextView::CreateInitializationEvent(const char* text, const RGBColor* color)
{
    toolbox::Event init('hiob', 2);
    if (text)
        init.SetParameter('TEXT', toolbox::typeChar, text, std::strlen(text));
    if (color)
        init.Set('RGB ', toolbox::typeRGBColor, *color);
    return init;
}

OSStatus HIColorTextView::Create(ControlRef* view, const Rect& frame, WindowRef window, const char* text,
                                 const RGBColor* color)
{
    RegisterHIColorTextView();
    return toolbox::CreateView(kHIColorTextViewClassID, window, frame, {kColorTextViewKind, 0},
                               CreateInitializationEvent(text, color), view);
}

OSStatus CreateHIColorTextView(const Rect& frame, WindowRef window, toolbox::ControlID id, const char* text,
                               const RGBColor* color, ControlRef* view)
{
    RegisterHIColorTextView();
    return toolbox::CreateView(kHIColorTextViewClassID, window, frame, id,
                               HIColorTextView::CreateInitializationEvent(text, color), view);
}
