// Strings, numbers and small utilities: the two string forms of the
// program (length-prefixed and NUL-terminated), text scanning, the modular
// index arithmetic of every ring, keyboard state, menu marks, the browser
// and the debug hooks.
#pragma once

#include "foundation/MacTypes.h"
#include "toolbox/Menus.h"

#include <cmath>
#include <cstdio>
#include <limits>

// ---- Strings ----------------------------------------------------------------
// In place: the characters move down one byte and a NUL follows them.
char* P2C(StringPtr s);
// In place: the characters move up one byte behind their length. Texts over
// 255 characters are cut to 255 (the length byte cannot say more).
StringPtr C2P(char* s);
StringPtr PStrCopy(ConstStr255Param src, StringPtr dst);
char* CopyPStringToCString(ConstStr255Param src, char* dst);
// At most 255 characters are copied; longer texts are cut.
StringPtr CopyCStringToPString(const char* src, StringPtr dst);
char* UpperCaseString(char* s);
const char* EatWhite(const char* s);
const char* EatNonNumbers(const char* s);
// Copies the next symbol of a blank- or comma-separated list into `symbol`
// (room for `symbolSize` bytes, the NUL included; a longer symbol is cut)
// and returns the text after its separator, or the terminating NUL.
const char* SymbolFromList(const char* list, char* symbol, size_t symbolSize = 32);
// One line of a text file whose lines end in CR or LF.
char* Macfgets(char* buffer, int size, FILE* file);
// Copies src up to its first CR, LF or NUL; at most dstSize - 1 characters.
void GetLine(const char* src, char* dst, size_t dstSize = 256);

// ---- Numbers and indexes ---------------------------------------------------
// (a + b) mod m and (a - b) mod m, in 0..m-1 for any operands when m > 0
// (0 when m <= 0).
short AddWithMod(short a, short b, short m);
short MinusWithMod(short a, short b, short m);
// A number read from a page or file as a whole number of type Int: NaN is
// 0, a value beyond the type's range its nearest limit, the rest truncated
// toward zero. A plain conversion of such a value is undefined.
template <typename Int>
Int ClampToInteger(double value)
{
    if (std::isnan(value))
        return 0;
    // The upper limit as a double may round up to 2^63: "at or above" it is
    // out of range either way.
    if (value >= double(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    if (value <= double(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    return Int(value);
}
long MIN(long a, long b);
long MAX(long a, long b);
float PIN(float x, float lo, float hi);
void Swap32(UInt32* a, UInt32* b);
// Resizes a block made with calloc, keeping min(old, new) bytes; the rest
// is zero. The old block is freed and *block replaced; on failure *block
// is left alone and memFullErr returned.
OSStatus MySetPtrSize(void** block, size_t oldSize, size_t newSize);

// ---- Keyboard, menus, process --------------------------------------------
enum : unsigned short {
    kVirtualCommandKey = 0x37,
    kVirtualShiftKey = 0x38,
    kVirtualOptionKey = 0x3a,
    kVirtualControlKey = 0x3b,
    // The letters and digits of the pages a double-click on a symbol opens.
    kVirtualIKey = 0x22,
    kVirtualMKey = 0x2E,
    kVirtualCKey = 0x08,
    kVirtualEKey = 0x0E,
    kVirtual1Key = 0x12,
    kVirtual2Key = 0x13,
    kVirtual3Key = 0x14,
    kVirtualKeypad1Key = 0x53,
    kVirtualKeypad2Key = 0x54,
    kVirtualKeypad3Key = 0x55,
    kVirtualRKey = 0x0F,
    kVirtualTKey = 0x11,
};
// Whether that virtual key is down now: the modifier keys from the system,
// the others as the application's windows saw them pressed.
Boolean IsPressed(unsigned short keyCode);

constexpr short kMenuCheckMark = 0x12;
constexpr short kMenuNoMark = 0;
void SetMenuItemChoice(toolbox::MenuRef menu, short chosen, short first, short last);
void SetMenuItemMark(MenuCommand command, short mark);
// Marks base + (v / 10) * 256 + (v % 10) for v == chosen, clears the others.
void SetMenuCheckMarkByCommand(MenuCommand base, short chosen, short first, short last);

OSStatus LaunchURL(const char* url);
void MakeMeTheFrontProcess();
void MySysBeep(short duration);

// ---- Debug and timing hooks (empty) ----------------------------------------
void MyDebugStr(ConstStr255Param text);
// The debug log: one line per call (length 0: up to the NUL), to the
// standard error unless a sink is set (tests read it).
void DebugLog(const char* text, long length, long mode);
using DebugLogSink = void (*)(const char* line);
void SetDebugLogSink(DebugLogSink sink);
void PerformanceInit(short index, OSType name);
void PerformanceStart(short index);
void PerformanceEnd(short index);
void PerformanceDumpResultsToFile();
