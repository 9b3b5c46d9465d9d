// The end-of-day chart window.
#include "charts/EODScrollWindow.h"

#include "charts/ChartSettings.h"
#include "foundation/ControlUtils.h"

// Sets a chart window up for end-of-day data. The kind is assigned before the drawer is opened,
// since the shared settings code goes by it.
EODScrollWindow::EODScrollWindow(toolbox::WindowRef window, const std::string& title) : TScrollWindow(window, title)
{
    graphType = 'eQuo';
    InitDrawerWindow();
}

EODScrollWindow::~EODScrollWindow() = default;

void EODScrollWindow::InitDrawerWindow()
{
    // Without a drawer the defaults below are not set either.
    if (!OpenSettingsDrawer("drawerEOD"))
        return;
    // Until the settings are read.
    PercentForY = 4;
    Sampling = kEndOfDaySampling;
    MinutesPerVGuide = 15;
    PixelsToAdvance = 1;
    AutoScroll = 1;
}

void EODScrollWindow::InitGraphFloatingWindow()
{
    OpenFloatingSettings("drawerEOD_float");
}

void EODScrollWindow::InitGraphsWithNewValues(unsigned char keepRange)
{
    // Cleared before the restart, so that a notice written during it is not wiped.
    SetControlCString(fWindow, kChartNoticeID.signature, kChartNoticeID.id, "");
    TScrollWindow::InitGraphsWithNewValues(keepRange);
}

void EODScrollWindow::SaveGraphData()
{
    SaveGraphDocument(true, "VTL EOD ");
}
