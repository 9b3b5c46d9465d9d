// The script editors on temporary folder pairs: where saves go (a table),
// the companion frame's round trip and its move, a save that fails while
// writing, refused names and texts, files that are not UTF-8, the syntax
// check's selection, the Tab key, and the save sheet's answers.
#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "script/RTLBuiltins.h"
#include "script/RulesWindow.h"
#include "script/ScriptEditor.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/Dialogs.h"
#include "toolbox/PropertyList.h"
#include "toolbox/ListView.h"
#include "toolbox/ResourceCompanion.h"
#include "toolbox/TextEditor.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace toolbox;

namespace {

// Binary mode keeps CR line ends and non-UTF-8 bytes as they are on disk. A file that cannot be
// opened reads as an empty string, so comparing with a non-empty text also catches a missing file.
std::string Read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test starts from an empty data folder, so script numbers depend only on the files the test
// itself puts there. The helpers drive the editor from outside, through its title, its controls
// and command events, and read the results back from the disk and the window.
class ScriptEditor : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        g.mainNib = "Larkspire";
        InitializeRealTimeLanguage();
        const std::string home = std::string(std::getenv("HOME")) + "/ScriptEditor";
        // Files left by an earlier test would shift the script numbers and fail the "folder is
        // empty" checks, so the tree goes before the data folder is pointed at it.
        fs::remove_all(home);
        setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    }
    void TearDown() override
    {
        // An ASSERT that leaves a test early would otherwise keep the write fault on for the next
        // test.
        SetAtomicWriteFaultForTesting(false);
        for (WindowRef w : WindowsInOrder())
            DisposeWindow(w);
        // Runs after the windows are disposed, so deletions they put off do not spill into the
        // next test.
        testsupport::FlushDeferredDeletes();
    }
    static fs::path Folder(short selector)
    {
        char path[kAppFolderPathSize];
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result cannot do.
        EXPECT_EQ(GetSpecialAppFolderPath(path, 0, selector), noErr);
        return path;
    }
    static void Write(short selector, const std::string& name, const std::string& text)
    {
        // Goes around the editor, so the script has no companion frame. The temporary stream
        // closes at the end of the statement, and the text is on disk when the caller opens an
        // editor.
        std::ofstream(Folder(selector) / name, std::ios::binary) << text;
    }
    static WindowRef Editor(const std::string& title)
    {
        return FindScriptEditorWindow(title.c_str());
    }
    // Finds an editor by window type, for new scripts whose title is of no interest. The tests
    // that use it keep one editor open at a time; null means none was found.
    static WindowRef NewestEditor()
    {
        WindowRef w = nullptr;
        GetWindowOfType(kScriptEditorWindowType, &w, nullptr);
        return w;
    }
    static ControlRef Text(WindowRef editor)
    {
        ControlRef c = nullptr;
        GetControlByID(editor, {'MLTE', 0}, &c);
        return c;
    }
    // Types text as the user would (the editor becomes modified).
    static void Type(WindowRef editor, const std::string& text)
    {
        // Keys go in one char at a time at the insertion point, so the texts used are plain ASCII.
        for (char c : text)
            TypeTextEditorKey(Text(editor), c);
    }
    // The handler's own status comes back, which lets a test tell a refused save (bdNamErr,
    // dskFulErr) from one that went through.
    static OSStatus Command(WindowRef window, FourCC command)
    {
        Event e = MakeCommandEvent(command);
        return SendEventToEventTarget(e, GetWindowEventTarget(window));
    }
    // The sheet is looked up in the editor's storage, so it can be asked for only while the editor
    // exists. Null means no storage or no sheet.
    static WindowRef Sheet(WindowRef editor)
    {
        auto* info = static_cast<ScriptEditorInfoStruct*>(GetWindowStorage(editor));
        return info ? info->saveSheet : nullptr;
    }
};

// Each row opens a new script and saves it as "Mine". Where it lands depends on the kind of editor
// and on a file of that name already there: with "Mine" in the inactive folder the save must
// replace that one, and not add a second "Mine" to the active folder.
TEST_F(ScriptEditor, WhereASaveGoes)
{
    struct Case {
        const char* what;
        short existingIn;  // 0: no file of that name
        short expectedIn;
        // Picks which of the two editor windows is opened, and so which folder pair is searched.
        OSType owner;
    } const cases[] = {
        {"a new script starts active", 0, kAppFolderScriptsActive, kRulesWindowType},
        {"an inactive script stays inactive", kAppFolderScriptsInactive, kAppFolderScriptsInactive, kRulesWindowType},
        {"an active script is replaced in place", kAppFolderScriptsActive, kAppFolderScriptsActive, kRulesWindowType},
        {"a Trawlix script goes to its own pair", 0, kAppFolderTrawlixScriptsActive, kTrawlixWindowType},
        {"an inactive Trawlix script stays inactive", kAppFolderTrawlixScriptsInactive,
         kAppFolderTrawlixScriptsInactive, kTrawlixWindowType},
    };
    for (const Case& c : cases) {
        // Clears what the row before saved; its "Mine" would otherwise count as an existing file.
        // The same four folders are searched again after the save.
        for (short s : {4, 5, 6, 7})
            fs::remove_all(Folder(s));
        if (c.existingIn)
            Write(c.existingIn, "Mine", "old text");
        if (c.owner == kTrawlixWindowType)
            DisplayTrawlixScriptEditorWindow(0);
        else
            DisplayScriptEditorWindow(0);
        WindowRef editor = NewestEditor();
        ASSERT_TRUE(editor) << c.what;
        Type(editor, "x = 1;");
        ASSERT_EQ(SaveScriptEditorScript(editor, "Mine"), noErr) << c.what;
        EXPECT_EQ(Read(Folder(c.expectedIn) / "Mine"), "x = 1;") << c.what;
        // The right text in the right folder is not enough: a copy in one of the other three would
        // give two scripts of one name.
        for (short s : {4, 5, 6, 7}) {
            if (s != c.expectedIn) {
                EXPECT_FALSE(fs::exists(Folder(s) / "Mine")) << c.what << " in folder " << s;
            }
        }
        EXPECT_FALSE(IsWindowModified(editor)) << c.what;
        DisposeWindow(editor);
    }
}

// OK on an unmodified editor closes it and saves nothing, even when the name in the sheet has been
// changed.
TEST_F(ScriptEditor, AnUnmodifiedEditorClosesThroughTheSheetWithoutWriting)
{
    Write(kAppFolderScriptsActive, "ABC", "a = 1;");
    DisplayScriptEditorWindow(1);
    WindowRef editor = Editor("ABC");
    ASSERT_TRUE(editor);
    EXPECT_EQ(GetTextEditorText(Text(editor)), "a = 1;");
    EXPECT_EQ(DisplaySaveScriptEditorSheetWindow(editor), noErr);
    EXPECT_EQ(GetControlCFString(Sheet(editor), 'ETxt', 0), "ABC");
    // With a different name in the field, an unwanted save would show up as a second file.
    SetControlCFString(Sheet(editor), 'ETxt', 0, "Other");
    // The command destroys the editor, after which the plain pointer must not be used; the weak
    // reference reports that it is gone.
    const WeakWindowRef weak(editor);
    EXPECT_EQ(Command(Sheet(editor), 'ok  '), noErr);
    EXPECT_FALSE(weak);
    EXPECT_FALSE(fs::exists(Folder(kAppFolderScriptsActive) / "Other"));
    EXPECT_EQ(Read(Folder(kAppFolderScriptsActive) / "ABC"), "a = 1;");
}

// The two names differ only in the last letter. If titles were compared by a prefix, opening
// script 2 would front "ABC" with a beep instead of opening "ABD".
TEST_F(ScriptEditor, TitlesAreComparedWhole)
{
    Write(kAppFolderScriptsActive, "ABC", "a = 1;");
    Write(kAppFolderScriptsActive, "ABD", "b = 1;");
    // The beep count is a running total, so the checks compare against its value at the start.
    const int beeps = GetSysBeepCount();
    DisplayScriptEditorWindow(1);
    DisplayScriptEditorWindow(2);
    EXPECT_TRUE(Editor("ABC"));
    EXPECT_TRUE(Editor("ABD"));
    EXPECT_EQ(GetSysBeepCount(), beeps);
    // The same script again: fronted with a beep, no second editor.
    DisplayScriptEditorWindow(1);
    EXPECT_EQ(GetSysBeepCount(), beeps + 1);
    EXPECT_EQ(FrontNonFloatingWindow(), Editor("ABC"));
    int editors = 0;
    // The comparison adds 1 for an editor and 0 for another window.
    for (WindowRef w : WindowsInOrder())
        editors += GetWindowType(w) == kScriptEditorWindowType;
    EXPECT_EQ(editors, 2);
    // A number past the last file opens a new script.
    DisplayScriptEditorWindow(9);
    EXPECT_TRUE(Editor("New VtlScript"));
}

TEST_F(ScriptEditor, TheFrameRoundTripsInTheCompanionAndMovesAndGoesWithTheScript)
{
    DisplayScriptEditorWindow(0);
    WindowRef editor = NewestEditor();
    ASSERT_TRUE(editor);
    MoveWindow(editor, 150, 130);
    SizeWindow(editor, 480, 300);
    // The bounds are read back rather than worked out from the numbers above, so the stored frame
    // is compared with what the window really has.
    const Rect frame = GetWindowBounds(editor);
    Type(editor, "y = 2;");
    ASSERT_EQ(SaveScriptEditorScript(editor, "Framed"), noErr);
    const fs::path script = Folder(kAppFolderScriptsActive) / "Framed";
    const fs::path companion = Folder(kAppFolderScriptsActive) / "._Framed";
    EXPECT_EQ(Read(script), "y = 2;") << "the script file stays plain text";
    ResourceFile resources;
    ASSERT_EQ(ReadCompanionResources(script.string(), resources), noErr);
    EXPECT_EQ(resources.fileType(), FourCC('TEXT'));
    EXPECT_EQ(resources.creator(), FourCC('Lksp'));
    const std::vector<unsigned char>* rect = resources.get('Rect', 1000);
    ASSERT_TRUE(rect);
    // The resource holds four 16-bit numbers, high byte first, in the order top, left, bottom,
    // right. A left edge of 150 gives the bytes 0, 150; a right edge of 630 gives 2, 118, since 2
    // * 256 + 118 = 630.
    const std::vector<unsigned char> expected = {
        uint8_t(frame.top >> 8),    uint8_t(frame.top),    uint8_t(frame.left >> 8),  uint8_t(frame.left),
        uint8_t(frame.bottom >> 8), uint8_t(frame.bottom), uint8_t(frame.right >> 8), uint8_t(frame.right)};
    EXPECT_EQ(*rect, expected);
    DisposeWindow(editor);

    // Reopened, the editor takes the stored frame's size (and place).
    DisplayScriptEditorWindow(1);
    WindowRef again = Editor("Framed");
    ASSERT_TRUE(again);
    EXPECT_EQ(GetWindowBounds(again).width(), frame.width());
    EXPECT_EQ(GetWindowBounds(again).height(), frame.height());
    // Applying the stored frame and loading the text must not count as an edit, or closing an
    // untouched script would ask to save.
    EXPECT_FALSE(IsWindowModified(again));
    DisposeWindow(again);

    // The companion is no script: it has no number, and it moves with its
    // script when the rules window switches the script off.
    DisplayRulesWindow();
    WindowRef rules = nullptr;
    GetWindowOfType(kRulesWindowType, &rules, nullptr);
    ListViewRef list = GetListViewByID(rules, {'Brow', 0});
    // Two files lie in the folder, the script and its companion, but only the script gets a row.
    ASSERT_EQ(CountListViewItems(list), 1);
    ASSERT_EQ(ToggleListViewCheckBox(list, 1, 'Chek'), noErr);
    EXPECT_FALSE(fs::exists(script));
    EXPECT_FALSE(fs::exists(companion));
    EXPECT_TRUE(fs::exists(Folder(kAppFolderScriptsInactive) / "Framed"));
    EXPECT_TRUE(fs::exists(Folder(kAppFolderScriptsInactive) / "._Framed"));
    // And goes with it.
    SetListViewSelection(list, {1});
    // Works on the list's selection; the script is still row 1 after it was switched off.
    DeleteSelectedScripts(static_cast<RTLMainWindowInfoStruct*>(GetWindowStorage(rules)));
    // is_empty sees dot files too, so this also proves that the companion was deleted.
    EXPECT_TRUE(fs::is_empty(Folder(kAppFolderScriptsInactive)));
}

// The fault makes the write fail after the save has begun. The file on disk must be either the
// whole old text or the whole new one, and the editor must still know that it has unsaved text.
TEST_F(ScriptEditor, AFailedWriteKeepsTheOldFileAndTheEditorModified)
{
    Write(kAppFolderScriptsActive, "Kept", "old = 1;");
    DisplayScriptEditorWindow(1);
    WindowRef editor = Editor("Kept");
    ASSERT_TRUE(editor);
    // A freshly opened editor has its insertion point at the start, so this text ends up before
    // the old one.
    Type(editor, "new = 2; ");
    SetAtomicWriteFaultForTesting(true);
    // Through the menu's save nothing is said, and the window stays modified.
    SelectWindow(editor);
    // The command counts as handled even though the save failed, so only the modified flag and the
    // file show the failure.
    EXPECT_EQ(Command(editor, 'save'), noErr);
    EXPECT_TRUE(IsWindowModified(editor));
    EXPECT_EQ(Read(Folder(kAppFolderScriptsActive) / "Kept"), "old = 1;");
    // Through the sheet, the sheet stays open.
    ASSERT_EQ(DisplaySaveScriptEditorSheetWindow(editor), noErr);
    // Unlike the menu's save, the sheet hands the write error back to its caller.
    EXPECT_EQ(Command(Sheet(editor), 'ok  '), dskFulErr);
    EXPECT_TRUE(IsWindowVisible(Sheet(editor)));
    EXPECT_EQ(Read(Folder(kAppFolderScriptsActive) / "Kept"), "old = 1;");
    std::vector<std::string> names;
    // The iterator lists dot files as well, so a leftover temporary file or a "._Kept" companion
    // would spoil the match.
    for (const auto& e : fs::directory_iterator(Folder(kAppFolderScriptsActive)))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Kept"}) << "no temporary file is left";
    // Once the disk has room again the same sheet saves and closes.
    SetAtomicWriteFaultForTesting(false);
    const WeakWindowRef weak(editor);
    // The failed attempt left the sheet usable: the same OK now writes the file and closes the
    // editor.
    EXPECT_EQ(Command(Sheet(editor), 'ok  '), noErr);
    EXPECT_FALSE(weak);
    EXPECT_EQ(Read(Folder(kAppFolderScriptsActive) / "Kept"), "new = 2; old = 1;");
}

// Names and texts are checked before anything is written, so a refusal leaves the folder as it
// was.
TEST_F(ScriptEditor, RefusedNamesAndTextsKeepTheSheetOpen)
{
    DisplayScriptEditorWindow(0);
    WindowRef editor = NewestEditor();
    Type(editor, "z = 3;");
    ASSERT_EQ(DisplaySaveScriptEditorSheetWindow(editor), noErr);
    WindowRef sheet = Sheet(editor);
    // Empty, starting with a dot, holding a slash, the parent folder, and 32 characters, one more
    // than the longest name allowed.
    for (const std::string& name : {std::string(""), std::string(".hidden"), std::string("a/b"), std::string(".."),
                                    std::string(32, 'n')}) {
        // The status line is emptied first, so a message found afterwards comes from this attempt
        // and not from the name before.
        SetControlCFString(editor, 'STxt', 0, "");
        SetControlCFString(sheet, 'ETxt', 0, name);
        // The sheet's field takes 31 characters; the save itself refuses more.
        EXPECT_EQ(SaveScriptEditorScript(editor, name.c_str()), bdNamErr) << name;
        EXPECT_FALSE(GetControlCFString(editor, 'STxt', 0).empty()) << name;
    }
    SetControlCFString(sheet, 'ETxt', 0, ".hidden");
    EXPECT_EQ(Command(sheet, 'ok  '), bdNamErr);
    EXPECT_TRUE(IsWindowVisible(sheet));
    EXPECT_TRUE(fs::is_empty(Folder(kAppFolderScriptsActive)));

    // A text over 32768 bytes is refused with a message; 32768 is fine.
    SetTextEditorText(Text(editor), std::string(32769, ' '));
    EXPECT_EQ(SaveScriptEditorScript(editor, "Long"), kScriptTooLongErr);
    EXPECT_NE(GetControlCFString(editor, 'STxt', 0).find("32768"), std::string::npos);
    EXPECT_FALSE(fs::exists(Folder(kAppFolderScriptsActive) / "Long"));
    SetTextEditorText(Text(editor), std::string(32768, ' '));
    // The longest name and the longest text allowed, 31 characters and 32768 bytes, go through
    // together.
    EXPECT_EQ(SaveScriptEditorScript(editor, std::string(31, 'n').c_str()), noErr);
    EXPECT_EQ(fs::file_size(Folder(kAppFolderScriptsActive) / std::string(31, 'n')), 32768u);
}

// The text is shown as UTF-8 with LF line ends and turned back into the file's own encoding and
// line ends on saving, so the parts the user left alone come out byte for byte.
TEST_F(ScriptEditor, AFileThatIsNotUTF8KeepsItsBytesWhereTheUserDidNotEdit)
{
    // Mac Roman with CR line ends, as older scripts were written.
    const std::string old = "// \xA5 Caf\x8E\rx = 1;\r";
    Write(kAppFolderScriptsActive, "Roman", old);
    DisplayScriptEditorWindow(1);
    WindowRef editor = Editor("Roman");
    ASSERT_TRUE(editor);
    // Byte A5 becomes a bullet, 8E becomes an accented e, and each CR becomes an LF.
    EXPECT_EQ(GetTextEditorText(Text(editor)), "// \xE2\x80\xA2 Caf\xC3\xA9\nx = 1;\n");
    // 100 lies past the end of this short text and is cut back to it, so the typing is appended.
    SetTextEditorSelection(Text(editor), 100, 100);
    Type(editor, "y = 2;");
    // A null name saves the script under the name it already has.
    ASSERT_EQ(SaveScriptEditorScript(editor, nullptr), noErr);
    EXPECT_EQ(Read(Folder(kAppFolderScriptsActive) / "Roman"), old + "y = 2;");
    // A character Mac Roman cannot store is refused rather than mangled.
    SetTextEditorText(Text(editor), GetTextEditorText(Text(editor)) + "\xE2\x82\xAC\xE2\x9C\x93");
    // The text was replaced from code and not by typing, so the flag is set by hand.
    SetWindowModified(editor, true);
    EXPECT_EQ(SaveScriptEditorScript(editor, nullptr), kScriptNotEncodableErr);
    EXPECT_EQ(Read(Folder(kAppFolderScriptsActive) / "Roman"), old + "y = 2;");
}

// On the editor window 'ok  ' runs the syntax check; on the save sheet the same command saves. An
// error selects one character and puts the message with its position in the status line.
TEST_F(ScriptEditor, TheSyntaxCheckSelectsTheCharacterAtTheError)
{
    DisplayScriptEditorWindow(0);
    WindowRef editor = NewestEditor();
    const std::string source = "x = 1;\ny = 2;\nz = * 3;\nw = 4;\n";
    SetTextEditorText(Text(editor), source);
    EXPECT_EQ(Command(editor, 'ok  '), noErr);
    char message[1024];
    long offset = -1;
    // The checker is asked directly for the same source, so the test follows its offset and
    // wording instead of fixing them here. A result of 1 means an error was found.
    ASSERT_EQ(CheckRealTimeLanguageSyntax(source.c_str(), message, &offset), 1);
    ASSERT_LT(size_t(offset) + 1, source.size());
    size_t start = 0, end = 0;
    GetTextEditorSelection(Text(editor), &start, &end);
    // The selection runs from the offset to one past it. The source is ASCII, so bytes and
    // characters count alike.
    EXPECT_EQ(start, size_t(offset));
    EXPECT_EQ(end, size_t(offset) + 1);
    EXPECT_EQ(GetControlCFString(editor, 'STxt', 0),
              std::string(message) + " (at character " + std::to_string(offset) + ")");

    SetTextEditorText(Text(editor), "x = 1;");
    EXPECT_EQ(Command(editor, 'ok  '), noErr);
    // The success message takes the place of the error left by the check before.
    EXPECT_EQ(GetControlCFString(editor, 'STxt', 0), "No Errors Found!");
    EXPECT_EQ(Command(editor, 'RunS'), noErr);
}

// The edits build on each other, so each expected text depends on the step before it.
TEST_F(ScriptEditor, TabTypesATabAndEditCommandsMarkTheWindowModified)
{
    DisplayScriptEditorWindow(0);
    WindowRef editor = NewestEditor();
    EXPECT_FALSE(IsWindowModified(editor));
    Type(editor, "a\tb");
    EXPECT_EQ(GetTextEditorText(Text(editor)), "a\tb");
    EXPECT_TRUE(IsWindowModified(editor));
    // Cleared so that the next check shows that undo itself marks the window.
    SetWindowModified(editor, false);
    EXPECT_EQ(Command(editor, 'undo'), noErr);
    EXPECT_TRUE(IsWindowModified(editor));
    EXPECT_EQ(GetTextEditorText(Text(editor)), "") << "typing is one step to undo";
    EXPECT_EQ(Command(editor, 'redo'), noErr);
    EXPECT_EQ(GetTextEditorText(Text(editor)), "a\tb");
    // Selects "a". Cut takes it to the clipboard, and the paste below puts it back after the "b".
    SetTextEditorSelection(Text(editor), 0, 1);
    EXPECT_EQ(Command(editor, 'cut '), noErr);
    EXPECT_EQ(GetTextEditorText(Text(editor)), "\tb");
    SetTextEditorSelection(Text(editor), 2, 2);
    EXPECT_EQ(Command(editor, 'past'), noErr);
    EXPECT_EQ(GetTextEditorText(Text(editor)), "\tba");
    // Selects the tab; clear removes it and leaves "ba".
    SetTextEditorSelection(Text(editor), 0, 1);
    EXPECT_EQ(Command(editor, 'clea'), noErr);
    EXPECT_EQ(GetTextEditorText(Text(editor)), "ba");
}

// A modified editor puts up the sheet instead of closing. 'not!' keeps the editor open, 'Dont' and
// the sheet's close box throw the text away, and OK saves and then closes.
TEST_F(ScriptEditor, TheSheetsAnswers)
{
    struct Case {
        FourCC answer;  // 0: the sheet's close box
        bool editorOpen;
        bool saved;
    } const cases[] = {
        {'not!', true, false},
        {'Dont', false, false},
        {0, false, false},
        {'ok  ', false, true},
    };
    for (const Case& c : cases) {
        // Without this an "Answered" from another row could pass for a save in this one.
        fs::remove_all(Folder(kAppFolderScriptsActive));
        DisplayScriptEditorWindow(0);
        WindowRef editor = NewestEditor();
        Type(editor, "q = 1;");
        const WeakWindowRef weak(editor);
        // A close of a modified editor asks first.
        EXPECT_EQ(SendWindowCloseRequest(editor), noErr);
        ASSERT_TRUE(weak);
        WindowRef sheet = Sheet(editor);
        ASSERT_TRUE(IsWindowVisible(sheet));
        SetControlCFString(sheet, 'ETxt', 0, "Answered");
        // The status is not looked at; the row is judged by what became of the editor and the
        // file.
        if (c.answer)
            Command(sheet, c.answer);
        else
            SendWindowCloseRequest(sheet);
        EXPECT_EQ(bool(weak), c.editorOpen) << FourCCToString(c.answer);
        EXPECT_EQ(fs::exists(Folder(kAppFolderScriptsActive) / "Answered"), c.saved) << FourCCToString(c.answer);
        EXPECT_EQ(g.flags & kQuittingFlag, 0u) << "a sheet never sets the quitting bit";
        // Three of the four answers destroy the editor, so its pointer may be used only while the
        // weak reference holds. The unsaved text keeps it modified.
        if (weak) {
            EXPECT_TRUE(IsWindowModified(editor));
            DisposeWindow(editor);
        }
        // Gives work put off by the closing windows a chance to finish before the next row.
        testsupport::PumpFor(20);
    }
}

}  // namespace
