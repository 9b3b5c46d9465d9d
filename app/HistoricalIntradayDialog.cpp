// The historical-intraday download dialog.
#include "app/HistoricalIntradayDialog.h"

#include "engine/DayArchives.h"
#include "foundation/ControlUtils.h"
#include "foundation/Globals.h"
#include "toolbox/Windows.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Asks for a symbol and two dates in a modal dialog and starts the download of the intraday files
// between them. DoDownloadHistoricalIntradayFilesDialog fills in default dates, installs the
// handler and runs the modal loop, which the handler ends on 'ok  ' or 'not!'. The handler turns
// the typed dates into seconds with ParseDate, where 0 means a refused date.
UInt32 ParseDate(DateTimeRec* date, const char* text)
{
    if (!date || !text)
        return 0;
    const char* first = std::strchr(text, '/');
    const char* second = first ? std::strchr(first + 1, '/') : nullptr;
    if (!second)
        return 0;
    *date = DateTimeRec{};
    // atol stops at the slash, so "9/1/2002" gives 9, 1 and 2002. Text without digits gives 0,
    // which the range check refuses.
    const long month = std::atol(text);
    const long day = std::atol(first + 1);
    const long year = std::atol(second + 1);
    // An unsigned 32-bit count of seconds from 1904 runs out early in 2040, so 2039 is the last
    // whole year. A two-digit year is refused.
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 1904 || year > 2039)
        return 0;
    date->month = short(month);
    date->day = short(day);
    date->year = short(year);
    return DateToSeconds(date);
}

OSStatus DownloadHistoricalIntradayFilesEventHandlerProc(toolbox::EventHandlerCallRef, toolbox::Event& event,
                                                         void* userData)
{
    auto* window = static_cast<toolbox::WindowRef>(userData);
    const auto command = toolbox::GetCommandFromEvent(event);
    if (!command)
        return eventNotHandledErr;
    if (command->commandID == 'ok  ') {
        std::string symbol = GetControlCFString(window, 'ETxt', 0);
        // The cast matters: toupper is undefined for negative values, which a plain char can hold.
        for (char& c : symbol)
            c = char(std::toupper((unsigned char)c));
        DateTimeRec date{};
        const UInt32 start = ParseDate(&date, GetControlCFString(window, 'ETxt', 1).c_str());
        const UInt32 end = ParseDate(&date, GetControlCFString(window, 'ETxt', 2).c_str());
        const toolbox::WeakWindowRef weak(window);
        // An empty symbol or a refused date skips the download, but the dialog still ends.
        if (start != 0 && end != 0 && !symbol.empty())
            DownloadHistoricalIntradayFiles(symbol.c_str(), start, end);
        // The window may have gone during the download, so it is used again only if the weak
        // reference still holds.
        if (weak)
            toolbox::QuitAppModalLoopForWindow(window);
    } else if (command->commandID == 'not!') {
        toolbox::QuitAppModalLoopForWindow(window);
    }
    return eventNotHandledErr;
}

void DoDownloadHistoricalIntradayFilesDialog()
{
    toolbox::WindowRef window = nullptr;
    if (toolbox::CreateWindowFromNib(MainNib(), "AquireQuotesWindow", &window) != noErr)
        return;
    DateTimeRec today{};
    SecondsToDate(g.now, &today);
    char text[32];
    std::snprintf(text, sizeof text, "%d/%d/%d", today.month, today.day, today.year);
    SetControlCFString(window, 'ETxt', 2, text);
    std::snprintf(text, sizeof text, "%d/%d/%d", 9, 1, 2002);
    SetControlCFString(window, 'ETxt', 1, text);
    toolbox::EventHandlerRef handler = nullptr;
    if (toolbox::InstallEventHandler(toolbox::GetWindowEventTarget(window),
                                     DownloadHistoricalIntradayFilesEventHandlerProc,
                                     {{toolbox::kEventClassCommand, toolbox::kEventCommandProcess}}, window,
                                     &handler) != noErr) {
        // Without the handler no button could end the modal loop, so the dialog is dropped before
        // it is shown.
        toolbox::DisposeWindow(window);
        return;
    }
    toolbox::ShowWindow(window);
    const toolbox::WeakWindowRef weak(window);
    toolbox::RunAppModalLoopForWindow(window);
    // If the window went away during the loop, neither the handler nor the window is touched
    // again.
    if (weak) {
        toolbox::RemoveEventHandler(handler);
        SendWindowCloseEvent(window);
    }
}
