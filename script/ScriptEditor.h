// The script editors: a text window per script of the rules pair or the
// Trawlix pair, where a script is written, checked for syntax errors and
// saved, with a sheet that asks for the name. The script file stays plain
// text; the editor's frame is kept as resource 'Rect' 1000 in the file's
// hidden companion "._<name>" (type 'TEXT', creator 'Lksp').
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Events.h"
#include "toolbox/Windows.h"

enum : OSType { kScriptEditorWindowType = 'Scpt' };

enum : OSStatus {
    kScriptTooLongErr = -1320,       // more than 32768 bytes of text
    kScriptNotEncodableErr = -1321,  // the file's encoding cannot store a character of the text
};

// The window storage of an editor.
struct ScriptEditorInfoStruct {
    toolbox::WindowRef window;
    OSType ownerType;             // 'Rule' or 'Scan': the folder pair and the list rebuilt after a save
    Boolean macRomanText;         // the file was not UTF-8: it is read and written as Mac Roman
    SInt16 lineEnds;              // the file's line ends: 0 LF, 1 CR, 2 CR LF
    toolbox::WindowRef saveSheet; // made on first use, reused
};

// Opens an editor on script scriptNumber of its pair, or on a new empty
// script for 0 or a number without a file. A script already open in an
// editor is brought forward with a beep.
void DisplayScriptEditorWindow(short scriptNumber);
void DisplayTrawlixScriptEditorWindow(short scriptNumber);

OSStatus ScriptEditorWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* window);
OSStatus TrawlixScriptEditorWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                   void* window);

// Saves the editor's text under newName, or under its title when newName is
// NULL; 0 without writing when the window is not modified. The name must be
// a safe file name of 1 to 31 bytes (bdNamErr) and the text at most 32768
// bytes (kScriptTooLongErr); both refusals say why in 'STxt' 0. The file
// is replaced by rename, so a failed save keeps the old file whole.
OSStatus SaveScriptEditorScript(toolbox::WindowRef editor, const char* newName);

// Shows the save sheet with the editor's title as the proposed name.
OSStatus DisplaySaveScriptEditorSheetWindow(toolbox::WindowRef editor);
OSStatus SaveScriptEditorSheetWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                     void* sheet);

// Shows the compiler's message and the character where it stopped in the
// editor, with that character selected.
void ShowScriptEditorFailure(toolbox::WindowRef editor, const char* message, long offset);
// The same for script scriptNumber of the pair of ownerType ('Rule' or
// 'Scan'), in its editor, which is opened or brought forward.
void ShowScriptCompileFailure(short scriptNumber, OSType ownerType, const char* message, long offset);

// The editor open on a script of that name (titles compared whole), or null.
toolbox::WindowRef FindScriptEditorWindow(const char* name);
