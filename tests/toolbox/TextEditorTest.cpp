// The plain-text editor control and companion resource files: byte
// offsets over multi-byte characters, what notifies a change, the Tab key
// both ways, the edit commands' refusals, and companions that follow their
// files.
#include "tests/support/TestSupport.h"
#include "toolbox/Controls.h"
#include "toolbox/ResourceCompanion.h"
#include "toolbox/TextEditor.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace toolbox;

namespace {

// Checks a text editor control built from a nib and the "._" companion files kept beside ordinary
// files. The editor tests share a window and control that are made afresh for each test: text goes
// in, selections, keys and commands are applied, and text, byte offsets and a change counter are
// read back. The companion tests share a folder under HOME that is wiped and refilled before each
// test, then move and delete the file and look at what is left on disk. Each step there builds on
// the folders as the previous step left them, so their order matters.
class TextEditor : public testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        ASSERT_EQ(CreateWindowFromNib("Larkspire", "ScriptEditorWindow", &window), noErr);
        ASSERT_EQ(GetControlByID(window, {'MLTE', 0}, &text), noErr);
        ShowWindow(window);
    }
    void TearDown() override
    {
        DisposeWindow(window);
        testsupport::FlushDeferredDeletes();
    }
    WindowRef window = nullptr;
    ControlRef text = nullptr;
};

TEST_F(TextEditor, SelectionsCountBytesOfTheUTF8Text)
{
    ASSERT_TRUE(IsTextEditorControl(text));
    ControlRef label = nullptr;
    GetControlByID(window, {'STxt', 0}, &label);
    EXPECT_FALSE(IsTextEditorControl(label));
    // The literal is split after each character because a hex escape swallows any hex digits that
    // follow it, and both b and c are hex digits. The character boundaries are bytes 0, 1, 3, 4, 7
    // and 8.
    SetTextEditorText(text, "a\xC3\xA9" "b\xE2\x82\xAC" "c");  // a é b € c: 1 2 1 3 1 bytes
    struct Case {
        size_t start, end, gotStart, gotEnd;
    } const cases[] = {
        {0, 1, 0, 1}, {1, 3, 1, 3}, {3, 4, 3, 4}, {4, 7, 4, 7},
        {2, 2, 1, 1},     // inside é: its start
        {5, 6, 4, 4},     // inside €
        {7, 100, 7, 8},   // past the end: the end
        {8, 3, 3, 8},     // the other way round
    };
    for (const Case& c : cases) {
        SetTextEditorSelection(text, c.start, c.end);
        // 99 lies outside the 8-byte text, so a getter that left its outputs alone would fail
        // every case.
        size_t start = 99, end = 99;
        GetTextEditorSelection(text, &start, &end);
        EXPECT_EQ(start, c.gotStart) << c.start << "-" << c.end;
        EXPECT_EQ(end, c.gotEnd) << c.start << "-" << c.end;
    }
}

TEST_F(TextEditor, ChangesByTheUserNotifyAndTheProgramsDoNot)
{
    int changes = 0;
    SetTextEditorChangedAction(text, [&](ControlRef) { ++changes; });
    SetTextEditorText(text, "set by the program");
    EXPECT_EQ(changes, 0);
    // Undo must find nothing here, or the user could step back past the text the program put in.
    EXPECT_FALSE(PerformTextEditorCommand(text, TextEditCommand::Undo)) << "a program's text starts undo afresh";
    SetTextEditorSelection(text, 0, 0);
    TypeTextEditorKey(text, 'x');
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(GetTextEditorText(text), "xset by the program");
    EXPECT_TRUE(PerformTextEditorCommand(text, TextEditCommand::Undo));
    // Undo counts as a change by the user, just as typing does.
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(PerformTextEditorCommand(text, TextEditCommand::Cut)) << "nothing selected";
    EXPECT_FALSE(PerformTextEditorCommand(text, TextEditCommand::Clear));
    EXPECT_TRUE(PerformTextEditorCommand(text, TextEditCommand::Redo));
    SetTextEditorChangedAction(text, {});
    TypeTextEditorKey(text, 'y');
    // The three changes are the typed x, the undo and the redo. The refused Cut and Clear added
    // none, and the y typed after the action was emptied went uncounted.
    EXPECT_EQ(changes, 3);
}

TEST_F(TextEditor, TabTypesATabOrMovesTheFocus)
{
    SetTextEditorText(text, "");
    SetTextEditorTabTypesTab(text, true);
    TypeTextEditorKey(text, '\t');
    EXPECT_EQ(GetTextEditorText(text), "\t");
    SetTextEditorTabTypesTab(text, false);
    // With the setting off the key must leave the text alone: a second tab character here would
    // mean it was still typed.
    TypeTextEditorKey(text, '\t');
    EXPECT_EQ(GetTextEditorText(text), "\t");
}

class Companion : public testing::Test {
protected:
    void SetUp() override
    {
        root = std::string(std::getenv("HOME")) + "/Companion";
        // Leftovers of an earlier run would make the moves below fail with a duplicate name.
        fs::remove_all(root);
        fs::create_directories(root + "/a");
        fs::create_directories(root + "/b");
        // The temporary stream closes at the end of the statement, so the four bytes are on disk
        // before the companion is written.
        std::ofstream(root + "/a/Script") << "text";
        ResourceFile resources('TEXT', 'Lksp');
        resources.add('Rect', 1000, {0, 1, 0, 2, 0, 3, 0, 4});
        ASSERT_EQ(WriteCompanionResources(root + "/a/Script", resources), noErr);
    }
    std::string root;
};

TEST_F(Companion, ItsNameAndItsMoves)
{
    EXPECT_EQ(CompanionPath("/x/y/Name"), "/x/y/._Name");
    EXPECT_EQ(CompanionPath("Name"), "._Name");
    // A path that ends in a slash names no file, so there is no companion name to build and the
    // result is empty.
    EXPECT_EQ(CompanionPath("/x/y/"), "");
    EXPECT_EQ(fs::file_size(root + "/a/Script"), 4u) << "the file itself is untouched";
    // A stale companion in the other folder is replaced by the moving one.
    std::ofstream(root + "/b/._Script") << "stale";
    ASSERT_EQ(MoveItemWithCompanion(root + "/a/Script", root + "/b"), noErr);
    EXPECT_FALSE(fs::exists(root + "/a/._Script"));
    ResourceFile moved;
    ASSERT_EQ(ReadCompanionResources(root + "/b/Script", moved), noErr);
    ASSERT_TRUE(moved.get('Rect', 1000));
    // The eight bytes are those added in SetUp, which shows that the stale companion did not
    // survive the move.
    EXPECT_EQ(moved.get('Rect', 1000)->size(), 8u);
    // A move the file cannot make moves nothing.
    std::ofstream(root + "/a/Script") << "another";
    // The name is taken in the target folder, so the companion has to stay behind with its file;
    // otherwise the two would be parted.
    EXPECT_EQ(MoveItemWithCompanion(root + "/b/Script", root + "/a"), dupFNErr);
    EXPECT_TRUE(fs::exists(root + "/b/._Script"));
    ASSERT_EQ(DeleteItemWithCompanion(root + "/b/Script"), noErr);
    // The folder held just the file and its companion, so being empty proves that both were
    // deleted.
    EXPECT_TRUE(fs::is_empty(root + "/b"));
    // A file without a companion moves and goes as well.
    ASSERT_EQ(MoveItemWithCompanion(root + "/a/Script", root + "/b"), noErr);
    ASSERT_EQ(DeleteItemWithCompanion(root + "/b/Script"), noErr);
    EXPECT_EQ(ReadCompanionResources(root + "/b/Script", moved), fnfErr);
}

}  // namespace
