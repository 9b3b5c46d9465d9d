// Which quote servers fail, and since when.
#include "engine/QuoteSourceHealth.h"

#include "foundation/DateTexts.h"

#include <map>

namespace {

struct Trouble {
    std::string why;
    UInt32 since = 0;
};

// By server ("http://host:port"): a batch of every symbol goes to one.
std::map<std::string, Trouble> sTrouble;

std::string ServerOf(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t path = url.find_first_of("/?", scheme == std::string::npos ? 0 : scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

}  // namespace

void NoteQuoteSourceFailure(const std::string& url, const std::string& why, UInt32 now)
{
    // A run of failures is told by its first: the time it began and why.
    sTrouble.try_emplace(ServerOf(url), Trouble{why, now});
}

void NoteQuoteSourceAnswer(const std::string& url)
{
    sTrouble.erase(ServerOf(url));
}

std::string QuoteSourceTroubleText()
{
    const Trouble* longest = nullptr;
    for (const auto& [server, trouble] : sTrouble)
        if (!longest || trouble.since < longest->since)
            longest = &trouble;
    if (!longest)
        return {};
    return "Quotes: " + longest->why + " since " + CreateTimeCFString(longest->since);
}

void ForgetQuoteSourceTroubleForTesting()
{
    sTrouble.clear();
}
