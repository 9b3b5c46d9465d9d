// Every document window of every interface file, with the application's
// menu bar over it as on Linux: each control the file places shows whole,
// inside the window and below the bar (windows without a layout once had
// the bar laid over their first row of controls).
#include "tests/support/TestSupport.h"
#include "toolbox/Bundle.h"
#include "toolbox/Controls.h"
#include "toolbox/Menus.h"
#include "toolbox/View.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace toolbox;
namespace fs = std::filesystem;

namespace {

struct InterfaceWindow {
    std::string nib;
    std::string name;
};

// The document windows: a window class of "document", or none at all; the
// menu bars and menus are no windows.
std::vector<InterfaceWindow> DocumentWindows()
{
    std::vector<InterfaceWindow> found;
    const std::string folder = BundleResourcePath("interface");
    for (const auto& nib : fs::directory_iterator(folder))
        for (const auto& file : fs::directory_iterator(nib.path())) {
            if (file.path().extension() != ".ui" || file.path().stem().string().find("Menu") != std::string::npos)
                continue;
            std::ifstream in(file.path());
            std::stringstream text;
            text << in.rdbuf();
            const std::string ui = text.str();
            const size_t cls = ui.find("name=\"windowClass\"");
            if (cls != std::string::npos && ui.compare(ui.find("<string>", cls), 16, "<string>document") != 0)
                continue;
            found.push_back({nib.path().filename().string(), file.path().stem().string()});
        }
    return found;
}

class WindowContent : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testsupport::EnsureApplication();
        ASSERT_EQ(SetMenuBarFromNib("Larkspire", "MenuBar"), noErr);
    }
};

TEST_F(WindowContent, EveryControlShowsWholeBelowTheMenuBar)
{
    const std::vector<InterfaceWindow> windows = DocumentWindows();
    ASSERT_GE(windows.size(), 10u);
    int withoutLayout = 0;
    for (const InterfaceWindow& file : windows) {
        SCOPED_TRACE(file.nib + "/" + file.name);

        WindowRef w = nullptr;
        ASSERT_EQ(CreateWindowFromNib(file.nib, file.name, &w), noErr);
        ShowWindow(w);
        testsupport::PumpFor(10);
        const Rect window = GetWindowBounds(w);
        const Rect bar = GetWindowMenuBarBounds(w);
        ASSERT_GT(bar.height(), 0) << "every document window carries the bar";
        EXPECT_EQ(bar.top, window.top);
        const std::vector<ControlRef> controls = GetWindowControls(w);  // none in a file of menus only
        for (ControlRef c : controls) {
            const Rect r = LocalToGlobalRect(w, GetControlBounds(c));
            const std::string where = std::to_string(r.top) + "," + std::to_string(r.left) + " to " +
                                      std::to_string(r.bottom) + "," + std::to_string(r.right);
            EXPECT_GE(r.top, bar.bottom) << "under the bar: " << where;
            EXPECT_GE(r.left, window.left) << where;
            EXPECT_LE(r.bottom, window.bottom) << "below the window: " << where;
            EXPECT_LE(r.right, window.right) << where;
        }
        // Content coordinates start below the bar: the first row of the
        // file keeps the place the file gives it.
        if (LocalToGlobalRect(w, {0, 0, 1, 1}).top == bar.bottom) {
            ++withoutLayout;
            EXPECT_EQ(int(GetWindowContentSize(w).height), window.height() - bar.height());
        }
        DisposeWindow(w);
    }
    EXPECT_GE(withoutLayout, 2) << "the charts' windows at least";
}

}  // namespace
