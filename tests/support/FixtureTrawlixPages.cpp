// The symbol-list and multi-symbol quote pages of the fixture server.
#include "tests/support/FixtureTrawlixPages.h"

#include "tests/support/FixtureQuoteService.h"

#include <algorithm>
#include <sstream>

namespace testsupport {

namespace {

// Empty parts in the middle are kept, a trailing one is not: "A,,B" gives three parts, "A,B,"
// gives two. Empty text gives none.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    return parts;
}

// Label and value go in as they are, without escaping, so a caller must pass text that is already
// valid markup, as the "&amp;" in the yield label shows.
std::string Row(const std::string& label, const std::string& value)
{
    return "<tr><td class=\"yfnc_tablehead1\">" + label + "</td><td class=\"yfnc_tabledata1\">" + value +
           "</td></tr>\n";
}

}  // namespace

// Both handlers capture this and read tables, delays and status at request time, so settings made
// after construction apply to later requests. The object has to live as long as the server may
// still call them.
FixtureTrawlixPages::FixtureTrawlixPages(FixtureHttpServer& server) : fServer(server)
{
    server.on(kSymbolListPath, [this](const FixtureRequest& r) {
        const std::string exchange = PercentDecode(QueryValue(r.query, "exchange"));
        // Lists are keyed by a single letter. An absent, empty or longer exchange value takes the
        // same 404 path as a letter without a list.
        auto it = exchange.size() == 1 ? fLists.find(exchange[0]) : fLists.end();
        if (it == fLists.end())
            return FixtureResponse::Text("<html>No such exchange</html>", 404, "text/html");
        // The chunk carries the pause with the text, which is why even a plain list is sent as a
        // chunked response. The content type is then set by replacing the headers.
        FixtureResponse response = FixtureResponse::Chunked({FixtureChunk{fListDelayMs, it->second}});
        response.headers = {{"Content-Type", "text/csv"}};
        return response;
    });
    server.on(kQuotePagePath, [this](const FixtureRequest& r) {
        // The status is checked first, so an error answer goes out without the page delay and
        // without looking at the symbols.
        if (fStatus != 200)
            return FixtureResponse::Text("<html>Service unavailable</html>", fStatus, "text/html");
        // The symbols are decoded before the split, so commas sent as %2C separate them just as
        // plain ones do.
        FixtureResponse response = FixtureResponse::Chunked(
            {FixtureChunk{fDelayMs, QuotePage(Split(PercentDecode(QueryValue(r.query, "s")), ','))}});
        response.headers = {{"Content-Type", "text/html"}};
        return response;
    });
}

// Company, symbol and price come from the row; market value and volume are the same on each line.
// The market value holds a comma inside its quotes, so a reader that splits at bare commas gets
// the columns wrong. A price of 12.5 is written "$12.50", and no rows leave just the heading line.
std::string FixtureTrawlixPages::SymbolListDocument(const std::vector<FixtureListedSymbol>& rows)
{
    std::string doc = "\"Description\",\"Symbol\",\"Market Value (millions)\",\"Last Sale\",\"Volume\"\r\n";
    char price[32];
    for (const FixtureListedSymbol& row : rows) {
        std::snprintf(price, sizeof price, "$%.2f", row.price);
        doc += "\"" + row.company + "\",\"" + row.symbol + "\",\"1,234.5\",\"" + price + "\",\"100000\"\r\n";
    }
    return doc;
}

void FixtureTrawlixPages::SetSymbolList(char exchange, const std::vector<FixtureListedSymbol>& rows)
{
    fLists[exchange] = SymbolListDocument(rows);
}

void FixtureTrawlixPages::SetSymbolListDocument(char exchange, std::string document)
{
    fLists[exchange] = std::move(document);
}

void FixtureTrawlixPages::SetQuote(const FixtureScanQuote& quote)
{
    fQuotes[quote.symbol] = quote;
}

// Without a quote the block ends after the heading and a notice, so the symbol is still named on
// the page but has no values.
std::string FixtureTrawlixPages::QuoteBlock(const FixtureScanQuote& q)
{
    std::string block = "<table><tr><td><b>" + q.name + "</b> <small>(" + q.exchange + ":" + q.symbol +
                        ")</small></td></tr>\n";
    if (!q.hasQuote)
        return block + "<tr><td>There are no quotes for this symbol.</td></tr></table>\n";
    block += "<tr><td class=\"yfnc_tablehead1\">Last Trade:</td><td class=\"yfnc_tabledata1\"><big><b>" + q.last +
             "</b></big></td></tr>\n";
    block += Row("Trade Time:", q.tradeTime);
    // The change text carries no sign; the colour alone tells the direction, 008800 for up and
    // cc0000 for down.
    block += "<tr><td class=\"yfnc_tablehead1\">Change:</td><td class=\"yfnc_tabledata1\"><b style=\"color:#" +
             std::string(q.changeUp ? "008800" : "cc0000") + ";\">" + q.change + "</b></td></tr>\n";
    block += Row("Open:", q.open);
    block += Row("Bid:", q.bid);
    block += Row("Ask:", q.ask);
    block += Row("Day's Range:", q.dayRange);
    block += Row("52wk Range:", q.yearRange);
    block += Row("Volume:", q.volume);
    block += Row("Avg Vol (3m):", q.averageVolume);
    block += Row("Market Cap:", q.marketCap);
    block += Row("P/E (ttm):", q.pe);
    block += Row("EPS (ttm):", q.eps);
    block += Row("Div &amp; Yield:", q.yield);
    return block + "</table>\n";
}

// Blocks follow the order asked, and a symbol asked twice gets two blocks. If none is known, the
// page is still a complete document with an empty body.
std::string FixtureTrawlixPages::QuotePage(const std::vector<std::string>& symbols) const
{
    std::string page = "<html><head><title>Quotes</title></head><body>\n";
    for (const std::string& symbol : symbols)
        if (auto it = fQuotes.find(symbol); it != fQuotes.end())
            page += QuoteBlock(it->second);
    return page + "</body></html>\n";
}

// Rebuilt on each call from the server's own request log, so quote pages answered with an error
// status are included. Requests to the same path whose "d" is not "s" are left out.
std::vector<std::vector<std::string>> FixtureTrawlixPages::RequestedBatches() const
{
    std::vector<std::vector<std::string>> batches;
    for (const FixtureRequest& r : fServer.requests())
        if (r.path == kQuotePagePath && PercentDecode(QueryValue(r.query, "d")) == "s")
            batches.push_back(Split(PercentDecode(QueryValue(r.query, "s")), ','));
    return batches;
}

// unique drops only neighbours that are equal, symbols and order alike: batches A, A, B, A come
// out as A, B, A. A later return to the same batch therefore still counts.
std::vector<std::vector<std::string>> FixtureTrawlixPages::DistinctBatches() const
{
    auto batches = RequestedBatches();
    batches.erase(std::unique(batches.begin(), batches.end()), batches.end());
    return batches;
}

int FixtureTrawlixPages::SymbolListRequestCount() const
{
    return fServer.requestCount(kSymbolListPath);
}

}  // namespace testsupport
