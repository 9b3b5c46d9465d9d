// The first start into an empty data folder installs the shipped trading
// calendar before the holiday table is read, and the clock runs on New
// York time.
#include "app/Application.h"
#include "engine/MarketClock.h"
#include "engine/TradingVacations.h"
#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/TestDates.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Bundle.h"
#include "toolbox/Preferences.h"
#include "toolbox/TimeZones.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the bytes unchanged, so that two files can be compared exactly. A file that can't be
// opened gives an empty string, so two missing files would compare equal; the test checks the
// shipped path before it relies on this.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using testsupport::At;

TEST(StartupCalendar, AnEmptyDataFolderGetsTheShippedListBeforeTheTableIsRead)
{
    testsupport::EnsureApplication();
    testsupport::FixtureQuoteService quotes;  // the sample portfolio asks here
    setenv("VANTREL_QUOTE_HOST", quotes.server().c_str(), 1);
    // Passing an error code keeps a failed removal from throwing out of the test.
    std::error_code ec;
    fs::remove_all(toolbox::UserPreferencesFolder(false), ec);
    fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "Vantrel X Data", ec);
    // Settings held in memory would outlive the deleted files, so the cache goes after the files
    // and before the start.
    toolbox::DiscardAppValuesCache();

    ASSERT_EQ(InitializeApplication(), noErr);
    char folder[kAppFolderPathSize];
    ASSERT_EQ(GetSpecialAppFolderPath(folder, kApplicationDataPathID, kAppFolderApplicationData), noErr);
    // The name is appended directly, so the folder path has to end in its own separator.
    const std::string installed = std::string(folder) + kTradingVacationsFileName;
    const std::string shipped = toolbox::BundleResourcePath(kStarterTradingVacations);
    ASSERT_FALSE(shipped.empty());
    EXPECT_EQ(ReadFile(installed), ReadFile(shipped));
    EXPECT_EQ(g.vacationCount, 37);
    // Noon on a Friday is within trading hours, so only the holiday table can close the market
    // here. The same hour on the Thursday before is the counter-check.
    EXPECT_FALSE(IsMarketOpenForTrading(At(2027, 3, 26, 12)));  // Good Friday 2027
    EXPECT_TRUE(IsMarketOpenForTrading(At(2027, 3, 25, 12)));
    EXPECT_FALSE(toolbox::CopyAppValue(kLastVacationUpdateKey).has_value()) << "no download without a location";

    const int64_t now = toolbox::CurrentUnixTime();
    // The offset is local time less New York time. On a machine at UTC+1 in winter it is 1 - (-5)
    // = 6 hours. Both parts are taken at the same instant, as summer time changes each of them.
    EXPECT_EQ(g.exchangeTimeOffset, toolbox::LocalOffsetFromUtc(now) - ExchangeOffsetFromUtc(now));

    for (WindowRef w : toolbox::WindowsInOrder())
        toolbox::DisposeWindow(w);
    unsetenv("VANTREL_QUOTE_HOST");
}

}  // namespace
