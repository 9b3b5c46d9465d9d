// Plain-text editor controls on QPlainTextEdit.
#include "toolbox/TextEditor.h"

#include "toolbox/WindowsQt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <map>

namespace toolbox {

namespace {

// Finds the QPlainTextEdit behind a control. The calls below start here and do nothing, or return
// an empty result, when the cast gives null. Callers count bytes of UTF-8 while Qt counts UTF-16
// units, so selections are converted against the editor's current text in both directions. Changed
// actions are kept as connections in one map keyed by widget, so an action can be replaced and its
// entry goes when the widget is destroyed.
QPlainTextEdit* Editor(ControlRef control)
{
    return control ? qobject_cast<QPlainTextEdit*>(ControlWidget(control)) : nullptr;
}

// Byte offset in the UTF-8 text to a position in Qt's UTF-16 text.
int PositionOfByte(const QString& text, size_t byte)
{
    const QByteArray utf8 = text.toUtf8();
    // An offset past the end becomes the end, which also keeps the indexing below in range.
    byte = std::min(byte, size_t(utf8.size()));
    // Back to the start of a character.
    while (byte > 0 && byte < size_t(utf8.size()) && (static_cast<unsigned char>(utf8[qsizetype(byte)]) & 0xC0) == 0x80)
        --byte;
    // In "aéb" (four bytes) offset 2 is the second byte of "é", so it steps back to 1 and gives
    // position 1; offset 3 gives position 2.
    return int(QString::fromUtf8(utf8.constData(), qsizetype(byte)).size());
}

// The inverse: the length of the prefix once encoded, so position 2 in "aéb" gives 3.
size_t ByteOfPosition(const QString& text, int position)
{
    return size_t(text.left(position).toUtf8().size());
}

// The connection of each editor's changed action, undone when replaced.
std::map<QPlainTextEdit*, QMetaObject::Connection>& Actions()
{
    static std::map<QPlainTextEdit*, QMetaObject::Connection> sActions;
    return sActions;
}

}  // namespace

bool IsTextEditorControl(ControlRef control)
{
    return Editor(control) != nullptr;
}

void SetTextEditorText(ControlRef control, const std::string& text)
{
    if (QPlainTextEdit* e = Editor(control)) {
        // Holds back the editor's textChanged until the block ends, so the changed action does not
        // run for text set by the program.
        const QSignalBlocker quiet(e);
        e->setPlainText(QString::fromUtf8(text.data(), qsizetype(text.size())));
        e->document()->clearUndoRedoStacks();
    }
}

std::string GetTextEditorText(ControlRef control)
{
    QPlainTextEdit* e = Editor(control);
    return e ? e->toPlainText().toUtf8().toStdString() : std::string();
}

void SetTextEditorSelection(ControlRef control, size_t start, size_t end)
{
    QPlainTextEdit* e = Editor(control);
    if (!e)
        return;
    const QString text = e->toPlainText();
    if (end < start)
        std::swap(start, end);
    QTextCursor cursor = e->textCursor();
    cursor.setPosition(PositionOfByte(text, start));
    // KeepAnchor leaves the other end at start; without it the cursor would only move. Equal
    // offsets place a bare insertion point.
    cursor.setPosition(PositionOfByte(text, end), QTextCursor::KeepAnchor);
    e->setTextCursor(cursor);
}

void GetTextEditorSelection(ControlRef control, size_t* start, size_t* end)
{
    QPlainTextEdit* e = Editor(control);
    const QString text = e ? e->toPlainText() : QString();
    const QTextCursor cursor = e ? e->textCursor() : QTextCursor();
    // Either pointer may be null; a control that is no editor gives 0 for both.
    if (start)
        *start = e ? ByteOfPosition(text, cursor.selectionStart()) : 0;
    if (end)
        *end = e ? ByteOfPosition(text, cursor.selectionEnd()) : 0;
}

void SetTextEditorTabTypesTab(ControlRef control, bool typesTab)
{
    // Qt's property has the opposite sense, hence the negation.
    if (QPlainTextEdit* e = Editor(control))
        e->setTabChangesFocus(!typesTab);
}

bool PerformTextEditorCommand(ControlRef control, TextEditCommand command)
{
    QPlainTextEdit* e = Editor(control);
    if (!e || !e->isEnabled())
        return false;
    // A read-only text still allows Copy and SelectAll; a disabled editor has already refused
    // everything.
    const bool editable = !e->isReadOnly();
    const bool selection = e->textCursor().hasSelection();
    switch (command) {
    case TextEditCommand::Undo:
        if (!editable || !e->document()->isUndoAvailable())
            return false;
        e->undo();
        return true;
    case TextEditCommand::Redo:
        if (!editable || !e->document()->isRedoAvailable())
            return false;
        e->redo();
        return true;
    case TextEditCommand::Cut:
        if (!editable || !selection)
            return false;
        e->cut();
        return true;
    case TextEditCommand::Copy:
        if (!selection)
            return false;
        e->copy();
        return true;
    case TextEditCommand::Paste:
        if (!editable || !e->canPaste())
            return false;
        e->paste();
        return true;
    case TextEditCommand::Clear: {
        if (!editable || !selection)
            return false;
        // Removes the selection without touching the clipboard. The cursor is a copy, so it is
        // handed back to the editor afterwards.
        QTextCursor cursor = e->textCursor();
        cursor.removeSelectedText();
        e->setTextCursor(cursor);
        return true;
    }
    case TextEditCommand::SelectAll:
        e->selectAll();
        return true;
    }
    return false;
}

void SetTextEditorChangedAction(ControlRef control, std::function<void(ControlRef control)> action)
{
    QPlainTextEdit* e = Editor(control);
    if (!e)
        return;
    auto& actions = Actions();
    // An editor has at most one action: the former one is disconnected first, or both would run on
    // each change.
    if (auto it = actions.find(e); it != actions.end()) {
        QObject::disconnect(it->second);
        actions.erase(it);
    }
    if (!action)
        return;
    QPointer<QPlainTextEdit> guard(e);
    // The editor is also the context object, so Qt drops this connection when the editor goes.
    actions[e] = QObject::connect(e, &QPlainTextEdit::textChanged, e, [guard, action] {
        if (guard)
            action(ControlFromWidget(guard.data()));
    });
    // The pointer serves only as a key here and is not dereferenced. Without the erase, a later
    // editor at the same address would find a stale entry.
    QObject::connect(e, &QObject::destroyed, [e] { Actions().erase(e); });
}

void TypeTextEditorKey(ControlRef control, char key)
{
    QPlainTextEdit* e = Editor(control);
    if (!e)
        return;
    int code = 0;
    QString text(QChar::fromLatin1(key));
    switch (key) {
    case '\t': code = Qt::Key_Tab; break;
    case '\r': code = Qt::Key_Return; break;
    // Backspace carries no text, so it acts through its key code alone.
    case '\b': code = Qt::Key_Backspace; text.clear(); break;
    // Qt's letter key codes are those of the capitals: 'a' sends code 0x41 with the text "a".
    default: code = QChar::fromLatin1(key).toUpper().unicode(); break;
    }
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    QApplication::sendEvent(e, &press);
    QApplication::sendEvent(e, &release);
}

}  // namespace toolbox
