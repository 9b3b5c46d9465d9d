// At a Glance with stand-in Max Pain and option table windows of known
// sizes: the four rectangles, the group that moves together, and the saved
// Get-Info list that leaves the block out.
#include "app/AtAGlance.h"
#include "engine/DownloadQueue.h"
#include "engine/QuoteRequests.h"
#include "foundation/Globals.h"
#include "foundation/WindowStorage.h"
#include "options/OptionWindows.h"
#include "tests/support/FixtureInformationPages.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Preferences.h"
#include "toolbox/WindowGroups.h"
#include "toolbox/Windows.h"
#include "windows/GetInfoWindow.h"
#include "windows/Level2Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

using namespace toolbox;

namespace {

WindowRef sPain = nullptr, sTable = nullptr;
Rect sPainOuter;  // its outer bounds as it opened
std::string sPainSymbol, sTableSymbol;

WindowRef StandInMaxPain(const char* symbol)
{
    sPainSymbol = symbol ? symbol : "";
    CreateNewWindow(WindowClass::Document, Rect{300, 500, 500, 800}, &sPain);  // 300 x 200
    ShowWindow(sPain);
    sPainOuter = GetWindowStructureBounds(sPain);
    return sPain;
}

void StandInOptionTable(char* symbol, float)
{
    sTableSymbol = symbol ? symbol : "";
    CreateNewWindow(WindowClass::Document, Rect{400, 600, 450, 650}, &sTable);
    ShowWindow(sTable);
    SelectWindow(sTable);
}

class AtAGlanceBlock : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        ResetGlobals();
        g.mainNib = "Larkspire";
        fService = std::make_unique<testsupport::FixtureQuoteService>();
        fPages = std::make_unique<testsupport::FixtureInformationPages>(*fService);
        setenv("VANTREL_QUOTE_HOST", fService->server().c_str(), 1);
        ASSERT_EQ(InitCommunicationLayer(), noErr);
        gOptionWindows.newMaxPainWindow = StandInMaxPain;
        gOptionWindows.newOptionTableListView = StandInOptionTable;
        sPain = sTable = nullptr;
        ResetGetInfoSavedAtQuit();
    }
    void TearDown() override
    {
        gOptionWindows = OptionWindowServices{};
        for (WindowRef w : WindowsInOrder())
            SendWindowCloseRequest(w);
        // A loop of Qt's own deletes the closed windows' widgets and lists.
        testsupport::RunOwnEventLoopFor(0.05);
        TearDownCommunicationLayer();
        DisposeAllQuoteRequests();
        unsetenv("VANTREL_QUOTE_HOST");
    }
    static WindowRef OfType(OSType type)
    {
        WindowRef w = nullptr;
        GetWindowOfType(type, &w, nullptr);
        return w;
    }
    std::unique_ptr<testsupport::FixtureQuoteService> fService;
    std::unique_ptr<testsupport::FixtureInformationPages> fPages;
};

TEST_F(AtAGlanceBlock, PlacesTheFourWindowsAsOneBlock)
{
    ASSERT_EQ(AtAGlance(""), noErr);
    EXPECT_EQ(sPainSymbol, "QQQQ");
    EXPECT_EQ(sTableSymbol, "QQQQ");
    WindowRef info = OfType(kGetInfoWindowType), book = OfType(kLevel2WindowType);
    ASSERT_TRUE(info && book && sPain && sTable);
    EXPECT_EQ(GetWindowTitle(info), "QQQQ Information");

    const Rect i = GetWindowStructureBounds(info);
    EXPECT_EQ(i.left, 40);
    EXPECT_EQ(i.top, 30);
    // Max Pain at the Get-Info window's top-right, its own outer size.
    const Rect p = GetWindowStructureBounds(sPain);
    EXPECT_EQ(p, (Rect{i.top, i.right, int16_t(i.top + sPainOuter.height()), int16_t(i.right + sPainOuter.width())}));
    // Level 2 below the Get-Info window, on its right edge, 300 high.
    const Rect b = GetWindowStructureBounds(book);
    EXPECT_EQ(b, (Rect{i.bottom, int16_t(i.right - b.width()), int16_t(i.bottom + 300), i.right}));
    EXPECT_EQ(GetWindowBounds(book).width(), kLevel2WindowWidth);
    // The option table in the corner right of the book and below Max Pain.
    EXPECT_EQ(GetWindowStructureBounds(sTable), (Rect{p.bottom, b.right, b.bottom, p.right}));

    WindowGroupRef group = GetWindowGroup(info);
    ASSERT_NE(group, GetDocumentWindowGroup());
    EXPECT_EQ(GetWindowGroupParent(group), GetDocumentWindowGroup());
    for (WindowRef w : {sPain, book, sTable})
        EXPECT_EQ(GetWindowGroup(w), group);

    // Moving the Get-Info window moves the other three with it.
    MoveWindow(info, GetWindowBounds(info).left + 100, GetWindowBounds(info).top + 40);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return GetWindowStructureBounds(sTable).left == b.right + 100; }, 2000))
        << "the group moves as one";
    EXPECT_EQ(GetWindowStructureBounds(sPain).left, p.left + 100);
    EXPECT_EQ(GetWindowStructureBounds(book).top, b.top + 40);
    EXPECT_EQ(GetWindowStructureBounds(sTable).left, b.right + 100);
}

// An index typed without its caret: every window of the block gets the
// symbol as the Get-Info window registered it.
TEST_F(AtAGlanceBlock, TheOtherWindowsGetTheRegisteredSymbol)
{
    ASSERT_EQ(AtAGlance("DJI"), noErr);
    EXPECT_EQ(sPainSymbol, "^DJI");
    EXPECT_EQ(sTableSymbol, "^DJI");
    WindowRef book = OfType(kLevel2WindowType);
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(GetWindowTitle(book), "^DJI");
}

TEST_F(AtAGlanceBlock, ItsGetInfoWindowIsNotSavedAtQuit)
{
    char symbol[16] = "IBM";
    WindowRef plain = NewGetInfoWindow(symbol, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(AtAGlance("GE"), noErr);
    g.flags |= kQuittingFlag;
    auto* gi = static_cast<GetInfoWindowStruct*>(GetWindowStorage(plain));
    SendPluginSpecificEvent(gi->module, gi->module->pluginID, kTerminateEventKind, nullptr);
    g.flags &= ~kQuittingFlag;
    const auto saved = CopyAppValue("GetInfoWindows");
    ASSERT_TRUE(saved && saved->asArray());
    ASSERT_EQ(saved->asArray()->size(), 1u);
    EXPECT_EQ(*(*saved->asArray())[0].find("Symbol")->asString(), "IBM");
}

TEST_F(AtAGlanceBlock, MissingOptionWindowsAreSkipped)
{
    gOptionWindows = OptionWindowServices{};
    EXPECT_EQ(AtAGlance("IBM"), noErr);
    WindowRef info = OfType(kGetInfoWindowType), book = OfType(kLevel2WindowType);
    ASSERT_TRUE(info && book);
    const Rect i = GetWindowStructureBounds(info);
    EXPECT_EQ(GetWindowStructureBounds(book).top, i.bottom);
    EXPECT_EQ(GetWindowGroup(book), GetWindowGroup(info));
}

}  // namespace
