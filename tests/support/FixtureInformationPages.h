// The information pages of the fixture quote service: the detailed quote
// page, the news list, company logos, chart images and the level-2 book,
// made from the service's quote table, on the service's server. Point the
// application at it with VANTREL_QUOTE_HOST as for the quotes; the chart
// images answer the chart page's default path.
#pragma once

#include "tests/support/FixtureQuoteService.h"

#include <string>
#include <vector>

namespace testsupport {

class FixtureInformationPages {
public:
    explicit FixtureInformationPages(FixtureQuoteService& quotes);

    static constexpr const char* kQuotePagePath = "/q";
    static constexpr const char* kNewsPath = "/dnh";
    static constexpr const char* kChartPath = "/chart";
    static constexpr const char* kBookPath = "/arcadataserver/ArcaBookData.php";

    // Serves a logo for the symbol at "/logos/<symbol>.GIF".
    void AddLogo(const std::string& symbol);

    // The pages as served, for tests that change them.
    std::string QuotePage(const std::string& symbol) const;
    std::string NewsList(const std::string& symbol) const;
    std::string BookPage(const std::string& symbol) const;
    // A PNG of width x height, one colour from the text.
    static std::vector<char> ChartImage(const std::string& query, int width = 200, int height = 120);
    static std::vector<char> LogoImage();

private:
    FixtureQuoteService& fQuotes;
};

}  // namespace testsupport
