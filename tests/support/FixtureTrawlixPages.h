// The two pages an exchange scan reads, on the fixture HTTP server: the
// exchanges' symbol-list CSV ("/asp/symbols.asp?exchange=%c&start=0") and
// the multi-symbol quote page ("/q?d=s&s=A,B,..."), both built from small
// tables a test fills, with the markers the application's parsers look
// for. Point the application at them with the settings
// "QuoteServer_SymbolList" and "QuoteServer_YahooMultiQuote" (or
// VANTREL_QUOTE_HOST).
#pragma once

#include "tests/support/FixtureHttpServer.h"

#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct FixtureListedSymbol {
    std::string company;
    std::string symbol;
    double price = 0;
};

// One symbol's block on the quote page; the texts are written as the page
// shows them ("N/A" for a missing value).
struct FixtureScanQuote {
    std::string symbol;
    std::string name = "Fixture Company Inc";
    std::string exchange = "NasdaqNM";
    std::string last = "10.00";
    std::string tradeTime = "4:00PM";   // or "Nov 24"
    std::string change = "0.25";        // without a sign
    bool changeUp = true;
    std::string open = "9.90", bid = "9.99", ask = "10.01";
    std::string dayRange = "9.80 - 10.20";
    std::string yearRange = "7.50 - 12.00";
    std::string volume = "12,000";
    std::string averageVolume = "15,000";
    std::string marketCap = "1.5B";
    std::string pe = "22.50";
    std::string eps = "0.44";
    std::string yield = "0.20 (2.00%)";
    bool hasQuote = true;               // false: the block holds no "Last Trade:"
};

class FixtureTrawlixPages {
public:
    explicit FixtureTrawlixPages(FixtureHttpServer& server);

    static constexpr const char* kSymbolListPath = "/asp/symbols.asp";
    static constexpr const char* kQuotePagePath = "/q";

    // The list served for the exchange letter; a raw document replaces it
    // (an error page, a truncated list).
    void SetSymbolList(char exchange, const std::vector<FixtureListedSymbol>& rows);
    void SetSymbolListDocument(char exchange, std::string document);
    static std::string SymbolListDocument(const std::vector<FixtureListedSymbol>& rows);
    // Every symbol list answers after this pause.
    void SetSymbolListDelayMs(int ms) { fListDelayMs = ms; }

    // Quotes by symbol; a symbol asked for without one gets no block.
    void SetQuote(const FixtureScanQuote& quote);
    static std::string QuoteBlock(const FixtureScanQuote& quote);
    std::string QuotePage(const std::vector<std::string>& symbols) const;
    // Every page answers after this pause.
    void SetQuotePageDelayMs(int ms) { fDelayMs = ms; }
    // Quote pages answer this status (and no page) when not 200.
    void SetQuotePageStatus(int status) { fStatus = status; }

    // The symbols of each quote page asked for, decoded, in request order.
    std::vector<std::vector<std::string>> RequestedBatches() const;
    // The same with a batch asked again at once counted once: a quick try
    // that timed out on a loaded machine and its patient repeat.
    std::vector<std::vector<std::string>> DistinctBatches() const;
    int SymbolListRequestCount() const;

private:
    FixtureHttpServer& fServer;
    std::map<char, std::string> fLists;
    std::map<std::string, FixtureScanQuote> fQuotes;
    int fDelayMs = 0;
    int fListDelayMs = 0;
    int fStatus = 200;
};

}  // namespace testsupport
