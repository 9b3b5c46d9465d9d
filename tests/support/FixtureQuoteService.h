// A fixture CSV quote service on the fixture HTTP server: it answers the
// quote-list path of the CSV tick types for any batch of symbols, one line
// per symbol in the order asked, from a small table of quotes that a test
// may change between requests. Point the application at it with
// VANTREL_QUOTE_HOST=<server()>.
//
// The line of a symbol follows the format letters of the request:
// "snd1t5l9c6b1a3om2ghwvc8d" with the dividend, or without the last letter.
// A symbol the table does not hold gets a line of N/A fields, as the real
// service writes it.
#pragma once

#include "tests/support/FixtureHttpServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

struct FixtureQuote {
    std::string symbol;          // in capitals, as the service writes it
    std::string name;            // company name, written in capitals
    uint32_t time = 0;           // the quote's minute, seconds since 1904 (New York)
    double lastPrice = 0;        // l9: the newest price, after-hours trading included
    double change = 0;           // c6
    double bid = 0, ask = 0, open = 0;
    double dayLow = 0, dayHigh = 0;    // m2
    double yearLow = 0, yearHigh = 0;  // w
    uint32_t volume = 0;
    double afterHoursChange = 0;       // c8
    double dividend = 0;
};

// A quote at `time` whose prices stand round `last`: bid and ask 5 cents
// either side, the open 1 below, the day from 2 below to 1 above and the
// year from half to one and a half of it. Name, change and volume unset.
inline FixtureQuote FixtureQuoteAround(const std::string& symbol, double last, uint32_t time)
{
    FixtureQuote q;
    q.symbol = symbol;
    q.time = time;
    q.lastPrice = last;
    q.bid = last - 0.05;
    q.ask = last + 0.05;
    q.open = last - 1;
    q.dayLow = last - 2;
    q.dayHigh = last + 1;
    q.yearLow = last / 2;
    q.yearHigh = last * 1.5;
    return q;
}

class FixtureQuoteService {
public:
    // On a server of its own, or on the test's server.
    FixtureQuoteService();
    explicit FixtureQuoteService(FixtureHttpServer& server);
    ~FixtureQuoteService();
    FixtureQuoteService(const FixtureQuoteService&) = delete;
    FixtureQuoteService& operator=(const FixtureQuoteService&) = delete;

    // "http://127.0.0.1:<port>": the value for VANTREL_QUOTE_HOST.
    std::string server() const;
    FixtureHttpServer& httpServer() { return *fServer; }

    void SetQuote(const FixtureQuote& quote);
    void RemoveQuote(const std::string& symbol);
    FixtureQuote* Quote(const std::string& symbol);

    // The CSV answer for these symbols, as served.
    std::string Answer(const std::vector<std::string>& symbols, bool withDividend) const;
    // One line; a symbol not in the table gets N/A fields.
    std::string Line(const std::string& symbol, bool withDividend) const;

    // The batches asked so far, symbols decoded, in the order of the requests.
    // The newest quote's minute (New York, seconds since 1904); the current
    // New York minute when the table is empty.
    uint32_t NewestTime() const;

    std::vector<std::vector<std::string>> RequestedBatches() const;
    int RequestCount() const;

    // Turns the answer's text into the response sent (chunks, pauses,
    // faults); plain text when unset.
    using Shaper = std::function<FixtureResponse(const std::string& body)>;
    void SetShaper(Shaper shaper);

    // The path the CSV tick types ask for.
    static constexpr const char* kPath = "/d/quotes.csv";

    // The history and option pages of the same service, by symbol (as
    // asked, decoded): the option page "/q/os?s=", the daily history CSV
    // "/table.csv?...s=" and the intraday history page
    // "/businessweek/Historical_Quotes.html?Symbol=...&StartDate=MM%2FDD%2FYY".
    // What the service does not hold answers 404.
    void SetOptionPage(const std::string& symbol, std::string page);
    void SetDailyHistory(const std::string& symbol, std::string csv);
    void SetIntradayPage(const std::string& symbol, const std::string& mmddyy, std::string page);
    // The shaper of those pages (a fault, a pause); plain text when unset.
    void SetPageShaper(Shaper shaper);
    static constexpr const char* kOptionPath = "/q/os";
    static constexpr const char* kDailyHistoryPath = "/table.csv";
    static constexpr const char* kIntradayPath = "/businessweek/Historical_Quotes.html";

private:
    FixtureResponse Serve(const FixtureRequest& request);
    FixtureResponse ServePage(const std::map<std::string, std::string>& pages, const std::string& key);

    std::unique_ptr<FixtureHttpServer> fOwnServer;
    FixtureHttpServer* fServer;
    std::map<std::string, FixtureQuote> fQuotes;
    std::vector<std::vector<std::string>> fBatches;
    Shaper fShaper;
    Shaper fPageShaper;
    std::map<std::string, std::string> fOptionPages, fDailyHistories, fIntradayPages;
};

// Decodes %XX escapes (and nothing else).
std::string PercentDecode(const std::string& text);

// The value of key in a URL query, not decoded; empty when absent.
std::string QueryValue(const std::string& query, const std::string& key);

}  // namespace testsupport
