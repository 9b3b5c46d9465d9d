// The portfolio document: its bytes field by field, the password hash,
// saving through a temporary file, opening with every count checked, the
// version-7 alert conversion and the password question.
#include "windows/PortfolioDocument.h"

#include "foundation/ByteOrder.h"
#include "foundation/ControlUtils.h"
#include "foundation/Files.h"
#include "foundation/Globals.h"
#include "foundation/Strings.h"
#include "foundation/WindowStorage.h"
#include "script/AlertManager.h"
#include "toolbox/Dialogs.h"
#include "toolbox/Files.h"
#include "toolbox/ListView.h"
#include "toolbox/PropertyList.h"
#include "windows/PortfolioServices.h"
#include "windows/PortfolioTabs.h"
#include "windows/PortfolioWindow.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

using namespace toolbox;

namespace {

// Doubles as the test for the version-7 layout in DecodePortfolioDocument and for the alert
// conversion in OpenTickerWindowDocument, so raising it would point those branches at another
// version as well.
constexpr UInt32 kFirstReadableVersion = 7;
// Stands where a clear password has its length byte. Clear lengths end at 15, so 0xFF cannot be
// mistaken for one.
constexpr unsigned char kHashedPasswordMark = 0xFF;
// The hashed form fills the field exactly: 1 mark + 4 salt + 11 digest bytes = 16. The clear form
// is 1 length byte + 15 characters.
enum { kPasswordFieldSize = 16, kMaxClearPasswordLength = 15, kSaltSize = 4, kDigestSize = 11 };
// Enough rounds to make guessing slow, few enough to open at once.
constexpr int kPasswordHashRounds = 20000;
// Tick types above this are opened as 0 (see the row loop in OpenTickerWindowDocument).
constexpr short kLastIntradayTickType = 12;

AddNewAlertProc sAddNewAlert = nullptr;
std::function<Rect()> sScreenAreaProvider;

// ---- SHA-256 -------------------------------------------------------------------

using Digest = std::array<unsigned char, 32>;

// n must lie between 1 and 31: at 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit value. The callers here pass constants from 2 to 25.
UInt32 RotateRight(UInt32 x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// Pads a copy of the message to whole 64-byte blocks, mixes each block into the eight state words
// and returns them big-endian. Stored passwords depend on these exact bytes.
Digest Sha256(const unsigned char* data, size_t size)
{
    static const UInt32 k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    UInt32 h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<unsigned char> message(data, data + size);
    // Padding is 0x80, then zeros up to 56 mod 64, which leaves 8 bytes for the length. A 3-byte
    // message gets 52 zeros and makes one block; a 56-byte one no longer fits and grows to 128
    // bytes, two blocks.
    message.push_back(0x80);
    while (message.size() % 64 != 56)
        message.push_back(0);
    // The length is that of the unpadded message, in bits, appended with the highest byte first.
    const uint64_t bits = uint64_t(size) * 8;
    for (int i = 7; i >= 0; --i)
        message.push_back(uint8_t(bits >> (8 * i)));
    for (size_t block = 0; block < message.size(); block += 64) {
        UInt32 w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = bytes::GetU32(&message[block + 4 * i]);
        // The 16 words of the block are stretched to 64, each from four earlier ones. The sums are
        // meant to wrap at 32 bits, which unsigned arithmetic guarantees.
        for (int i = 16; i < 64; ++i) {
            const UInt32 s0 = RotateRight(w[i - 15], 7) ^ RotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const UInt32 s1 = RotateRight(w[i - 2], 17) ^ RotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        UInt32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], gg = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const UInt32 s1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
            const UInt32 choose = (e & f) ^ (~e & gg);
            const UInt32 t1 = hh + s1 + choose + k[i] + w[i];
            const UInt32 s0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
            const UInt32 majority = (a & b) ^ (a & c) ^ (b & c);
            const UInt32 t2 = s0 + majority;
            // The order matters: the words move down from the last to the first, so each takes its
            // neighbour's old value, and e must use d before c overwrites it.
            hh = gg;
            gg = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Added to the state rather than replacing it, so each block's result feeds the next one.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += gg, h[7] += hh;
    }
    Digest digest;
    for (int i = 0; i < 8; ++i)
        bytes::PutU32(&digest[4 * i], h[i]);
    return digest;
}

// Iterated: each round hashes the previous digest with the salt and password.
Digest PasswordDigest(const unsigned char* salt, const std::string& password)
{
    // The salt goes first, then the password without a terminator or length. This input is hashed
    // once alone and then appended to the previous digest in each later round.
    std::vector<unsigned char> input(salt, salt + kSaltSize);
    input.insert(input.end(), password.begin(), password.end());
    Digest digest = Sha256(input.data(), input.size());
    std::vector<unsigned char> round(digest.size() + input.size());
    // Starts at 1 because the hash above is the first round: 20,000 in all. The count is not
    // stored in the field, so changing it would make every hashed password already saved stop
    // matching.
    for (int i = 1; i < kPasswordHashRounds; ++i) {
        std::memcpy(round.data(), digest.data(), digest.size());
        std::memcpy(round.data() + digest.size(), input.data(), input.size());
        digest = Sha256(round.data(), round.size());
    }
    return digest;
}

// Accepts 0 (no password), clear lengths 1 to 15 and the hash mark; 16 to 254 are refused.
// SaveTickerWindow relies on this when it takes the first byte as the length of a clear password.
bool ValidPasswordField(const unsigned char* field)
{
    return field[0] <= kMaxClearPasswordLength || field[0] == kHashedPasswordMark;
}

// ---- Bytes -----------------------------------------------------------------------

bool HasNul(const char* text, size_t size)
{
    return std::memchr(text, 0, size) != nullptr;
}

// The order and widths of these calls are the file format; ReadEntry must mirror them step by
// step.
void WriteEntry(bytes::Writer& w, const PortfolioEntry& e)
{
    w.f32(e.shares);
    w.f32(e.purchasePrice);
    w.f32(e.commission);
    w.raw(e.comment, sizeof e.comment);
    w.u32(e.purchaseDate);
    w.u8(e.isLong);
    // 273 bytes precede this one (12 of floats, 256 of comment, 4 of date, 1 of isLong), so the
    // padding puts the legacy area at its offset 274.
    w.zeros(1);
    // The legacy area and the reserved bytes are zero in version 10.
    w.zeros(kLegacyAlertSize);
    w.u8(e.flags);
    w.zeros(sizeof e.reserved);
}

// Clears the record first, because the padding and reserved bytes are skipped, not copied:
// whatever the file holds there is dropped. A read past the end is not reported here;
// DecodePortfolioDocument checks the room for all rows beforehand.
void ReadEntry(bytes::Reader& r, PortfolioEntry* e)
{
    std::memset(e, 0, sizeof *e);
    e->shares = r.f32();
    e->purchasePrice = r.f32();
    e->commission = r.f32();
    r.raw(e->comment, sizeof e->comment);
    e->purchaseDate = r.u32();
    e->isLong = r.u8();
    r.skip(1);
    r.raw(e->legacy, sizeof e->legacy);
    e->flags = r.u8();
    r.skip(sizeof e->reserved);
}

// Writes the row count it is given and ignores tab.symbolCount, so the count in the file cannot
// disagree with the rows that follow.
void WriteTab(bytes::Writer& w, const TabRec& tab, UInt32 rowCount)
{
    w.raw(tab.name, sizeof tab.name);
    w.u32(tab.sortProperty);
    w.u16(tab.sortOrder);
    w.u32(tab.columnMask);
    for (SInt16 v : tab.columnOrder)
        w.s16(v);
    for (UInt16 v : tab.columnWidths)
        w.u16(v);
    w.u32(rowCount);
}

// A tab record whose name and column order are sound; false otherwise.
bool ReadTab(bytes::Reader& r, TabRec* tab)
{
    std::memset(tab, 0, sizeof *tab);
    r.raw(tab->name, sizeof tab->name);
    tab->sortProperty = r.u32();
    tab->sortOrder = r.u16();
    tab->columnMask = r.u32();
    for (SInt16& v : tab->columnOrder)
        v = r.s16();
    for (UInt16& v : tab->columnWidths)
        v = r.u16();
    // Still unchecked on return: DecodePortfolioDocument compares it with the bytes left before
    // making room for the rows.
    tab->symbolCount = r.u32();
    // Without a NUL in its 32 bytes the name could be read past its end later, so the tab is
    // refused.
    if (!HasNul(tab->name, sizeof tab->name))
        return false;
    // Values below -1 are refused as damage, while column numbers this program does not have are
    // tolerated. With 30 columns, an order starting 3, 40, 5 becomes 3, -1, 5 and ends after
    // column 3.
    for (SInt16& v : tab->columnOrder) {
        if (v < -1)
            return false;
        if (v >= kPortfolioColumnCount)
            v = -1;  // ends the order there
    }
    // Drops the bits of columns that do not exist; with 30 columns the mask is 0x3FFFFFFF. The
    // shift needs a column count below 32.
    tab->columnMask &= (1u << kPortfolioColumnCount) - 1;
    if (tab->sortOrder > kListSortDecreasing)
        tab->sortOrder = kListSortUndefined;
    // An unknown sort column is not damage: the tab is simply opened with no sort column.
    if (tab->sortProperty != 0 && GetColumnIndexForProperty(tab->sortProperty) < 0)
        tab->sortProperty = 0;
    return true;
}

// ---- Windows ---------------------------------------------------------------------

std::string AliasPath(AliasHandle alias)
{
    // The length is bounded by the buffer, so a path that fills it without a NUL is not read
    // beyond its end. A null alias gives an empty path.
    return alias ? std::string(alias->path, strnlen(alias->path, sizeof alias->path)) : std::string();
}

// Returns a zeroed heap block from calloc that the caller owns and must release with free, or null
// when memory runs out or the path does not fit the buffer.
AliasHandle NewAlias(const std::string& path)
{
    auto* alias = static_cast<AliasHandle>(std::calloc(1, sizeof(FSRef)));
    if (alias && CopyPathToBuffer(path, alias->path, sizeof alias->path) != noErr) {
        std::free(alias);
        return nullptr;
    }
    return alias;
}

// Compares resolved paths, so a link or a detour through ".." still finds the same file, and a
// path whose last parts do not exist can be compared too. If either cannot be resolved, the plain
// strings decide.
bool SamePath(const std::string& a, const std::string& b)
{
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    if (ea || eb)
        return a == b;
    return ca == cb;
}

// Walks the portfolio windows through the iterator, which must start null and be handed back
// unchanged to each call. Windows without a file are passed over.
WindowRef WindowShowingDocument(const std::string& path)
{
    WindowStorageRec* iterator = nullptr;
    for (;;) {
        WindowRef window = nullptr;
        GetWindowOfType(kTickerWindowType, &window, &iterator);
        if (!window)
            return nullptr;
        const TickerWindowStruct* tw = GetTickerWindowStruct(window);
        if (tw && tw->documentAlias && SamePath(AliasPath(tw->documentAlias), path))
            return window;
    }
}

void ShowVersionTooOldWindow()
{
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "TWVersionTooOldWindow", &window) != noErr)
        return;
    // Its OK button closes it; nothing else listens.
    InstallEventHandler(
        GetWindowEventTarget(window),
        [window](EventHandlerCallRef, Event& event) -> OSStatus {
            // This window is not modal: the function returns while it is still open, which is why
            // the handler holds the window by value and not by reference.
            const auto command = GetCommandFromEvent(event);
            if (!command || (command->commandID != 'ok  ' && command->commandID != 'clos'))
                return eventNotHandledErr;
            SendWindowCloseRequest(window);
            return noErr;
        },
        {{kEventClassCommand, kEventCommandProcess}});
    CenterWindow(window);
    ShowWindow(window);
}

UInt32 CountRows(const TickerLLRec* row)
{
    UInt32 n = 0;
    for (; row; row = row->next)
        ++n;
    return n;
}

// What the window holds, as the file will hold it.
PortfolioDocumentContents ContentsOfWindow(TickerWindowStruct* tw)
{
    PortfolioDocumentContents contents;
    // The header is a copy, so stamping the version here leaves the window's own record alone.
    contents.header = *tw->document;
    contents.header.version = kTickerDocumentVersion;
    for (short i = 0; i < tw->document->tabCount; ++i) {
        PortfolioDocumentTab tab;
        tab.tab = *GetTabRec(tw, i);
        for (const TickerLLRec* row = *GetTabRowList(tw, i); row; row = row->next) {
            // Zeroed first: a row without a ticker is saved with an empty symbol and type 0, and a
            // row without a holding with an all-zero one. Both still take up a row, so row
            // positions are kept.
            SymbolInfo info{};
            if (row->ticker) {
                std::memcpy(info.symbol, row->ticker->symbol, kMaxSymbolLength);
                info.tickerType = row->ticker->tickType;
            }
            if (row->entry)
                info.entry = *row->entry;
            tab.rows.push_back(info);
        }
        tab.tab.symbolCount = UInt32(tab.rows.size());
        contents.tabs.push_back(std::move(tab));
    }
    return contents;
}

// Shared between DoPortfolioPasswordDialog and its event handler. It lives on that function's
// stack, and `stored` only points at the caller's password field. The result stays false unless a
// typed password matches.
struct PasswordDialogState {
    WindowRef window = nullptr;
    const unsigned char* stored = nullptr;
    int attempts = 0;
    bool result = false;
};

enum { kMaxPasswordAttempts = 4 };

}  // namespace

// ---- Bytes -----------------------------------------------------------------------

std::vector<unsigned char> EncodePortfolioDocument(const PortfolioDocumentContents& document)
{
    // The size follows from the counts: 164 + 174 per tab + 1,488 per row. Two tabs with three
    // rows between them make 164 + 348 + 4,464 = 4,976 bytes.
    bytes::Writer w;
    const TickerWindowDocumentRec& h = document.header;
    w.u32(kTickerDocumentVersion);
    w.raw(h.password, sizeof h.password);
    w.s16(h.bounds.top);
    w.s16(h.bounds.left);
    w.s16(h.bounds.bottom);
    w.s16(h.bounds.right);
    w.u32(h.fontSize);
    w.zeros(sizeof h.reserved);
    // Taken from the vector, not from h.tabCount, so the header matches the tabs written below.
    w.s16(SInt16(document.tabs.size()));
    w.s16(h.currentTab);
    for (const PortfolioDocumentTab& tab : document.tabs) {
        WriteTab(w, tab.tab, UInt32(tab.rows.size()));
        for (const SymbolInfo& row : tab.rows) {
            // Copied only up to the first NUL into a zeroed field, so stray bytes behind a short
            // symbol never reach the file.
            char symbol[kSymbolFieldSize] = {};
            std::memcpy(symbol, row.symbol, strnlen(row.symbol, kMaxSymbolLength));
            w.raw(symbol, sizeof symbol);
            w.u32(row.tickerType);
            WriteEntry(w, row.entry);
        }
    }
    return w.take();
}

OSStatus DecodePortfolioDocument(const unsigned char* data, size_t size, PortfolioDocumentContents* out)
{
    // Four bytes are needed for the version, which has to be known before the header size can be
    // checked.
    if (!data || !out || size < 4)
        return kPortfolioDamagedErr;
    bytes::Reader r(data, size);
    PortfolioDocumentContents doc;
    doc.fileVersion = r.u32();
    if (doc.fileVersion < kFirstReadableVersion)
        return kPortfolioTooOldErr;
    // The smaller header lacks the font size and the reserved words: 4 + 16 + 8 + 2 + 2 = 32
    // bytes, against 164 with the further 4 + 128.
    const bool v7 = doc.fileVersion == kFirstReadableVersion;
    if (size < size_t(v7 ? kPortfolioVersion7HeaderSize : kPortfolioHeaderSize))
        return kPortfolioDamagedErr;

    TickerWindowDocumentRec& h = doc.header;
    h.version = kTickerDocumentVersion;
    r.raw(h.password, sizeof h.password);
    if (!ValidPasswordField(h.password))
        return kPortfolioDamagedErr;
    h.bounds.top = r.s16();
    h.bounds.left = r.s16();
    h.bounds.bottom = r.s16();
    h.bounds.right = r.s16();
    // An empty or inverted rectangle cannot be a window's place and counts as damage. A rectangle
    // merely off the screen passes and is moved by the opener.
    if (h.bounds.width() <= 0 || h.bounds.height() <= 0)
        return kPortfolioDamagedErr;
    if (v7) {
        h.fontSize = kNormalRowFontSize;
    } else {
        h.fontSize = r.u32();
        r.skip(sizeof h.reserved);
        // Only two font sizes exist; any value other than the small one is read as normal instead
        // of refusing the file.
        if (h.fontSize != kSmallRowFontSize)
            h.fontSize = kNormalRowFontSize;
    }
    const SInt16 tabCount = r.s16();
    h.currentTab = r.s16();
    // At least one tab is required, and the current tab must be among them. Refusing negative
    // counts here also keeps the widening below from turning them into huge numbers.
    if (tabCount < 1 || h.currentTab < 0 || h.currentTab >= tabCount)
        return kPortfolioDamagedErr;
    // A cheap early refusal: 100 tabs need at least 17,400 bytes after the header. The subtraction
    // cannot wrap, since the header size was checked above.
    if (uint64_t(tabCount) * kPortfolioTabRecordSize > size - r.position())
        return kPortfolioDamagedErr;

    for (SInt16 t = 0; t < tabCount; ++t) {
        PortfolioDocumentTab tab;
        // Checked again for each tab, because the rows of the earlier tabs have used up bytes that
        // the check above did not count.
        if (size - r.position() < size_t(kPortfolioTabRecordSize) || !ReadTab(r, &tab.tab))
            return kPortfolioDamagedErr;
        // Multiplied in 64 bits: 3,000,000 rows need 4,464,000,000 bytes, which in 32 bits would
        // wrap to 169,032,704 and might seem to fit. Checking before the resize also keeps a false
        // count from claiming memory.
        const uint64_t rowBytes = uint64_t(tab.tab.symbolCount) * kPortfolioRowRecordSize;
        if (rowBytes > size - r.position())
            return kPortfolioDamagedErr;
        tab.rows.resize(tab.tab.symbolCount);
        for (SymbolInfo& row : tab.rows) {
            r.raw(row.symbol, sizeof row.symbol);
            row.tickerType = r.u32();
            ReadEntry(r, &row.entry);
            if (!HasNul(row.symbol, sizeof row.symbol))
                return kPortfolioDamagedErr;
            // Only version 7 gives the legacy area a meaning; in other versions its content is
            // dropped so that it cannot pass for an alert.
            if (!v7)
                std::memset(row.entry.legacy, 0, sizeof row.entry.legacy);
        }
        doc.tabs.push_back(std::move(tab));
    }
    // The tabs and rows must use up the file exactly, so a count that is too small is caught as
    // well, by the bytes left over.
    if (r.isShort() || r.position() != size)
        return kPortfolioDamagedErr;
    // The document is built in a local and moved out only now, so every failing return above
    // leaves `out` untouched.
    h.tabCount = tabCount;
    *out = std::move(doc);
    return noErr;
}

// ---- Passwords -------------------------------------------------------------------

Boolean HasPortfolioPassword(const unsigned char* field)
{
    // One test covers both forms: a clear password has a length from 1 up, a hashed one the mark
    // 0xFF.
    return field && field[0] != 0;
}

Boolean IsHashedPortfolioPassword(const unsigned char* field)
{
    return field && field[0] == kHashedPasswordMark;
}

Boolean PortfolioPasswordMatches(const unsigned char* field, const std::string& typed)
{
    // No field means no password, which only empty text matches.
    if (!field)
        return typed.empty();
    if (IsHashedPortfolioPassword(field)) {
        // The salt is read back from the field, and only the first 11 of the 32 digest bytes are
        // compared, as no more were stored.
        const Digest digest = PasswordDigest(field + 1, typed);
        return std::memcmp(digest.data(), field + 1 + kSaltSize, kDigestSize) == 0;
    }
    // A length above 15 counts as 0, which keeps the comparison inside the 16-byte field.
    const size_t length = field[0] <= kMaxClearPasswordLength ? field[0] : 0;
    return typed.size() == length && std::memcmp(typed.data(), field + 1, length) == 0;
}

void SetPortfolioPassword(unsigned char* field, const std::string& clear)
{
    if (!field)
        return;
    // Wipes all 16 bytes first, so nothing of an earlier password remains. The zero first byte is
    // itself the "no password" state, which is why empty text can return at once. `clear` must not
    // depend on the field's bytes.
    std::memset(field, 0, kPasswordFieldSize);
    if (clear.empty())
        return;
    std::random_device random;
    field[0] = kHashedPasswordMark;
    // The salt is drawn anew at each call, so setting the same password twice normally gives
    // different bytes. It must be in place before PasswordDigest reads it from the field.
    for (int i = 0; i < kSaltSize; ++i)
        field[1 + i] = uint8_t(random());
    const Digest digest = PasswordDigest(field + 1, clear);
    std::memcpy(field + 1 + kSaltSize, digest.data(), kDigestSize);
}

// ---- Window documents ------------------------------------------------------------

namespace {

// The window stands for its file: the proxy the title bar offers.
void SetPortfolioProxy(WindowRef window, const std::string& path)
{
    // A file that cannot be referenced leaves the window without a new proxy; callers are not
    // told, as nothing else depends on it.
    FSRef file{};
    if (FSPathMakeRef(path, &file) == noErr)
        SetWindowProxyFSRef(window, &file);
}

}  // namespace

std::string PortfolioDisplayName(const std::string& path)
{
    const std::filesystem::path p(path);
    // Only the last extension goes: "My.Stocks.folio" shows as "My.Stocks", and a name without an
    // extension is shown whole.
    return p.has_extension() ? p.stem().string() : p.filename().string();
}

void KeepPortfolioBoundsOnScreen(Rect* bounds, const Rect& available)
{
    if (!bounds)
        return;
    // With the area's bottom at 1000, a top of 981 is out of reach and 980 is not. Width and
    // height are taken before the rectangle is overwritten: a window 600 wide and 400 high becomes
    // top 25, left 5, bottom 425, right 605.
    if (bounds->top > available.bottom - 20 || bounds->left > available.right) {
        const int width = bounds->width(), height = bounds->height();
        *bounds = Rect{25, 5, int16_t(25 + height), int16_t(5 + width)};
    }
    *bounds = KeepWindowFrameInArea(*bounds, available);
}

void SetPortfolioScreenAreaProvider(std::function<Rect()> provider)
{
    // While this is empty, OpenTickerWindowDocument uses GetMainScreenAvailableBounds instead.
    sScreenAreaProvider = std::move(provider);
}

void SetPortfolioAddNewAlertHook(AddNewAlertProc proc)
{
    sAddNewAlert = proc;
}

Boolean ConvertLegacyPortfolioAlert(const PortfolioEntry& entry, const char* symbol, AlertEntryRec* alert)
{
    // Offsets inside the legacy area (the holding's 274 on).
    const unsigned char* legacy = entry.legacy;
    // The numbers are offsets in the holding, so subtracting 274 gives the place in the area: the
    // active flag is at 4, the trigger at 10, the name at 14. The parameters start at 46, and
    // their 128 bytes end exactly at the area's 174.
    const UInt8 isActive = legacy[278 - kLegacyAlertOffset];
    const UInt16 nown = bytes::GetU16(legacy + 280 - kLegacyAlertOffset);
    const UInt16 verb = bytes::GetU16(legacy + 282 - kLegacyAlertOffset);
    const float trigger = bytes::GetF32(legacy + 284 - kLegacyAlertOffset);
    const unsigned char* actionName = legacy + 288 - kLegacyAlertOffset;
    const unsigned char* parameters = legacy + 320 - kLegacyAlertOffset;
    // The active flag plays no part here: an alert that is switched off but has a kind, direction
    // or trigger is still converted.
    if (nown == 0 && verb == 0 && trigger == 0)
        return false;
    // The script must be a file of the alert scripts folder, nothing else.
    const std::string name(reinterpret_cast<const char*>(actionName + 1), actionName[0] <= 31 ? actionName[0] : 0);
    // The name is a Pascal string in 32 bytes, so its length byte may be at most 31. An empty name
    // is allowed and means an alert without a script; a backslash is refused in addition to what
    // IsSafeFileName rejects.
    if (actionName[0] > 31 || (!name.empty() && (!IsSafeFileName(name) || name.find('\\') != std::string::npos)))
        return false;
    // With a null `alert` the function only answers whether there is something to convert.
    if (!alert)
        return true;
    std::memset(alert, 0, sizeof *alert);
    std::snprintf(alert->Symbol, sizeof alert->Symbol, "%.*s", kMaxSymbolLength, symbol ? symbol : "");
    alert->IsActive = isActive;
    alert->Nown = nown;
    alert->Verb = verb;
    alert->TriggerPoint = trigger;
    // Copied without a terminator; the bytes behind the name are still zero from the memset above.
    std::memcpy(alert->ActionName, name.data(), name.size());
    std::memcpy(alert->Parameters, parameters, 128);
    return true;
}

OSStatus SaveTickerWindow(WindowRef window, ConstStr255Param cancelLabel)
{
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    if (!tw)
        return paramErr;
    // A window that has no document record yet gets a default one, since everything below writes
    // into it.
    if (!tw->document)
        if (const OSStatus err = CreateDefaultTickerWindowDocument(tw); err != noErr)
            return err;

    // Only a window without a file asks for one. Cancelling returns the dialog's status before
    // anything in the window has changed except a default document just created.
    if (!tw->documentAlias) {
        FSSpec spec{};
        Boolean replacing = false;
        if (const OSErr err = SaveFileDialog("Portfolio.folio", "folio", 'TEXT', 'Lksp', &spec, &replacing, cancelLabel);
            err != noErr)
            return err;
        std::string path;
        if (const OSStatus err = FSpGetPath(spec, &path); err != noErr)
            return err;
        AliasHandle alias = NewAlias(path);
        if (!alias)
            return paramErr;
        tw->documentAlias = alias;
        SetWindowTitle(window, PortfolioDisplayName(path));
        SetPortfolioProxy(window, path);
    }
    const std::string path = AliasPath(tw->documentAlias);

    tw->document->bounds = GetWindowBounds(window);
    // The live sort and column layout belong to the list view, so they are copied into the current
    // tab's record before encoding. The other tabs are saved from their records as they stand.
    if (TabRec* current = GetCurrentTabRec(tw); current && tw->browser && IsValidListViewRef(tw->browser)) {
        current->sortProperty = GetListViewSortProperty(tw->browser);
        current->sortOrder = GetListViewSortOrder(tw->browser);
        GetColmunsMetrics(tw, current);
    }
    // A password read in the clear from an older document goes out hashed.
    if (HasPortfolioPassword(tw->document->password) && !IsHashedPortfolioPassword(tw->document->password)) {
        // The clear text is copied out first because SetPortfolioPassword wipes the field before
        // it hashes.
        const std::string clear(reinterpret_cast<const char*>(tw->document->password + 1), tw->document->password[0]);
        SetPortfolioPassword(tw->document->password, clear);
    }
    for (short i = 0; i < tw->document->tabCount; ++i)
        GetTabRec(tw, i)->symbolCount = CountRows(*GetTabRowList(tw, i));

    // The whole document is encoded in memory before the file is touched. The modified mark is
    // cleared only after the write has succeeded, so a failed save leaves it as it was.
    const std::vector<unsigned char> bytes = EncodePortfolioDocument(ContentsOfWindow(tw));
    if (const OSStatus err = WriteFileAtomically(path, bytes.data(), bytes.size()); err != noErr)
        return err;
    SetWindowModified(window, false);
    return noErr;
}

OSStatus OpenTickerWindowDocument(const FSRef* file)
{
    if (!file)
        return paramErr;
    const std::string path(file->path, strnlen(file->path, sizeof file->path));
    if (WindowShowingDocument(path))
        return noErr;
    // Larger than any portfolio (some 11,000 rows): refused before it is
    // read, rather than taking gigabytes and a window of that many rows.
    CatalogInfo info;
    // If the size cannot be found out, this check is passed over and ReadFileBytes below gives the
    // status. Links are followed so that the size is the target's.
    if (GetCatalogInfo(path, Links::Follow, &info) == noErr && info.dataLength > kMaxPortfolioDocumentSize) {
        StopAlert("The portfolio \"" + PortfolioDisplayName(path) + "\" cannot be opened.",
                  "The document is larger than 16 MB, more than any portfolio holds.");
        return kPortfolioDamagedErr;
    }
    std::vector<unsigned char> data;
    if (const OSStatus err = ReadFileBytes(path, data); err != noErr)
        return err;

    PortfolioDocumentContents contents;
    const OSStatus decoded = DecodePortfolioDocument(data.data(), data.size(), &contents);
    // Answers noErr because the user has already been told by the window; an error would make the
    // caller treat it as a failure.
    if (decoded == kPortfolioTooOldErr) {
        ShowVersionTooOldWindow();
        return noErr;
    }
    if (decoded != noErr) {
        StopAlert("The portfolio \"" + PortfolioDisplayName(path) + "\" cannot be opened.",
                  "The document is damaged: its tabs or rows do not fit the file.");
        return decoded;
    }
    TickerWindowDocumentRec& header = contents.header;
    // Asked before any window is made, so a wrong or cancelled password leaves nothing to undo.
    if (HasPortfolioPassword(header.password) && !DoPortfolioPasswordDialog(file, header.password))
        return kPortfolioPasswordNotGivenErr;
    // Whatever the file says, the window fits the screen it is put on.
    KeepPortfolioBoundsOnScreen(&header.bounds, sScreenAreaProvider ? sScreenAreaProvider()
                                                                    : GetMainScreenAvailableBounds());

    WindowRef window = NewTickerWindow(&header.bounds, false);
    TickerWindowStruct* tw = GetTickerWindowStruct(window);
    if (!tw)
        return kPortfolioWindowNotCreatedErr;
    // The content goes exactly where it was saved (moving a window places
    // its frame), so that reopening and saving never shifts it.
    SetWindowBounds(window, header.bounds);
    // Set before the rows go in; both ways out from here on, the failure branch and the end of the
    // function, must clear it again.
    tw->flags |= kTickerWindowLoadingFlag;
    DrawLockIconInRoundButton(window, HasPortfolioPassword(header.password));
    SetControlValueByID(window, 'Rdio', 0, header.fontSize == kNormalRowFontSize ? 1 : 2);

    // The window is built with its first tab current and moves to the saved one only after all
    // tabs are filled. The decoder has already checked that this index is below the tab count.
    const short currentTab = header.currentTab;
    header.currentTab = 0;
    tw->document = NewTickerWindowDocument(header);
    bool failed = !tw->document;
    bool converted = false;
    for (size_t t = 0; !failed && t < contents.tabs.size(); ++t) {
        PortfolioDocumentTab& tab = contents.tabs[t];
        // The slot starts empty, and the rows are added one by one below; the decoded count would
        // otherwise describe rows not there yet.
        tab.tab.symbolCount = 0;
        if (AddTickerWindowTabSlot(tw, &tab.tab) != noErr) {
            failed = true;
            break;
        }
        // The list view is made once, when the first tab slot exists, and serves the later tabs
        // too.
        if (!tw->browser && InitTickerWindowDataBrowserControl(tw) != noErr) {
            failed = true;
            break;
        }
        // The rows go in unsorted and are sorted once below, by symbol as a
        // new list is, then by the tab's own column: the same order as
        // placing each row as it came, without a search per row.
        const FourCC listSort = GetListViewSortProperty(tw->browser);
        if (t == 0)
            SetListViewSortProperty(tw->browser, 0);
        for (SymbolInfo& row : tab.rows) {
            if (contents.fileVersion == kFirstReadableVersion) {
                AlertEntryRec alert;
                if (ConvertLegacyPortfolioAlert(row.entry, row.symbol, &alert)) {
                    converted = true;
                    if (sAddNewAlert)
                        sAddNewAlert(&alert);
                }
                std::memset(row.entry.legacy, 0, sizeof row.entry.legacy);
            }
            // Each row gets a holding of its own, even an all-zero one. This break leaves only the
            // row loop; the outer loop then ends on its own test of `failed`.
            PortfolioEntry* holding = NewPortfolioEntry();
            if (!holding) {
                failed = true;
                break;
            }
            *holding = row.entry;
            // Room for the two characters the engine's normalisation may add.
            char symbol[kSymbolFieldSize + 2] = {};
            std::memcpy(symbol, row.symbol, strnlen(row.symbol, kMaxSymbolLength));
            // Compared before narrowing: 12 stays 12 and 13 becomes 0, whereas 65,537 cast
            // straight to a 16-bit short would pass as type 1.
            const short type = row.tickerType <= UInt32(kLastIntradayTickType) ? short(row.tickerType) : 0;
            RegisterAndAddQuoteToList(window, symbol, type, 1, short(t), holding);
        }
        if (t == 0 && tw->browser)
            SetListViewSortProperty(tw->browser, listSort);
    }
    if (failed) {
        // The partly filled window is closed rather than shown. It has not been tied to the file
        // yet, as documentAlias is set only further down.
        tw->flags &= ~kTickerWindowLoadingFlag;
        SetWindowModified(window, false);
        SendWindowCloseRequest(window);
        return memFullErr;
    }
    SetPortfolioTabControl(tw);
    // Only the first tab's sort is applied here, as it is the current one during loading; 0 in
    // either field means that the file gave no column or no order.
    if (const TabRec* first = GetTabRec(tw, 0); first && tw->browser) {
        if (first->sortProperty && first->sortOrder) {
            // The order set while nothing sorts, then one sort by the column
            // in that order: ties keep the symbol order, as sorting by the
            // column and then again in its order left them.
            SetListViewSortProperty(tw->browser, 0);
            SetListViewSortOrder(tw->browser, ListSortOrder(first->sortOrder));
            SetListViewSortProperty(tw->browser, first->sortProperty);
        } else if (first->sortProperty) {
            SetListViewSortProperty(tw->browser, first->sortProperty);
        } else if (first->sortOrder) {
            SetListViewSortOrder(tw->browser, ListSortOrder(first->sortOrder));
        }
    }
    if (currentTab == 0)
        DrawTickerWindow(window, true);
    else
        SwitchToPortfolioTab(tw, currentTab);

    SetWindowTitle(window, PortfolioDisplayName(path));
    // From here on SaveTickerWindow writes to this path without asking. Should the alias fail, the
    // window stays open and its next save asks for a file.
    tw->documentAlias = NewAlias(path);
    SetPortfolioProxy(window, path);
    ShowWindow(window);
    // Set after the loading, so marks left by adding rows do not count. A file of any version but
    // 10 opens as modified, since saving would rewrite it in the version-10 layout.
    SetWindowModified(window, contents.fileVersion != kTickerDocumentVersion || converted);
    tw->flags &= ~kTickerWindowLoadingFlag;
    return noErr;
}

Boolean DoPortfolioPasswordDialog(const FSRef* document, ConstStr255Param password)
{
    PasswordDialogState state;
    state.stored = password;
    // A dialog that cannot be made answers false, so a protected document stays closed.
    if (CreateWindowFromNib(MainNib(), "PortfolioPasswordWindow", &state.window) != noErr)
        return false;
    WindowRef window = state.window;
    HideControlBySigAndID(window, 'Chng', 0, true);
    const std::string name =
        document ? PortfolioDisplayName(std::string(document->path, strnlen(document->path, sizeof document->path)))
                 : std::string();
    SetControlCString(window, 'STxt', 0, name.c_str());
    InstallEventHandler(
        GetWindowEventTarget(window),
        [&state](EventHandlerCallRef, Event& event) -> OSStatus {
            const auto command = GetCommandFromEvent(event);
            if (!command)
                return eventNotHandledErr;
            switch (command->commandID) {
            case 'ok  ':
            case 'Chng': {
                // Counted before the comparison. A miss puts the number of tries in the text that
                // first showed the document's name; the fourth miss also ends the loop with the
                // result still false.
                ++state.attempts;
                ControlRef field = nullptr;
                GetControlBySigAndID(state.window, 'PTxt', 0, &field);
                const std::string typed = GetControlPasswordText(field);
                if (PortfolioPasswordMatches(state.stored, typed)) {
                    state.result = true;
                    QuitAppModalLoopForWindow(state.window);
                    return noErr;
                }
                SetControlCString(state.window, 'STxt', 0, std::to_string(state.attempts).c_str());
                SysBeep();
                if (state.attempts >= kMaxPasswordAttempts)
                    QuitAppModalLoopForWindow(state.window);
                return noErr;
            }
            case 'not!':
                QuitAppModalLoopForWindow(state.window);
                return noErr;
            default:
                return eventNotHandledErr;
            }
        },
        {{kEventClassCommand, kEventCommandProcess}});
    ControlRef field = nullptr;
    if (GetControlBySigAndID(window, 'PTxt', 0, &field) == noErr)
        SetKeyboardFocus(field);
    // Blocks until the handler quits the loop, so the state on this stack outlives each use the
    // handler makes of it here.
    RunAppModalLoopForWindow(window);
    // The handler holds the state by reference: the window goes before it.
    if (IsValidWindowRef(window))
        DisposeWindow(window);
    return state.result;
}

AliasHandle GetAliasToTickerWindow(WindowRef window)
{
    // Hands out the window's own pointer, not a copy: the caller must not free it.
    const TickerWindowStruct* tw = GetTickerWindowStruct(window);
    return tw ? tw->documentAlias : nullptr;
}

void InstallPortfolioDocumentServices()
{
    // Code that goes through gPortfolioServices reaches saving and opening only after this has
    // run.
    gPortfolioServices.saveTickerWindow = SaveTickerWindow;
    gPortfolioServices.openTickerWindowDocument = OpenTickerWindowDocument;
}
