// The portfolio document (extension folio): one big-endian file holding the
// window's place, the row font size, an optional password and every tab
// with its column layout, sort column and rows, each row with its symbol,
// the tick type of its ticker and its holding.
//
// Layout of version 10, the only one written:
//   header 164 bytes: 0 version u32, 4 password Str15, 20 bounds (4 x i16
//   top, left, bottom, right), 28 fontSize u32, 32 reserved 32 x u32,
//   160 tabCount i16, 162 currentTab i16;
//   then per tab a 174-byte tab record (0 name char[32], 32 sortProperty,
//   36 sortOrder u16, 38 columnMask u32, 42 columnOrder 32 x i16,
//   106 columnWidths 32 x u16, 170 symbolCount u32) followed at once by
//   symbolCount row records of 1,488 bytes (0 symbol char[12],
//   12 tickerType u32, 16 the 1,472-byte holding: 0 shares f32,
//   4 purchasePrice f32, 8 commission f32, 12 comment Str255,
//   268 purchaseDate u32, 272 isLong u8, 274 the 174-byte legacy area,
//   448 flags u8, the rest zero). Nothing follows the last row.
// Version 7 has a 32-byte header (version, password, bounds, tabCount at 28,
// currentTab at 30) and rows that may carry an alert in the legacy area;
// 8, 9 and 11 on read as 10; 0 to 6 are too old.
//
// The password field never holds the password: a saved document keeps a
// length byte of 0xFF, a 4-byte salt and the first 11 bytes of an iterated
// SHA-256 of salt and password. Documents of earlier versions that hold the
// clear text still open and are rewritten hashed at their next save.
//
// Files are read whole, read-only, and every count, length and index is
// checked before use; a damaged file is refused. Saving writes a temporary
// file beside the document, flushes it and renames it over the old one.
#pragma once

#include "foundation/Files.h"
#include "foundation/MacTypes.h"
#include "toolbox/Windows.h"
#include "windows/PortfolioRecords.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AlertEntryRec;

enum {
    kPortfolioHeaderSize = 164,
    kPortfolioVersion7HeaderSize = 32,
    kPortfolioTabRecordSize = 174,
    kPortfolioRowRecordSize = 1488,
    kPortfolioEntrySize = 1472,
    kLegacyAlertOffset = 274,  // in the holding
    kLegacyAlertSize = 174,
};

// Statuses of opening.
enum : OSStatus {
    kPortfolioPasswordNotGivenErr = 396,
    kPortfolioWindowNotCreatedErr = 932,
    kPortfolioDamagedErr = 'Dmgd',     // a count, length or index does not fit the file
    kPortfolioTooOldErr = 'Old ',      // version 0 to 6 (the opener answers 0 after its window)
};

#pragma pack(push, 2)
// One row as the file holds it.
struct SymbolInfo {
    char symbol[12];      // NUL-terminated, rest zero
    UInt32 tickerType;    // of the ticker at the last save
    PortfolioEntry entry; // all zero when the row has no holding
};
#pragma pack(pop)
static_assert(sizeof(SymbolInfo) == kPortfolioRowRecordSize);

// A document as bytes: the header, then each tab with its rows.
struct PortfolioDocumentTab {
    TabRec tab;
    std::vector<SymbolInfo> rows;
};
struct PortfolioDocumentContents {
    TickerWindowDocumentRec header{};  // version 10 after reading, whatever the file's
    UInt32 fileVersion = 0;            // as the file said
    std::vector<PortfolioDocumentTab> tabs;
};

// The version-10 bytes; each tab's symbolCount is written as its number of
// rows.
std::vector<unsigned char> EncodePortfolioDocument(const PortfolioDocumentContents& document);
// The largest document opened (a stop alert refuses a larger one).
enum : uint64_t { kMaxPortfolioDocumentSize = 16u << 20 };

// noErr, kPortfolioTooOldErr or kPortfolioDamagedErr; `out` is filled only
// on noErr. Column order entries above 29 end the order (-1); version-7
// rows keep their legacy area for the opener to convert.
OSStatus DecodePortfolioDocument(const unsigned char* data, size_t size, PortfolioDocumentContents* out);

// ---- Passwords -----------------------------------------------------------------
Boolean HasPortfolioPassword(const unsigned char* field);
Boolean IsHashedPortfolioPassword(const unsigned char* field);
// Whether `typed` (clear text) is the password of the field, hashed or clear
// (same length, same bytes, case matters).
Boolean PortfolioPasswordMatches(const unsigned char* field, const std::string& typed);
// Stores the salted hash of `clear` (any length); empty removes the password.
void SetPortfolioPassword(unsigned char* field, const std::string& clear);

// ---- Window documents ------------------------------------------------------------
// Writes the window's document to its file, asking for one first when it has
// none (cancelLabel names the dialog's cancel button; null for its own).
// The window is marked unmodified only when the file is complete; the first
// failing step's status is returned and the old file stays whole.
OSStatus SaveTickerWindow(WindowRef window, ConstStr255Param cancelLabel);
// Shows the file in a new portfolio window: 0 on success and when the file
// is shown already or too old, 396 when the password was not given, 932 when
// no window could be made, kPortfolioDamagedErr (after a stop alert) for a
// damaged file or one larger than kMaxPortfolioDocumentSize, otherwise the
// file's read status.
OSStatus OpenTickerWindowDocument(const FSRef* file);
// The modal password question for the document; true when the password was
// typed. Four failed attempts or the cancel button answer false.
Boolean DoPortfolioPasswordDialog(const FSRef* document, ConstStr255Param password);
// The window's documentAlias; null without portfolio storage or a file.
AliasHandle GetAliasToTickerWindow(WindowRef window);

// A document's name as the window shows it: its file name without the
// extension.
std::string PortfolioDisplayName(const std::string& path);

// The bounds moved to left 5, top 25 (same size) when their top is below
// the available area's bottom - 20 or their left beyond its right edge;
// then kept within the area (see KeepWindowFrameInArea).
void KeepPortfolioBoundsOnScreen(Rect* bounds, const Rect& available);
// Where windows may go on the main screen; the opener leaves bounds alone
// while no provider is set.
void SetPortfolioScreenAreaProvider(std::function<Rect()> provider);

// The alert manager's AddNewAlert, set at start-up: converted alerts of
// version-7 rows go to it. While it is null they are dropped.
using AddNewAlertProc = OSStatus (*)(AlertEntryRec* entry);
void SetPortfolioAddNewAlertHook(AddNewAlertProc proc);

// The version-7 alert of a holding as an alert entry for `symbol`; false
// when its kind, direction and trigger are all zero (nothing to convert) or
// its script name is not a plain file name of "Alert AppleScripts".
Boolean ConvertLegacyPortfolioAlert(const PortfolioEntry& entry, const char* symbol, AlertEntryRec* alert);

// Start-up: the portfolio window's document entries.
void InstallPortfolioDocumentServices();
