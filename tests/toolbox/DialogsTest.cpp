// Dialogs under a headless run: unanswered ones cancel at once, and the
// hooks see every question in their place.
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace toolbox;

namespace {

// The hooks and the remembered folder are shared by the whole process. Tests set hooks that refer
// to their own local variables, so TearDown() must clear them before another dialog runs.
class Dialogs : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void TearDown() override
    {
        RememberDialogFolder("");
        SetAlertHook({});
        SetSaveDialogHook({});
        SetOpenDialogHook({});
        SetAskSaveChangesHook({});
    }
};

}  // namespace

TEST_F(Dialogs, UnansweredDialogsCancelAtOnceWhenHeadless)
{
    // Checked first and fatally: with a real display the calls below would wait for a user.
    ASSERT_TRUE(IsHeadless());
    EXPECT_TRUE(RunSaveDialog({"Portfolio.folio", "", "", ""}).cancelled);
    // Filled beforehand to show that a cancelled dialog empties the list instead of leaving old
    // paths in it.
    std::vector<std::string> paths{"stale"};
    EXPECT_EQ(RunOpenDialog({}, &paths), userCanceledErr);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(AskSaveChanges("Portfolio", true), SaveChangesAction::Cancel);
    StopAlert("headless alert");  // returns without a modal loop
}

TEST_F(Dialogs, HooksAnswerInPlaceOfTheDialogs)
{
    SaveDialogOptions seen;
    // Copies the options so they can be checked after the call; the reply's fields are cancelled,
    // folder, name and replacing.
    SetSaveDialogHook([&](const SaveDialogOptions& options) {
        seen = options;
        return SaveDialogReply{false, "/tmp", "chart.vtl", true};
    });
    const SaveDialogReply reply = RunSaveDialog({"Untitled.vtl", "Don't Save", "/home", "Graph (*.vtl)"});
    EXPECT_FALSE(reply.cancelled);
    EXPECT_EQ(reply.name, "chart.vtl");
    EXPECT_TRUE(reply.replacing);
    EXPECT_EQ(seen.defaultName, "Untitled.vtl");
    EXPECT_EQ(seen.cancelLabel, "Don't Save");
    EXPECT_EQ(seen.folder, "/home");
    EXPECT_EQ(seen.filter, "Graph (*.vtl)");

    // The path returned depends on allowMultiple, so getting "/b" proves that the option reached
    // the hook.
    SetOpenDialogHook([](const OpenDialogOptions& options) {
        return std::vector<std::string>{options.allowMultiple ? "/a" : "/b"};
    });
    std::vector<std::string> paths;
    OpenDialogOptions single;
    single.allowMultiple = false;
    EXPECT_EQ(RunOpenDialog(single, &paths), noErr);
    EXPECT_EQ(paths, std::vector<std::string>{"/b"});
    // A null list is refused even though the hook has an answer ready.
    EXPECT_EQ(RunOpenDialog(single, nullptr), paramErr);

    // Answers by the quitting flag, so the two calls below show that it is passed on.
    SetAskSaveChangesHook([](const std::string&, bool quitting) {
        return quitting ? SaveChangesAction::DontSave : SaveChangesAction::Save;
    });
    EXPECT_EQ(AskSaveChanges("x", true), SaveChangesAction::DontSave);
    EXPECT_EQ(AskSaveChanges("x", false), SaveChangesAction::Save);

    std::string alert;
    SetAlertHook([&](const std::string& message, const std::string&) { alert = message; });
    StopAlert("The file could not be saved.");
    EXPECT_EQ(alert, "The file could not be saved.");
}

// Never the working folder: the documents folder, else HOME, and after a
// save the folder the user saved in.
TEST_F(Dialogs, DialogsStartInTheDocumentsFolderThenWhereTheUserLastSaved)
{
    namespace fs = std::filesystem;
    const fs::path home = std::getenv("HOME");
    const fs::path documents = home / "Documents";
    const fs::path chosen = home / "Elsewhere";
    std::error_code ec;
    // The error code keeps a failed removal from throwing. The folder must be gone for the first
    // check, which expects HOME.
    fs::remove_all(documents, ec);
    fs::create_directories(chosen);
    RememberDialogFolder("");
    EXPECT_EQ(DefaultDialogFolder(), home.string());
    // Made after the first question, so the second answer shows that the folder is looked for on
    // each call and not remembered from before.
    fs::create_directories(documents);
    EXPECT_EQ(DefaultDialogFolder(), documents.string());

    std::string opened;
    bool cancel = false;
    // Stands in for a user who saves in the chosen folder until cancel is set; a default reply
    // counts as cancelled.
    SetSaveDialogHook([&](const SaveDialogOptions& options) {
        opened = options.folder;
        return cancel ? SaveDialogReply{} : SaveDialogReply{false, chosen.string(), "x.folio", false};
    });
    // No folder is given, so the hook sees the default filled in: Documents. Its reply then makes
    // the chosen folder the default for the next call.
    RunSaveDialog({"Portfolio.folio", "", "", ""});
    EXPECT_EQ(opened, documents.string());
    RunSaveDialog({"Portfolio.folio", "", "", ""});
    EXPECT_EQ(opened, chosen.string());
    cancel = true;
    // The ".." makes a path that matches neither Documents nor the chosen folder as text, so it
    // can only have come from the options, and it is passed on as written.
    RunSaveDialog({"Portfolio.folio", "", (documents / "..").string(), ""});  // a folder given wins
    EXPECT_EQ(opened, (documents / "..").string());
    EXPECT_EQ(DefaultDialogFolder(), chosen.string()) << "a cancelled dialog changes nothing";

    SetOpenDialogHook([&](const OpenDialogOptions& options) {
        opened = options.folder;
        return std::vector<std::string>{};
    });
    std::vector<std::string> paths;
    // Open dialogs start from the folder remembered by save dialogs.
    RunOpenDialog({}, &paths);
    EXPECT_EQ(opened, chosen.string());
    fs::remove_all(documents, ec);
    fs::remove_all(chosen, ec);
}
