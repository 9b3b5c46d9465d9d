// Quote requests: the tick-type table, the servers of the quote sources,
// URL building with percent-encoded symbols, CSV batching, and the life of a
// request from BuildHTTPCommand until its last ticker has left.
#include "engine/QuoteRequests.h"

#include "engine/Tickers.h"

#include "engine/QuoteParsers.h"
#include "engine/SymbolNormalisation.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Preferences.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The built-in servers; each is the setting "QuoteServer_<source>".
struct SourceServer {
    const char* source;
    const char* server;
};
// QuoteServerForSource searches this table by comparing names, so a source named in kTickTypes
// needs the same spelling here, or it gets an empty server. These addresses skip IsServerText, so
// they must carry no trailing '/'.
constexpr SourceServer kDefaultServers[] = {
    {"YahooPages", "http://finance.yahoo.com"},
    {"YahooCSV", "http://download.finance.yahoo.com"},
    {"FutureSource", "http://www.futuresource.com"},
    {"SimpleQuote", "http://quotes.example.com"},
    {"FreeRealTime", "http://quotes.freerealtime.com"},
    {"BigCharts", "http://bigcharts.com"},
    {"IntradayChart", "http://charts.example.com"},
    {"YahooOptions", "http://finance.yahoo.com"},
    {"YahooHistory", "http://ichart.finance.yahoo.com"},
    {"IntradayHistory", "http://history.example.com"},
    {"SymbolList", "http://www.nasdaq.com"},         // the exchanges' symbol lists of a scan
    {"YahooMultiQuote", "http://finance.yahoo.com"}, // the multi-symbol quote page of a scan
};

// Indexed by tick type. minBytes of the CSV types is per symbol.
constexpr TickTypeInfo kTickTypes[] = {
    /* 0 */ {"", "kUndefinedTickType", nullptr, 0, 0},
    /* 1 */ {"YahooPages", "/q?d=t&s=", nullptr, 0, 1},
    /* 2 */ {"YahooCSV", "/d/quotes.csv?f=snd1t5l9c6b1a3om2ghwvc8&e=.csv&s=", nullptr, kCSVMinBytesPerSymbol, kQuoteBatchCapacity},
    /* 3 */ {"YahooCSV", "/d/quotes.csv?f=snd1t5l9c6b1a3om2ghwvc8d&e=.csv&s=", nullptr, kCSVMinBytesPerSymbol, kQuoteBatchCapacity},
    /* 4 */ {"FutureSource", "/quotes/options.jsp?s=", nullptr, 64000, 1},
    /* 5 */ {"YahooPages", "/q/cq?d=e&s=", nullptr, 0, 0},
    /* 6 */ {"SimpleQuote", "/SimpleQuote.asp?ticker=", nullptr, 0, 0},
    /* 7 */ {"FreeRealTime", "/dl/frt/M?IM=quotes&type=Quote&symbol=", nullptr, 28000, 1},
    /* 8 */ {"BigCharts", "/custom/quote-second.asp?symb=", "QuotePath_BigChartsSecondForm", 0, 0},
    /* 9 */ {"BigCharts", "/custom/quote-fast.asp?symb=", "QuotePath_BigChartsFast", 6270, 1},
    /* 10 */ {"BigCharts", "/custom/quote-fast.asp?symb=", "QuotePath_BigChartsFast", 5560, 1},
    /* 11 */ {"IntradayChart", "/intraday/chart.asp?symb=", "QuotePath_IntradayChart", 0, 0},
    /* 12 */ {"FreeRealTime", "/dl/frt/M?IM=quotes&type=Quote&symbol=", nullptr, 28000, 1},
};
// Keeps one row for each type from 0 to kLastQuoteSourceTickType, so a type that has passed the
// range check can index the table directly.
static_assert(sizeof kTickTypes / sizeof kTickTypes[0] == kLastQuoteSourceTickType + 1);

// The entries after the first four start as null and stay so until SetQuoteParseProc fills them
// in.
QuoteParseProc sParseProcs[kLastQuoteSourceTickType + 1] = {
    nullptr, nullptr, YahooRealTimeParseProc, YahooRealTimeParseProc,
};

bool IsBatchType(UInt32 type)
{
    return type == kCSVQuoteNoDividendTickType || type == kCSVQuoteTickType;
}

// What this file keeps about each request beyond its record.
struct RequestBook {
    QuoteRequestRec* request;
    // 0 until StoreURL makes the first block; afterwards it only grows, since a shorter URL reuses
    // the block.
    UInt32 urlSize;       // bytes of the url block
    UInt32 tickType;      // the type whose prefix leads the URL
    TickerRec* ticker;    // the ticker that made it
    UInt32 tickerID;
    bool tickerLeft;      // that ticker's last registration has gone
};
// Each record here is owned by its book and released through FreeRequest. Adding or erasing a book
// can move the others, so a RequestBook pointer must not be kept across either.
std::vector<RequestBook> sRequests;  // in the order they were made
UInt32 sNextRequestID = 1;

// A null request finds nothing, because a book is only added once NewRequest has succeeded.
// Callers can therefore pass ticker->request without testing it.
RequestBook* FindBook(const QuoteRequestRec* request)
{
    for (RequestBook& book : sRequests)
        if (book.request == request)
            return &book;
    return nullptr;
}

// Whether a node of g.tickerList holds this ticker, and it is still the one
// of that id (an address may be reused by a later ticker).
bool IsRegisteredTicker(const TickerRec* ticker, UInt32 tickerID)
{
    // The list is asked before tickerID is read, because the pointer may be to a ticker that no
    // longer exists.
    return ticker && IsIntradayTicker(ticker) && ticker->tickerID == tickerID;
}

// A batch lives by its symbol count, even after the ticker that made it has left; a single request
// lives only as long as its own ticker. A new batch is not live until its first symbol is in.
bool IsLive(const RequestBook& book)
{
    if (book.request->capacity > 1)
        return book.request->symbolCount > 0;
    return !book.tickerLeft && IsRegisteredTicker(book.ticker, book.tickerID);
}

// Also takes a half-built request, whose missing blocks are still null. It does not touch
// sRequests, so the caller must drop the book as well.
void FreeRequest(QuoteRequestRec* request)
{
    if (request->updateTimer)
        toolbox::RemoveEventLoopTimer(request->updateTimer);
    std::free(request->url);
    std::free(request->symbols);
    std::free(request->ticks);
    std::free(request);
}

// "http://" or "https://", a host of letters, digits, '.', '-' (or an
// address in brackets), an optional port; one trailing '/' is dropped.
bool IsServerText(std::string& server)
{
    // The slash goes because every page path begins with one. The text is changed even when the
    // check then fails, so callers use it only on true.
    if (!server.empty() && server.back() == '/')
        server.pop_back();
    size_t at = 0;
    if (server.rfind("http://", 0) == 0)
        at = 7;
    else if (server.rfind("https://", 0) == 0)
        at = 8;
    else
        return false;
    const size_t hostStart = at;
    if (at < server.size() && server[at] == '[') {
        const size_t close = server.find(']', at);
        if (close == std::string::npos)
            return false;
        for (size_t i = at + 1; i < close; ++i) {
            const char c = server[i];
            if (!(std::isxdigit((unsigned char)c) || c == ':' || c == '.'))
                return false;
        }
        at = close + 1;
    } else {
        while (at < server.size() && (std::isalnum((unsigned char)server[at]) || server[at] == '.' || server[at] == '-'))
            ++at;
    }
    if (at == hostStart)
        return false;
    // Whatever follows the host must be a port: a colon and one to five digits. ":8080" leaves 5
    // characters and passes the length test; a colon with six digits leaves 7 and is refused.
    if (at < server.size()) {
        if (server[at] != ':' || at + 1 == server.size() || server.size() - at > 6)
            return false;
        for (size_t i = at + 1; i < server.size(); ++i)
            if (!std::isdigit((unsigned char)server[i]))
                return false;
    }
    return true;
}

// A custom page path: starts with '/', printable without blanks, ends in
// the query key "symb=".
bool IsCustomPathText(const std::string& path)
{
    // The length test also keeps size() - 6 below from wrapping round on a short path.
    if (path.empty() || path[0] != '/' || path.size() < 6)
        return false;
    for (char c : path)
        if ((unsigned char)c <= ' ' || (unsigned char)c >= 0x7F)
            return false;
    const std::string tail = path.substr(path.size() - 6);
    return tail == "?symb=" || tail == "&symb=";
}

std::string StringSetting(const char* key)
{
    // Tick types without a path setting have a null key. The empty result fails IsCustomPathText,
    // which makes QuoteURLPrefix use the built-in path.
    if (!key)
        return {};
    const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue(key);
    return value ? value->stringOr() : std::string();
}

// Fills the url block with text, growing it in steps of `step` bytes.
OSErr StoreURL(RequestBook& book, const std::string& text, UInt32 step)
{
    UInt32 needed = UInt32(text.size() + 1);
    if (needed > book.urlSize) {
        // A step of 1 gives an exact fit; a larger one leaves room so that most joins need no new
        // block. With a step of 100, a first text needing 130 bytes gets 200. The step must not be
        // 0, or the loop would not end.
        UInt32 size = book.urlSize;
        while (size < needed)
            size += step;
        // The new block is obtained before the old one is freed, so on failure the request keeps
        // its previous URL whole. Nothing is copied across, as the full text is written below.
        void* block = std::calloc(size, 1);
        if (!block)
            return memFullErr;
        std::free(book.request->url);
        book.request->url = static_cast<char*>(block);
        book.urlSize = size;
    }
    std::memcpy(book.request->url, text.c_str(), text.size() + 1);
    return noErr;
}

// Builds the whole URL again from the symbol table, so it matches the table at the time of the
// call. For IBM and MSFT the prefix is followed by "IBM,MSFT"; the plain comma can only be a
// separator, since AppendEncodedSymbol refuses one inside a symbol.
std::string BatchURL(UInt32 tickType, const QuoteRequestRec* request)
{
    std::string url = QuoteURLPrefix(tickType);
    for (UInt32 i = 0; i < request->symbolCount; ++i) {
        if (i)
            url += ',';
        AppendEncodedSymbol(url, request->symbols[i]);
    }
    return url;
}

QuoteRequestRec* NewRequest(UInt32 capacity)
{
    // Zeroed memory lets FreeRequest handle a failure part way, and starts the timer, URL and
    // counts as empty.
    auto* request = static_cast<QuoteRequestRec*>(std::calloc(1, sizeof(QuoteRequestRec)));
    if (!request)
        return nullptr;
    request->capacity = capacity;
    request->ticks = static_cast<GenericTickRec*>(std::calloc(capacity, sizeof(GenericTickRec)));
    if (capacity > 1)
        request->symbols = static_cast<char(*)[12]>(std::calloc(capacity, 12));
    if (!request->ticks || (capacity > 1 && !request->symbols)) {
        FreeRequest(request);
        return nullptr;
    }
    // Numbers start at 1, which leaves 0 to mean no request in FindLiveQuoteRequest.
    request->requestID = sNextRequestID++;
    return request;
}

// The first CSV batch made by a type-3 ticker that is live and has room.
RequestBook* FindOpenBatch()
{
    // A type 2 batch is passed over because its URL lacks the dividend field a type 3 ticker
    // needs. An emptied batch is not live and is left for FreeDeadQuoteRequests rather than filled
    // again.
    for (RequestBook& book : sRequests)
        if (book.tickType == kCSVQuoteTickType && IsLive(book) &&
            book.request->symbolCount < book.request->capacity)
            return &book;
    return nullptr;
}

OSErr JoinBatch(TickerRec* ticker, UInt32 type)
{
    RequestBook* book = FindOpenBatch();
    if (!book) {
        QuoteRequestRec* request = NewRequest(kQuoteBatchCapacity);
        if (!request)
            return memFullErr;
        request->parseProc = sParseProcs[type];
        sRequests.push_back({request, 0, type, ticker, ticker->tickerID, false});
        // Taken only after push_back, which may have moved the books.
        book = &sRequests.back();
        if (StoreURL(*book, QuoteURLPrefix(type), kBatchURLBlockStep) != noErr) {
            FreeRequest(request);
            sRequests.pop_back();
            return memFullErr;
        }
    }
    QuoteRequestRec* request = book->request;
    std::memcpy(request->symbols[request->symbolCount], ticker->symbol, sizeof ticker->symbol);
    request->symbols[request->symbolCount][kMaxSymbolLength] = 0;
    // The count must rise before BatchURL runs, as that loops up to it. If storing fails, both
    // values are put back and the old URL still stands, so the other symbols are unaffected.
    request->symbolCount += 1;
    request->minBytes = kCSVMinBytesPerSymbol * request->symbolCount;
    // The URL keeps the batch's own type: a type-2 ticker joining a type-3
    // batch must not take away the dividend field of the others.
    if (StoreURL(*book, BatchURL(book->tickType, request), kBatchURLBlockStep) != noErr) {
        request->symbolCount -= 1;
        request->minBytes = kCSVMinBytesPerSymbol * request->symbolCount;
        return memFullErr;
    }
    ticker->request = request;
    return noErr;
}

OSErr MakeSingle(TickerRec* ticker, UInt32 type)
{
    const TickTypeInfo& info = kTickTypes[type];
    QuoteRequestRec* request = NewRequest(1);
    if (!request)
        return memFullErr;
    // A single request counts its one tick from the start, while a batch begins with none.
    // symbolCount stays 0 here.
    request->tickCount = 1;
    request->minBytes = info.minBytes;
    request->parseProc = sParseProcs[type];
    sRequests.push_back({request, 0, type, ticker, ticker->tickerID, false});
    std::string url = QuoteURLPrefix(type);
    AppendEncodedSymbol(url, ticker->symbol);
    if (StoreURL(sRequests.back(), url, 1) != noErr) {
        FreeRequest(request);
        sRequests.pop_back();
        return memFullErr;
    }
    ticker->request = request;
    return noErr;
}

}  // namespace

const TickTypeInfo* GetTickTypeInfo(UInt32 tickType)
{
    return tickType <= kLastQuoteSourceTickType ? &kTickTypes[tickType] : nullptr;
}

std::string QuoteServerForTickType(UInt32 tickType)
{
    const TickTypeInfo* info = GetTickTypeInfo(tickType);
    if (!info || !info->source[0])
        return {};
    return QuoteServerForSource(info->source);
}

std::string QuoteServerForSource(const char* source)
{
    if (!source || !source[0])
        return {};
    if (const char* env = std::getenv("VANTREL_QUOTE_HOST")) {
        std::string server = env;
        if (IsServerText(server))
            return server;
    }
    std::string server = StringSetting((std::string("QuoteServer_") + source).c_str());
    if (IsServerText(server))
        return server;
    for (const SourceServer& s : kDefaultServers)
        if (std::strcmp(s.source, source) == 0)
            return s.server;
    return {};
}

std::string ServerSetting(const char* key, const std::string& fallback)
{
    std::string server = key ? StringSetting(key) : std::string();
    return IsServerText(server) ? server : fallback;
}

std::string QuoteURLPrefix(UInt32 tickType)
{
    const TickTypeInfo* info = GetTickTypeInfo(tickType);
    if (!info)
        return {};
    // Type 0 has no server, so its path text is returned alone.
    if (tickType == kUndefinedTickType)
        return info->path;
    std::string path = StringSetting(info->pathKey);
    if (!IsCustomPathText(path))
        path = info->path;
    return QuoteServerForTickType(tickType) + path;
}

// Returns false for an empty symbol or one with a blank, control character, comma or non-ASCII
// byte. The text is gathered separately, so url is unchanged on false. "^DJI" becomes "%5EDJI":
// '^' is 0x5E, whose high half gives '5' and low half 'E'.
bool AppendEncodedSymbol(std::string& url, const char* symbol)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(symbol); *p; ++p) {
        const unsigned char c = *p;
        if (c <= ' ' || c >= 0x7F || c == ',')
            return false;
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += char(c);
        } else {
            encoded += '%';
            encoded += kHex[c >> 4];
            encoded += kHex[c & 15];
        }
    }
    if (encoded.empty())
        return false;
    url += encoded;
    return true;
}

// JoinBatch and MakeSingle copy the parser into a request when they make it, so a change here
// reaches only requests made later. A type out of range is ignored.
void SetQuoteParseProc(UInt32 tickType, QuoteParseProc proc)
{
    if (tickType <= kLastQuoteSourceTickType)
        sParseProcs[tickType] = proc;
}

QuoteParseProc GetQuoteParseProc(UInt32 tickType)
{
    return tickType <= kLastQuoteSourceTickType ? sParseProcs[tickType] : nullptr;
}

// Settles the type and symbol first, then joins a batch or makes a single request. noErr alone
// does not prove a request exists: a type with capacity 0 shows an alert and returns noErr without
// making one.
OSErr BuildHTTPCommand(TickerRec* ticker, OSType tickType)
{
    if (!ticker)
        return paramErr;
    if (tickType > kLastQuoteSourceTickType)
        return kTickTypeOutOfRangeErr;
    // Built again because it had no parser: the old request goes.
    if (RequestBook* old = FindBook(ticker->request); old && old->request->capacity == 1 && old->ticker == ticker) {
        // The old request is only marked dead here, since a download may still hold it;
        // FreeDeadQuoteRequests releases it later. Its timer has to stop now.
        old->tickerLeft = true;
        if (old->request->updateTimer) {
            toolbox::RemoveEventLoopTimer(old->request->updateTimer);
            old->request->updateTimer = nullptr;
        }
        ticker->request = nullptr;
    }
    UInt32 type = tickType;
    if (type != kCSVQuoteNoDividendTickType && type != kCSVQuoteTickType && type != kFutureSourceDelayedTickType) {
        // Room for the two characters the normalisation may add; a symbol
        // that would outgrow the ticker's field is refused there.
        char symbol[kSymbolFieldSize + 4] = {};
        std::memcpy(symbol, ticker->symbol, kMaxSymbolLength);
        type = UInt32(BestTickTypeForSymbol(symbol, 0));
        // The type found is used either way, but the rewritten symbol is stored only if it fits
        // the ticker's field.
        if (std::strlen(symbol) <= kMaxSymbolLength)
            std::memcpy(ticker->symbol, symbol, kSymbolFieldSize);
    }
    ticker->tickType = type;
    // The type may now come from BestTickTypeForSymbol, so it is checked again. Row 0 stands in
    // for one past the table, keeping the reference valid until the test below refuses it.
    const TickTypeInfo& info = kTickTypes[type <= kLastQuoteSourceTickType ? type : 0];
    if (type > kLastQuoteSourceTickType || info.capacity == 0) {
        char message[128];
        std::snprintf(message, sizeof message, "BuildHTTPCommand - TickType: %d not implemented. Reenter '%s'",
                      int(type), ticker->symbol);
        toolbox::StopAlert(message);
        return noErr;
    }
    // Tried on a scratch string before any request is made, because BatchURL and MakeSingle ignore
    // the result of AppendEncodedSymbol.
    std::string probe;
    if (!AppendEncodedSymbol(probe, ticker->symbol)) {
        char message[128];
        std::snprintf(message, sizeof message, "BuildHTTPCommand - Symbol '%s' cannot be sent. Reenter it",
                      ticker->symbol);
        toolbox::StopAlert(message);
        return paramErr;
    }
    if (IsBatchType(type))
        return JoinBatch(ticker, type);
    if (type == kBigChartsFastRealTimeTickType || type == kBigChartsFundFastRealTimeTickType) {
        MySysBeep(1);
        DebugLog("kBigChartsFastRealTimeTickType", 30, 0);
    }
    return MakeSingle(ticker, type);
}

// Detaches the ticker without freeing the request. A batch entry is found by symbol text, so
// ticker->symbol must still read as it did on joining.
void LeaveQuoteRequest(TickerRec* ticker)
{
    if (!ticker)
        return;
    RequestBook* book = FindBook(ticker->request);
    ticker->request = nullptr;  // the request may be freed once no download holds it
    if (!book)
        return;
    QuoteRequestRec* request = book->request;
    if (book->ticker == ticker)
        book->tickerLeft = true;
    if (request->capacity > 1) {
        for (UInt32 i = 0; i < request->symbolCount; ++i) {
            if (std::strncmp(request->symbols[i], ticker->symbol, kSymbolFieldSize) != 0)
                continue;
            // Closes the gap and keeps the joining order. When the first of three symbols leaves,
            // 2 * 12 = 24 bytes move down, the count becomes 2 and the third slot is cleared.
            std::memmove(request->symbols[i], request->symbols[i + 1], (request->symbolCount - i - 1) * 12);
            request->symbolCount -= 1;
            std::memset(request->symbols[request->symbolCount], 0, 12);
            request->minBytes = kCSVMinBytesPerSymbol * request->symbolCount;
            // One leaving ticker takes out one entry, so a symbol listed twice stays for the other
            // ticker.
            break;
        }
        // The remaining symbols still need the batch's timer. An emptied batch and a single
        // request go on to stop theirs.
        if (request->symbolCount > 0)
            return;
    }
    if (request->updateTimer) {
        toolbox::RemoveEventLoopTimer(request->updateTimer);
        request->updateTimer = nullptr;
    }
}

// Work that keeps the ID instead of a pointer can ask here whether its request still exists; a
// dead one not yet freed also gives null.
QuoteRequestRec* FindLiveQuoteRequest(UInt32 requestID)
{
    if (requestID == 0)
        return nullptr;
    for (const RequestBook& book : sRequests)
        if (book.request->requestID == requestID)
            return IsLive(book) ? book.request : nullptr;
    return nullptr;
}

QuoteRequestRec* FindQuoteRequestByUpdateTimer(toolbox::EventLoopTimerRef timer)
{
    // Requests without a timer hold null, so a null argument would otherwise match the first of
    // them.
    if (!timer)
        return nullptr;
    for (const RequestBook& book : sRequests)
        if (book.request->updateTimer == timer)
            return IsLive(book) ? book.request : nullptr;
    return nullptr;
}

// For a batch this is the type it was made with, so a type 2 ticker that joined a type 3 batch
// sees 3 here.
UInt32 QuoteRequestTickType(const QuoteRequestRec* request)
{
    const RequestBook* book = FindBook(request);
    return book ? book->tickType : kUndefinedTickType;
}

// For a batch this is the ticker that made it, and null once that one has left, even while other
// symbols keep the batch alive.
TickerRec* QuoteRequestTicker(const QuoteRequestRec* request)
{
    const RequestBook* book = FindBook(request);
    if (!book || book->tickerLeft || !IsRegisteredTicker(book->ticker, book->tickerID))
        return nullptr;
    return book->ticker;
}

// Includes dead requests that have not been freed yet.
size_t CountQuoteRequests()
{
    return sRequests.size();
}

// A null inUse means no download holds anything, so every dead request goes.
void FreeDeadQuoteRequests(bool (*inUse)(UInt32 requestID))
{
    for (size_t i = 0; i < sRequests.size();) {
        const RequestBook& book = sRequests[i];
        if (IsLive(book) || (inUse && inUse(book.request->requestID))) {
            ++i;
            continue;
        }
        // The record is freed before erase, which invalidates book. The index then stays put,
        // because the next book has moved into this place.
        FreeRequest(book.request);
        sRequests.erase(sRequests.begin() + long(i));
    }
}

// Frees live requests too, without asking whether a download holds them, and does not clear the
// tickers' request pointers. Those must not be followed afterwards.
void DisposeAllQuoteRequests()
{
    for (const RequestBook& book : sRequests)
        FreeRequest(book.request);
    sRequests.clear();
}
