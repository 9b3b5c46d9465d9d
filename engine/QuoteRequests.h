// Quote requests and tick types: which quote source and page format each
// tick type names, the URL of each request, and the batching of the CSV
// tick types, in which up to 50 symbols share one request and one download.
//
// The server of every source (the part of a URL before its path) is a
// setting: the application preference "QuoteServer_<source>" (for example
// "QuoteServer_YahooCSV" = "http://quotes.example.net:8080"), and the
// environment variable VANTREL_QUOTE_HOST points every source at one server
// (tests point it at a fixture). The paths and query keys are fixed, except
// the custom chart-service pages of tick types 8 to 11, whose paths are the
// settings "QuotePath_<source>" and must end in the query key "symb=".
//
// Symbols are percent-encoded in every URL. A symbol holding ',' (the batch
// separator), a blank, a control character or a non-ASCII byte cannot be
// sent: the ticker gets no request and is never downloaded.
//
// Requests are made here and freed here. The registry lowers their
// frequency, installs their update timer and takes leaving symbols out; a
// request is live while it has a ticker (a batch: while symbolCount > 0; a
// single-symbol request: while its ticker is registered). Queued work holds
// a request's requestID, never only its address, and asks
// FindLiveQuoteRequest before touching it.
#pragma once

#include "engine/QuoteRequest.h"
#include "engine/TickRecords.h"
#include "toolbox/RunLoop.h"

#include <string>

struct TickerRec;

// Tick types (TickerRec.tickType) of the quote sources. 2, 12, 13 and 14
// are named with the registry's records.
enum : UInt32 {
    kUndefinedTickType = 0,
    kYahooDelayedDetailedTickType = 1,
    kCSVQuoteTickType = 3,  // CSV with the dividend field
    kFutureSourceDelayedTickType = 4,
    kYahooQuotePageTickType = 5,
    kSimpleQuotePageTickType = 6,
    kFreeRealTimeDelayedOptionTickType = 7,
    kBigChartsRealTimeTickType = 8,
    kBigChartsFastRealTimeTickType = 9,
    kBigChartsFundFastRealTimeTickType = 10,
    kIntradayChartTickType = 11,
    kLastQuoteSourceTickType = 12,
};

enum : UInt32 {
    kQuoteBatchCapacity = 50,
    kCSVMinBytesPerSymbol = 144,  // about one CSV line per symbol before a parse is worth trying
    kBatchURLBlockStep = 4096,
};

// BuildHTTPCommand's result for a tick type above 12.
enum : OSErr { kTickTypeOutOfRangeErr = -342 };

// One row of the tick-type table.
struct TickTypeInfo {
    const char* source;     // the server setting's name: "QuoteServer_" + source
    const char* path;       // path and query of the URL prefix; "kUndefinedTickType" for type 0
    const char* pathKey;    // the setting that replaces path (types 8 to 11), else NULL
    UInt32 minBytes;        // per request, or per symbol for a batch
    UInt32 capacity;        // symbols per request; 0 when the type has no quote source
};

// Types 0 to 12; NULL above.
const TickTypeInfo* GetTickTypeInfo(UInt32 tickType);
// The server of the type's source: VANTREL_QUOTE_HOST, else the setting,
// else the built-in default. A value that is not "http://" or "https://"
// followed by a host and an optional port is ignored.
std::string QuoteServerForTickType(UInt32 tickType);
// The same for a source by name ("YahooOptions" the option pages,
// "YahooHistory" the daily history CSV, "SymbolList" the exchanges' symbol
// lists, "YahooMultiQuote" the multi-symbol quote page, "IntradayHistory" the intraday
// history pages, or any source of the table).
std::string QuoteServerForSource(const char* source);
// A server setting of the same form as the quote servers' ("http://" or
// "https://", a host and an optional port): the setting's value when it is
// one, else the fallback.
std::string ServerSetting(const char* key, const std::string& fallback);
// Server, path and query up to the symbol; empty above 12.
std::string QuoteURLPrefix(UInt32 tickType);

// Appends the percent-encoded symbol; false (and nothing appended) when it
// cannot be sent.
bool AppendEncodedSymbol(std::string& url, const char* symbol);

// The page parser of each tick type. The CSV types have theirs from the
// start; the single-symbol page parsers register themselves at start-up.
void SetQuoteParseProc(UInt32 tickType, QuoteParseProc proc);
QuoteParseProc GetQuoteParseProc(UInt32 tickType);

// Builds the ticker's request, or joins it to a CSV batch, and stores the
// tick type chosen in ticker->tickType. 0, also when the type has no quote
// source (a stop alert says so and the ticker gets no request);
// kTickTypeOutOfRangeErr for a type above 12; paramErr for a symbol that
// cannot be sent (a stop alert says so, no request). Nothing changes on an
// error but the ticker's tick type.
OSErr BuildHTTPCommand(TickerRec* ticker, OSType tickType);

// The ticker's last registration has gone. A batch loses the ticker's
// symbol, and its update timer with the last symbol; a single-symbol
// request loses its ticker and its timer. ticker->request becomes NULL; the
// request itself is freed later, once no download holds it.
void LeaveQuoteRequest(TickerRec* ticker);

// ---- What the download engine asks of requests ----------------------------

// The request of that id while it is live; NULL once its tickers left.
QuoteRequestRec* FindLiveQuoteRequest(UInt32 requestID);
// The live request whose update timer this is; NULL when none.
QuoteRequestRec* FindQuoteRequestByUpdateTimer(toolbox::EventLoopTimerRef timer);
// The tick type whose URL prefix leads the request's URL.
UInt32 QuoteRequestTickType(const QuoteRequestRec* request);
// The ticker that made the request, while it is registered; NULL once it
// left (a batch goes on without it).
TickerRec* QuoteRequestTicker(const QuoteRequestRec* request);
// The number of requests made and not yet freed (live or waiting to be
// freed).
size_t CountQuoteRequests();

// Frees every request that is no longer live and that `inUse` does not
// claim (a download in flight), removing its update timer if the registry
// left one. Called by the scheduler between downloads.
void FreeDeadQuoteRequests(bool (*inUse)(UInt32 requestID));
// Frees every request, live or not, and removes their timers; the tickers
// that still point at them must be gone first. For tests.
void DisposeAllQuoteRequests();
