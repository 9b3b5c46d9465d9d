// The table of commands whose windows are built in other parts of the
// program: one row per command, reading the service entry that its window
// sets when it is built.
#include "app/CommandStatus.h"

#include "app/DocumentOpening.h"
#include "options/OptionWindows.h"
#include "toolbox/Menus.h"
#include "windows/PortfolioServices.h"

namespace {

struct CommandStatusRow {
    FourCC command;
    bool (*built)();
};

// When a window is built and sets its entry, its rows enable themselves;
// a command that needs more than its entry gets its own test here.
constexpr CommandStatusRow kCommandStatus[] = {
    // Application menu and the Tools menu.
    {'abou', [] { return gAppWindows.displayAboutBox != nullptr; }},
    {'pref', [] { return gAppWindows.doPreferencesDialog != nullptr; }},
    {'Rule', [] { return gAppWindows.displayRulesWindow != nullptr; }},
    {'Scan', [] { return gAppWindows.displayTrawlixWindow != nullptr; }},
    {'Strm', [] { return gAppWindows.createNewTickerMetricsWindow != nullptr; }},
    {'Glnc', [] { return gAppWindows.atAGlance != nullptr; }},
    {'Plug', [] { return gAppWindows.newFileManagerWindow != nullptr; }},
    {'Info', [] { return gMarketWindows.newGetInfoWindow != nullptr; }},
    {'TikV', [] { return gMarketWindows.createNewScrollingTickerWindow != nullptr; }},
    {'CLv2', [] { return gMarketWindows.newLevel2Window != nullptr; }},
    {'EarC', [] { return gMarketWindows.showEarningsCalendarWindow != nullptr; }},
    {'EcoC', [] { return gMarketWindows.showEconomicCalendarWindow != nullptr; }},
    {'ALrt', [] { return gMarketWindows.displayCreateEditAlertSheetWindow != nullptr; }},
    {'OCal', [] { return gOptionWindows.createOptionsCalculatorWindow != nullptr; }},
    {'Ostr', [] { return gOptionWindows.newOptionStrategy != nullptr; }},
    {'OTbl', [] { return gOptionWindows.newOptionTableListView != nullptr; }},
    {'Vsca', [] { return gOptionWindows.optionScan != nullptr; }},
    {'Pain', [] { return gOptionWindows.newMaxPainWindow != nullptr; }},
    // The portfolio window's buttons and commands (a selection of several
    // rows also needs the multi-symbol chart: the window sees to that).
    {'Graf', [] { return gMarketWindows.openIntradayChart != nullptr; }},
    {'EoDG', [] { return gMarketWindows.openEndOfDayChart != nullptr; }},
    {'AlrT', [] { return gMarketWindows.displayCreateEditAlertSheetWindow != nullptr; }},
    // The portfolio window's contextual menu ('cm' and the item number).
    {'cm01', [] { return gMarketWindows.openIntradayChart != nullptr; }},
    {'cm02', [] { return gMarketWindows.openEndOfDayChart != nullptr; }},
    {'cm09', [] { return gMarketWindows.displayCreateEditAlertSheetWindow != nullptr; }},
    {'cm11', [] { return gMarketWindows.newLevel2Window != nullptr; }},
    {'cm12', [] { return gOptionWindows.newMaxPainWindow != nullptr; }},
    {'cm13', [] { return gOptionWindows.newOptionTableListView != nullptr; }},
    {'cm14', [] { return gMarketWindows.showEarningsCalendarWindow != nullptr; }},
    {'cm16', [] { return gMarketWindows.newGetInfoWindow != nullptr; }},
};

}  // namespace

bool IsCommandBuilt(FourCC command)
{
    for (const CommandStatusRow& row : kCommandStatus)
        if (row.command == command)
            return row.built();
    return true;
}

void InstallCommandStatus()
{
    toolbox::SetCommandAvailabilityHook(IsCommandBuilt);
}
