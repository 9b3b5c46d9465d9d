// The rest of a market on the fixture quote service, for trying every
// window offline: option chains of any month around the current price,
// a year of daily history ending today, the exchanges' symbol lists of a
// few hundred symbols with their multi-symbol quote pages, the earnings and
// economic calendars of this week, and day archives of intraday ticks.
// Everything is made from the service's quote table and the clock, so it
// moves as the quotes do. The pages follow the formats the application's
// readers take (see the fixtures of their own suites).
#pragma once

#include "tests/support/FixtureInformationPages.h"
#include "tests/support/FixtureQuoteService.h"
#include "tests/support/FixtureTrawlixPages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class FixtureMarketPages {
public:
    // On the service's server, beside its information pages (whose quote
    // page shares the path of the multi-symbol quote page).
    FixtureMarketPages(FixtureQuoteService& quotes, FixtureInformationPages& information);

    // Symbols listed on each exchange beside the service's own.
    static constexpr int kListedSymbols = 300;

    // The pages as served, by what they are asked for; `now` is New York
    // time in seconds since 1904.
    std::string OptionPage(const std::string& symbol, int year, int month, uint32_t now) const;
    std::string DailyHistory(const std::string& symbol, uint32_t now) const;
    std::string EarningsCalendar(const std::string& onlySymbol, uint32_t now) const;
    std::string EconomicCalendar(uint32_t now) const;
    // The gzip-compressed tar of the day's tick log ("<day><.log>").
    std::string DayArchive(const std::string& symbol, uint32_t day) const;

    // The symbol lists and quote pages follow the service's quotes.
    void Refresh(uint32_t now);

private:
    double PriceOf(const std::string& symbol) const;

    FixtureQuoteService& fQuotes;
    FixtureInformationPages& fInformation;
    FixtureTrawlixPages fScan;
};

}  // namespace testsupport
