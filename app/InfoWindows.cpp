// Quote of the day, tip of the day and announcements.
#include "app/InfoWindows.h"

#include "foundation/ControlUtils.h"
#include "foundation/DataFolders.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/MacRoman.h"
#include "foundation/PrefsRecord.h"
#include "foundation/Strings.h"
#include "foundation/URLControl.h"
#include "engine/MarketClock.h"
#include "toolbox/Bundle.h"
#include "toolbox/Files.h"
#include "toolbox/Preferences.h"
#include "toolbox/Windows.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace toolbox;

namespace {

// One line (CR or LF ended) as UTF-8; false at the end of the file.
bool ReadLine(FILE* file, std::string* line, int size = 256)
{
    // One zeroed byte more than the size given to Macfgets, so strlen finds an end even if all
    // size bytes are filled.
    std::vector<char> buffer(size_t(size) + 1, 0);
    if (!Macfgets(buffer.data(), size, file))
        return false;
    // Drops every trailing CR and LF, so "abc\r\n" gives "abc". A blank line gives an empty string
    // and still counts as a line read.
    size_t n = std::strlen(buffer.data());
    while (n > 0 && (buffer[n - 1] == '\r' || buffer[n - 1] == '\n'))
        --n;
    *line = MacRomanToUTF8(buffer.data(), n);
    return true;
}

// The count of line 1; -1 when it is no positive number.
long ReadCount(FILE* file, int size)
{
    std::string line;
    if (!ReadLine(file, &line, size))
        return -1;
    char* end = nullptr;
    const long n = std::strtol(line.c_str(), &end, 10);
    // An unmoved end means no digits were found. Text after the number is accepted: "12 quotes"
    // gives 12, while "abc", "0" and "-3" give -1.
    return end != line.c_str() && n > 0 ? n : -1;
}

std::string Setting(const char* key)
{
    // A missing key and a value that is no string both give an empty string, which OpenInfoFile
    // takes as "do not download".
    const std::optional<PlistValue> value = CopyAppValue(key);
    return value && value->asString() ? *value->asString() : std::string();
}

// The file in "Application Data", fetched first unless kept; NULL when it cannot be opened.
FILE* OpenInfoFile(const std::string& name, const char* urlKey, Boolean keepFile, UInt32 timeoutSecs)
{
    char folder[kAppFolderPathSize];
    // The name becomes part of a path, so it is checked before use. It is appended without a
    // separator, so the folder path has to end in one.
    if (name.empty() || !IsSafeFileName(name) || GetSpecialAppFolderPath(folder, kApplicationDataPathID, 0) != noErr)
        return nullptr;
    const std::string path = std::string(folder) + name;
    const std::string url = Setting(urlKey);
    // keepFile spares the download only when the file exists; without it, a set address is fetched
    // on each call. The outcome of the download is not looked at here: whether the file opens
    // decides.
    if (!url.empty() && !(keepFile && ItemExists(path)))
        MyURLSimpleDownload(url.c_str(), path.c_str(), timeoutSecs);
    return std::fopen(path.c_str(), "rb");
}

struct FileCloser {
    // unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose,
    // and each early return of the Display functions closes the file.
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void MakeLink(WindowRef window, SInt32 id, const std::string& title, const std::string& url)
{
    ControlRef placeholder = nullptr;
    // Both texts become Pascal strings, whose length is held in one byte, hence the limit of 255.
    // A longer text, or a window without the placeholder, gets no link.
    if (title.size() > 255 || url.size() > 255 || GetControlBySigAndID(window, 'URLs', id, &placeholder) != noErr)
        return;
    Str255 t, u;
    // Byte 0 holds the length and the characters follow without a terminator: "Help" is stored as
    // 4, 'H', 'e', 'l', 'p'.
    t[0] = UInt8(title.size());
    std::memcpy(t + 1, title.data(), title.size());
    u[0] = UInt8(url.size());
    std::memcpy(u + 1, url.data(), url.size());
    CreateNewURLControl(placeholder, t, u, 1);
}

// Allocated by DisplayTipOfTheDay and passed to the window's event handler, which deletes it when
// the window closes.
struct TipWindowRec {
    WindowRef window;
    OSType command;
};

}  // namespace

bool PickQuote(FILE* file, UInt32 clock, QuoteEntry* entry)
{
    const long n = file ? ReadCount(file, 256) : -1;
    if (n <= 0)
        return false;
    // With 10 entries and a clock of 1003 the index is 3, the fourth entry. It changes every
    // second, so successive starts vary.
    const long index = long(clock % UInt32(n));
    // Entries have no fixed length, so the file is read from the start and each entry overwrites
    // the one before. When this fails, entry may be partly filled and must not be used.
    for (long i = 0; i <= index; ++i)
        if (!ReadLine(file, &entry->quote) || !ReadLine(file, &entry->author))
            return false;  // a short file: no stale lines
    return true;
}

bool IsTipCommandAllowed(OSType command)
{
    // The match is exact and case-sensitive: 'Help' passes, 'help' does not. A code missing here
    // turns into "no command" in PickTip.
    static const OSType kAllowed[] = {'abou', 'pref', 'Gwww', 'Help', 'THpl', 'MHlp', 'SHlp', 'TikV',
                                      'OCal', 'CLv2', 'Pain', 'Rule', 'Scan', 'Strm', 'Vsca', 'Ostr',
                                      'OTbl', 'EcoC', 'EarC', 'Info', 'Glnc', 'Plug', 'ALrt', 'Lvl2'};
    for (OSType allowed : kAllowed)
        if (command == allowed)
            return true;
    return false;
}

bool PickTip(FILE* file, UInt32 clock, TipEntry* entry)
{
    const long n = file ? ReadCount(file, 512) : -1;
    if (n <= 0)
        return false;
    const long index = long(clock % UInt32(n));
    for (long i = 0; i <= index; ++i) {
        std::string command, ignored;
        // A tip takes eight lines, the last two unused. They must be read all the same, or the
        // next tip would start at the wrong line.
        if (!ReadLine(file, &entry->title) || !ReadLine(file, &entry->text, 512) || !ReadLine(file, &entry->third) ||
            !ReadLine(file, &entry->linkTitle) || !ReadLine(file, &entry->linkURL) || !ReadLine(file, &command) ||
            !ReadLine(file, &ignored) || !ReadLine(file, &ignored))
            return false;
        // Reset for each tip, so that the command of a skipped one does not stick to the one
        // picked.
        entry->command = 0;
        if (command.size() >= 4 && command.compare(0, 4, "XXXX") != 0) {
            // The cast to unsigned char keeps a byte of 0x80 or more from sign-extending into the
            // higher bytes. "Help" becomes 0x48656C70, equal to the literal 'Help'.
            const auto byte = [&](size_t i) { return OSType(static_cast<unsigned char>(command[i])); };
            const OSType c = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
            entry->command = IsTipCommandAllowed(c) ? c : 0;
        }
    }
    return true;
}

bool FindAnnouncement(FILE* file, UInt32 appVersion, UInt32 lastID, AnnouncementEntry* entry)
{
    if (!file)
        return false;
    std::string header, ignored;
    while (ReadLine(file, &header)) {
        // "<id><one separator><hex version>"
        char* end = nullptr;
        const unsigned long id = std::strtoul(header.c_str(), &end, 10);
        // The separator is tested for the end of the string before the character after it is read.
        // A header of "12" alone stops the search.
        if (end == header.c_str() || *end == '\0' || end[1] == '\0')
            return false;
        char* versionEnd = nullptr;
        // Hexadecimal, unlike the id: "12 45" gives id 12 and version 0x45, which is 69.
        const unsigned long version = std::strtoul(end + 1, &versionEnd, 16);
        if (versionEnd == end + 1)
            return false;
        if (!ReadLine(file, &entry->title) || !ReadLine(file, &entry->text) || !ReadLine(file, &entry->link) ||
            !ReadLine(file, &entry->download) || !ReadLine(file, &ignored))
            return false;
        entry->id = UInt32(id);
        entry->version = UInt32(version);
        // Both must be strictly greater. With appVersion 0x45 and lastID 11, id 12 for version
        // 0x50 is taken; once lastID is 12 it is passed over.
        if (entry->version > appVersion && entry->id > lastID)
            return true;
    }
    return false;
}

void DisplayQuoteOfTheDay(Boolean keepFile)
{
    const std::string name = CopyBundleString(kStringListResourceType, 129, 3).value_or("");
    File file(OpenInfoFile(name, kQuoteOfTheDayURLKey, keepFile, 4));
    QuoteEntry entry;
    if (!file || !PickQuote(file.get(), GetLocalClockSeconds(), &entry))
        return;
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "QuoteOfTheDayWindow", &window) != noErr)
        return;
    SetControlCFString(window, 'STxt', 0, entry.quote);
    SetControlCFString(window, 'STxt', 1, entry.author);
    ShowWindow(window);
}

OSStatus TipOfTheDayWindowEventHandlerProc(EventHandlerCallRef, Event& event, void* userData)
{
    auto* rec = static_cast<TipWindowRec*>(userData);
    if (const auto command = GetProcessCommandFromEvent(event)) {
        // Only the OK button of a tip with a command is handled here: the tip's command goes to
        // the application as if chosen from a menu. Other commands pass on.
        if (command->commandID != 'ok  ' || !rec->command)
            return eventNotHandledErr;
        SendCommandProcessEventToTarget(GetApplicationEventTarget(), rec->command);
        return noErr;
    }
    if (event.eventClass() == kEventClassWindow && event.kind() == kEventWindowClose) {
        // The box is ticked to stop the tips, so its value is inverted. It is read before rec is
        // deleted, and the close then goes on to the next handler.
        g.prefs.showTipOfTheDay = GetControlValueByID(rec->window, 'Chek', 0) ? 0 : 1;
        SavePrefs();
        delete rec;
    }
    return eventNotHandledErr;
}

void DisplayTipOfTheDay(Boolean keepFile)
{
    File file(OpenInfoFile("TipOfTheDay", kTipOfTheDayURLKey, keepFile, 5));
    TipEntry entry;
    if (!file || !PickTip(file.get(), GetLocalClockSeconds(), &entry))
        return;
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "TipOfTheDayWindow", &window) != noErr)
        return;
    // From here the event handler owns rec; its close branch frees it.
    auto* rec = new TipWindowRec{window, entry.command};
    SetControlCFString(window, 'STxt', 0, entry.title);
    SetControlCFString(window, 'STxt', 1, entry.text);
    SetControlCFString(window, 'STxt', 2, entry.third);
    // Without a command the button would have nothing to send.
    if (!entry.command)
        HideControlBySigAndID(window, 'Butn', 0, true);
    if (entry.linkURL.size() > 7)
        MakeLink(window, 0, entry.linkTitle, entry.linkURL);
    InstallEventHandler(GetWindowEventTarget(window), TipOfTheDayWindowEventHandlerProc,
                        {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}}, rec);
    ShowWindow(window);
}

void DisplayAnnouncement()
{
    const std::string name = CopyBundleString(kStringListResourceType, 129, 8).value_or("");
    File file(OpenInfoFile(name, kAnnouncementsURLKey, false, 4));
    AnnouncementEntry entry;
    // The shift keeps the upper half of the version number, so 0x00458000 is compared as 0x45, the
    // form the file's headers use.
    if (!file || !FindAnnouncement(file.get(), BundleVersionNumber() >> 16, g.prefs.lastAnnouncementID, &entry))
        return;
    WindowRef window = nullptr;
    if (CreateWindowFromNib(MainNib(), "AnnouncementWindow", &window) != noErr)
        return;
    // Noted only once the window exists, so an announcement whose window could not be created is
    // still offered next time.
    g.prefs.lastAnnouncementID = entry.id;
    SetControlCFString(window, 'STxt', 0, entry.title);
    SetControlCFString(window, 'STxt', 1, entry.text);
    MakeLink(window, 0, entry.link, entry.link);
    MakeLink(window, 1, "Download Now", entry.download);
    ShowWindow(window);
}
