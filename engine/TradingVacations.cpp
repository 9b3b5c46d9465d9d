// The trading-holiday table: reading the "TradingVacations" text into
// `g.vacations`, the shipped starter list and the once-a-day download.
#include "engine/TradingVacations.h"

#include "engine/MarketClock.h"
#include "foundation/DataFolders.h"
#include "foundation/DateTexts.h"
#include "foundation/HTTPGetter.h"
#include "toolbox/Bundle.h"
#include "toolbox/Preferences.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace {

static_assert(sizeof g.vacations == kMaxTradingVacations * sizeof(TradingVacationRec));

std::string sURLOverride;

bool IsLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// A decimal number of 1 to maxDigits digits at text[pos]; pos moves past it.
bool ReadNumber(std::string_view text, size_t& pos, int maxDigits, int* value)
{
    int digits = 0, n = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
        n = n * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    if (digits == 0 || (pos < text.size() && text[pos] >= '0' && text[pos] <= '9'))
        return false;
    *value = n;
    return true;
}

int DaysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// One line without its line end. False when it is no holiday line.
bool ParseLine(std::string_view line, TradingVacationRec* rec)
{
    size_t pos = 0;
    int month = 0, day = 0, year = 0;
    if (!ReadNumber(line, pos, 2, &month) || pos >= line.size() || line[pos++] != '/')
        return false;
    if (!ReadNumber(line, pos, 2, &day) || pos >= line.size() || line[pos++] != '/')
        return false;
    const size_t yearStart = pos;
    if (!ReadNumber(line, pos, 4, &year) || pos - yearStart != 4)
        return false;
    // The 32-bit clock counts from 1904 and runs out in February 2040.
    if (month < 1 || month > 12 || year < 1904 || year > 2039 || day < 1 || day > DaysInMonth(year, month))
        return false;

    const size_t kindStart = line.find('\t', pos);
    if (kindStart == std::string_view::npos)
        return false;
    const std::string_view rest = line.substr(kindStart + 1);
    const size_t nameTab = rest.find('\t');
    const std::string_view kind = rest.substr(0, nameTab);
    // A line with the kind alone keeps its day, without a name.
    const std::string_view name = nameTab == std::string_view::npos ? std::string_view() : rest.substr(nameTab + 1);

    *rec = TradingVacationRec{};
    rec->date = SecondsOfDate(year, month, day);
    rec->closeTime = kind.substr(0, 4) == "Half" ? kHalfDayCloseTime : kHolidayCloseTime;
    const size_t n = name.size() < sizeof rec->name - 1 ? name.size() : sizeof rec->name - 1;
    if (n)  // a nameless line has no text to copy from
        std::memcpy(rec->name, name.data(), n);
    rec->name[n] = '\0';
    return true;
}

// At most the first kTradingVacationsReadLimit bytes; false when the file
// cannot be opened. *cutShort when there was more.
bool ReadHolidayFile(const std::string& path, std::vector<char>* text, bool* cutShort)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text->assign(kTradingVacationsReadLimit + 1, '\0');
    const size_t got = std::fread(text->data(), 1, text->size(), file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError) {
        std::fprintf(stderr, "Vantrel: %s could not be read\n", path.c_str());
        return false;
    }
    *cutShort = got > size_t(kTradingVacationsReadLimit);
    text->resize(*cutShort ? size_t(kTradingVacationsReadLimit) : got);
    return true;
}

std::string HolidayFilePath()
{
    char folder[kAppFolderPathSize];
    const OSErr err = GetSpecialAppFolderPath(folder, kApplicationDataPathID, kAppFolderApplicationData);
    if (err != noErr) {
        std::fprintf(stderr, "Vantrel: no Application Data folder for %s (error %d)\n", kTradingVacationsFileName,
                     int(err));
        return {};
    }
    return std::string(folder) + kTradingVacationsFileName;
}

// Fetches the list into a staging file beside the real one and moves it
// over the real one only when it reads cleanly, so an error page or a cut
// answer never replaces a good list. True when the file was replaced.
bool DownloadTradingVacations(const std::string& path)
{
    const std::string url = TradingVacationsURL();
    if (url.empty())
        return false;  // no location set: the list in place is the list
    const std::string staging = path + ".download";
    std::error_code ec;
    std::filesystem::remove(staging, ec);
    const OSStatus err = MyURLSimpleDownload(url.c_str(), staging.c_str(), kTradingVacationsTimeoutSecs);
    if (err != noErr) {
        std::fprintf(stderr, "Vantrel: the %s list could not be downloaded (error %d)\n", kTradingVacationsFileName,
                     int(err));
        std::filesystem::remove(staging, ec);
        return false;
    }

    std::vector<char> text;
    bool cutShort = false;
    TradingVacationRec table[kMaxTradingVacations];
    TradingVacationsParse parsed{0, 0, 0};
    if (ReadHolidayFile(staging, &text, &cutShort))
        parsed = ParseTradingVacations(text.data(), text.size(), 0, table, cutShort);
    if (parsed.count == 0 || parsed.badLines > 0) {
        std::fprintf(stderr, "Vantrel: the downloaded %s list is not a holiday list (%d days, %d bad lines); kept the old one\n",
                     kTradingVacationsFileName, int(parsed.count), int(parsed.badLines));
        std::filesystem::remove(staging, ec);
        return false;
    }
    std::filesystem::rename(staging, path, ec);
    if (ec) {
        std::fprintf(stderr, "Vantrel: %s could not be replaced: %s\n", path.c_str(), ec.message().c_str());
        std::filesystem::remove(staging, ec);
        return false;
    }
    return true;
}

bool DownloadIsDue()
{
    UInt32 last = 0;
    if (auto value = toolbox::CopyAppValue(kLastVacationUpdateKey))
        last = UInt32(SInt32(value->integerOr(0)));
    return UInt32(last + 86400u) < GetLocalClockSeconds();
}

}  // namespace

TradingVacationsParse ParseTradingVacations(const char* text, size_t length, UInt32 keepFrom,
                                            TradingVacationRec* table, bool cutShort)
{
    TradingVacationsParse result{0, 0, 0};
    // The text ends at its first NUL.
    const char* nul = text ? static_cast<const char*>(std::memchr(text, '\0', length)) : nullptr;
    const std::string_view all(text ? text : "", text ? (nul ? size_t(nul - text) : length) : 0);
    size_t pos = 0;
    while (pos < all.size()) {
        // Blank lines and the LF of a CR LF pair are white space before a date.
        while (pos < all.size() && (all[pos] == ' ' || all[pos] == '\t' || IsLineEnd(all[pos])))
            ++pos;
        if (pos >= all.size())
            break;
        size_t end = pos;
        while (end < all.size() && !IsLineEnd(all[end]))
            ++end;
        const bool terminated = end < all.size() && IsLineEnd(all[end]);
        const std::string_view line = all.substr(pos, end - pos);
        pos = end + 1;

        if (!terminated && cutShort)
            break;  // the read limit cut this line
        TradingVacationRec rec;
        if (!ParseLine(line, &rec)) {
            ++result.badLines;
            continue;
        }
        if (rec.date < keepFrom)
            continue;
        if (result.count >= kMaxTradingVacations) {
            ++result.dropped;
            continue;
        }
        table[result.count++] = rec;
    }
    return result;
}

std::string TradingVacationsURL()
{
    if (!sURLOverride.empty())
        return sURLOverride;
    const std::optional<toolbox::PlistValue> value = toolbox::CopyAppValue(kTradingVacationsURLKey);
    return value ? value->stringOr() : std::string();
}

void SetTradingVacationsURL(const std::string& url)
{
    sURLOverride = url;
}

OSErr InstallStarterTradingVacations()
{
    const std::string path = HolidayFilePath();
    if (path.empty())
        return fnfErr;
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return noErr;
    const std::string source = toolbox::BundleResourcePath(kStarterTradingVacations);
    if (source.empty()) {
        std::fprintf(stderr, "Vantrel: the resources carry no %s list; the market clock knows only weekends\n",
                     kTradingVacationsFileName);
        return fnfErr;
    }
    // Copied beside the real name and moved over it, so a start cut short
    // never leaves half a list that would then count as the user's.
    const std::string staging = path + ".starter";
    std::filesystem::copy_file(source, staging, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec)
        std::filesystem::rename(staging, path, ec);
    if (ec) {
        std::fprintf(stderr, "Vantrel: %s could not be installed: %s\n", path.c_str(), ec.message().c_str());
        std::filesystem::remove(staging, ec);
        return ioErr;
    }
    return noErr;
}

void UpdateVacationArray(UInt32 keepFrom, Boolean fileOnly)
{
    const std::string path = HolidayFilePath();
    if (path.empty())
        return;
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if ((!fileOnly || !exists) && !TradingVacationsURL().empty() && DownloadIsDue() &&
        DownloadTradingVacations(path)) {
        // Only a list that read cleanly counts as the day's download.
        toolbox::SetAppValue(kLastVacationUpdateKey, toolbox::PlistValue(int64_t(SInt32(GetLocalClockSeconds()))));
        toolbox::SynchronizeAppValues();
    }

    std::vector<char> text;
    bool cutShort = false;
    if (!ReadHolidayFile(path, &text, &cutShort))
        return;
    TradingVacationRec table[kMaxTradingVacations] = {};
    const TradingVacationsParse parsed = ParseTradingVacations(text.data(), text.size(), keepFrom, table, cutShort);
    if (parsed.badLines > 0)
        std::fprintf(stderr, "Vantrel: %s: %d line(s) could not be read and were skipped\n", kTradingVacationsFileName,
                     int(parsed.badLines));
    if (parsed.dropped > 0)
        std::fprintf(stderr, "Vantrel: %s: the table holds %d days; %d more were left out\n",
                     kTradingVacationsFileName, int(kMaxTradingVacations), int(parsed.dropped));
    std::memcpy(g.vacations, table, sizeof g.vacations);
    g.vacationCount = parsed.count;
    ForgetRememberedOpenDay();
}
