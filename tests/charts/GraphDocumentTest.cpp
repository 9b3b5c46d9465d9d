// Graph documents: saving a chart, opening it again, and refusing bad
// documents without writing anything.
#include "charts/ChartSettings.h"
#include "charts/GraphDocument.h"
#include "charts/QuoteObject.h"
#include "charts/ScrollWindow.h"
#include "engine/Modules.h"
#include "foundation/Globals.h"
#include "tests/charts/ChartTestSupport.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Application.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"
#include "toolbox/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using charttest::At;
using charttest::ModuleIsListed;
using charttest::Plist;
using charttest::ClearGraphDocumentKeys;
using testsupport::PumpUntil;

namespace {

// Reads in binary so that a comparison covers the exact bytes. A file that can't be opened gives
// an empty string, which then fails the comparison in the test.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces what the file held before. The stream is a temporary, so the file is flushed and closed
// when the statement ends and can be opened or resized right away.
void WriteAll(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Intraday counterpart of the end-of-day fixture, with the clock at 15 March 2006, 9:00. Charts
// made through Chart and Open are entered in fCharts and closed in TearDown, so a test may leave
// several open, as those that run through a list of documents do.
class GraphDocuments : public testing::Test {
protected:
    static void SetUpTestSuite() { testsupport::EnsureApplication(); }
    void SetUp() override
    {
        charttest::UseFakeCalendar();
        g.now = At(2006, 3, 15, 9, 0);
        ClearGraphDocumentKeys();
        fFolder = fs::temp_directory_path() / ("vantrel-graphdocs-" + std::to_string(::getpid()));
        fs::remove_all(fFolder);
        fs::create_directories(fFolder);
        toolbox::SetAlertHook([this](const std::string& message, const std::string& explanation) {
            fAlerts.push_back(message + " " + explanation);
        });
    }
    void TearDown() override
    {
        // The charts close while the alert hook and the folder still exist. The hooks hold the
        // fixture's address and are removed after that, before it goes.
        charttest::CloseCharts(fCharts);
        toolbox::SetAlertHook({});
        toolbox::SetSaveDialogHook({});
        // The fault switch is global. It is turned off here too, so a test that ends early can't
        // make the saves of the next one fail.
        toolbox::SetAtomicWriteFaultForTesting(false);
        ClearGraphDocumentKeys();
        fs::remove_all(fFolder);
    }
    TScrollWindow* Chart(const char* symbol)
    {
        return charttest::OpenIntradayChart(symbol, &fCharts);
    }
    // Opens the document on a fresh module: the owner, its window null
    // when the document was refused.
    quoteObject* Open(const fs::path& path, OSType* pluginID = nullptr)
    {
        return charttest::OpenChartDocument<quoteObject>(path, pluginID, &fCharts);
    }
    // Answers later save dialogs with the test's folder and this name, and records the name each
    // dialog offered. The name is copied into the hook, which is called long after this method has
    // returned.
    void AnswerSaveDialogWith(const std::string& name)
    {
        toolbox::SetSaveDialogHook([this, name](const toolbox::SaveDialogOptions& options) {
            fDefaultNames.push_back(options.defaultName);
            return toolbox::SaveDialogReply{false, fFolder.string(), name, false};
        });
    }

    fs::path fFolder;
    std::vector<quoteMaster*> fCharts;
    std::vector<std::string> fAlerts;
    // One entry for each dialog shown, so the length also tells how often the user was asked.
    std::vector<std::string> fDefaultNames;
};

TEST_F(GraphDocuments, ASavedChartIsAPropertyListThatReopensWithItsSettings)
{
    // Three settings away from their defaults are stored before the chart opens. One of the keys
    // has no SQ_ prefix, as some intraday keys do.
    toolbox::SetAppValue("SQ_RSIPeriod", toolbox::PlistValue(int64_t(20)));
    toolbox::SetAppValue("SQ_Sampling", toolbox::PlistValue(int64_t(120)));
    toolbox::SetAppValue("DrawCandleSticks", toolbox::PlistValue(int64_t(1)));
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    AnswerSaveDialogWith("Mine");
    w->HandleCommand({0, kChartSaveCommand, nullptr, 0});
    // Comparing the whole list also proves that the dialog came up once.
    ASSERT_EQ(fDefaultNames, std::vector<std::string>{"VTL IntraDay IBM.vtl"});
    const fs::path file = fFolder / "Mine.vtl";
    ASSERT_TRUE(fs::exists(file));

    toolbox::PlistValue root;
    ASSERT_EQ(toolbox::ReadPropertyListFile(file.string(), root), noErr);
    ASSERT_NE(root.asDictionary(), nullptr);
    // The four entries are the type, the symbol, the drawn tools and the settings. An extra key at
    // this level would go unnoticed without the count.
    EXPECT_EQ(root.asDictionary()->size(), 4u);
    EXPECT_EQ(*root.find("GraphTypeKey")->asString(), "kSimpleGraphType");
    EXPECT_EQ(*root.find("Quote_Name")->asString(), "IBM");
    ASSERT_NE(root.find("ChartToolsDrawn_Array")->asArray(), nullptr);
    const auto* settings = root.find("Chart_DataTA")->asDictionary();
    ASSERT_NE(settings, nullptr);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *settings)
        keys.push_back(key);
    // Only what the preferences hold: the three set here and what the
    // chart stored while opening, all of them of the 27.
    for (const std::string& key : keys)
        EXPECT_TRUE(GraphDocumentSettingRange(key, false).has_value()) << key;
    EXPECT_EQ(*settings->at("SQ_RSIPeriod").asInteger(), 20);
    EXPECT_EQ(*settings->at("SQ_Sampling").asInteger(), 120);
    EXPECT_EQ(settings->count("SQ_TimePeriod"), 0u) << "a key never set stays out";
    EXPECT_EQ(settings->count("SQ_EndSecs"), 0u) << "an untouched end is not stored";

    // A second save of the same chart is byte for byte the first.
    const std::string first = ReadAll(file);
    // Save As asks again and gets the same name, so the file is written over. Equal bytes mean
    // that saving neither changes the chart nor writes anything that varies from one save to the
    // next.
    w->HandleCommand({0, kChartSaveAsCommand, nullptr, 0});
    EXPECT_EQ(ReadAll(file), first);

    // Reopened with other preferences: the document's settings come back.
    ClearGraphDocumentKeys();
    // Another chart's end, two days after the fixed clock, is planted. The document has no end of
    // its own, so the chart must run to 15 March 16:00 and not pick up the 17th.
    const UInt32 end = At(2006, 3, 17, 16, 0);
    toolbox::SetAppValue("SQ_EndSecs", toolbox::PlistValue(int64_t(end)));
    quoteObject* reopened = Open(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_STREQ(reopened->window->symbols[0], "IBM");
    EXPECT_EQ(reopened->window->RSIPeriod, 20);
    EXPECT_EQ(reopened->window->Sampling, 120);
    EXPECT_EQ(reopened->window->DrawCandleSticks, 1);
    EXPECT_EQ(reopened->window->EndSecs, NextMarketClose(g.now)) << "saved running to the close, it still does";
    EXPECT_EQ(reopened->id, reopened->window->module->pluginID);
    EXPECT_TRUE(fAlerts.empty());
}

TEST_F(GraphDocuments, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    TScrollWindow* w = Chart("IBM");
    ASSERT_NE(w, nullptr);
    const fs::path file = fFolder / "Kept.vtl";
    WriteAll(file, "the old document");
    AnswerSaveDialogWith("Kept.vtl");
    // The fault is on for this one save. It is off again before the cancelled save further down,
    // so an unchanged file there means that no write was tried, not that one failed.
    toolbox::SetAtomicWriteFaultForTesting(true);
    w->SaveGraphData();
    toolbox::SetAtomicWriteFaultForTesting(false);
    EXPECT_EQ(ReadAll(file), "the old document");
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_NE(fAlerts[0].find("Kept.vtl"), std::string::npos) << fAlerts[0];
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(fFolder))
        ++entries;
    // The one entry is Kept.vtl. The name already had its extension, and a second file would also
    // appear if the extension were added twice.
    EXPECT_EQ(entries, 1u) << "no temporary file is left behind";

    // Cancelled: nothing written, nothing said.
    toolbox::SetSaveDialogHook([](const toolbox::SaveDialogOptions&) { return toolbox::SaveDialogReply{}; });
    w->SaveGraphData();
    EXPECT_EQ(ReadAll(file), "the old document");
    EXPECT_EQ(fAlerts.size(), 1u);
}

TEST_F(GraphDocuments, BadDocumentsOpenNothingAndWriteOnlyValidSettings)
{
    const std::string good = "<key>GraphTypeKey</key><string>kSimpleGraphType</string>"
                             "<key>Quote_Name</key><string>IBM</string>";
    // A valid setting that most of the refused documents carry as well. It must not reach the
    // preferences when something else in the document is wrong.
    const std::string rsi = "<key>Chart_DataTA</key><dict><key>SQ_RSIPeriod</key><integer>30</integer></dict>";
    struct Case {
        const char* name;
        std::string text;
        bool opens;
        std::vector<std::string> written;  // keys present afterwards
    };
    // The refused cases expect no key at all, even where SQ_RSIPeriod is valid: a document is
    // checked as a whole before a setting is written. The last two open, because a bad or foreign
    // entry among the settings drops only itself. With 500 refused for the RSI period, the 8 for
    // SQ_STO_K still goes in.
    const std::vector<Case> cases = {
        {"not a property list", "<plist><dict><key>GraphTypeKey", false, {}},
        {"not a dictionary", Plist("<array><string>kSimpleGraphType</string></array>"), false, {}},
        {"unknown type",
         Plist("<dict><key>GraphTypeKey</key><string>kPieGraphType</string><key>Quote_Name</key><string>IBM</string>" +
               rsi + "</dict>"),
         false,
         {}},
        {"no symbol", Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>" + rsi + "</dict>"), false,
         {}},
        {"20-character symbol",
         Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>"
               "<key>Quote_Name</key><string>ABCDEFGHIJKLMNOPQRST</string>" +
               rsi + "</dict>"),
         false,
         {}},
        {"settings not a dictionary", Plist("<dict>" + good + "<key>Chart_DataTA</key><string>x</string></dict>"),
         false,
         {}},
        {"tools a string",
         Plist("<dict>" + good + rsi + "<key>ChartToolsDrawn_Array</key><string>x</string></dict>"), false, {}},
        {"AlertEntries among the settings",
         Plist("<dict>" + good +
               "<key>Chart_DataTA</key><dict><key>AlertEntries</key><array/>"
               "<key>SQ_RSIPeriod</key><integer>30</integer></dict></dict>"),
         true,
         {"SQ_RSIPeriod"}},
        {"a period of 500",
         Plist("<dict>" + good +
               "<key>Chart_DataTA</key><dict><key>SQ_RSIPeriod</key><integer>500</integer>"
               "<key>SQ_STO_K</key><integer>8</integer><key>EOD_STO_D</key><integer>8</integer></dict></dict>"),
         true,
         {"SQ_STO_K"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearGraphDocumentKeys();
        fAlerts.clear();
        const fs::path file = fFolder / "Case.vtl";
        WriteAll(file, c.text);
        OSType pluginID = 0;
        testing::internal::CaptureStderr();
        // The log is kept this time, since the opening cases are checked for the line about what
        // was left out.
        quoteObject* owner = Open(file, &pluginID);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(owner != nullptr, c.opens);
        EXPECT_EQ(ModuleIsListed(pluginID), c.opens) << "a refused document leaves no module";
        EXPECT_EQ(fAlerts.size(), c.opens ? 0u : 1u);
        std::vector<std::string> present;
        // Asked for in a fixed order, which the "written" lists follow. EOD_STO_D and AlertEntries
        // are asked for to show that they were not let in.
        for (const char* key : {"SQ_RSIPeriod", "SQ_STO_K", "EOD_STO_D", "AlertEntries"})
            if (toolbox::CopyAppValue(key))
                present.push_back(key);
        EXPECT_EQ(present, c.written);
        // Both cases that open contain something to leave out, so the log must say so in each.
        if (c.opens) {
            EXPECT_NE(log.find("left out"), std::string::npos) << log;
        }
    }
}

// A document far larger than any graph document is refused unread, with
// the stop alert, and changes no setting.
TEST_F(GraphDocuments, ATwentyMegabyteDocumentIsRefusedUnread)
{
    const fs::path file = fFolder / "Huge.vtl";
    // The file begins with a complete, good document, so its contents give no reason for refusing
    // it before the end of the dictionary.
    WriteAll(file, Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>"
                         "<key>Quote_Name</key><string>IBM</string><key>Chart_DataTA</key><dict>"
                         "<key>SQ_RSIPeriod</key><integer>30</integer></dict></dict>"));
    // 20u << 20 is 20971520 bytes, the 20 MB that the alert has to name.
    fs::resize_file(file, 20u << 20);  // the rest is zeros, never read
    OSType pluginID = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Open(file, &pluginID), nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ModuleIsListed(pluginID));
    ASSERT_EQ(fAlerts.size(), 1u);
    EXPECT_NE(fAlerts[0].find("20 MB"), std::string::npos) << fAlerts[0];
    EXPECT_FALSE(toolbox::CopyAppValue("SQ_RSIPeriod").has_value());
}

// 2^30 minutes a grid line once wrapped the axis's interval to 0 seconds,
// was stored, and made every later chart divide by it. The document, the
// stored preference and the field all hold the value to what an axis shows.
TEST_F(GraphDocuments, AGridTooWideForTheAxisOpensAWorkingChart)
{
    // 2^30 minutes times 60 seconds is 15 times 2^32, which leaves 0 in 32 bits.
    const std::string wide = "1073741824";
    // Shared by the document and the preference part. The chart must use the default grid and also
    // draw with it, so three ticks a minute apart, from 10:00 to 10:02, are sent before the axis
    // is checked. The assertion for null leaves this lambda only, not the test.
    auto works = [](TScrollWindow* w) {
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->MinutesPerVGuide, 15) << "the default in its place";
        for (int i = 0; i < 3; ++i) {
            GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 10, i), 80.0f + float(i));
            SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &tick);
        }
        EXPECT_EQ(w->axis.axisCount, 333) << "15 minutes a grid line";
        // 17 is the number of minutes from 9:45 to 10:02, and 9:45 lies one 15-minute grid step
        // before the first tick.
        EXPECT_FLOAT_EQ(w->GetHPosition(At(2006, 3, 15, 10, 2)), 17);
    };
    // A document carrying it: the setting is left out, the chart opens.
    const fs::path file = fFolder / "Wide.vtl";
    WriteAll(file, Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>"
                         "<key>Quote_Name</key><string>IBM</string><key>Chart_DataTA</key><dict>"
                         "<key>SQ_MinutesPerVGuide</key><integer>" + wide + "</integer></dict></dict>"));
    testing::internal::CaptureStderr();
    quoteObject* owner = Open(file);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(owner, nullptr);
    EXPECT_NE(log.find("\"SQ_MinutesPerVGuide\" is out of range"), std::string::npos) << log;
    EXPECT_FALSE(toolbox::CopyAppValue("SQ_MinutesPerVGuide").has_value());
    works(owner->window);

    // A preference carrying it, as a chart of the old build stored it.
    toolbox::SetAppValue("SQ_MinutesPerVGuide", toolbox::PlistValue(int64_t(1073741824)));
    TScrollWindow* w = Chart("IBM");
    works(w);

    // The field: refused on OK, nothing stored; the widest grid goes through.
    SetControlCFString(w->drawer, 'ETxt', 2, wide);
    charttest::Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->MinutesPerVGuide, 15);
    // OK stores a field only when its value is accepted, so the refused text changes neither the
    // chart nor the key. The chart goes on with 15 while the preference still holds the old
    // number.
    EXPECT_EQ(StoredSettingNumber("SQ_MinutesPerVGuide"), 1073741824) << "the bad key is left as it was";
    // One above the limit is refused and the limit itself, tried next, is accepted, which fixes
    // the exact border of the range.
    SetControlCFString(w->drawer, 'ETxt', 2, std::to_string(kMaxMinutesPerVGuide + 1));
    charttest::Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->MinutesPerVGuide, 15);
    SetControlCFString(w->drawer, 'ETxt', 2, std::to_string(kMaxMinutesPerVGuide));
    charttest::Command(w->drawer, kChartOKCommand);
    EXPECT_EQ(w->MinutesPerVGuide, kMaxMinutesPerVGuide);
    // The accepted value replaces the bad number that was still stored.
    EXPECT_EQ(StoredSettingNumber("SQ_MinutesPerVGuide"), kMaxMinutesPerVGuide);
    GenericTickRec tick = charttest::Tick("IBM", At(2006, 3, 15, 10, 5), 81);
    SendPluginSpecificEvent(w->module, w->module->pluginID, kQuoteEventKind, &tick);
    EXPECT_EQ(w->axis.axisCount, 1) << "one entry: wider than the image";
    // From 9:30 to 10:05 is 35 minutes, one unit each. With a grid this wide the position counts
    // from the open, not from a grid line near the tick.
    EXPECT_FLOAT_EQ(w->GetHPosition(At(2006, 3, 15, 10, 5)), 35) << "from the session's open";
}

// A chart saved running to today's close has no end date in its document:
// it reopens running to the next close, whatever end another chart has
// stored since; a document with its own dates keeps them.
TEST_F(GraphDocuments, ADocumentWithoutDatesReopensWithTheDefaultRule)
{
    // Dates well before the fixed clock, so a chart that takes them can't be confused with one
    // that follows the default rule.
    const UInt32 oldEnd = At(2006, 3, 1, 16, 0), oldStart = At(2006, 2, 27);
    auto document = [](const std::string& dates) {
        return Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>"
                     "<key>Quote_Name</key><string>IBM</string><key>Chart_DataTA</key><dict>"
                     "<key>SQ_RSIPeriod</key><integer>20</integer>" + dates + "</dict></dict>");
    };
    const fs::path file = fFolder / "Dates.vtl";
    WriteAll(file, document(""));
    // Both dates are stored as if by another chart. Other settings missing from a document keep
    // their stored value, but the dates must be removed, or this chart would end on 1 March.
    toolbox::SetAppValue("SQ_EndSecs", toolbox::PlistValue(int64_t(oldEnd)));
    toolbox::SetAppValue("SQ_StartSecs", toolbox::PlistValue(int64_t(oldStart)));
    quoteObject* owner = Open(file);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->window->EndSecs, NextMarketClose(g.now));
    // One day back from the fixed clock is 14 March 9:00, so the chart starts at that day's open.
    EXPECT_EQ(owner->window->StartSecs, NextMarketOpen(g.now - 86400));
    EXPECT_FALSE(toolbox::CopyAppValue("SQ_EndSecs").has_value());
    EXPECT_FALSE(toolbox::CopyAppValue("SQ_StartSecs").has_value());
    EXPECT_EQ(owner->window->RSIPeriod, 20);

    // The same file, now with its own dates. They match the values removed above, so finding them
    // in the chart means they came from the document.
    WriteAll(file, document("<key>SQ_EndSecs</key><integer>" + std::to_string(oldEnd) +
                            "</integer><key>SQ_StartSecs</key><integer>" + std::to_string(oldStart) + "</integer>"));
    owner = Open(file);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->window->EndSecs, oldEnd);
    EXPECT_EQ(owner->window->StartSecs, oldStart);
}

// A good document whose window cannot be made opens nothing and writes no
// setting: the settings go in only once the window is there.
TEST_F(GraphDocuments, SettingsAreWrittenOnlyOnceTheWindowOpened)
{
    const fs::path file = fFolder / "Good.vtl";
    WriteAll(file, Plist("<dict><key>GraphTypeKey</key><string>kSimpleGraphType</string>"
                         "<key>Quote_Name</key><string>IBM</string><key>Chart_DataTA</key><dict>"
                         "<key>SQ_RSIPeriod</key><integer>30</integer></dict></dict>"));
    fs::create_directories(fFolder / "no-interface");
    // An empty folder in place of the interface files makes the window fail although the document
    // is good. The path is global and is set back before the checks, so the second Open below can
    // succeed.
    toolbox::SetInterfaceFolder(kChartInterfaceFile, (fFolder / "no-interface").string());
    OSType pluginID = 0;
    testing::internal::CaptureStderr();
    quoteObject* refused = Open(file, &pluginID);
    testing::internal::GetCapturedStderr();
    toolbox::SetInterfaceFolder(kChartInterfaceFile,
                                toolbox::ResourcesFolderPath() + "/interface/" + kChartInterfaceFile);
    EXPECT_EQ(refused, nullptr);
    EXPECT_FALSE(toolbox::CopyAppValue("SQ_RSIPeriod").has_value());

    // With its window it opens and writes them.
    ASSERT_NE(Open(file, &pluginID), nullptr);
    const auto written = toolbox::CopyAppValue("SQ_RSIPeriod");
    ASSERT_TRUE(written && written->asInteger());
    EXPECT_EQ(*written->asInteger(), 30);
}

TEST_F(GraphDocuments, SettingRangesFollowTheDocumentsKind)
{
    EXPECT_EQ(GraphDocumentSettingsKeys(false).size(), 27u);
    // The keys come in a fixed order, so two positions are compared as well as the number. With
    // true the names carry the EOD_ prefix.
    EXPECT_EQ(GraphDocumentSettingsKeys(true)[0], "EOD_PercentForY");
    EXPECT_EQ(GraphDocumentSettingsKeys(true)[16], "EOD_VolumeMAPeriod");
    // The same setting has a different name in each kind. A key of one kind has no range in the
    // other, and that is how foreign keys are kept out of a document.
    EXPECT_TRUE(GraphDocumentSettingRange("EOD_AutoScroll", true).has_value());
    EXPECT_FALSE(GraphDocumentSettingRange("EOD_AutoScroll", false).has_value());
    EXPECT_FALSE(GraphDocumentSettingRange("AutoScroll", true).has_value());
    // Empty, with a space, twelve characters long and with a control character: one example for
    // each rule. Together with the eleven-character symbol accepted below, the third sets the
    // longest length at 11.
    for (const char* bad : {"", "A B", "ABCDEFGHIJKL", "\x01X"})
        EXPECT_FALSE(IsAcceptableChartSymbol(bad)) << bad;
    // Eleven characters are what a quote service takes.
    for (const char* ok : {"IBM", "^TIC.O", "ABCDEFGHI", "ABCDEFGHIJ", "ABCDEFGHIJK"})
        EXPECT_TRUE(IsAcceptableChartSymbol(ok)) << ok;
}

}  // namespace
