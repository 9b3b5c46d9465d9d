// The script editors and their save sheet.
#include "script/ScriptEditor.h"

#include "foundation/ByteOrder.h"
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/MacRoman.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "script/RulesWindow.h"
#include "script/ScriptFiles.h"
#include "script/ScriptModules.h"
#include "script/TrawlixWindow.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/PropertyList.h"
#include "toolbox/Files.h"
#include "toolbox/ResourceCompanion.h"
#include "toolbox/TextEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

using namespace toolbox;

namespace {

// Opens scripts in text windows, checks them with the compiler and writes them back in the line
// ends and encoding they were read with. OpenEditor turns the file's bytes into UTF-8 with LF and
// records both choices in the window storage; SaveScriptEditorScript reverses the two steps from
// there. Commands and closes of both kinds of editor meet in HandleEditorEvent, which tells them
// apart by ownerType. The window's modified flag steers the rest: a save does nothing without it,
// and a close with it set raises the sheet, so the sheet's handler gets it cleared before it sends
// the close again.
constexpr size_t kMaxScriptText = 32768;
constexpr size_t kMaxScriptName = 31;
constexpr FourCC kScriptFileType = 'TEXT';
constexpr FourCC kScriptCreator = 'Lksp';
constexpr FourCC kFrameResourceType = 'Rect';
constexpr int16_t kFrameResourceID = 1000;

// Selects the active folder of the owner's pair; the inactive one is this selector plus 1, which
// the save relies on. An owner type other than kTrawlixWindowType counts as the rules pair.
long ActiveSelector(OSType ownerType)
{
    return ownerType == kTrawlixWindowType ? kAppFolderTrawlixScriptsActive : kAppFolderScriptsActive;
}

// The window type is compared before the cast, because the storage of another kind of window has
// another layout. Callers take null to mean that the window is not an editor.
ScriptEditorInfoStruct* EditorInfo(WindowRef window)
{
    return IsValidWindowRef(window) && GetWindowType(window) == kScriptEditorWindowType
               ? static_cast<ScriptEditorInfoStruct*>(GetWindowStorage(window))
               : nullptr;
}

ControlRef TextControl(WindowRef window)
{
    ControlRef text = nullptr;
    GetControlByID(window, {'MLTE', 0}, &text);
    return text;
}

void SetMessage(WindowRef window, const std::string& text)
{
    SetControlCFString(window, 'STxt', 0, text);
}

// Decides whether a file is shown as it is or read as Mac Roman. The lead byte gives the sequence
// length n, and the n - 1 bytes after it must have the form 10xxxxxx. C3 A9 passes with n = 2,
// while a lone 8E matches no lead pattern, gets n = 0 and fails. An empty string is valid.
bool IsValidUTF8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The length test must come before the loop below, which reads up to s[i + n - 1]. C0 and
        // C1 are refused because they could only encode ASCII values in two bytes.
        if (n == 0 || i + n > s.size() || (n == 2 && c < 0xC2))
            return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Line ends as the editor shows them (LF) and as the file had them.
enum { kLF = 0, kCR = 1, kCRLF = 2 };

// The first line break decides for the whole file, and text without a break counts as LF. In
// "a\r\nb" the break is at 1 and an LF follows at 2, so the result is kCRLF; "a\rb" gives kCR.
SInt16 LineEndsOf(const std::string& bytes)
{
    const size_t at = bytes.find_first_of("\r\n");
    if (at == std::string::npos || bytes[at] == '\n')
        return kLF;
    return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? kCRLF : kCR;
}

// For kCRLF the LF after a CR is skipped, so "a\r\nb" becomes "a\nb" and not two line breaks. A CR
// standing alone still becomes one LF.
std::string ToEditorLines(const std::string& bytes, SInt16 lineEnds)
{
    if (lineEnds == kLF)
        return bytes;
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            out += '\n';
            if (lineEnds == kCRLF && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

// Every LF is written as the one recorded kind, so a file that began with CR or CR LF but mixed
// its line ends comes out uniform.
std::string ToFileLines(const std::string& text, SInt16 lineEnds)
{
    if (lineEnds == kLF)
        return text;
    std::string out;
    // The extra sixteenth is room for the second byte of CR LF: 1600 characters reserve 1700
    // bytes, enough for 100 lines. More lines only make the string grow again.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            out += lineEnds == kCR ? "\r" : "\r\n";
        else
            out += c;
    }
    return out;
}

// Packs the frame as four 16-bit values in the order top, left, bottom, right, which
// ReadFrameResource must match. The casts keep negative coordinates: -20 is stored as 65516 and
// read back through int16_t as -20.
std::vector<unsigned char> FrameResource(const Rect& frame)
{
    std::vector<unsigned char> data(8);
    bytes::PutU16(data.data(), uint16_t(frame.top));
    bytes::PutU16(data.data() + 2, uint16_t(frame.left));
    bytes::PutU16(data.data() + 4, uint16_t(frame.bottom));
    bytes::PutU16(data.data() + 6, uint16_t(frame.right));
    return data;
}

// Returns true only for a resource of exactly 8 bytes that describes a frame with a positive width
// and height. On false the frame may already have been partly judged and filled in, so the caller
// must not use it.
bool ReadFrameResource(const std::string& path, Rect* frame)
{
    ResourceFile resources;
    if (ReadCompanionResources(path, resources) != noErr)
        return false;
    const std::vector<unsigned char>* data = resources.get(kFrameResourceType, kFrameResourceID);
    if (!data || data->size() != 8)
        return false;
    frame->top = int16_t(bytes::GetU16(data->data()));
    frame->left = int16_t(bytes::GetU16(data->data() + 2));
    frame->bottom = int16_t(bytes::GetU16(data->data() + 4));
    frame->right = int16_t(bytes::GetU16(data->data() + 6));
    return frame->width() > 0 && frame->height() > 0;
}

// The frame goes to the companion beside the saved script, keeping any
// other resource it holds.
void WriteFrameResource(const std::string& path, const Rect& frame)
{
    ResourceFile resources(kScriptFileType, kScriptCreator);
    // The result is ignored on purpose of the flow: when nothing can be read, the new frame is
    // simply added to the ResourceFile made above.
    ReadCompanionResources(path, resources);
    resources.add(kFrameResourceType, kFrameResourceID, FrameResource(frame));
    if (OSStatus err = WriteCompanionResources(path, resources))
        DebugLog(("Script editor: the frame of \"" + path + "\" was not kept (" + std::to_string(err) + ")").c_str(),
                 0, 0);
}

bool ReadScriptBytes(const std::string& path, std::string* bytes)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // The string is first made large enough for fread to write into, then cut to the number of
    // bytes that arrived.
    bytes->resize(kMaxScriptText);
    bytes->resize(std::fread(bytes->data(), 1, kMaxScriptText, file));
    std::fclose(file);
    return true;
}

// Finds the script's file, builds the window and its storage, installs the handlers, loads the
// text and only then starts to watch for changes. An empty path marks a new script in all the
// steps after the lookup.
void OpenEditor(short scriptNumber, OSType ownerType)
{
    const long selector = ActiveSelector(ownerType);
    FSSpec spec{};
    std::string path, name;
    if (scriptNumber > 0 && GetVtlScriptSpec(scriptNumber, &spec, nullptr, selector) == noErr &&
        FSpGetPath(spec, &path) == noErr) {
        name = FSpGetName(spec);
        if (WindowRef open = FindScriptEditorWindow(name.c_str())) {
            SelectWindow(open);
            SysBeep();
            return;
        }
    } else {
        // FSpGetPath may have failed after the lookup succeeded, so the path is emptied to make
        // the mark certain.
        path.clear();
    }

    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "ScriptEditorWindow", &window) != noErr)
        return;
    auto* info = static_cast<ScriptEditorInfoStruct*>(
        NewWindowStorage(window, kScriptEditorWindowType, sizeof(ScriptEditorInfoStruct)));
    if (!info) {
        DisposeWindow(window);
        return;
    }
    info->window = window;
    // Storing just one of the two known types lets later code use ownerType directly to find the
    // owner window.
    info->ownerType = ownerType == kTrawlixWindowType ? OSType(kTrawlixWindowType) : OSType(kRulesWindowType);
    const EventHandlerUPP handler = ownerType == kTrawlixWindowType ? TrawlixScriptEditorWindowEventHandlerProc
                                                                    : ScriptEditorWindowEventHandlerProc;
    InstallEventHandler(GetWindowEventTarget(window), handler,
                        {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}}, window);
    ControlRef text = TextControl(window);
    // The handler also sits on the text control, with the window as its user data, so a command
    // sent to the control reaches the same editor.
    if (text)
        InstallEventHandler(GetControlEventTarget(text), handler, {{kEventClassCommand, kEventCommandProcess}},
                            window);
    SetTextEditorTabTypesTab(text, true);

    if (!path.empty()) {
        std::string bytes;
        if (ReadScriptBytes(path, &bytes)) {
            // The line ends are taken from the raw bytes, before any decoding. CR and LF have the
            // same codes in Mac Roman and UTF-8, so the answer holds for the decoded text too.
            info->lineEnds = LineEndsOf(bytes);
            // A file written in another encoding keeps its bytes: Mac Roman
            // gives every byte a character and takes it back unchanged.
            info->macRomanText = !IsValidUTF8(bytes);
            std::string shown = info->macRomanText ? MacRomanToUTF8(bytes.data(), bytes.size()) : bytes;
            SetTextEditorText(text, ToEditorLines(shown, info->lineEnds));
        }
        SetTextEditorSelection(text, 0, 0);
        SetWindowTitle(window, name);
        Rect frame;
        if (ReadFrameResource(path, &frame)) {
            frame = KeepWindowFrameOnScreen(frame);
            MoveWindow(window, frame.left, frame.top);
            SizeWindow(window, frame.width(), frame.height());
            SendWindowBoundsChanged(window, frame);
        }
    } else {
        SetWindowTitle(window, ownerType == kTrawlixWindowType ? "New Trawlix Script" : "New VtlScript");
    }
    // Installed after the text is loaded, so that loading does not count as an edit. The window is
    // captured by value and tested on each call, since the action could otherwise touch a window
    // that is gone.
    SetTextEditorChangedAction(text, [window](ControlRef) {
        if (IsValidWindowRef(window))
            SetWindowModified(window, true);
    });
    SetWindowModified(window, false);
    ShowWindow(window);
    if (text)
        SetKeyboardFocus(text);
}

// The compiler's message and where it stopped, as the editor shows it.
std::string CompileFailureText(const char* message, long offset)
{
    return std::string(message) + " (at character " + std::to_string(offset) + ")";
}

// Checks the editor's text; a failure is shown with its place selected.
bool CheckEditorText(WindowRef window)
{
    ControlRef text = TextControl(window);
    const std::string source = GetTextEditorText(text);
    char message[1024] = "";
    long offset = 0;
    if (CheckRealTimeLanguageSyntax(source.c_str(), message, &offset) != 0) {
        ShowScriptEditorFailure(window, message, offset);
        return false;
    }
    // After a success the field shows what the check left in message, which starts out empty, so
    // the text of an earlier failure does not stay.
    SetMessage(window, message);
    return true;
}

// The front visible document window when it is a script editor.
WindowRef FrontEditor()
{
    WindowRef front = FrontNonFloatingWindow();
    return EditorInfo(front) ? front : nullptr;
}

// Returns noErr for what it has dealt with and eventNotHandledErr to pass an event on, which is
// also the answer when the window has no editor storage.
OSStatus HandleEditorEvent(Event& event, WindowRef window)
{
    ScriptEditorInfoStruct* info = EditorInfo(window);
    if (!info)
        return eventNotHandledErr;
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // Reporting the close as handled keeps the window open while the sheet asks. The sheet's
        // handler clears the modified flag and sends a new close, which then gets past this test.
        if (IsWindowModified(window) && DisplaySaveScriptEditorSheetWindow(window) == noErr)
            return noErr;
        // The change action goes first, so nothing marks the window while it is taken down. info
        // is read for the sheet before RemoveWindowStorage, after which it must not be used. The
        // last return passes the close on, so that the window itself is closed.
        SetTextEditorChangedAction(TextControl(window), {});
        // The editor may close from inside its sheet's own handler.
        DisposeWindowLater(info->saveSheet);
        RemoveWindowStorage(window);
        return eventNotHandledErr;
    }
    const auto command = GetProcessCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    ControlRef text = TextControl(window);
    // The window is marked only when the text editor reports that the command took effect, for
    // example not for a cut it refused. The command counts as handled either way. Undo and redo
    // mark the window like any other edit.
    auto edit = [&](TextEditCommand c) {
        if (PerformTextEditorCommand(text, c))
            SetWindowModified(window, true);
        return noErr;
    };
    switch (command->commandID) {
    case 'past':
        return edit(TextEditCommand::Paste);
    case 'cut ':
        return edit(TextEditCommand::Cut);
    case 'clea':
        return edit(TextEditCommand::Clear);
    case 'undo':
        return edit(TextEditCommand::Undo);
    case 'redo':
        return edit(TextEditCommand::Redo);
    case 'ok  ':
        CheckEditorText(window);
        return noErr;
    case 'RunS':
        // The run is the owner window's, over the saved active scripts; a
        // text that does not compile never gets that far.
        if (CheckEditorText(window)) {
            if (info->ownerType == kTrawlixWindowType)
                DisplayTrawlixWindow();
            else
                DisplayRulesWindow();
            // The owner is looked up after it has been displayed, because it may not have existed
            // before. Without an owner window nothing is run.
            WindowRef owner = nullptr;
            GetWindowOfType(info->ownerType, &owner, nullptr);
            if (owner) {
                Event run = MakeCommandEvent('ok  ');
                SendEventToEventTarget(run, GetWindowEventTarget(owner));
            }
        }
        return noErr;
    case 'save':
        // Saving goes to the front editor, which need not be the window this handler was installed
        // for. When the front window is no editor, the command is passed on.
        if (WindowRef front = FrontEditor()) {
            SaveScriptEditorScript(front, nullptr);
            return noErr;
        }
        return eventNotHandledErr;
    case 'svas':
        if (WindowRef front = FrontEditor()) {
            DisplaySaveScriptEditorSheetWindow(front);
            return noErr;
        }
        return eventNotHandledErr;
    default:
        return eventNotHandledErr;
    }
}

}  // namespace

WindowRef FindScriptEditorWindow(const char* name)
{
    if (!name)
        return nullptr;
    // The cursor that GetWindowOfType moves from one editor to the next. It is tested after the
    // title comparison, so the last window is still compared; calling again with a null cursor
    // would start over at the first.
    WindowStorageRec* it = nullptr;
    for (;;) {
        WindowRef window = nullptr;
        GetWindowOfType(kScriptEditorWindowType, &window, &it);
        if (!window)
            return nullptr;
        if (GetWindowTitle(window) == name)
            return window;
        if (!it)
            return nullptr;
    }
}

void DisplayScriptEditorWindow(short scriptNumber)
{
    OpenEditor(scriptNumber, kRulesWindowType);
}

void DisplayTrawlixScriptEditorWindow(short scriptNumber)
{
    OpenEditor(scriptNumber, kTrawlixWindowType);
}

OSStatus ScriptEditorWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* window)
{
    return HandleEditorEvent(event, static_cast<WindowRef>(window));
}

OSStatus TrawlixScriptEditorWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* window)
{
    return HandleEditorEvent(event, static_cast<WindowRef>(window));
}

// Checks the name, converts the text, picks the folder, writes the file, then its frame. The
// modified flag is cleared only after the script is written, so after an error the window still
// counts as unsaved and can be saved again.
OSStatus SaveScriptEditorScript(WindowRef editor, const char* newName)
{
    ScriptEditorInfoStruct* info = EditorInfo(editor);
    if (!info)
        return paramErr;
    if (!IsWindowModified(editor))
        return noErr;
    const std::string text = GetTextEditorText(TextControl(editor));
    // An empty newName is not replaced by the title; it is refused below like any other bad name.
    const std::string name = newName ? std::string(newName) : GetWindowTitle(editor);
    if (name.empty() || name.size() > kMaxScriptName || !IsSafeFileName(name)) {
        SetMessage(editor, "A script's name has 1 to 31 characters, no \"/\", and does not begin with \".\".");
        return bdNamErr;
    }
    std::string bytes = ToFileLines(text, info->lineEnds);
    if (info->macRomanText) {
        std::string encoded = UTF8ToMacRoman(bytes);
        // The conversion is proved by decoding it again: a character that Mac Roman lacks cannot
        // come back the same, so the comparison fails and the file is left alone.
        if (MacRomanToUTF8(encoded.data(), encoded.size()) != bytes) {
            SetMessage(editor, "The script holds characters its file's encoding (Mac Roman) cannot store.");
            return kScriptNotEncodableErr;
        }
        bytes = std::move(encoded);
    }
    // The limit applies to the bytes as stored, after both conversions. An editor text of 32000
    // bytes with 1000 line breaks fits with LF, but makes 33000 bytes with CR LF and is refused.
    if (bytes.size() > kMaxScriptText) {
        SetMessage(editor, "The script is longer than 32768 bytes and cannot be saved.");
        return kScriptTooLongErr;
    }

    // A script of that name in the inactive folder stays inactive; any
    // other goes to (or stays in) the active folder.
    const long selector = ActiveSelector(info->ownerType);
    // A name without a number is a new script and keeps this default. If the lookup of an existing
    // one fails, the value is set again, since the call may have changed it.
    Boolean isActive = true;
    if (const short number = GetVtlScriptNumber(name.c_str(), selector); number > 0) {
        FSSpec existing{};
        if (GetVtlScriptSpec(number, &existing, &isActive, selector) != noErr)
            isActive = true;
    }
    const std::string folder = SpecialAppFolderPath(short(isActive ? selector : selector + 1));
    if (folder.empty())
        return dirNFErr;
    std::string path;
    if (OSStatus err = MakePathInFolder(folder, name, &path))
        return err;
    if (OSStatus err = WriteFileAtomically(path, bytes.data(), bytes.size())) {
        SetMessage(editor, "The script could not be saved (error " + std::to_string(err) + ").");
        return err;
    }
    // A failure to keep the frame is only logged, because the script itself is already saved by
    // then.
    WriteFrameResource(path, GetWindowBounds(editor));
    SetWindowModified(editor, false);
    // An open owner window rebuilds its list so that a script saved under a new name appears
    // there.
    WindowRef owner = nullptr;
    GetWindowOfType(info->ownerType, &owner, nullptr);
    if (owner)
        UpdateDataRTLBrowserItems(owner);
    return noErr;
}

OSStatus DisplaySaveScriptEditorSheetWindow(WindowRef editor)
{
    ScriptEditorInfoStruct* info = EditorInfo(editor);
    if (!info)
        return paramErr;
    // This covers both the first use and a sheet that has since been disposed of.
    if (!IsValidWindowRef(info->saveSheet)) {
        WindowRef sheet = nullptr;
        if (OSStatus err = CreateWindowFromNib(MainNib(), "SaveScriptEditorSheet", &sheet))
            return err;
        InstallEventHandler(GetWindowEventTarget(sheet), SaveScriptEditorSheetWindowEventHandlerProc,
                            {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}},
                            sheet);
        info->saveSheet = sheet;
    }
    // The name is set on each showing, so one typed earlier and then cancelled does not return.
    SetControlCFString(info->saveSheet, 'ETxt', 0, GetWindowTitle(editor));
    ShowSheetWindow(info->saveSheet, editor);
    return noErr;
}

OSStatus SaveScriptEditorSheetWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* sheet = static_cast<WindowRef>(userData);
    // The parent is taken once at the start, because it is still needed after the sheet has been
    // hidden.
    WindowRef parent = GetWindowParent(sheet);
    if (!EditorInfo(parent))
        return eventNotHandledErr;
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // Closing the sheet closes the editor without saving; nothing else changes.
        SetWindowModified(parent, false);
        HideSheetWindow(sheet);
        SendWindowCloseEvent(parent);
        return noErr;
    }
    const auto command = GetCommandFromEvent(event);
    switch (command ? command->commandID : 0) {
    case 'ok  ': {
        const std::string name = GetControlCFString(sheet, 'ETxt', 0);
        const OSStatus status = SaveScriptEditorScript(parent, name.c_str());
        // The sheet stays up after a refused or failed save, so the user can correct the name and
        // try again.
        if (status != noErr)
            return status;
        HideSheetWindow(sheet);
        SendWindowCloseEvent(parent);
        return noErr;
    }
    case 'Dont':
        // The flag must be cleared before the close is sent; otherwise the editor's handler would
        // put up the sheet again instead of closing.
        SetWindowModified(parent, false);
        HideSheetWindow(sheet);
        SendWindowCloseEvent(parent);
        return noErr;
    case 'not!':
        HideSheetWindow(sheet);
        return noErr;
    default:
        return eventNotHandledErr;
    }
}

void ShowScriptEditorFailure(WindowRef editor, const char* message, long offset)
{
    ControlRef text = TextControl(editor);
    if (!EditorInfo(editor) || !text)
        return;
    // A negative offset is taken as 0. The selection runs from the offset to one past it, so
    // offset 12 selects 12 to 13.
    SetTextEditorSelection(text, size_t(std::max(offset, 0L)), size_t(std::max(offset, 0L)) + 1);
    SetKeyboardFocus(text);
    SetMessage(editor, CompileFailureText(message, offset));
}

void ShowScriptCompileFailure(short scriptNumber, OSType ownerType, const char* message, long offset)
{
    FSSpec spec{};
    if (GetVtlScriptSpec(scriptNumber, &spec, nullptr, ActiveSelector(ownerType)) != noErr)
        return;
    const std::string name = FSpGetName(spec);
    WindowRef editor = FindScriptEditorWindow(name.c_str());
    // An open editor is selected directly, because OpenEditor would beep for it.
    if (editor)
        SelectWindow(editor);
    else
        OpenEditor(scriptNumber, ownerType);
    // Looked up again by title, since OpenEditor does not return the window it made.
    ShowScriptEditorFailure(FindScriptEditorWindow(name.c_str()), message, offset);
}
