// A quote service on 127.0.0.1 for trying Vantrel without the network: it
// answers the CSV quote requests of every source with quotes that wander a
// little every few seconds, the pages of the Get-Info and level-2 windows,
// option chains, daily history, the exchanges' symbol lists and quote
// pages, the calendars and the day archives, and prints the value for
// VANTREL_QUOTE_HOST.
//
//   build/tests/vantrel-fixture-quotes            (prints http://127.0.0.1:<port>)
//   VANTREL_QUOTE_HOST=http://127.0.0.1:<port> build/app/vantrel
//
// Arguments SYMBOL=CHANGE hold that symbol still at its day change (IBM=-1.5
// keeps IBM down 1.50 on the day), for tests that need a known direction.
#include "tests/support/FixtureInformationPages.h"
#include "tests/support/FixtureMarketPages.h"
#include "tests/support/FixtureQuoteService.h"
#include "toolbox/RunLoop.h"
#include "toolbox/TimeZones.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

namespace {

constexpr int64_t kSecondsFrom1904To1970 = 2082844800;

uint32_t NewYorkMinuteNow()
{
    const int64_t now = toolbox::CurrentUnixTime();
    const int32_t offset = toolbox::ZoneOffsetFromUtc("America/New_York", now).value_or(-5 * 3600);
    const int64_t local = now + offset + kSecondsFrom1904To1970;
    return uint32_t(local - local % 60);
}

struct Seed {
    const char* symbol;
    const char* name;
    double price;
    uint32_t volume;
};

constexpr Seed kSeeds[] = {
    {"QQQQ", "POWERSHARES QQQ", 41.20, 91000000}, {"AAPL", "APPLE INC", 84.35, 25000000},
    {"^DJI", "DOW JONES INDUSTRIAL", 12215.0, 0}, {"IBM", "INTL BUSINESS MACH", 95.10, 6000000},
    {"MSFT", "MICROSOFT CP", 28.40, 52000000},    {"GE", "GENERAL ELECTRIC CO", 35.75, 21000000},
    {"INTC", "INTEL CP", 21.90, 60000000},        {"CSCO", "CISCO SYSTEMS INC", 27.30, 38000000},
    {"ORCL", "ORACLE CORP", 17.80, 30000000},     {"GOOG", "GOOGLE", 480.20, 6500000},
    {"SPY", "SPDR TRUST SERIES 1", 142.60, 70000000}, {"^IXIC", "NASDAQ COMPOSITE", 2435.0, 0},
};

}  // namespace

int main(int argc, char** argv)
{
    // A server with no window: it needs no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::map<std::string, double> held;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals != std::string::npos)
            held[arg.substr(0, equals)] = std::atof(arg.c_str() + equals + 1);
    }
    testsupport::FixtureQuoteService service;
    std::mt19937 random(std::random_device{}());
    std::normal_distribution<double> step(0.0, 0.002);
    for (const Seed& seed : kSeeds) {
        testsupport::FixtureQuote q;
        q.symbol = seed.symbol;
        q.name = seed.name;
        q.time = NewYorkMinuteNow();
        q.lastPrice = q.open = q.dayLow = q.dayHigh = seed.price;
        q.bid = seed.price * 0.999;
        q.ask = seed.price * 1.001;
        q.yearLow = seed.price * 0.7;
        q.yearHigh = seed.price * 1.3;
        q.volume = seed.volume;
        if (auto it = held.find(seed.symbol); it != held.end()) {
            q.change = it->second;
            q.open = seed.price - it->second;
            q.dayLow = std::min(q.open, seed.price);
            q.dayHigh = std::max(q.open, seed.price);
        }
        service.SetQuote(q);
    }
    // The Get-Info and level-2 windows' pages too.
    testsupport::FixtureInformationPages pages(service);
    for (const Seed& seed : kSeeds)
        pages.AddLogo(seed.symbol);
    // And every other source: chains, daily history, the exchanges' lists
    // and quote pages, the calendars, the day archives.
    testsupport::FixtureMarketPages market(service, pages);
    std::printf("%s\n", service.server().c_str());
    std::fflush(stdout);

    toolbox::EventLoopTimerRef timer = nullptr;
    toolbox::InstallEventLoopTimer(3.0, 3.0, [&](toolbox::EventLoopTimerRef) {
        for (const Seed& seed : kSeeds) {
            testsupport::FixtureQuote* q = service.Quote(seed.symbol);
            if (!q || held.count(seed.symbol))
                continue;
            const double price = std::round(q->lastPrice * (1.0 + step(random)) * 100.0) / 100.0;
            q->lastPrice = price;
            q->change = price - q->open;
            q->bid = price - 0.01;
            q->ask = price + 0.01;
            q->dayLow = std::min(q->dayLow, price);
            q->dayHigh = std::max(q->dayHigh, price);
            q->volume += seed.volume / 2000;
            q->time = NewYorkMinuteNow();
        }
        market.Refresh(NewYorkMinuteNow());
    }, &timer);
    toolbox::RunApplicationLoop();
    return 0;
}
