// Trawlix: scanning whole exchanges. The exchange's symbol list is cached
// for a day in "MarketSummary-%c-Symbols" in the logs folder (the option
// scan reads it too); every listed symbol priced at or above the scan's
// minimum is quoted in batches of 120 from the multi-symbol quote page,
// and each quote goes to the scanning script module as a 'FulQ' event.
//
// Hosts are settings like the quote servers': "QuoteServer_SymbolList"
// for the exchanges' symbol-list service and "QuoteServer_YahooMultiQuote"
// for the multi-symbol quote page; VANTREL_QUOTE_HOST points both at one
// server.
#pragma once

#include "engine/TickRecords.h"
#include "foundation/MacTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ModuleRec;

enum : char {
    kNasdaqExchange = 'Q',
    kNYSEExchange = 'N',
    kAmexExchange = '1',
};

enum {
    kSymbolListMaxAgeSecs = 86400,
    kTrawlixBatchCapacity = 120,
    kTrawlixSymbolLength = 11,  // symbols are cut to this many characters
};

// Makes sure the exchange's symbol list file is at most a day old. The
// list is parsed in memory and replaces the file (by rename) only when at
// least one symbol was read, so an error page or a failed download keeps
// the older list. 0 when the file is fresh or was replaced; the download's
// status, or eofErr for a list that held no symbol; paramErr for an
// unknown exchange letter.
OSErr CreateListOfSymbols(char exchange);

// "MarketSummary-%c-Symbols" in the logs folder.
OSStatus GetSymbolListPath(char exchange, std::string* path);

// The rows of a symbol-list document as "%s\t%.1f\n" lines: the symbol and
// its price, in the document's order; a row whose company repeats the
// previous row's, whose symbol is longer than 5 characters or cannot go
// into an address, or that has no price is left out. Empty when the
// document has no header row.
std::string ParseSymbolListDocument(const char* document);

// Parses a multi-symbol quote page into records (emptied first) and sets
// *count to the number of complete records, in page order. Always 0.
short YahooTrawlixParseProc(const char* page, std::vector<FullTickRec>* records, long* count);

// Moves the cursor past the end of the current line (the first CR, LF or
// NUL; CR LF and LF CR count as one) and one character further, never past
// the text's NUL. The line-end character passed (CR or LF), or NUL when the
// text had ended.
char AdvanceToNextLine(char** cursor);

// The UTC clock by which the list's age is judged, seconds since 1970
// (tests set their own; an empty function restores the computer's).
void SetSymbolListClockForTesting(std::function<int64_t()> clock);

// Scans one exchange for one script module: the list made sure of, then
// every batch fetched (once quickly, then once patiently) and each
// complete record sent to the module as a 'FulQ' event, in page order.
// A batch that cannot be fetched ends the scan with its status; a release
// of the module meanwhile ends it at once (userCanceledErr): no further
// batch, no further event. At the end the busy indicator of the module's
// result list window is hidden.
OSErr Trawlix(ModuleRec* module, float minPrice, char exchange);

// What failed in the scans since the last forget (a symbol list or a quote
// page that did not download, and from which server); empty when nothing did.
const std::string& TrawlixScanFailure();
void ForgetTrawlixScanFailure();

// The quote page addresses of a scan of the list's text: batches of up to
// 120 symbols priced at or above minPrice, in list order.
std::vector<std::string> TrawlixBatchURLs(const std::string& list, float minPrice);
