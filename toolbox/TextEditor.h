// Plain-text editor controls: a multi-line text field of the interface
// file (a QPlainTextEdit named "SIGN:id") as a script editor uses it. Texts
// are UTF-8; offsets and selections count bytes of that text (an offset
// inside a character is taken to the character's start).
#pragma once

#include "toolbox/Controls.h"

#include <cstddef>
#include <functional>
#include <string>

namespace toolbox {

// False for any other control (every call below then does nothing).
bool IsTextEditorControl(ControlRef control);

// Replaces the whole text; undo starts afresh and no change is notified.
void SetTextEditorText(ControlRef control, const std::string& text);
std::string GetTextEditorText(ControlRef control);

// The selection as byte offsets, start <= end; both clamped to the text.
void SetTextEditorSelection(ControlRef control, size_t start, size_t end);
void GetTextEditorSelection(ControlRef control, size_t* start, size_t* end);

// Whether Tab types a tab character (true) or moves the focus.
void SetTextEditorTabTypesTab(ControlRef control, bool typesTab);

enum class TextEditCommand { Undo, Redo, Cut, Copy, Paste, Clear, SelectAll };
// Performs the command as the Edit menu does; false when it could not
// act (nothing to undo, no selection to cut, a read-only text, ...).
bool PerformTextEditorCommand(ControlRef control, TextEditCommand command);

// Runs after every change of the text by the user or an edit command (not
// after SetTextEditorText). An empty action removes it.
void SetTextEditorChangedAction(ControlRef control, std::function<void(ControlRef control)> action);

// Types one character into the control as the keyboard would, through the
// widget's own key handling ('\t' the Tab key, '\r' Return, '\b' Backspace).
void TypeTextEditorKey(ControlRef control, char key);

}  // namespace toolbox
