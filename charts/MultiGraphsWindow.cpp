// The multi-symbol chart window.
#include "charts/MultiGraphsWindow.h"

// Sets up the comparison kind of chart window: graphType is tagged before InitDrawerWindow runs,
// which opens the smaller settings drawer and fills in provisional values.
TMultiGraphsWindow::TMultiGraphsWindow(toolbox::WindowRef window, const std::string& title)
    : TScrollWindow(window, title)
{
    graphType = 'mQuo';
    InitDrawerWindow();
}

TMultiGraphsWindow::~TMultiGraphsWindow() = default;

void TMultiGraphsWindow::InitDrawerWindow()
{
    // Without the drawer, the defaults below are not set.
    if (!OpenSettingsDrawer("drawer4Multi"))
        return;
    // Until the settings are read.
    PercentForY = 4;
    Sampling = 60;
    MinutesPerVGuide = 15;
    PixelsToAdvance = 1;
    DrawGraphVolume = 0;
    DrawCandleSticks = 0;
    AutoScroll = 1;
}

void TMultiGraphsWindow::InitGraphsWithNewValues(unsigned char keepRange)
{
    RestartChart(keepRange, true);
}
