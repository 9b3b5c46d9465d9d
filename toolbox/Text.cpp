// Fonts and text on QFont, QFontMetricsF and QPainter.
#include "toolbox/Text.h"

#include "toolbox/WindowsQt.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace toolbox {

namespace {

// The face that stands in for "Lucida Grande", which the charts ask for and
// which Linux desktops rarely have: a condensed sans-serif face, else the
// desktop's general font (empty). Looked up once.
QString LucidaGrandeStandIn()
{
    // The lambda runs on the first call only, so fonts installed later aren't considered.
    static const QString standIn = [] {
        const QStringList families = QFontDatabase::families();
        auto sans = [](const QString& f) {
            return f.contains("Sans", Qt::CaseInsensitive) && !f.contains("Mono", Qt::CaseInsensitive);
        };
        // Any sans family with "Condensed" in its name wins over one with "Narrow", wherever they
        // stand in the list.
        for (const char* word : {"Condensed", "Narrow"})
            for (const QString& f : families)
                if (sans(f) && f.contains(word, Qt::CaseInsensitive))
                    return f;
        // Some condensed faces are listed as a style of a wider family, not as a family of their
        // own. Then the family's name is returned.
        for (const QString& f : families)
            if (sans(f) && QFontDatabase::styles(f).filter("Condensed", Qt::CaseInsensitive).size() > 0)
                return f;
        return QString();
    }();
    return standIn;
}

QString FamilyFor(const std::string& family)
{
    const QString q = QString::fromStdString(family);
    // Asked once: the question goes through the font configuration each
    // time, and a chart asks it for every label it draws.
    static const bool sHaveLucidaGrande = QFontDatabase::hasFamily(QStringLiteral("Lucida Grande"));
    // Only this exact spelling is replaced; other missing families are left to Qt's own
    // substitution.
    if (q == QLatin1String("Lucida Grande") && !sHaveLucidaGrande)
        return LucidaGrandeStandIn();
    return q;
}

QFont ToQFont(const Font& font)
{
    // Without an application object there is no font database: Qt's own
    // default then.
    const bool haveDatabase = QGuiApplication::instance() != nullptr;
    // Starting from the desktop's general font means an empty family, asked for or returned by
    // FamilyFor, simply keeps it.
    QFont q = haveDatabase ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont();
    if (!font.family.empty()) {
        const QString family = haveDatabase ? FamilyFor(font.family) : QString::fromStdString(font.family);
        if (!family.isEmpty())
            q.setFamily(family);
    }
    // One point is one pixel, whatever the device's resolution.
    q.setPixelSize(std::max(1, int(std::lround(font.size))));
    q.setBold(font.face & bold);
    q.setItalic(font.face & italic);
    q.setUnderline(font.face & underline);
    // When both bits are set, condense wins.
    if (font.face & condense)
        q.setStretch(QFont::Condensed);
    else if (font.face & extend)
        q.setStretch(QFont::Expanded);
    return q;
}

QPainter* PainterOf(DrawContext& context)
{
    return static_cast<QPainter*>(context.PlatformPainter());
}

QColor TextColor(const DrawContext& context)
{
    const Color c = context.FillColor();
    // Components outside 0 to 1 are brought to the nearer end, so 1.2 draws as 1.
    auto clamp = [](double v) { return float(std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(clamp(c.red), clamp(c.green), clamp(c.blue), clamp(c.alpha));
}

// Sets up the painter to draw the text of `context` upright inside `rect`
// (user space); the caller saved the painter's state.
void PrepareUpright(QPainter* painter, const DrawContext& context, const QFont& font, const QRectF& rect)
{
    if (painter->transform().determinant() < 0) {  // a mirrored space: y up, however rotated
        // Mirrors about the middle of rect, so rect lands on itself. With y 10 and height 20 a
        // point y goes to 40 - y: 10 becomes 30 and 30 becomes 10. With height 0, as DrawTextLine
        // passes it, the baseline stays where it is.
        painter->translate(0, 2 * rect.y() + rect.height());
        painter->scale(1, -1);
    }
    painter->setFont(font);
    painter->setPen(TextColor(context));
    // Applied on top of the pen colour's own alpha, so the two multiply: 0.5 and 0.5 draw at a
    // quarter.
    painter->setOpacity(std::clamp(context.Alpha(), 0.0, 1.0));
}

}  // namespace

namespace {
// Empty until a default is set, which differs from holding a default-made Font: while it is empty,
// views keep their own font.
std::optional<Font> sMultilineFont;
}  // namespace

void SetDefaultMultilineTextFont(const Font& font)
{
    sMultilineFont = font;
}

Font DefaultMultilineTextFont()
{
    return sMultilineFont.value_or(Font{});
}

void ApplyDefaultMultilineTextFont(QWidget* root)
{
    if (!root || !sMultilineFont)
        return;
    const QFont font = ToQFont(*sMultilineFont);
    // Views with a font of their own are left alone. setFont also sets this attribute, so a view
    // treated here counts as having its own font, and a later call with another default doesn't
    // change it. The root itself isn't among its children.
    for (QTextEdit* view : root->findChildren<QTextEdit*>())
        if (!view->testAttribute(Qt::WA_SetFont))
            view->setFont(font);
    for (QPlainTextEdit* view : root->findChildren<QPlainTextEdit*>())
        if (!view->testAttribute(Qt::WA_SetFont))
            view->setFont(font);
}

namespace {
QString WithoutMarks(const std::string& text)
{
    // Decomposing splits an accented letter into its base and separate marks, which the loop then
    // drops: "é" becomes "e" plus an accent and ends as "e".
    const QString decomposed = QString::fromStdString(text).normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!c.isMark())
            out += c;
    return out;
}
}  // namespace

int CompareTextIgnoringCaseAndMarks(const std::string& one, const std::string& two)
{
    // Negative, zero or positive for order. Zero doesn't mean equal strings: "É" and "e" compare
    // as the same.
    return QString::compare(WithoutMarks(one), WithoutMarks(two), Qt::CaseInsensitive);
}

std::string ResolvedFontFamily(const Font& font)
{
    // QFontInfo names the family actually used, which may differ from the one asked for.
    return QFontInfo(ToQFont(font)).family().toStdString();
}

Font ThemeFont(int16_t themeFontID)
{
    // The family is left empty so that ToQFont keeps the desktop's general font. An unknown ID
    // gets the system font's values.
    switch (themeFontID) {
    case kThemeSmallSystemFont:
        return {"", 11, normal};
    case kThemeSmallEmphasizedSystemFont:
        return {"", 11, bold};
    case kThemeViewsFont:
    case kThemeApplicationFont:
        return {"", 12, normal};
    case kThemeEmphasizedSystemFont:
        return {"", 13, bold};
    case kThemeLabelFont:
        return {"", 10, normal};
    case kThemeSystemFont:
    default:
        return {"", 13, normal};
    }
}

FontMetrics GetFontMetrics(const Font& font)
{
    const QFontMetricsF m(ToQFont(font));
    return {m.ascent(), m.descent(), m.leading()};
}

double MeasureTextWidth(const std::string& text, const Font& font)
{
    // This is the advance, where a following text would start, not the extent of the ink.
    return QFontMetricsF(ToQFont(font)).horizontalAdvance(QString::fromStdString(text));
}

namespace {

// A line laid out once: its glyph runs, placed from the layout's top-left.
struct LaidOutLine {
    // Text and font together are the key of the cache in LaidOut. Colour and position aren't kept,
    // since they are applied at drawing, so one entry serves them all.
    std::string text;
    Font font;
    QFont qfont;
    QList<QGlyphRun> runs;
    double ascent = 0;
};

// The lines drawn last: the ticker band draws the same few texts 28 times
// a second, and laying a line out (shaping it) cost most of an idle minute.
const LaidOutLine& LaidOut(const std::string& text, const Font& font)
{
    // Shared by all callers. The returned reference holds only until the next call, which may grow
    // the vector or overwrite the entry.
    static std::vector<LaidOutLine> sLines;
    static size_t sNext = 0;
    constexpr size_t kKept = 64;
    for (const LaidOutLine& l : sLines)
        if (l.text == text && l.font == font)
            return l;
    LaidOutLine line{text, font, ToQFont(font), {}, 0};
    QTextLayout layout(QString::fromStdString(text), line.qfont);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    // The line gets no width, so the text isn't wrapped. Its glyphs and ascent are read only after
    // endLayout, when the layout is finished.
    QTextLine first = layout.createLine();
    layout.endLayout();
    if (first.isValid()) {
        line.runs = layout.glyphRuns();
        line.ascent = first.ascent();
    }
    if (sLines.size() < kKept) {
        sLines.push_back(std::move(line));
        return sLines.back();
    }
    // Once 64 lines are kept, the oldest stored one is replaced, however recently it was used: the
    // 65th distinct line takes slot 0, the 66th slot 1, and after slot 63 it starts over.
    LaidOutLine& slot = sLines[sNext];
    sNext = (sNext + 1) % kKept;
    slot = std::move(line);
    return slot;
}

}  // namespace

void DrawTextLine(DrawContext& context, const std::string& text, const Font& font, Point baseline)
{
    QPainter* painter = PainterOf(context);
    if (!painter || text.empty())
        return;
    const LaidOutLine& line = LaidOut(text, font);
    painter->save();
    PrepareUpright(painter, context, line.qfont, QRectF(baseline.x, baseline.y, 0, 0));
    // Glyph runs are placed from the layout's top-left corner, so the ascent is taken off the
    // baseline: baseline 100 with ascent 12 starts at 88.
    const QPointF topLeft(baseline.x, baseline.y - line.ascent);
    for (const QGlyphRun& run : line.runs)
        painter->drawGlyphRun(topLeft, run);
    painter->restore();
}

std::string TruncateText(const std::string& text, const Font& font, double width, TextTruncation where)
{
    if (where == TextTruncation::None)
        return text;
    const QFontMetricsF m(ToQFont(font));
    const QString q = QString::fromStdString(text);
    // A negative width counts as 0. Text that fits comes back unchanged.
    return m.elidedText(q, where == TextTruncation::Middle ? Qt::ElideMiddle : Qt::ElideRight, std::max(width, 0.0))
        .toStdString();
}

void DrawTextBox(DrawContext& context, const std::string& text, const Font& font, const RectF& box, int16_t just,
                 bool wrap, TextTruncation truncation)
{
    QPainter* painter = PainterOf(context);
    if (!painter || text.empty() || box.width <= 0 || box.height <= 0)
        return;
    const QRectF rect(box.x, box.y, box.width, box.height);
    int flags = Qt::AlignTop;
    // Any other value of just aligns left.
    switch (just) {
    case teCenter:
        flags |= Qt::AlignHCenter;
        break;
    case teFlushRight:
        flags |= Qt::AlignRight;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    const QFont qfont = ToQFont(font);
    QString shown = QString::fromStdString(text);
    if (wrap) {
        // Wrapped text isn't shortened, whatever truncation says; lines that don't fit are cut by
        // the clip.
        flags |= Qt::TextWordWrap;
    } else {
        // A single line shows line breaks as spaces.
        flags |= Qt::TextSingleLine;
        if (truncation != TextTruncation::None)
            shown = QString::fromStdString(TruncateText(text, font, box.width, truncation));
    }
    painter->save();
    // An existing clip is narrowed, not replaced, or the text could draw outside the area the
    // caller allowed. The restore below brings the old clip back.
    painter->setClipRect(rect, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    // In a mirrored space this maps rect onto itself, so the same rect serves for drawing and top
    // alignment still means the visible top.
    PrepareUpright(painter, context, qfont, rect);
    painter->drawText(rect, flags, shown);
    painter->restore();
}

void DrawThemeTextBox(DrawContext& context, const std::string& text, int16_t themeFontID, const RectF& box,
                      int16_t just, bool wrap, TextTruncation truncation)
{
    DrawTextBox(context, text, ThemeFont(themeFontID), box, just, wrap, truncation);
}

}  // namespace toolbox
