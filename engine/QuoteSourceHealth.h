// Whether the quote services answer: every quote download that fails
// (an error status, no connection, nothing in time) notes its server, and
// the first answer that parses clears it. The portfolio windows say so in
// their status line, so that rows of N/A are not all a user sees.
#pragma once

#include "foundation/MacTypes.h"

#include <string>

// The download of url failed for `why` (a text of DownloadFailureText) at
// `now` (seconds since 1904, New York time); a server failing already keeps
// the reason and time its failures began with.
void NoteQuoteSourceFailure(const std::string& url, const std::string& why, UInt32 now);
// An answer of url's server parsed: it is well again.
void NoteQuoteSourceAnswer(const std::string& url);

// "Quotes: <why> since <time>" for the server failing longest, or empty
// when every server answers.
std::string QuoteSourceTroubleText();

void ForgetQuoteSourceTroubleForTesting();
