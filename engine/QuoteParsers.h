// Readers for the numbers, prices, volumes and month names that quote pages
// and CSV lines write for people, and the batched CSV quote parser.
//
// The readers work on NUL-terminated text, never write into it, and never
// fail: a missing or unreadable value reads as 0. Each collects into a
// bounded buffer, so an overlong run of digits is cut, never overflowed.
#pragma once

#include "foundation/MacTypes.h"

struct IORec;

// Room of the readers' collection buffers, the terminating NUL included.
enum { kParsePriceBufferSize = 20, kParseVolumeBufferSize = 52, kParseIntegerMaxDigits = 39 };

// An optional sign and digits with at most one decimal point. Characters
// before the point that are not digits are skipped (',', '$', '+', blanks);
// the number ends at '<', '(', '&' or the end of the text, and after the
// point at the first character that is not a digit. "N/A" reads 0.
float ParsePrice(const char* text);
// All digits up to '<', CR, LF, '=', '&', '"' or the end, other characters
// skipped ("1,234,567" reads 1234567). "N/A" and NULL read 0; a value past
// the 32-bit range reads 0xFFFFFFFF.
UInt32 ParseVolume(const char* text);
// The run of digits at text: *value = its decimal value (0 for none;
// LONG_MAX for a run too long to hold), result = how many digits it had.
short ParseInteger(const char* text, long* value);
// 1..12 for "Jan".."Dec" as the first three characters, case as written;
// 0 for anything else.
short ParseMonthString(const char* text);
// In place: every capital A..Z that does not start a word (whose preceding
// character is not a blank, '&' or '-') becomes lower case.
void PrettyName(char* name);
// A fraction written as "<SUP>n</SUP>/<SUB>d</SUB>" before "</NOBR>", with
// the sign of a '-' just before "<SUP>"; 0 when either part is missing or
// not before "</NOBR>", or the denominator is 0.
float FreeRealTimeGetFractionalValue(const char* text);

// The page parser of the CSV tick types 2 and 3: one line per symbol of the
// slot's batch, sixteen fields in the order of the URL's format letters
// "snd1t5l9c6b1a3om2ghwvc8d" (type 2 leaves out the dividend), each line
// found in one pass over the answer. Fills one tick per readable line and
// stamps the newest minute with the seconds elapsed since that minute was
// first seen (an answer without a readable line starts that count afresh).
// A number field may come in quotes ("+0.06") and reads as the number. A
// line whose fields do not read as the format says (a quoted field without
// its quotes, a price that is negative or no number, a field
// missing or one too many, as an unquoted thousands comma makes) gives no
// tick and one line in the debug log. Before the transfer has ended it
// succeeds only once every symbol's line has arrived; at the end it takes
// what is there. 0 on success, 1 when no line could be taken.
short YahooRealTimeParseProc(IORec* slot);

// Forgets the newest quote minute seen (the start of a run; tests). The
// computer's clock that times the sub-minute stamps is the market clock's
// GetLocalClockSeconds.
void ResetYahooRealTimeParseState();
