// Strings, numbers and small utilities.
#include "foundation/Strings.h"

#include "toolbox/Dialogs.h"
#include "toolbox/System.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Converts between length-prefixed and NUL-terminated strings, scans text, does modular index
// arithmetic and passes keyboard, menu, browser and beep requests on to the toolbox. The string
// converters work in the caller's buffers and allocate nothing, so the caller must provide the
// room. The functions keep no state between calls except the debug sink, which SetDebugLogSink
// sets and DebugLog reads on each line.
char* P2C(StringPtr s)
{
    if (!s)
        return nullptr;
    const unsigned len = s[0];
    std::memmove(s, s + 1, len);
    s[len] = 0;
    return reinterpret_cast<char*>(s);
}

StringPtr C2P(char* s)
{
    if (!s)
        return nullptr;
    size_t len = std::strlen(s);
    if (len > 255)
        len = 255;
    // The ranges overlap, hence memmove. The length byte takes the place of the NUL, so "abc"
    // needs 4 bytes in either form; the result has no NUL.
    std::memmove(s + 1, s, len);
    s[0] = char(len);
    return reinterpret_cast<StringPtr>(s);
}

StringPtr PStrCopy(ConstStr255Param src, StringPtr dst)
{
    std::memmove(dst, src, size_t(src[0]) + 1);
    return dst;
}

char* CopyPStringToCString(ConstStr255Param src, char* dst)
{
    // The length is read before the move, which would overwrite it if dst is src. dst needs room
    // for the length plus one, at most 256 bytes.
    const unsigned len = src[0];
    std::memmove(dst, src + 1, len);
    dst[len] = 0;
    return dst;
}

StringPtr CopyCStringToPString(const char* src, StringPtr dst)
{
    size_t len = std::strlen(src);
    if (len > 255)
        len = 255;
    std::memmove(dst + 1, src, len);
    dst[0] = uint8_t(len);
    return dst;
}

char* UpperCaseString(char* s)
{
    if (!s)
        return s;
    for (char* p = s; *p; ++p)
        if (*p >= 'a' && *p <= 'z')
            *p = char(*p - 'a' + 'A');
    return s;
}

static bool IsWhite(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

const char* EatWhite(const char* s)
{
    while (IsWhite(*s))
        ++s;
    return s;
}

const char* EatNonNumbers(const char* s)
{
    // A minus sign is skipped like any other non-digit: "-12" yields "12". Without digits the
    // result points at the NUL.
    while (*s && !(*s >= '0' && *s <= '9'))
        ++s;
    return s;
}

const char* SymbolFromList(const char* list, char* symbol, size_t symbolSize)
{
    const char* p = EatWhite(list);
    size_t n = 0;
    while (*p && *p != ' ' && *p != ',') {
        if (symbolSize && n + 1 < symbolSize)
            symbol[n++] = *p;
        // Advances even when the symbol is full, so the tail of a cut symbol is not returned as
        // the next one.
        ++p;
    }
    if (symbolSize)
        symbol[n] = 0;
    // Steps over one separator only. From "A, B" the rest is " B", whose blank the next call eats;
    // "A,,B" gives an empty symbol in between.
    return *p ? p + 1 : p;
}

char* Macfgets(char* buffer, int size, FILE* file)
{
    if (!buffer || size <= 0 || !file)
        return nullptr;
    int n = 0;
    int c = EOF;
    // The room is checked before a character is read, so a line longer than the buffer loses
    // nothing and continues in the next call.
    while (n < size - 1 && (c = std::fgetc(file)) != EOF) {
        if (c == '\r' || c == '\n')
            break;
        buffer[n++] = char(c);
    }
    buffer[n] = 0;
    // An empty line leaves the line end in c and returns "", while a last line without a line end
    // still has n > 0 and is returned.
    if (n == 0 && c == EOF)
        return nullptr;
    return buffer;
}

void GetLine(const char* src, char* dst, size_t dstSize)
{
    if (!dstSize)
        return;
    size_t n = 0;
    while (src[n] && src[n] != '\r' && src[n] != '\n' && n + 1 < dstSize) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = 0;
}

short AddWithMod(short a, short b, short m)
{
    if (m <= 0)
        return 0;
    const int r = (int(a) + int(b)) % m;
    return short(r < 0 ? r + m : r);
}

short MinusWithMod(short a, short b, short m)
{
    if (m <= 0)
        return 0;
    // The remainder takes the sign of the dividend, so a negative one is moved up by m: 2 - 5 with
    // m = 4 gives -3, then 1.
    const int r = (int(a) - int(b)) % m;
    return short(r < 0 ? r + m : r);
}

long MIN(long a, long b)
{
    return int32_t(a) < int32_t(b) ? a : b;
}

long MAX(long a, long b)
{
    return int32_t(a) > int32_t(b) ? a : b;
}

float PIN(float x, float lo, float hi)
{
    // The upper limit is tested first and wins if the limits are crossed. A NaN fails both tests
    // and comes back unchanged.
    if (x >= hi)
        return hi;
    if (x <= lo)
        return lo;
    return x;
}

void Swap32(UInt32* a, UInt32* b)
{
    const UInt32 t = *a;
    *a = *b;
    *b = t;
}

OSStatus MySetPtrSize(void** block, size_t oldSize, size_t newSize)
{
    if (!block)
        return paramErr;
    // At least one byte is requested, so that a null result means failure even for newSize 0.
    void* fresh = std::calloc(newSize ? newSize : 1, 1);
    if (!fresh)
        return memFullErr;
    if (*block)
        std::memcpy(fresh, *block, oldSize < newSize ? oldSize : newSize);
    // The old block is freed only after its bytes are copied; it must come from the malloc family
    // or be null.
    std::free(*block);
    *block = fresh;
    return noErr;
}

Boolean IsPressed(unsigned short keyCode)
{
    using toolbox::ModifierKey;
    switch (keyCode) {
    case kVirtualCommandKey: return toolbox::IsModifierKeyDown(ModifierKey::Command);
    case kVirtualShiftKey: return toolbox::IsModifierKeyDown(ModifierKey::Shift);
    case kVirtualOptionKey: return toolbox::IsModifierKeyDown(ModifierKey::Option);
    case kVirtualControlKey: return toolbox::IsModifierKeyDown(ModifierKey::Control);
    default: return toolbox::IsVirtualKeyDown(keyCode);
    }
}

void SetMenuItemChoice(toolbox::MenuRef menu, short chosen, short first, short last)
{
    for (short i = first; i <= last; ++i)
        toolbox::SetMenuItemMark(menu, i, i == chosen ? toolbox::kCheckMark : toolbox::kNoMark);
}

void SetMenuItemMark(MenuCommand command, short mark)
{
    toolbox::SetMenuCommandMark(command, char(mark));
}

void SetMenuCheckMarkByCommand(MenuCommand base, short chosen, short first, short last)
{
    for (short v = first; v <= last; ++v) {
        // The tens digit goes into the second-lowest byte and the ones digit into the lowest: v =
        // 23 gives base + 2 * 256 + 3 = base + 515.
        const MenuCommand command = base + MenuCommand(v / 10) * 256 + MenuCommand(v % 10);
        toolbox::SetMenuCommandMark(command, v == chosen ? toolbox::kCheckMark : toolbox::kNoMark);
    }
}

OSStatus LaunchURL(const char* url)
{
    return url ? toolbox::OpenURLInBrowser(url) : paramErr;
}

void MakeMeTheFrontProcess()
{
    toolbox::BringApplicationToFront();
}

void MySysBeep(short)
{
    toolbox::SysBeep();
}

void MyDebugStr(ConstStr255Param) {}
namespace {
DebugLogSink sDebugLogSink = nullptr;
}

void SetDebugLogSink(DebugLogSink sink)
{
    sDebugLogSink = sink;
}

void DebugLog(const char* text, long length, long)
{
    if (!text)
        return;
    // Callers pass the length + 1 or 0; the line ends at the NUL either way.
    const size_t n = length > 0 ? strnlen(text, size_t(length)) : std::strlen(text);
    // The copy supplies the closing NUL that the sink and fprintf need, as text may have none
    // within length.
    const std::string line(text, n);
    if (sDebugLogSink)
        sDebugLogSink(line.c_str());
    else
        std::fprintf(stderr, "Vantrel: %s\n", line.c_str());
}
void PerformanceInit(short, OSType) {}
void PerformanceStart(short) {}
void PerformanceEnd(short) {}
void PerformanceDumpResultsToFile() {}
