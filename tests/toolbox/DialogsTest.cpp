// Dialogs under a headless run: unanswered ones cancel at once, and the
// hooks see every question in their place.
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

using namespace toolbox;

namespace {

class Dialogs : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void TearDown() override
    {
        SetAlertHook({});
        SetSaveDialogHook({});
        SetOpenDialogHook({});
        SetAskSaveChangesHook({});
    }
};

}  // namespace

TEST_F(Dialogs, UnansweredDialogsCancelAtOnceWhenHeadless)
{
    ASSERT_TRUE(IsHeadless());
    EXPECT_TRUE(RunSaveDialog({"Portfolio.folio", "", ""}).cancelled);
    std::vector<std::string> paths{"stale"};
    EXPECT_EQ(RunOpenDialog({}, &paths), userCanceledErr);
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(AskSaveChanges("Portfolio", true), SaveChangesAction::Cancel);
    StopAlert("headless alert");  // returns without a modal loop
}

TEST_F(Dialogs, HooksAnswerInPlaceOfTheDialogs)
{
    SaveDialogOptions seen;
    SetSaveDialogHook([&](const SaveDialogOptions& options) {
        seen = options;
        return SaveDialogReply{false, "/tmp", "chart.vtl", true};
    });
    const SaveDialogReply reply = RunSaveDialog({"Untitled.vtl", "Don't Save", "/home"});
    EXPECT_FALSE(reply.cancelled);
    EXPECT_EQ(reply.name, "chart.vtl");
    EXPECT_TRUE(reply.replacing);
    EXPECT_EQ(seen.defaultName, "Untitled.vtl");
    EXPECT_EQ(seen.cancelLabel, "Don't Save");

    SetOpenDialogHook([](const OpenDialogOptions& options) {
        return std::vector<std::string>{options.allowMultiple ? "/a" : "/b"};
    });
    std::vector<std::string> paths;
    OpenDialogOptions single;
    single.allowMultiple = false;
    EXPECT_EQ(RunOpenDialog(single, &paths), noErr);
    EXPECT_EQ(paths, std::vector<std::string>{"/b"});
    EXPECT_EQ(RunOpenDialog(single, nullptr), paramErr);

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
