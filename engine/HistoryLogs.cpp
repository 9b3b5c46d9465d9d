// Daily and option history log lines: writers, readers and the table walk.
#include "engine/HistoryLogs.h"

#include "engine/EngineServices.h"
#include "engine/TickLog.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Turns daily bars and option quotes into tab-separated log lines and back. The writers build a
// whole line in a local buffer and hand it to fwrite in one call. The daily reader takes a line
// from ReadLogLine and parses it with a moving cursor, while the option reader goes through the
// file by characters and scans the numbers from memory. The table walk and the last-line reader
// rest on that option reader. Reading moves the FILE's position, so the order of calls decides
// which record comes next.
constexpr int kLineCapacity = kTickLogLineSize;

bool IsLineEnd(int c)
{
    return c == '\r' || c == '\n';
}

// Returns the place after the last digit, so that calls can be chained; no NUL is written.
char* Unsigned(char* out, char* end, UInt32 value)
{
    return std::to_chars(out, end, value).ptr;
}

// Widening the float to double is exact, so 0.5 comes out as 0.500 for three decimals. The fixed
// format keeps exponents out of the log, which ScanFloat would not take.
char* Fixed(char* out, char* end, float value, int decimals)
{
    return std::to_chars(out, end, double(value), std::chars_format::fixed, decimals).ptr;
}

// Stops at the NUL or at the field's size, whichever comes first, so a symbol that fills its field
// needs no NUL. What does not fit before end is cut off.
char* Text(char* out, char* end, const char* text, size_t field)
{
    const size_t n = std::min<size_t>(strnlen(text, field), size_t(end - out));
    std::memcpy(out, text, n);
    return out + n;
}

// Steps over one character, whatever it is, but stays on a NUL, so a line with too few fields
// leaves the cursor at its end.
void SkipSeparator(char** cursor)
{
    if (**cursor)
        ++*cursor;
}

// What fscanf's "%lu" and "%f" take, at a line held in memory: blanks,
// then a number that must have at least one digit.
bool ScanUnsigned(const char*& c, const char* end, UInt32* value)
{
    while (c < end && (*c == ' ' || *c == '\t'))
        ++c;
    // A number beyond 32 bits is an error here as well as a missing one, and in both cases neither
    // value nor the cursor changes.
    const auto [next, ec] = std::from_chars(c, end, *value);
    if (ec != std::errc())
        return false;
    c = next;
    return true;
}

bool ScanFloat(const char*& c, const char* end, float* value)
{
    while (c < end && (*c == ' ' || *c == '\t'))
        ++c;
    // from_chars does not take a leading plus sign, though fscanf does.
    if (c < end && *c == '+')
        ++c;
    const auto [next, ec] = std::from_chars(c, end, *value, std::chars_format::fixed);
    if (ec != std::errc())
        return false;
    c = next;
    return true;
}

// Takes any character, so the option reader passes over separators without comparing them with a
// tab.
bool ScanChar(const char*& c, const char* end, char* value)
{
    if (c >= end)
        return false;
    *value = *c++;
    return true;
}

// What the symbol check lets into a symbol ("^DJI", "BRK.B", "BF-B"):
// printable ASCII without blanks or commas.
bool IsWordChar(int c)
{
    return c > ' ' && c < 0x7F && c != ',';
}

}  // namespace

bool DailyHistoryLogName(const char* symbol, char* name, size_t size)
{
    // The length scan stops at the field size, so a symbol field without a NUL is not read beyond
    // its end.
    if (!symbol || strnlen(symbol, kSymbolFieldSize) > kMaxSymbolLength)
        return false;
    // snprintf returns the length the full name needs, so a name cut to size gives false. A
    // negative result becomes a huge size_t and gives false too.
    return size_t(std::snprintf(name, size, "%s_Hist.log", symbol)) < size;
}

bool OptionHistoryLogName(const char* symbol, char* name, size_t size)
{
    if (!symbol || strnlen(symbol, kSymbolFieldSize) > kMaxSymbolLength)
        return false;
    return size_t(std::snprintf(name, size, "%s_Option_Hist.log", symbol)) < size;
}

// ---- Daily lines -------------------------------------------------------------

size_t FormatDailyLogLine(const GenericTickRec* tick, char* line)
{
    char* end = line + kTickLogLineSize - 1;
    char* out = Unsigned(line, end, tick->time);
    // price holds the close and stands fourth, before the change: a day of 10, 11, 9.5 and 10.5
    // gives 10.000, 11.000, 9.500, 10.500 and 0.500.
    for (float value : {float(tick->dayOpen), float(tick->dayHigh), float(tick->dayLow), float(tick->price),
                        float(tick->dayChange)}) {
        *out++ = '\t';
        out = Fixed(out, end, value, 3);
    }
    *out++ = '\t';
    out = Unsigned(out, end, tick->volume);
    *out++ = '\n';
    *out = 0;
    return size_t(out - line);
}

OSErr WriteHistoricalTickerToFile(FILE* file, GenericTickRec* tick)
{
    // A missing file or tick counts as nothing to do, not as an error.
    if (!file || !tick)
        return noErr;
    char line[kLineCapacity];
    std::fwrite(line, 1, FormatDailyLogLine(tick, line), file);
    return noErr;
}

Boolean GetEndOfDayTickFromFile(FILE* file, GenericTickRec* tick)
{
    char line[kLineCapacity];
    if (!file || !tick)
        return 1;
    // A line with a number out of its type's range is passed over.
    for (bool bad = true; bad;) {
        if (!ReadLogLine(file, line))
            return 1;
        // The flag gathers over all seven numbers of one line and is cleared for the next. The
        // numbers go straight into the tick, so after a return of 1 it may hold values of a line
        // that was passed over.
        bad = false;
        char* c = line;
        tick->time = ParseUInt32(&c, &bad);
        SkipSeparator(&c);
        tick->dayOpen = ParseFloat(&c, &bad);
        SkipSeparator(&c);
        tick->dayHigh = ParseFloat(&c, &bad);
        SkipSeparator(&c);
        tick->dayLow = ParseFloat(&c, &bad);
        SkipSeparator(&c);
        tick->price = ParseFloat(&c, &bad);
        SkipSeparator(&c);
        tick->dayChange = ParseFloat(&c, &bad);
        SkipSeparator(&c);
        tick->volume = ParseUInt32(&c, &bad);
    }
    // Each day is also a bar.
    tick->intraQuoteLow = tick->dayLow;
    tick->intraQuoteHigh = tick->dayHigh;
    tick->intraQuoteOpen = tick->dayOpen;
    return 0;
}

// ---- Option lines ------------------------------------------------------------

size_t FormatOptionLogLine(const GenericOptionTickRec* option, char* line)
{
    char* end = line + kTickLogLineSize - 1;
    char* out = Unsigned(line, end, option->time);
    *out++ = '\t';
    out = Text(out, end, option->symbol, sizeof option->symbol);
    *out++ = '\t';
    out = Text(out, end, option->optionSymbol, sizeof option->optionSymbol);
    *out++ = '\t';
    *out++ = option->callPut;
    *out++ = '\t';
    // The strike has two decimals where the other prices have three.
    out = Fixed(out, end, option->strike, 2);
    *out++ = '\t';
    out = Fixed(out, end, option->underlyingPrice, 3);
    *out++ = '\t';
    out = Unsigned(out, end, option->expiration);
    for (float value : {float(option->price), float(option->bid), float(option->ask), float(option->change)}) {
        *out++ = '\t';
        out = Fixed(out, end, value, 3);
    }
    *out++ = '\t';
    out = Unsigned(out, end, option->volume);
    *out++ = '\t';
    out = Unsigned(out, end, option->openInterest);
    *out++ = '\n';
    *out = 0;
    return size_t(out - line);
}

OSErr WriteOptionTickerToFile(FILE* file, GenericOptionTickRec* option)
{
    if (!file || !option)
        return noErr;
    char line[kLineCapacity];
    std::fwrite(line, 1, FormatOptionLogLine(option, line), file);
    return noErr;
}

int ReadWord(FILE* file, char* word, size_t wordSize)
{
    size_t n = 0;
    bool tooLong = false;
    int c;
    while ((c = std::fgetc(file)) != EOF && IsWordChar(c)) {
        // One byte is kept for the NUL, so a 12-byte field takes 11 characters. A longer word is
        // still read to its end, which leaves the file after the separator and not inside the
        // word.
        if (n + 1 < wordSize)
            word[n++] = char(c);
        else
            tooLong = true;
    }
    if (wordSize)
        word[n] = 0;
    // The answer for a long word and EOF are both negative, so callers catch either with one test
    // for less than zero.
    return tooLong ? kReadWordTooLong : c;
}

OSErr GetOptionTickerFromFile(FILE* file, GenericOptionTickRec* option)
{
    if (!file || !option)
        return paramErr;
    // "%lu%c": blanks and line ends before the time are passed over.
    int c;
    // This also passes over the LF of a CR LF pair, since the previous read stops right after the
    // CR.
    while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
    }
    if (c == EOF || !std::isdigit(c))
        return kOptionLineErr;
    // A time past 32 bits is unreadable, never wrapped.
    uint64_t time = 0;
    while (c != EOF && std::isdigit(c)) {
        // The test after each digit keeps the 64-bit sum from overflowing: 4294967295 passes,
        // 4294967296 ends the read.
        time = time * 10u + uint64_t(c - '0');
        if (time > UINT32_MAX)
            return kOptionLineErr;
        c = std::fgetc(file);
    }
    if (c == EOF)
        return kOptionLineErr;
    // Time and both symbols are stored before the rest of the line is checked, so a failed read
    // can leave them changed.
    option->time = UInt32(time);

    const int afterSymbol = ReadWord(file, option->symbol, sizeof option->symbol);
    // The second word is read only when the first one was whole; its error is passed on otherwise.
    const int afterOption = afterSymbol < 0 ? afterSymbol : ReadWord(file, option->optionSymbol, sizeof option->optionSymbol);
    if (afterSymbol < 0 || afterOption < 0)
        return kOptionLineErr;

    // The rest of the line, its line end included.
    char rest[kLineCapacity];
    size_t n = 0;
    while ((c = std::fgetc(file)) != EOF) {
        if (n == sizeof rest) {
            // Longer than any option line: the log is damaged (or never
            // ends a line); the read stops at its end.
            std::fseek(file, 0, SEEK_END);
            return kOptionLineErr;
        }
        rest[n++] = char(c);
        if (IsLineEnd(c))
            break;
    }
    // The buffer has no NUL, so each scan is bounded by end.
    const char* p = rest;
    const char* end = rest + n;
    char separator;
    float strike, underlying, price, bid, ask, change;
    UInt32 expiration, volume, openInterest;
    char callPut;
    // The last ScanChar asks for a character after the open interest. Without it a line cut off at
    // the end of the file, say 12 of 1234, would pass as whole.
    const bool whole = ScanChar(p, end, &callPut) && ScanChar(p, end, &separator) && ScanFloat(p, end, &strike) &&
                       ScanChar(p, end, &separator) && ScanFloat(p, end, &underlying) &&
                       ScanChar(p, end, &separator) && ScanUnsigned(p, end, &expiration) &&
                       ScanChar(p, end, &separator) && ScanFloat(p, end, &price) && ScanChar(p, end, &separator) &&
                       ScanFloat(p, end, &bid) && ScanChar(p, end, &separator) && ScanFloat(p, end, &ask) &&
                       ScanChar(p, end, &separator) && ScanFloat(p, end, &change) &&
                       ScanChar(p, end, &separator) && ScanUnsigned(p, end, &volume) &&
                       ScanChar(p, end, &separator) && ScanUnsigned(p, end, &openInterest) &&
                       ScanChar(p, end, &separator);
    if (!whole)
        return kOptionLineErr;
    // The values waited in locals until the whole line was read, so these ten fields change
    // together or not at all.
    option->callPut = callPut;
    option->strike = strike;
    option->underlyingPrice = underlying;
    option->expiration = expiration;
    option->price = price;
    option->bid = bid;
    option->ask = ask;
    option->change = change;
    option->volume = volume;
    option->openInterest = openInterest;
    return noErr;
}

OSErr GetEndOfDayOptionTickFromFile(FILE* file, GenericOptionTickRec* option)
{
    return GetOptionTickerFromFile(file, option);
}

OSErr GetEndOfDayOptionTickInTickRoom(FILE* file, GenericTickRec* optionTickRoom)
{
    if (!optionTickRoom)
        return paramErr;
    GenericOptionTickRec option;
    // The record is copied out, read and copied back, because the room is declared as another
    // type. It goes back after a failed read too. GenericTickRec must be at least as large as the
    // option record.
    std::memcpy(&option, optionTickRoom, sizeof option);
    const OSErr err = GetOptionTickerFromFile(file, &option);
    std::memcpy(static_cast<void*>(optionTickRoom), &option, sizeof option);
    return err;
}

OSErr ReadOptionsTableFromFile(FILE* file, Ptr* table, UInt32 expiration)
{
    if (!file || !table)
        return paramErr;
    GenericOptionTickRec option{};
    for (;;) {
        // A line that cannot be read ends the search with its error; it is not skipped.
        if (OSErr err = GetOptionTickerFromFile(file, &option))
            return err;
        if (option.expiration == expiration)
            break;
    }
    // Gathered first, so the table grows whole or not at all.
    std::vector<GenericOptionTickRec> records;
    // From here on the quote time marks the table, and the expiration is not compared again.
    const UInt32 t0 = option.time;
    long position = std::ftell(file);
    for (size_t count = 0;; ++count) {
        if (option.time != t0) {
            // The line just read belongs to the next table, so the file goes back to its start for
            // the next call.
            std::fseek(file, position, SEEK_SET);
            break;
        }
        // The side comes from the position in the table and replaces the letter read from the
        // line: records 0, 2 and 4 are calls, 1, 3 and 5 puts.
        option.callPut = count % 2 == 0 ? 'C' : 'P';
        records.push_back(option);
        position = std::ftell(file);
        // End of file or an unreadable line closes the table with what was gathered so far, and
        // that still counts as success.
        if (GetOptionTickerFromFile(file, &option) != noErr)
            break;
    }
    // The old size is taken down to whole records.
    const size_t old = OptionTableCount(*table) * kOptionTickRecSize;
    // SetPtrSize gets the address of the pointer, so *table must be read again afterwards. If it
    // fails, nothing is appended although the file has moved on.
    if (OSErr err = SetPtrSize(table, old + records.size() * kOptionTickRecSize))
        return err;
    std::memcpy(*table + old, records.data(), records.size() * kOptionTickRecSize);
    return noErr;
}

OSErr ReadLastOptionsQuoteFromFile(FILE* file, GenericOptionTickRec* option)
{
    if (!file || !option)
        return paramErr;
    // The option is read in a tick's room because ReadLastTickOfFile takes a tick. The caller's
    // record is written only when that read succeeds.
    GenericTickRec room{};
    std::memcpy(static_cast<void*>(&room), option, sizeof *option);
    // ReadLastTickOfFile reads the last line through the option reader of
    // the engine's services.
    if (!gEngineServices.getEndOfDayOptionTickFromFile)
        gEngineServices.getEndOfDayOptionTickFromFile = GetEndOfDayOptionTickInTickRoom;
    const OSErr err = ReadLastTickOfFile(file, &room, true);
    if (err == noErr)
        std::memcpy(option, &room, sizeof *option);
    return err;
}
