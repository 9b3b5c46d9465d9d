// The chart exported as PDF: one page of 5000 x 1200 points that renders
// back to the chart image, whatever part of it the window shows.
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Dialogs.h"
#include "toolbox/PropertyList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using charttest::At;
using testsupport::PumpUntil;

namespace {

using charttest::Ppm;
using charttest::ReadPpm;

// Runs exports without a user: the save dialog hook answers with a file in a private folder, and
// both hooks record what they were given for the tests to check.
class ChartPdf : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
        // The process ID keeps parallel runs apart; remove_all clears what an earlier process with
        // the same ID may have left.
        fFolder = fs::temp_directory_path() / ("vantrel-chartpdf-" + std::to_string(::getpid()));
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        // Both hooks capture the fixture, so TearDown has to clear them before it is destroyed.
        toolbox::SetAlertHook([this](const std::string& m, const std::string& e) { fAlerts.push_back(m + " " + e); });
        toolbox::SetSaveDialogHook([this](const toolbox::SaveDialogOptions& options) {
            fDefaultNames.push_back(options.defaultName);
            return toolbox::SaveDialogReply{false, fFolder.string(), "Exported", false};
        });
    }
    void TearDown() override
    {
        charttest::CloseCharts({fChart});
        toolbox::SetAlertHook({});
        toolbox::SetSaveDialogHook({});
        // Repeated here because TearDown also runs after a test that ended early on a failed
        // ASSERT.
        toolbox::SetAtomicWriteFaultForTesting(false);
        fs::remove_all(fFolder);
    }
    // Remembers the chart for TearDown to close. There is room for one: a second call in the same
    // test would lose the first.
    TScrollWindow* Chart(const char* symbol)
    {
        ModuleRec* module = CreateUinqueModule(kChartModuleType);
        fChart = NewIntradayChart(module, symbol, module->pluginID);
        return fChart ? fChart->window : nullptr;
    }

    fs::path fFolder;
    quoteMaster* fChart = nullptr;
    std::vector<std::string> fAlerts;
    std::vector<std::string> fDefaultNames;
};

TEST_F(ChartPdf, TheExportedPageRendersBackToTheWholeImage)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    // Two hours of ticks, 9:30 to 11:29, with prices climbing from 80 to 96 and falling back every
    // 17 ticks (i = 20 gives 83), so the page has a varied line to compare.
    for (int i = 0; i < 120; ++i) {
        GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 9, 30) + UInt32(i) * 60, 80.0f + float(i % 17));
        tick.volume = 1000;
        SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &tick);
    }
    // Scaled and scrolled away from the origin, so an export that followed the view would not
    // match the image.
    w->ScaleBy(2.0f);
    w->GetScrollableView()->ScrollTo({300, 900});

    w->HandleCommand({0, kChartExportPDFCommand, nullptr, 0});
    ASSERT_EQ(fDefaultNames, std::vector<std::string>{"VTL Graph IBM.pdf"});
    const fs::path pdf = fFolder / "Exported.pdf";
    ASSERT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(fAlerts.empty());

    const fs::path prefix = fFolder / "page";
    // At 72 dpi a point becomes one pixel, which gives 5000 x 1200. Smoothing is off so that
    // colours stay comparable, and -singlefile keeps a page number out of the output name.
    const std::string command =
        "pdftoppm -r 72 -singlefile -aa no -aaVector no '" + pdf.string() + "' '" + prefix.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    Ppm page;
    ASSERT_TRUE(ReadPpm(prefix.string() + ".ppm", &page));
    ASSERT_EQ(page.width, 5000);
    ASSERT_EQ(page.height, 1200);

    const toolbox::BitmapContext* image = w->GetScrollableView()->GetImageRef();
    ASSERT_NE(image, nullptr);
    // Poppler stretches an image that fills the page to one pixel more
    // than the page, so a rendered pixel may lie anywhere between its
    // source pixel and the neighbours above and to the left.
    auto component = [image](int x, int row, int shift) { return int((image->PixelAtRow(x, row) >> shift) & 0xff); };
    // Counts pixels, not components: the break below leaves a pixel at its first bad colour.
    long off = 0;
    for (int row = 0; row < 1200; ++row) {
        for (int x = 0; x < 5000; ++x) {
            const unsigned char* got = &page.rgb[(size_t(row) * 5000 + size_t(x)) * 3];
            for (int c = 0; c < 3; ++c) {
                // Red, green and blue sit at shifts 16, 8 and 0, in the order of the three PPM
                // bytes.
                const int shift = 16 - 8 * c;
                int low = 255, high = 0;
                // Takes the range over the pixel and its upper and left neighbours, cut off at the
                // image's edges.
                for (int r = std::max(row - 1, 0); r <= row; ++r)
                    for (int xx = std::max(x - 1, 0); xx <= x; ++xx) {
                        low = std::min(low, component(xx, r, shift));
                        high = std::max(high, component(xx, r, shift));
                    }
                // Allows 8 levels of rounding: in a plain white area anything under 247 counts as
                // off, while beside a black line the range is wide open.
                if (got[c] < low - 8 || got[c] > high + 8) {
                    ++off;
                    break;
                }
            }
        }
    }
    EXPECT_EQ(off, 0);

    // Stored losslessly, on a page of exactly the image's size.
    std::ifstream in(pdf, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // DCTDecode is PDF's JPEG filter, which would lose detail.
    EXPECT_EQ(bytes.find("/DCTDecode"), std::string::npos);
    // Matches only as far as the width, as the number's format after it may vary; the rendered
    // page has already confirmed the height.
    EXPECT_NE(bytes.find("/MediaBox [0 0 5000"), std::string::npos);
}

TEST_F(ChartPdf, AFailedExportKeepsTheOldFileAndSaysSo)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    const fs::path pdf = fFolder / "Exported.pdf";
    // The temporary stream closes at the end of the statement, so the old content is on disk
    // before the export starts.
    std::ofstream(pdf) << "old";
    toolbox::SetAtomicWriteFaultForTesting(true);
    w->Generate_PDF_File();
    toolbox::SetAtomicWriteFaultForTesting(false);
    std::ifstream in(pdf);
    std::string text;
    in >> text;
    // A file truncated or replaced by the failed write would not read back as this word.
    EXPECT_EQ(text, "old");
    // Exactly one alert, and it has to name the file that could not be written.
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_NE(fAlerts[0].find("Exported.pdf"), std::string::npos) << fAlerts[0];
}

}  // namespace
