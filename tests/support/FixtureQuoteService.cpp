// The fixture CSV quote service.
#include "tests/support/FixtureQuoteService.h"

#include "foundation/DateTexts.h"
#include "toolbox/TimeZones.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace testsupport {

namespace {

// The format letters of the CSV tick type with the dividend.
constexpr const char* kFormatWithDividend = "snd1t5l9c6b1a3om2ghwvc8d";

// Two decimals for every price, rounded by printf: 10.126 becomes "10.13". A text longer than the
// 31 characters that fit the buffer is cut, not overrun.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// Adds the plus that printf leaves out, while a negative value brings its own minus: 0.25 gives
// "+0.25", -0.25 gives "-0.25", and zero counts as positive, "+0.00".
std::string Signed(double value)
{
    return (value >= 0 ? "+" : "") + Number(value);
}

}  // namespace

// Walks the pairs between ampersands and returns the first whose start is exactly the key and "=",
// so key "s" is not found inside "ss=1". In "a=1&s=X" the first pair ends at 3, the next starts at
// 4 and yields "X". An absent key and a key with an empty value both give an empty string.
std::string QueryValue(const std::string& query, const std::string& key)
{
    size_t at = 0;
    while (at <= query.size()) {
        // find gives npos on the last pair; the min turns that into the end of the query, after
        // which at passes size() and the loop stops.
        const size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0)
            return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

// Makes one pass, so decoded text is not decoded again: "%2541" becomes "%41". A plus sign stays a
// plus, and an incomplete or non-hex escape is copied as it stands.
std::string PercentDecode(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound admits an escape that ends the text, and the two digit checks keep stoi from
        // throwing.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit((unsigned char)text[i + 1]) &&
            std::isxdigit((unsigned char)text[i + 2])) {
            out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The new server goes through the other constructor as a reference; only afterwards does
// fOwnServer take ownership. A set fOwnServer is also how the destructor tells an owned server
// from a borrowed one.
FixtureQuoteService::FixtureQuoteService() : FixtureQuoteService(*new FixtureHttpServer)
{
    fOwnServer.reset(fServer);
}

// The handlers capture this and look into the tables at each request, so a test may change quotes
// and pages after construction. The server must outlive this object when it is passed in, because
// the destructor uses it again.
FixtureQuoteService::FixtureQuoteService(FixtureHttpServer& server) : fServer(&server)
{
    fServer->on(kPath, [this](const FixtureRequest& request) { return Serve(request); });
    fServer->on(kOptionPath, [this](const FixtureRequest& request) {
        return ServePage(fOptionPages, PercentDecode(QueryValue(request.query, "s")));
    });
    fServer->on(kDailyHistoryPath, [this](const FixtureRequest& request) {
        return ServePage(fDailyHistories, PercentDecode(QueryValue(request.query, "s")));
    });
    // The key joins symbol and decoded date with one space, the same form SetIntradayPage stores;
    // changing one side alone would turn every intraday request into a 404.
    fServer->on(kIntradayPath, [this](const FixtureRequest& request) {
        return ServePage(fIntradayPages, PercentDecode(QueryValue(request.query, "Symbol")) + " " +
                                             PercentDecode(QueryValue(request.query, "StartDate")));
    });
}

void FixtureQuoteService::SetOptionPage(const std::string& symbol, std::string page)
{
    fOptionPages[symbol] = std::move(page);
}

void FixtureQuoteService::SetDailyHistory(const std::string& symbol, std::string csv)
{
    fDailyHistories[symbol] = std::move(csv);
}

void FixtureQuoteService::SetIntradayPage(const std::string& symbol, const std::string& mmddyy, std::string page)
{
    fIntradayPages[symbol + " " + mmddyy] = std::move(page);
}

void FixtureQuoteService::SetPageShaper(Shaper shaper)
{
    fPageShaper = std::move(shaper);
}

// Only a page that is held reaches the page shaper. An unknown key answers 404 before it, so a
// shaped fault can't be had for a page that was not set.
FixtureResponse FixtureQuoteService::ServePage(const std::map<std::string, std::string>& pages, const std::string& key)
{
    const auto it = pages.find(key);
    if (it == pages.end())
        return FixtureResponse::Text("<html><body>No such page</body></html>", 404, "text/html");
    if (fPageShaper)
        return fPageShaper(it->second);
    return FixtureResponse::Text(it->second, 200, "text/html");
}

// On a borrowed server the four handlers would still point to this object after its end, so each
// path gets a fixed 404 answer instead.
FixtureQuoteService::~FixtureQuoteService()
{
    if (!fOwnServer)
        for (const char* path : {kPath, kOptionPath, kDailyHistoryPath, kIntradayPath})
            fServer->on(path, FixtureResponse::Text("gone", 404));
}

std::string FixtureQuoteService::server() const
{
    return fServer->url("");
}

void FixtureQuoteService::SetQuote(const FixtureQuote& quote)
{
    fQuotes[quote.symbol] = quote;
}

void FixtureQuoteService::RemoveQuote(const std::string& symbol)
{
    fQuotes.erase(symbol);
}

// The pointer leads into the table itself: a change through it shows in the next answer. It stays
// valid while other quotes come and go, until this symbol is removed. Null when the symbol is not
// held.
FixtureQuote* FixtureQuoteService::Quote(const std::string& symbol)
{
    const auto it = fQuotes.find(symbol);
    return it == fQuotes.end() ? nullptr : &it->second;
}

// The first field is the symbol as asked. Both branches must keep the same fields in the same
// order, 15 without the dividend and 16 with it, or the columns of known and unknown symbols would
// differ.
std::string FixtureQuoteService::Line(const std::string& symbol, bool withDividend) const
{
    const auto it = fQuotes.find(symbol);
    std::string line = "\"" + symbol + "\",";
    if (it == fQuotes.end()) {
        line += "\"N/A\",\"N/A\",\"N/A\",N/A,N/A,N/A,N/A,N/A,\"N/A - N/A\",N/A,N/A,\"N/A - N/A\",N/A,\"N/A - N/A\"";
        if (withDividend)
            line += ",N/A";
        return line + "\r\n";
    }
    const FixtureQuote& q = it->second;
    DateTimeRec d{};
    SecondsToDate(q.time, &d);
    // Hours 0 and 12 both show as 12, and 13 as 1: 16:05 is written "4:05pm", 0:05 is "12:05am".
    const int hour12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
    char date[32], time[32];
    std::snprintf(date, sizeof date, "%d/%d/%d", d.day ? d.month : 0, d.day, d.year);
    std::snprintf(time, sizeof time, "%d:%02d%s", hour12, d.minute, d.hour < 12 ? "am" : "pm");
    // Ranges are one quoted field with " - " inside. The last quoted field writes the after-hours
    // change twice, the second time with a percent sign: 0.5 gives "+0.50 - +0.50%".
    line += "\"" + q.name + "\",\"" + date + "\",\"" + time + "\"," + Number(q.lastPrice) + "," + Signed(q.change) +
            "," + Number(q.bid) + "," + Number(q.ask) + "," + Number(q.open) + ",\"" + Number(q.dayLow) + " - " +
            Number(q.dayHigh) + "\"," + Number(q.dayLow) + "," + Number(q.dayHigh) + ",\"" + Number(q.yearLow) +
            " - " + Number(q.yearHigh) + "\"," + std::to_string(q.volume) + ",\"" + Signed(q.afterHoursChange) +
            " - " + Signed(q.afterHoursChange) + "%\"";
    if (withDividend)
        line += "," + Number(q.dividend);
    return line + "\r\n";
}

std::string FixtureQuoteService::Answer(const std::vector<std::string>& symbols, bool withDividend) const
{
    std::string answer;
    for (const std::string& symbol : symbols)
        answer += Line(symbol, withDividend);
    return answer;
}

uint32_t FixtureQuoteService::NewestTime() const
{
    uint32_t newest = 0;
    for (const auto& [symbol, q] : fQuotes)
        newest = std::max(newest, q.time);
    if (newest)
        return newest;
    // With no quote time to go by, UTC is moved to New York time, five hours behind if the zone
    // can't be looked up, then to the 1904 epoch. The seconds are dropped at the end: 125 would
    // become 120.
    const int64_t now = toolbox::CurrentUnixTime();
    const int64_t local = now + toolbox::ZoneOffsetFromUtc("America/New_York", now).value_or(-5 * 3600) + 2082844800;
    return uint32_t(local - local % 60);
}

std::vector<std::vector<std::string>> FixtureQuoteService::RequestedBatches() const
{
    return fBatches;
}

int FixtureQuoteService::RequestCount() const
{
    return int(fBatches.size());
}

void FixtureQuoteService::SetShaper(Shaper shaper)
{
    fShaper = std::move(shaper);
}

FixtureResponse FixtureQuoteService::Serve(const FixtureRequest& request)
{
    // The match is exact: any other format, or none, gets lines without the dividend.
    const bool withDividend = PercentDecode(QueryValue(request.query, "f")) == kFormatWithDividend;
    std::vector<std::string> symbols;
    const std::string list = QueryValue(request.query, "s");
    size_t at = 0;
    while (at < list.size()) {
        // The list is split at literal commas before decoding, so an escaped comma stays part of
        // its symbol. Empty items are skipped: "A,,B" asks for two symbols.
        const size_t end = std::min(list.find(',', at), list.size());
        if (end > at)
            symbols.push_back(PercentDecode(list.substr(at, end - at)));
        at = end + 1;
    }
    // Recorded before the shaper runs, so a request answered with a fault still counts, as does
    // one without symbols, which adds an empty batch.
    fBatches.push_back(symbols);
    const std::string body = Answer(symbols, withDividend);
    if (fShaper)
        return fShaper(body);
    return FixtureResponse::Text(body, 200, "text/csv");
}

}  // namespace testsupport
