// The information pages of the fixture quote service.
#include "tests/support/FixtureInformationPages.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <cstdio>
#include <functional>

namespace testsupport {

namespace {

// Builds small HTML, text and PNG answers for quote, news, chart, book and logo requests and
// registers them as handlers on the quote service's server. The handlers that need a symbol take
// it from the query string, percent-decode it and pass it to a page builder. The quote and book
// pages look the symbol up on every request, so a changed quote shows in the next answer. Images
// are drawn in memory, encoded by Png and wrapped by Binary. Several handlers capture this, so the
// object must stay alive while the server can still call them.
FixtureResponse Binary(const std::vector<char>& bytes, const char* type)
{
    // Building the string from the iterator range keeps zero bytes inside the image; a plain C
    // string would end at the first one.
    FixtureResponse r = FixtureResponse::Text(std::string(bytes.begin(), bytes.end()));
    // Assigning the whole list drops the headers Text filled in, so the answer carries a single
    // Content-Type.
    r.headers = {{"Content-Type", type}};
    return r;
}

std::vector<char> Png(const QImage& image)
{
    QByteArray data;
    // The buffer writes straight into data, so data is declared first and outlives it.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return std::vector<char>(data.begin(), data.end());
}

}  // namespace

FixtureInformationPages::FixtureInformationPages(FixtureQuoteService& quotes) : fQuotes(quotes)
{
    FixtureHttpServer& server = quotes.httpServer();
    server.on(kQuotePagePath, [this](const FixtureRequest& r) {
        const std::string page = QuotePage(PercentDecode(QueryValue(r.query, "s")));
        // An empty page is QuotePage's sign for an unknown symbol.
        return page.empty() ? FixtureResponse::Text("no such symbol", 404) : FixtureResponse::Text(page, 200, "text/html");
    });
    server.on(kNewsPath, [this](const FixtureRequest& r) {
        return FixtureResponse::Text(NewsList(PercentDecode(QueryValue(r.query, "s"))));
    });
    // ChartImage is static, so nothing is captured. The whole raw query picks the colour, not the
    // symbol alone.
    server.on(kChartPath, [](const FixtureRequest& r) { return Binary(ChartImage(r.query), "image/png"); });
    server.on(kBookPath, [this](const FixtureRequest& r) {
        return FixtureResponse::Text(BookPage(PercentDecode(QueryValue(r.query, "Symbol"))), 200, "text/html");
    });
}

void FixtureInformationPages::AddLogo(const std::string& symbol)
{
    fQuotes.httpServer().on("/logos/" + symbol + ".GIF", [](const FixtureRequest&) { return Binary(LogoImage(), "image/png"); });
}

std::string FixtureInformationPages::QuotePage(const std::string& symbol) const
{
    const FixtureQuote* q = const_cast<FixtureQuoteService&>(fQuotes).Quote(symbol);
    if (!q)
        return {};
    char page[4096];
    // EPS is worked out from the price so that it agrees with the fixed P/E of 18.50: a last price
    // of 37.00 gives an EPS of 2.00 and a market cap of 29.60B. A doubled %% prints one percent
    // sign.
    std::snprintf(page, sizeof page,
                  "<html><body><table><tr><td class=\"title\"><b>%s (%s)</b></td></tr></table>\n"
                  "<table><tr><td width=\"48%%\">Trade Time</td><td class=\"data\">4:00PM ET</td></tr></table>\n"
                  "<table><tr><td width=\"48%%\">Avg Vol (3m):</td><td class=\"data\">%u</td></tr>\n"
                  "<tr><td width=\"48%%\">Market Cap</td><td class=\"data\">%.2fB</td></tr>\n"
                  "<tr><td width=\"48%%\">Bid:</td><td class=\"data\">%.2f x 500</td></tr>\n"
                  "<tr><td width=\"48%%\">Ask:</td><td class=\"data\">%.2f x 700</td></tr>\n"
                  "<tr><td width=\"48%%\">P/E (ttm):</td><td class=\"data\">18.50</td></tr>\n"
                  "<tr><td width=\"48%%\">EPS (ttm):</td><td class=\"data\">%.2f</td></tr>\n"
                  "<tr><td width=\"48%%\">Div &amp; Yield:</td><td class=\"data\">%.2f</td></tr>\n"
                  "</table></body></html>\n",
                  q->name.c_str(), q->symbol.c_str(), q->volume / 2 + 1000, q->lastPrice * 0.8, q->bid, q->ask,
                  q->lastPrice / 18.5, q->dividend);
    return page;
}

std::string FixtureInformationPages::NewsList(const std::string& symbol) const
{
    std::string list;
    // Each headline serves as a printf format with one string argument, so a new one needs exactly
    // one %s and any literal percent sign doubled.
    const char* const headlines[] = {"[$$] Premium outlook for %s", "%s shares rise &amp; fall", "%s beats estimates",
                                     "Analysts on %s", "%s to hold annual meeting", "%s opens new offices",
                                     "%s names new chief", "Options activity in %s"};
    unsigned long time = 1173960000;  // 15 March 2007
    int id = 1;
    for (const char* h : headlines) {
        char headline[128], line[512];
        std::snprintf(headline, sizeof headline, h, symbol.c_str());
        std::snprintf(line, sizeof line, "%d\thttp://news.example.net/%s/%d?a=1&amp;b=2\t%s\t%lu\t\n", id, symbol.c_str(), id,
                      headline, time);
        list += line;
        // Each item is an hour older than the one before, so the list runs newest first: item 2
        // carries 1173956400.
        time -= 3600;
        ++id;
    }
    return list;
}

std::string FixtureInformationPages::BookPage(const std::string& symbol) const
{
    const FixtureQuote* q = const_cast<FixtureQuoteService&>(fQuotes).Quote(symbol);
    // An unknown symbol still gets a book, centred on 20.00, where QuotePage would return nothing.
    const double price = q ? q->lastPrice : 20.0;
    auto side = [&](double start, double step) {
        std::string rows = "<table>";
        const char* who[] = {"ARCA", "NSDQ", "BATS", "EDGX", "ARCA", "CINN", "NSDQ", "ARCA"};
        for (int i = 0; i < 8; ++i) {
            char row[256];
            // The integer division i / 2 puts two rows on each price level: a start of 19.99 with
            // a step of -0.01 gives 19.99, 19.99, 19.98, 19.98 and so on down to 19.96.
            std::snprintf(row, sizeof row,
                          "<tr><td align=\"right\"><B>%s</B></td><td align=\"right\">%.2f</td>"
                          "<td align=\"right\">%d</td><td align=\"right\">10:15:%02d AM</td></tr>",
                          who[i], start + step * (i / 2), 100 * (i + 1), i);
            rows += row;
        }
        return rows + "</table>";
    };
    // Bids start a cent below the price and fall, asks start a cent above and rise, so the two
    // sides never cross.
    return "<html><body><h2>" + symbol + "</h2>" + side(price - 0.01, -0.01) + side(price + 0.01, 0.01) +
           "</body></html>";
}

std::vector<char> FixtureInformationPages::ChartImage(const std::string& query, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The OR sets the alpha bits to opaque. std::hash promises equal results only within one run,
    // so tests should not expect a particular colour.
    image.fill(QColor::fromRgb(uint32_t(std::hash<std::string>{}(query)) | 0xFF000000u));
    return Png(image);
}

std::vector<char> FixtureInformationPages::LogoImage()
{
    QImage image(64, 24, QImage::Format_RGB32);
    image.fill(QColor(30, 60, 140));
    return Png(image);
}

}  // namespace testsupport
