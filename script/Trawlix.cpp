// Trawlix: the exchanges' symbol lists, the multi-symbol quote page parser
// and the exchange scan.
#include "script/Trawlix.h"

#include "engine/Modules.h"
#include "engine/PageScan.h"
#include "engine/QuoteParsers.h"
#include "engine/QuoteRequests.h"
#include "engine/TickLog.h"
#include "foundation/ControlUtils.h"
#include "foundation/DateTexts.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Strings.h"
#include "toolbox/PropertyList.h"
#include "toolbox/Files.h"
#include "toolbox/TimeZones.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Empty outside tests, in which case UtcNow reads the system's clock.
std::function<int64_t()> sSymbolListClock;
// What went wrong in the last scan, said for the window.
std::string sScanFailure;

// Any letter other than Q and N reads as AMEX, so the name is meaningful only for a letter that
// passes IsExchange.
const char* ExchangeName(char exchange)
{
    return exchange == 'Q' ? "NASDAQ" : exchange == 'N' ? "NYSE" : "AMEX";
}

int64_t UtcNow()
{
    return sSymbolListClock ? sSymbolListClock() : toolbox::CurrentUnixTime();
}

// GetSymbolListPath relies on this to keep other characters out of the file name.
bool IsExchange(char exchange)
{
    return exchange == kNasdaqExchange || exchange == kNYSEExchange || exchange == kAmexExchange;
}

// A symbol goes into a file line and an address: printable ASCII without
// the list's and the address's separators.
bool IsSendableSymbol(std::string_view symbol)
{
    if (symbol.empty())
        return false;
    // Read as unsigned, bytes of 0x80 and above fail the upper limit; as signed chars they would
    // be negative.
    for (unsigned char c : symbol)
        if (c <= ' ' || c >= 0x7F || c == ',' || c == '"' || c == '\t')
            return false;
    std::string probe;
    // The encoder has the last word on what can go into an address; only its verdict is used and
    // the encoded text is dropped.
    return AppendEncodedSymbol(probe, std::string(symbol).c_str());
}

// A download tried once quickly, then once with a patient time-out, unless
// the caller no longer wants it by then.
OSStatus FetchText(const std::string& url, std::vector<char>& data, const std::function<bool()>& wanted = {})
{
    OSStatus status = MyHTTPSimpleGet(url.c_str(), data, 1, true, false);
    // wanted is asked only between the two tries, and an empty one means that the second try
    // always goes ahead. Callers still have to make their own check after a download that
    // succeeds.
    if (status != noErr && wanted && !wanted())
        return userCanceledErr;
    if (status != noErr)
        status = MyHTTPSimpleGet(url.c_str(), data, 30, true, false);
    // An empty vector may have a null data(), and callers hand data() to parsers as text; one NUL
    // makes it an empty text.
    if (status == noErr && data.empty())
        data.push_back(0);
    return status;
}

}  // namespace

void SetSymbolListClockForTesting(std::function<int64_t()> clock)
{
    sSymbolListClock = std::move(clock);
}

// Returns the first character of the line end it passed, or 0 at the end of the text with the
// cursor left on the NUL. Two equal ends in a row, such as LF LF, count as two lines, so a blank
// line is not swallowed.
char AdvanceToNextLine(char** cursor)
{
    if (!cursor || !*cursor)
        return 0;
    char* p = *cursor;
    while (*p && *p != '\r' && *p != '\n')
        ++p;
    // Kept before p moves on, so CR LF reports the CR.
    const char end = *p;
    if (!end) {
        *cursor = p;
        return 0;
    }
    // CR LF and LF CR are one line end.
    if ((end == '\r' && p[1] == '\n') || (end == '\n' && p[1] == '\r'))
        ++p;
    *cursor = p + 1;
    return end;
}

OSStatus GetSymbolListPath(char exchange, std::string* path)
{
    // This is where a wrong exchange letter is caught for both CreateListOfSymbols and Trawlix.
    if (!path || !IsExchange(exchange))
        return paramErr;
    std::string folder;
    if (OSStatus err = GetEngineFolderPath(kTickLogFolderID, &folder))
        return err;
    // The last character is dropped before the name is joined on, so the folder's path must not be
    // empty.
    folder.pop_back();
    char name[32];
    // Q gives MarketSummary-Q-Symbols, 23 characters, well inside the buffer.
    std::snprintf(name, sizeof name, "MarketSummary-%c-Symbols", exchange);
    return toolbox::MakePathInFolder(folder, name, path);
}

// Turns each accepted row into a symbol, a tab and a price: "Acme","ACME","$27.36" becomes ACME, a
// tab and 27.4. A text without the header gives an empty result, and a row that breaks off ends
// the walk with the lines gathered so far.
std::string ParseSymbolListDocument(const char* document)
{
    std::string lines;
    if (!document)
        return lines;
    // The opening quote is part of the search, so the bare word elsewhere in the page is not taken
    // for the header.
    const char* header = std::strstr(document, "\"Description");
    if (!header)
        return lines;
    const char* closing = std::strchr(header + 1, '"');
    if (!closing)
        return lines;
    std::string previousCompany;
    bool havePrevious = false;
    // The rest of the header row holds no symbol, wherever the field stands in it.
    char* cursor = const_cast<char*>(closing + 1);
    if (!AdvanceToNextLine(&cursor))
        return lines;
    for (;;) {
        char* open = std::strchr(cursor, '"');
        if (!open)
            break;
        const char* company = open + 1;
        // The name ends at quote, comma, quote together, so a comma inside a company name does not
        // cut it.
        const char* companyEnd = std::strstr(company, "\",\"");
        if (!companyEnd)
            break;
        std::string_view name(company, size_t(companyEnd - company));
        cursor = const_cast<char*>(companyEnd + 3);
        // Consecutive rows of one company give at most one line, from the first row. havePrevious
        // keeps an empty name in the first row from counting as a repeat.
        if (havePrevious && name == previousCompany) {
            AdvanceToNextLine(&cursor);
            continue;
        }
        // Remembered before the symbol is checked: when a company's first row is refused, its
        // following rows are skipped as well.
        previousCompany.assign(name);
        havePrevious = true;
        const char* symbolEnd = std::strchr(cursor, '"');
        if (!symbolEnd)
            break;
        std::string_view symbol(cursor, size_t(symbolEnd - cursor));
        cursor = const_cast<char*>(symbolEnd + 1);
        // Dropping the row here keeps tabs and line ends out of the file, where ScanSymbols uses
        // them as separators.
        if (symbol.size() > 5 || !IsSendableSymbol(symbol)) {
            AdvanceToNextLine(&cursor);
            continue;
        }
        const char* dollar = std::strstr(cursor, ",\"$");
        if (!dollar)
            break;
        char* number = const_cast<char*>(dollar + 3);
        // ParseFloat moves number along, and the walk for the line end resumes from there.
        const float price = ParseFloat(&number);
        cursor = number;
        char line[64];
        // The symbol is a view into the page without a NUL of its own, hence the explicit length.
        // Five characters, a tab and even the longest float with one decimal fit in the buffer.
        std::snprintf(line, sizeof line, "%.*s\t%.1f\n", int(symbol.size()), symbol.data(), double(price));
        lines += line;
        // The line has already been added, so a last row without a line end still counts.
        if (!AdvanceToNextLine(&cursor))
            break;
    }
    return lines;
}

// Brings the exchange's list file up to date when it is too old or absent. Each failure returns
// before the write, so an existing file remains usable.
OSErr CreateListOfSymbols(char exchange)
{
    std::string path;
    if (OSStatus err = GetSymbolListPath(exchange, &path))
        return OSErr(err);
    toolbox::CatalogInfo info;
    // A file changed less than kSymbolListMaxAgeSecs ago is used as it is, without a download. A
    // folder of that name does not count as a list.
    if (toolbox::GetCatalogInfo(path, toolbox::Links::Follow, &info) == noErr && !info.isFolder &&
        info.modificationTime > UtcNow() - kSymbolListMaxAgeSecs)
        return noErr;

    std::string url = QuoteServerForSource("SymbolList");
    char query[64];
    std::snprintf(query, sizeof query, "/asp/symbols.asp?exchange=%c&start=0", exchange);
    url += query;
    std::vector<char> data;
    if (OSStatus status = FetchText(url, data); status != noErr) {
        DebugLog(("Symbol list " + std::string(1, exchange) + ": download failed (" + std::to_string(status) +
                  "); the older list stays").c_str(),
                 0, 0);
        sScanFailure = std::string("The ") + ExchangeName(exchange) +
                       " symbol list did not download: " + LastDownloadFailureText(status, url);
        return OSErr(status);
    }
    const std::string lines = ParseSymbolListDocument(data.data());
    // An answer that parses to nothing, such as an error page, counts as a failure; writing it
    // would replace a usable list with an empty file that then looked fresh.
    if (lines.empty()) {
        sScanFailure = std::string("The ") + ExchangeName(exchange) + " symbol list from " +
                       QuoteServerForSource("SymbolList") + " holds no symbol";
        DebugLog(("Symbol list " + std::string(1, exchange) + ": no symbol in the answer; the older list stays").c_str(),
                 0, 0);
        return eofErr;
    }
    // Written atomically so that a failed write does not leave half a list behind.
    return OSErr(toolbox::WriteFileAtomically(path, lines.data(), lines.size()));
}

// ---- The multi-symbol quote page ---------------------------------------------

namespace {

using pagescan::After;
using pagescan::Find;

// Stands just before the exchange and symbol, as in (X:ABC), and so marks where one symbol's block
// starts and the previous one ends.
const char kBlockMarker[] = "</b> <small>(";
const char kValueMarker[] = "\">";
const char kRangeMarker[] = "tabledata1\"";

// The value after label: past the next value marker. NULL when either is
// missing.
const char* ValueAfter(const char* from, const char* label)
{
    return After(After(from, label), kValueMarker);
}

// Reading starts at the first digit, so a sign before it is lost and the result is a magnitude.
// ParseBlockFields works out the sign of the day's change separately.
float NumberAt(const char* p)
{
    const char* digit = pagescan::FirstDigit(p);
    return digit ? ParsePrice(digit) : 0.0f;
}

// The start of the number after p, past blanks and signs; for the checks
// on what the value begins with.
bool BeginsWithN(const char* p)
{
    // A value starting with N is treated as not given, and most fields then keep the 0 they
    // started with.
    return p && *p == 'N';
}

// Where a record's fields end: the start of the next block or the page's end.
struct Block {
    // The end itself is outside the block, and contains answers false for null, so the result of a
    // failed search can be passed straight in.
    const char* end;
    bool contains(const char* p) const { return p && p < end; }
};

// Trade time: "Nov 24" (16:00 of that day) or "4:05PM". Dates come from
// the exchange clock, never from the computer's zone. False when a time of
// day has no ':'.
bool ParseTradeTime(const char* value, UInt32* time)
{
    DateTimeRec now{};
    SecondsToDate(g.now, &now);
    // A month name decides the form: a value that starts with one is a date, anything else is
    // tried as a time of day.
    if (const short month = ParseMonthString(value)) {
        const char* p = value + 3;
        if (*p == ' ')
            ++p;
        long day = 0;
        ParseInteger(p, &day);
        DateTimeRec d{};
        // A December date read in January belongs to the year before.
        d.year = short(now.month == 1 && month == 12 ? now.year - 1 : now.year);
        d.month = month;
        // The clamp turns a missing or absurd day number into one from 1 to 31.
        d.day = short(std::clamp(day, 1L, 31L));
        d.hour = 16;
        *time = DateToSeconds(&d);
        return true;
    }
    long hours = 0;
    const short digits = ParseInteger(value, &hours);
    const char* colon = value + digits;
    if (digits == 0 || *colon != ':')
        return false;
    long minutes = 0;
    ParseInteger(colon + 1, &minutes);
    // Three characters from the colon skip it and the two minute digits: in 4:05PM that lands on
    // the P.
    const bool pm = pagescan::Advance(colon, 3)[0] == 'P';
    // Twelve becomes 0 before the afternoon's 12 hours are added, so 12:10AM is 0:10, 12:10PM is
    // 12:10 and 4:05PM is 16:05.
    hours %= 12;
    if (pm)
        hours += 12;
    DateTimeRec d = now;
    d.hour = short(hours);
    d.minute = short(std::clamp(minutes, 0L, 59L));
    d.second = 0;
    UInt32 t = DateToSeconds(&d);
    // A time still to come today must be yesterday's: 4:05PM read at nine in the morning is moved
    // back one day.
    if (t > g.now)
        t -= 86400;
    *time = t;
    return true;
}

// The fields of one block from the symbol's ':' on; false when a label is
// missing (the parse ends there). The cursor ends where the last value was
// read.
bool ParseBlockFields(const char*& cursor, const Block& block, FullTickRec* r)
{
    // The labels are looked for in page order, each from where the last value was read, so
    // changing the order of these steps would make later searches miss their label.
    const char* tradeTime = ValueAfter(cursor, "Trade Time:");
    if (!tradeTime || !ParseTradeTime(tradeTime, &r->time))
        return false;
    cursor = tradeTime;

    const char* change = After(After(cursor, "Change:"), "color:#");
    const char* changeValue = After(change, ">");
    if (!changeValue)
        return false;
    // The sign comes from the colour of the text: a code starting with 0, such as 008800, means a
    // rise and any other a fall.
    r->dayChange = (*change == '0' ? 1.0f : -1.0f) * NumberAt(changeValue);
    cursor = changeValue;

    float* const openBidAsk[] = {&r->dayOpen, &r->bid, &r->ask};
    const char* const labels[] = {"Open:", "Bid:", "Ask:"};
    // The two arrays run in parallel and follow the page's order: opening price, bid, ask.
    for (int i = 0; i < 3; ++i) {
        const char* v = ValueAfter(cursor, labels[i]);
        if (!v)
            return false;
        if (!BeginsWithN(v))
            *openBidAsk[i] = NumberAt(v);
        cursor = v;
    }

    const char* dayRange = After(After(After(cursor, "Day's Range:"), kRangeMarker), ">");
    if (!dayRange)
        return false;
    // The search itself can run into a later block, so a range found there is not stored. In 10.50
    // - 12.25 the low is read from the start and the high from behind the dash.
    if (block.contains(dayRange) && !BeginsWithN(dayRange)) {
        r->dayLow = NumberAt(dayRange);
        if (const char* dash = std::strchr(dayRange, '-'); dash && block.contains(dash))
            r->dayHigh = NumberAt(dash + 1);
    }
    cursor = dayRange;

    const char* yearRange = After(After(After(cursor, "52wk Range:"), kRangeMarker), ">");
    if (!yearRange)
        return false;
    if (!BeginsWithN(yearRange)) {
        r->yearLow = NumberAt(yearRange);
        // yearHigh stays 0 when the separator is missing or belongs to the next block.
        if (const char* dash = After(yearRange, "- "); dash && block.contains(dash))
            r->yearHigh = NumberAt(dash);
    }
    cursor = yearRange;

    const char* volume = ValueAfter(cursor, "Volume:");
    if (!volume)
        return false;
    if (!BeginsWithN(volume))
        r->volume = ParseVolume(volume);
    cursor = volume;

    const char* average = ValueAfter(cursor, "Avg Vol");
    if (!average)
        return false;
    r->averageVolume = BeginsWithN(average) ? 0 : ParseVolume(average);
    // Without an average the day's own volume stands in, so averageVolume is 0 only when the
    // volume is 0 too.
    if (r->averageVolume == 0)
        r->averageVolume = r->volume;
    cursor = average;

    // Market Cap, EPS and Yield belong to this block only when found in it.
    const char* cap = Find(cursor, "Market Cap:");
    // No such label in the rest of the page ends the parse, while one that lies in a later block
    // only leaves this symbol's value at 0. EPS and Yield are handled the same way.
    if (!cap)
        return false;
    if (block.contains(cap)) {
        const char* v = After(cap, kValueMarker);
        if (!v)
            return false;
        float value = BeginsWithN(v) ? 0.0f : NumberAt(v);
        // The letter just before the next tag scales the number: 1.5M becomes 1,500,000 and 2B
        // becomes 2,000,000,000. Without a letter it stays as read.
        if (const char* lt = std::strchr(v, '<'); lt && lt > v) {
            if (lt[-1] == 'B')
                value *= 1e9f;
            else if (lt[-1] == 'M')
                value *= 1e6f;
        }
        r->marketCap = value;
        cursor = v;
    }

    const char* pe = ValueAfter(cursor, "P/E");
    if (!pe)
        return false;
    r->PE = BeginsWithN(pe) ? 0.0f : NumberAt(pe);
    cursor = pe;

    const char* eps = Find(cursor, "EPS");
    if (!eps)
        return false;
    if (block.contains(eps)) {
        const char* v = After(eps, kValueMarker);
        if (!v)
            return false;
        // NumberAt would lose a minus sign, which earnings can carry.
        if (!BeginsWithN(v))
            r->EPS = pagescan::NumberFrom(v);
        cursor = v;
    }

    const char* yield = Find(cursor, "Yield");
    if (!yield)
        return false;
    if (block.contains(yield)) {
        const char* v = After(yield, kValueMarker);
        if (!v)
            return false;
        if (!BeginsWithN(v)) {
            const char* lt = std::strchr(v, '<');
            // A text ending in a percent sign and one more character, such as 0.60 (1.20%), starts
            // with the amount per share, which is taken as it is. Otherwise the number is a
            // percentage of the price: 2.00 at a price of 50 gives a dividend of 1. The price
            // therefore has to be set before this function is called.
            const bool perShare = *v == ':' || (lt && lt - v >= 2 && lt[-2] == '%');
            const float number = NumberAt(v);
            r->dividend = perShare ? number : number / 100.0f * r->price;
        }
        cursor = v;
    }
    return true;
}

}  // namespace

// Appends one record per complete block and always returns 0; success shows only in count, which
// matches the size of records. Records from an earlier page are dropped first.
short YahooTrawlixParseProc(const char* page, std::vector<FullTickRec>* records, long* count)
{
    if (count)
        *count = 0;
    if (records)
        records->clear();
    if (!page || !records || !count)
        return 0;
    const char* cursor = page;
    const char* pageEnd = page + std::strlen(page);
    for (;;) {
        const char* header = After(cursor, kBlockMarker);
        if (!header)
            break;
        const char* colon = std::strchr(header, ':');
        if (!colon)
            break;
        const char* close = std::strchr(colon, ')');
        if (!close)
            break;
        // The next block's start is found before any field is read, because the field searches
        // themselves do not stop at a block's end.
        const char* next = Find(colon, kBlockMarker);
        const Block block{next ? next : pageEnd};

        FullTickRec r{};
        // A longer symbol is cut to the limit; the record starts out zeroed, so unused characters
        // stay NUL.
        const size_t length = std::min(size_t(close - colon - 1), size_t(kTrawlixSymbolLength));
        std::memcpy(r.symbol, colon + 1, length);

        const char* lastTrade = Find(colon, "Last Trade:");
        // When the label appears nowhere further on, no later block can have a quote either, so
        // the parse ends.
        if (!lastTrade)
            break;
        if (!block.contains(lastTrade)) {
            // No quote in this block: the symbol is not delivered.
            cursor = block.end;
            continue;
        }
        const char* bold = After(lastTrade, "<b>");
        if (!bold)
            break;
        r.price = NumberAt(bold);
        cursor = bold;
        // A block that breaks off is not delivered and ends the page, but the records before it
        // stay.
        if (!ParseBlockFields(cursor, block, &r))
            break;
        records->push_back(r);
        ++*count;
    }
    return 0;
}

// ---- The exchange scan -------------------------------------------------------

namespace {

// The module is still in the engine's list under the same id and not being
// released: a release during a download ends the scan at once.
bool IsScanningModule(ModuleRec* module, OSType pluginID)
{
    // Pointers are compared before anything is read through module, which may already have been
    // released. The id then tells a new module at the same address from the one that started the
    // scan.
    for (ModuleRec* m = g.moduleList; m; m = m->next)
        if (m == module)
            return m->pluginID == pluginID && !(m->flags & kModuleBeingReleased);
    return false;
}

// The listed symbols priced at or above minPrice, each encoded for the
// address; the walk ends at the first line without a tab.
std::vector<std::string> ScanSymbols(const std::string& list, float minPrice)
{
    std::vector<std::string> symbols;
    size_t at = 0;
    while (at < list.size()) {
        // CR LF yields an empty line between its two characters, which is skipped below.
        size_t end = list.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = list.size();
        // Lines are read 1023 characters at a time, as the file's readers always have.
        std::string line = list.substr(at, std::min<size_t>(end - at, 1023));
        at = end + 1;
        if (line.empty())
            continue;
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            break;
        char* number = line.data() + tab + 1;
        const float price = ParseFloat(&number);
        // A price equal to the minimum stays in. The list holds prices rounded to one decimal, so
        // the limit is applied to the rounded price.
        if (price < minPrice)
            continue;
        const std::string symbol = line.substr(0, std::min<size_t>(tab, kTrawlixSymbolLength));
        std::string encoded;
        // A symbol the encoder refuses is left out without stopping the walk.
        if (AppendEncodedSymbol(encoded, symbol.c_str()))
            symbols.push_back(std::move(encoded));
    }
    return symbols;
}

}  // namespace

// Splits the symbols into groups of at most kTrawlixBatchCapacity, one address each: twice the
// capacity plus one gives three addresses, the last with a single symbol. No symbols give no
// addresses.
std::vector<std::string> TrawlixBatchURLs(const std::string& list, float minPrice)
{
    const std::vector<std::string> symbols = ScanSymbols(list, minPrice);
    const std::string prefix = QuoteServerForSource("YahooMultiQuote") + "/q?d=s&s=";
    std::vector<std::string> urls;
    for (size_t i = 0; i < symbols.size(); i += kTrawlixBatchCapacity) {
        std::string url = prefix;
        for (size_t j = i; j < std::min(symbols.size(), i + kTrawlixBatchCapacity); ++j) {
            if (j > i)
                url += ',';
            url += symbols[j];
        }
        urls.push_back(std::move(url));
    }
    return urls;
}

OSErr Trawlix(ModuleRec* module, float minPrice, char exchange)
{
    if (!module)
        return paramErr;
    // Copied now because module may no longer be readable after a download, and IsScanningModule
    // needs the id it had at the start.
    const OSType pluginID = module->pluginID;
    // The result is not used: after a failed download the scan goes on with the list already on
    // disk, and the failure's text is kept in sScanFailure.
    CreateListOfSymbols(exchange);
    // The list's download ran the event loop: the scan may have been cancelled.
    if (!IsScanningModule(module, pluginID))
        return userCanceledErr;
    std::string path, list;
    if (OSStatus err = GetSymbolListPath(exchange, &path))
        return OSErr(err);
    // A list that cannot be opened leaves the text empty, so no page is asked for and the scan
    // ends with noErr.
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[8192];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            list.append(buffer, n);
        std::fclose(file);
    }

    OSErr result = noErr;
    std::vector<FullTickRec> records;
    for (const std::string& url : TrawlixBatchURLs(list, minPrice)) {
        std::vector<char> page;
        // The check passed in spares the long second try when the scan is cancelled during the
        // first.
        const OSStatus status = FetchText(url, page, [&] { return IsScanningModule(module, pluginID); });
        // The download ran the event loop: the scan may have been cancelled.
        if (!IsScanningModule(module, pluginID))
            return userCanceledErr;
        if (status != noErr) {
            DebugLog(("Trawlix: a quote page could not be fetched (" + std::to_string(status) +
                      "); the scan of this exchange ends")
                         .c_str(),
                     0, 0);
            sScanFailure = std::string("The ") + ExchangeName(exchange) +
                           " quotes did not download: " + LastDownloadFailureText(OSErr(status), url);
            result = OSErr(status);
            // Records sent from earlier pages stay delivered; only the remaining pages are given
            // up.
            break;
        }
        long count = 0;
        YahooTrawlixParseProc(page.data(), &records, &count);
        for (FullTickRec& record : records) {
            // The receiver may release the module while handling the event, so the check follows
            // each record and not just each page.
            SendPluginSpecificEvent(module, pluginID, kFullQuoteEventKind, &record);
            if (!IsScanningModule(module, pluginID))
                return userCanceledErr;
        }
    }
    // Reached after a full scan and after a failed page, but not after a cancellation, when module
    // may be gone and its window must not be touched.
    HideShowSpinControl(module->listWindow, 1);
    return result;
}

// The reference is to the live text, so a caller who wants to keep it past the next scan has to
// copy it.
const std::string& TrawlixScanFailure()
{
    return sScanFailure;
}

// A scan that succeeds does not clear the text; without this call an old failure would still be
// reported after it.
void ForgetTrawlixScanFailure()
{
    sScanFailure.clear();
}
