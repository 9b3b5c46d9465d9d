// The option, history, exchange, calendar and archive pages of the
// fixture quote service.
#include "tests/support/FixtureMarketPages.h"

#include "engine/TickLog.h"
#include "foundation/DateTexts.h"
#include "tests/support/FixtureArchives.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

// Makes option chains, daily history, calendars, exchange lists and intraday archives out of a
// symbol's price and a sine wave seeded by its name. The constructor registers handlers that check
// and decode a request, then hand it to a page builder, usually with the service's newest time.
// Refresh works apart from them: it fills the scan pages with listings and quotes, once at
// construction and again whenever it is called. Times are seconds since 1904, cut into days with
// kDay. The handlers capture this, so this object and the information pages must outlive the
// requests.
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr uint32_t kDay = 86400;

std::string Money(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Expects zero or more, since a minus sign would be counted as a digit.
std::string Thousands(long value)
{
    std::string digits = std::to_string(value);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567. Stopping above 0 keeps 123 free of a leading comma.
    for (int at = int(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(size_t(at), ",");
    return digits;
}

// 0 Sunday .. 6 Saturday of a day in seconds since 1904 (a Friday).
int Weekday(uint32_t seconds)
{
    // The 5 is Friday's own number, so day 0 gives 5 and day 2 gives 7 % 7 = 0, a Sunday. The
    // division drops the time of day, so any second of the day will do.
    return int((seconds / kDay + 5) % 7);
}

// A wave of the symbol's own phase: the same symbol and day always give
// the same value, so a page asked twice agrees with itself.
double Wave(const std::string& symbol, double at)
{
    unsigned seed = 0;
    for (char c : symbol)
        seed = seed * 31 + unsigned(char(c));
    // The remainder gives a phase from 0.00 to 6.27, about one full turn. GE has the seed 71 * 31
    // + 69 = 2270, which leaves 386 and a phase of 3.86. The result lies between -1 and 1.
    return std::sin(at + double(seed % 628) / 100.0);
}

std::string SymbolOfListing(int i)
{
    char symbol[8];
    // PriceOf reads the number back from the third character on, so the two-letter prefix must
    // stay in step with it.
    std::snprintf(symbol, sizeof symbol, "FX%03d", i);
    return symbol;
}

}  // namespace

FixtureMarketPages::FixtureMarketPages(FixtureQuoteService& quotes, FixtureInformationPages& information)
    : fQuotes(quotes), fInformation(information), fScan(quotes.httpServer())
{
    FixtureHttpServer& server = quotes.httpServer();
    server.on(FixtureQuoteService::kOptionPath, [this](const FixtureRequest& r) {
        const std::string symbol = PercentDecode(QueryValue(r.query, "s"));
        const std::string month = QueryValue(r.query, "m");  // YYYY-MM
        const int year = std::atoi(month.c_str());
        // Only a text of exactly seven characters yields a month: 2007-03 gives 3, while 2007-3
        // gives 0 and is refused below. The year parse stops at the hyphen.
        const int m = month.size() == 7 ? std::atoi(month.c_str() + 5) : 0;
        if (symbol.empty() || year < 1904 || m < 1 || m > 12)
            return FixtureResponse::Text("<html>No such chain</html>", 404, "text/html");
        return FixtureResponse::Text(OptionPage(symbol, year, m, fQuotes.NewestTime()), 200, "text/html");
    });
    server.on(FixtureQuoteService::kDailyHistoryPath, [this](const FixtureRequest& r) {
        const std::string symbol = PercentDecode(QueryValue(r.query, "s"));
        return FixtureResponse::Text(DailyHistory(symbol, fQuotes.NewestTime()), 200, "text/csv");
    });
    // The multi-symbol quote page ("d=s") and the detailed quote page share a path.
    server.on(FixtureInformationPages::kQuotePagePath, [this](const FixtureRequest& r) {
        if (QueryValue(r.query, "d") == "s") {
            std::vector<std::string> symbols;
            const std::string list = PercentDecode(QueryValue(r.query, "s"));
            for (size_t at = 0; at < list.size();) {
                // For the last symbol find returns npos, which min turns into the list's size; at
                // then passes the end and the loop stops. With AAPL,IBM the ends are 4 and 8.
                const size_t end = std::min(list.find(',', at), list.size());
                symbols.push_back(list.substr(at, end - at));
                at = end + 1;
            }
            return FixtureResponse::Text(fScan.QuotePage(symbols), 200, "text/html");
        }
        return FixtureResponse::Text(fInformation.QuotePage(PercentDecode(QueryValue(r.query, "s"))), 200,
                                     "text/html");
    });
    server.on("/research/earncal/today.html", [this](const FixtureRequest&) {
        return FixtureResponse::Text(EarningsCalendar("", fQuotes.NewestTime()), 200, "text/html");
    });
    // The today page has a handler of its own and so does not arrive here. An empty symbol there
    // asks for all companies, which is why an empty name is refused here.
    server.onPrefix("/research/earncal/", [this](const FixtureRequest& r) {
        // "/research/earncal/<letter>/<symbol>.html"
        const std::string path = r.path;
        const size_t slash = path.rfind('/');
        const size_t dot = path.rfind(".html");
        if (slash == std::string::npos || dot == std::string::npos || dot <= slash + 1)
            return FixtureResponse::Text("<html>Not found</html>", 404, "text/html");
        std::string symbol = PercentDecode(path.substr(slash + 1, dot - slash - 1));
        // EarningsCalendar compares symbols exactly against upper-case names, so a lower-case path
        // must be raised first.
        std::transform(symbol.begin(), symbol.end(), symbol.begin(), ::toupper);
        return FixtureResponse::Text(EarningsCalendar(symbol, fQuotes.NewestTime()), 200, "text/html");
    });
    server.on("/c/e.html", [this](const FixtureRequest&) {
        return FixtureResponse::Text(EconomicCalendar(fQuotes.NewestTime()), 200, "text/html");
    });
    server.onPrefix("/intraday/", [this](const FixtureRequest& r) {
        // "/intraday/<symbol>/<year>/<day's midnight>.tar.gz"
        const std::string rest = r.path.substr(std::string("/intraday/").size());
        const size_t first = rest.find('/');
        const size_t last = rest.rfind('/');
        // A single slash makes first and last equal, which means the year part is missing. The
        // year itself is not compared with the day.
        if (first == std::string::npos || last == first)
            return FixtureResponse::Text("not found", 404);
        const std::string symbol = PercentDecode(rest.substr(0, first));
        // The parse stops at the dot of .tar.gz. A name that does not start with a number gives 0,
        // which is refused below along with times other than midnight and with weekends.
        const uint32_t day = uint32_t(std::strtoul(rest.c_str() + last + 1, nullptr, 10));
        if (day == 0 || day % kDay != 0 || Weekday(day) == 0 || Weekday(day) == 6)
            return FixtureResponse::Text("not found", 404);
        return FixtureResponse::Text(DayArchive(symbol, day), 200, "application/gzip");
    });
    // Fills the symbol lists and scan quotes before the first request can ask for them.
    Refresh(fQuotes.NewestTime());
}

double FixtureMarketPages::PriceOf(const std::string& symbol) const
{
    // The service's own quote comes first, so a symbol it knows has the same price on the option,
    // history and archive pages.
    if (FixtureQuote* q = fQuotes.Quote(symbol))
        return q->lastPrice;
    // Listings are priced by their number, from 5 to 124: FX001 costs 6, FX120 costs 5 and FX300
    // costs 65.
    if (symbol.rfind("FX", 0) == 0)
        return 5.0 + std::atoi(symbol.c_str() + 2) % 120;
    return 50.0;
}

std::string FixtureMarketPages::OptionPage(const std::string& symbol, int year, int month, uint32_t now) const
{
    using namespace std::chrono;
    // Options expire on the third Friday, which for March 2007 is the 16th.
    const year_month_day friday{year_month_weekday{std::chrono::year{year} / std::chrono::month{unsigned(month)} /
                                                   Friday[3]}};
    const double price = PriceOf(symbol);
    // Strikes widen with the price and centre on the nearest multiple of the step. A price of 37
    // takes a step of 2.5 and a middle of 37.5, so the strikes run from 27.50 to 47.50.
    const double step = price < 25 ? 1 : price < 100 ? 2.5 : price < 500 ? 5 : 50;
    const double middle = std::round(price / step) * step;
    // A month that has begun is counted from its first day, a later one from now. The subtraction
    // is unsigned, so without the min a time after expiry would wrap to a huge span. One day is
    // the least, which keeps some time value.
    const double days = std::max(1.0, double(SecondsOfDate(year, month, int(unsigned(friday.day())), 16) -
                                             std::min(now, SecondsOfDate(year, month, 1))) /
                                          kDay);
    DateTimeRec at{};
    SecondsToDate(now, &at);
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = at.hour % 12 == 0 ? 12 : at.hour % 12;
    char time[32];
    std::snprintf(time, sizeof time, "%d:%02d%s", hour12, at.minute, at.hour < 12 ? "am" : "pm");
    std::string page = "<html><body><h1>" + symbol + " Options</h1>\n<p><small>At " + time +
                       " ET</small></p>\n<p>" + symbol + " <big><b>" + Money(price) + "</b></big></p>\n"
                       "<table><tr><td>View By Expiration: Expiring " +
                       kWeekdays[5] + std::string(", ") + kMonths[month - 1] + " " +
                       std::to_string(unsigned(friday.day())) + ", " + std::to_string(year) + "</td></tr></table>\n<table>\n";
    // Calls use A to L for January to December and puts M to X, so March gives C and O.
    const char callLetter = char('A' + month - 1), putLetter = char('M' + month - 1);
    for (int i = -4; i <= 4; ++i) {
        const double strike = middle + i * step;
        // Cheap symbols lose their lowest rows: at a price of 3 with a step of 1, the strikes -1
        // and 0 are dropped and seven remain.
        if (strike <= 0)
            continue;
        // Time value peaks at the price, fades with distance and grows with the root of the days
        // left. With a step of 2.5 and 30 days it is 1.00 at the price and about 0.37 three steps
        // away. Call and put get the same amount, so their difference stays price minus strike.
        const double timeValue = step * 0.4 * std::sqrt(days / 30.0) * std::exp(-std::abs(strike - price) / (3 * step));
        const double call = std::max(0.0, price - strike) + timeValue;
        const double put = std::max(0.0, strike - price) + timeValue;
        // Interest is highest in the middle, from 2500 there down to 900 at the outer strikes,
        // plus a wave of 0 to 400.
        const long openInterest = 500 + 400 * (5 - std::abs(i)) + long(200 * (1 + Wave(symbol, strike)));
        const long volume = openInterest / 10;
        const char strikeLetter = char('A' + (i + 4));
        // Bid and ask lie five cents either side of the value, with the bid held at zero or above.
        auto row = [&](char letter, double value, bool withStrike) {
            const std::string option = symbol.substr(0, 3) + letter + strikeLetter + ".X";
            std::string r = "<td class=\"sym\"><a href=\"/q?s=" + option + "\">" + option + "</a></td><td><b>" +
                            Money(value) + "</b></td><td><span style=\"color:#008800\">" +
                            Money(std::abs(Wave(symbol, value)) * 0.1) + "</span></td><td class=\"b\">" +
                            Money(std::max(0.0, value - 0.05)) + "</td><td class=\"a\">" + Money(value + 0.05) +
                            "</td><td class=\"v\">" + Thousands(volume) + "</td><td class=\"oi\">" +
                            Thousands(openInterest) + "</td>";
            // Call and put of one strike share a single strike cell, which the call row carries.
            if (withStrike) {
                char k[32];
                std::snprintf(k, sizeof k, "%.6f", strike);
                r += "<td class=\"k\"><a href=\"/q/op?s=" + symbol + "&amp;k=" + k + "\"><b>" + Money(strike) +
                     "</b></a></td>";
            }
            return r;
        };
        page += "<tr>" + row(callLetter, call, true) + "<tr>" + row(putLetter, put, false) + "</tr>\n";
    }
    return page + "</table></body></html>\n";
}

std::string FixtureMarketPages::DailyHistory(const std::string& symbol, uint32_t now) const
{
    // Newest first, from the last close before now back a year; the close
    // of the newest day is the current price.
    std::string csv = "Date,Open,High,Low,Close,Volume,Adj Close\n";
    double close = PriceOf(symbol);
    uint32_t day = now - now % kDay;
    // Before 16:00 today has no close yet, so at 10:00 on a Tuesday the first row is Monday's;
    // from 16:00 on it is Tuesday's.
    if (now % kDay < 16 * 3600)
        day -= kDay;
    // The count is of rows written, not days passed: weekends step the day back without using up
    // one of the 252.
    for (int written = 0; written < 252; day -= kDay) {
        if (Weekday(day) == 0 || Weekday(day) == 6)
            continue;
        const double move = 0.012 * Wave(symbol, double(day / kDay) * 0.7);
        // The open is worked back from the close. A close of 100 with a wave of 0.5 moves 0.6%,
        // giving an open of 99.40, a high of 100.60 and a low of 98.80, so high and low always
        // enclose both.
        const double open = close * (1 - move);
        const double high = std::max(open, close) * 1.006;
        const double low = std::min(open, close) * 0.994;
        DateTimeRec d{};
        SecondsToDate(day, &d);
        char line[128];
        std::snprintf(line, sizeof line, "%d-%s-%02d,%.2f,%.2f,%.2f,%.2f,%ld,%.2f\n", d.day, kMonths[d.month - 1],
                      d.year % 100, open, high, low, close, long(1000000 + 400000 * Wave(symbol, day / kDay)), close);
        csv += line;
        // The next row is the older day, so its close is set within 0.4% of this day's open and
        // the series has no large jumps.
        close = open * (1 + 0.004 * Wave(symbol, double(day / kDay) * 1.3));
        ++written;
    }
    return csv;
}

std::string FixtureMarketPages::EarningsCalendar(const std::string& onlySymbol, uint32_t now) const
{
    DateTimeRec d{};
    SecondsToDate(now, &d);
    static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    std::string page = "<html><body><h1>Earnings Calendar for " + std::string(kNames[Weekday(now)]) + ", <b>" +
                       kMonths[d.month - 1] + " " + std::to_string(d.day) +
                       "</b></h1><table><tr><td>Company</td><td>Symbol</td><td>EPS Estimate</td><td>Time</td>"
                       "<td>Conference Call</td></tr>";
    int i = 0;
    for (const char* symbol : {"AAPL", "IBM", "MSFT", "INTC", "CSCO", "ORCL", "GE", "GOOG"}) {
        // Counting before the filter gives a company the same estimate and time whether asked for
        // alone or in the full list: INTC is fourth, with 0.45 and After Market Close.
        ++i;
        if (!onlySymbol.empty() && onlySymbol != symbol)
            continue;
        const FixtureQuote* q = fQuotes.Quote(symbol);
        page += "<tr><td>" + (q ? q->name : std::string(symbol)) + "</td><td><a href=\"/q\">" + symbol +
                "</a></td><td>" + Money(0.1 * i + 0.05) + "</td><td>" +
                (i % 2 ? "Before Market Open" : "After Market Close") + "</td><td>Add</td></tr>";
    }
    return page + "</table></body></html>";
}

std::string FixtureMarketPages::EconomicCalendar(uint32_t now) const
{
    // This week, Monday to Friday.
    uint32_t monday = now - now % kDay;
    // On a Sunday this goes back six days, to the week just ended.
    while (Weekday(monday) != 1)
        monday -= kDay;
    DateTimeRec first{}, last{};
    SecondsToDate(monday, &first);
    SecondsToDate(monday + 4 * kDay, &last);
    std::string page = std::string("<html><table><tr><td>From ") + kMonths[first.month - 1] + " " +
                       std::to_string(first.day) + " to " + kMonths[last.month - 1] + " " + std::to_string(last.day) +
                       "</td></tr>";
    static const char* const kEvents[][2] = {{"Retail Sales", "8:30 AM"}, {"Consumer Confidence", "10:00 AM"},
                                             {"Crude Inventories", "10:30 AM"}, {"Initial Claims", "8:30 AM"},
                                             {"Nonfarm Payrolls", "8:30 AM"}};
    for (int i = 0; i < 5; ++i) {
        DateTimeRec d{};
        SecondsToDate(monday + uint32_t(i) * kDay, &d);
        const std::string date = std::string(kMonths[d.month - 1]) + " " + std::to_string(d.day);
        // The index is that of the month before, since kMonths starts at 0: January gives 11, Dec,
        // and March gives 1, Feb.
        page += "<tr><td>" + date + "</td><td>" + kEvents[i][1] + "</td><td>" + kEvents[i][0] + "</td><td>" +
                kMonths[(d.month + 10) % 12] + "</td><td>" + Money(0.2 + 0.1 * i) + "%</td><td>" +
                Money(0.1 + 0.1 * i) + "%</td><td>" + Money(0.15 + 0.1 * i) + "%</td><td>" + Money(0.1 * i) +
                "%</td><td>" + Money(0.05 * i) + "%</td></tr>";
    }
    return page + "</table></html>";
}

std::string FixtureMarketPages::DayArchive(const std::string& symbol, uint32_t day) const
{
    std::string log;
    const double base = PriceOf(symbol);
    uint32_t volume = 0;
    // One tick a minute from 9:30 to 16:00, both ends included, makes 391 lines.
    for (uint32_t minute = 0; minute <= 390; ++minute) {
        GenericTickRec tick{};
        tick.time = day + 9 * 3600 + 30 * 60 + minute * 60;
        // The swing stays within 1% of the base, the same margin that sets dayHigh and dayLow
        // below. The day number shifts the phase, so different days get different curves.
        tick.price = float(base * (1 + 0.01 * Wave(symbol, double(day / kDay) + minute / 60.0)));
        tick.bid = tick.price - 0.01f;
        tick.ask = tick.price + 0.01f;
        // Volume is a running total for the day: 1000, then 2050, then 3150.
        volume += 1000 + 50 * (minute % 7);
        tick.volume = volume;
        tick.dayOpen = float(base);
        tick.dayHigh = float(base * 1.01);
        tick.dayLow = float(base * 0.99);
        tick.dayChange = tick.price - tick.dayOpen;
        char line[kTickLogLineSize];
        // The formatter's return value is the number of characters to append from the line buffer.
        log.append(line, FormatTickLogLine(&tick, line));
    }
    return Gzip(Tar({Entry(std::to_string(day) + ".log", log)}));
}

void FixtureMarketPages::Refresh(uint32_t now)
{
    std::vector<FixtureListedSymbol> rows;
    // Enters each symbol in both the list and the scan quotes, so that whatever an exchange lists
    // also has a quote.
    auto add = [&](const std::string& symbol, const std::string& company, double price, double change, long volume) {
        rows.push_back({company, symbol, price});
        FixtureScanQuote q;
        q.symbol = symbol;
        q.name = company;
        q.last = Money(price);
        q.change = Money(std::abs(change));
        // The change text holds only the size, so its direction must travel in this flag.
        q.changeUp = change >= 0;
        q.open = Money(price - change);
        q.bid = Money(price - 0.01);
        q.ask = Money(price + 0.01);
        // The range spans open and last, widened by half a percent. A price of 10 with a change of
        // -0.50 opens at 10.50 and gives 9.95 - 10.55.
        q.dayRange = Money(std::min(price, price - change) * 0.995) + " - " + Money(std::max(price, price - change) * 1.005);
        q.yearRange = Money(price * 0.7) + " - " + Money(price * 1.3);
        q.volume = Thousands(volume);
        q.averageVolume = Thousands(std::max(1000L, volume / 2 + 20000));
        fScan.SetQuote(q);
    };
    for (int i = 1; i <= kListedSymbols; ++i) {
        const std::string symbol = SymbolOfListing(i);
        // The price drifts by up to 2% either way, in a cycle of about 63 minutes of now.
        const double price = PriceOf(symbol) * (1 + 0.02 * Wave(symbol, now / 600.0));
        // A few move a lot and trade a lot, so every starter scan lists some.
        const double change = price * 0.08 * Wave(symbol, 1.0) * (i % 10 == 0 ? 1 : 0.25);
        // Every tenth listing can move up to 8%, the others up to 2%. Every 17th trades 400,000
        // shares, the others 20,000 to 100,000.
        add(symbol, "Fixture Listing " + std::to_string(i), price, change, 20000L * (i % 17 == 0 ? 20 : 1 + i % 5));
    }
    // Symbols the service has no quote for are left out rather than given a made-up price.
    for (const char* symbol : {"AAPL", "IBM", "MSFT", "INTC", "CSCO", "ORCL", "GE", "GOOG", "SPY", "QQQQ"})
        if (const FixtureQuote* q = fQuotes.Quote(symbol))
            add(symbol, q->name, q->lastPrice, q->change, long(q->volume));
    // All three exchange codes get the same rows.
    for (char exchange : {'Q', 'N', '1'})
        fScan.SetSymbolList(exchange, rows);
}

}  // namespace testsupport
