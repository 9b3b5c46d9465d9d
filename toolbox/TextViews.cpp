// Multi-line text views on QTextEdit and QPlainTextEdit.
#include "toolbox/TextViews.h"

#include "toolbox/WindowsQt.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace toolbox {

namespace {

// The editor's scroll area with its cursor, whichever kind it is.
struct Editor {
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;
    // At most one pointer is set. The other members fall through to plain when rich is null, so
    // callers must test this before using them.
    explicit operator bool() const { return rich || plain; }
    QWidget* widget() const { return rich ? static_cast<QWidget*>(rich) : plain; }
    QTextCharFormat typing() const { return rich ? rich->currentCharFormat() : plain->currentCharFormat(); }
    void setTyping(const QTextCharFormat& f) const
    {
        if (rich)
            rich->setCurrentCharFormat(f);
        else
            plain->setCurrentCharFormat(f);
    }
    QTextCursor cursor() const { return rich ? rich->textCursor() : plain->textCursor(); }
    void setCursor(const QTextCursor& c) const
    {
        if (rich)
            rich->setTextCursor(c);
        else
            plain->setTextCursor(c);
    }
    QTextDocument* document() const { return rich ? rich->document() : plain->document(); }
};

Editor EditorOf(ControlRef view)
{
    QWidget* w = ControlWidget(view);
    return {qobject_cast<QTextEdit*>(w), qobject_cast<QPlainTextEdit*>(w)};
}

// Qt reports -1 for the unit a font was not sized in, so pixels are tried first, then points, then
// the fallback font. Both units count alike, one point a pixel.
double SizeOf(const QTextCharFormat& format, const QFont& fallback)
{
    const QFont f = format.font();
    if (f.pixelSize() > 0)
        return f.pixelSize();
    if (f.pointSizeF() > 0)
        return f.pointSizeF();
    return fallback.pixelSize() > 0 ? fallback.pixelSize() : fallback.pointSizeF();
}

}  // namespace

OSStatus SetTextViewTypingSize(ControlRef view, double points)
{
    const Editor e = EditorOf(view);
    // Written as a negation so that NaN is refused along with zero and negative sizes.
    if (!e || !(points > 0))
        return paramErr;
    QTextCharFormat format = e.typing();
    QFont font = format.font();
    // Sizes become whole pixels: 12.5 gives 13, and 0.3 rounds to 0 and is raised to 1, since Qt
    // does not accept a pixel size of 0.
    font.setPixelSize(std::max(1, int(std::lround(points))));
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    // When text is selected, Qt applies the format to the selection as well.
    e.setTyping(format);
    return noErr;
}

double GetTextViewTypingSize(ControlRef view)
{
    const Editor e = EditorOf(view);
    return e ? SizeOf(e.typing(), e.widget()->font()) : 0;
}

OSStatus InsertTextAtSelection(ControlRef view, const std::string& text)
{
    const Editor e = EditorOf(view);
    if (!e)
        return paramErr;
    // Read before the insertion, which replaces any selection and can change the current format.
    const QTextCharFormat format = e.typing();
    QTextCursor cursor = e.cursor();
    cursor.insertText(QString::fromStdString(text), format);
    // The cursor is a copy; setting it back moves the view's insertion point to the end of the new
    // text. This comes before the typing format is restored, because moving the cursor can change
    // that format.
    e.setCursor(cursor);
    e.setTyping(format);  // the next insertion keeps the size
    return noErr;
}

std::vector<double> GetTextViewRunSizes(ControlRef view)
{
    std::vector<double> sizes;
    const Editor e = EditorOf(view);
    if (!e)
        return sizes;
    const QFont fallback = e.widget()->font();
    // Walks the paragraphs and their fragments in text order. An empty paragraph has no fragments
    // and adds nothing.
    for (QTextBlock block = e.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || fragment.length() == 0)
                continue;
            const double size = SizeOf(fragment.charFormat(), fallback);
            // Neighbouring fragments that differ only in other attributes, or lie in different
            // paragraphs, merge: sizes 12, 12, 18, 12 give 12, 18, 12.
            if (sizes.empty() || sizes.back() != size)
                sizes.push_back(size);
        }
    return sizes;
}

OSStatus SetTextViewBackgroundColor(ControlRef view, const Color& color)
{
    const Editor e = EditorOf(view);
    if (!e)
        return paramErr;
    QWidget* viewport = e.rich ? e.rich->viewport() : e.plain->viewport();
    QPalette palette = viewport->palette();
    // Without a colour group, setColor covers the active, inactive and disabled states alike.
    palette.setColor(QPalette::Base, QColor::fromRgbF(float(color.red), float(color.green), float(color.blue),
                                                      float(color.alpha)));
    viewport->setPalette(palette);
    // The widget gets the same palette as its viewport, because GetTextViewBackgroundColor reads
    // the colour from the widget.
    e.widget()->setPalette(palette);
    viewport->setAutoFillBackground(true);
    return noErr;
}

Color GetTextViewBackgroundColor(ControlRef view)
{
    const Editor e = EditorOf(view);
    if (!e)
        return {};
    // QColor stores components in limited precision, so a colour read back can differ slightly
    // from the one set.
    const QColor c = e.widget()->palette().color(QPalette::Base);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

}  // namespace toolbox
