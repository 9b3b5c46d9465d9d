// The end-of-day chart window: a chart window of the kind 'eQuo' on daily
// bars (Sampling is always 20000), whose settings live under "EOD_" keys
// and are edited in a drawer of its own ("drawerEOD") or its floating copy
// ("drawerEOD_float"), and whose graph documents are of the kind
// "kEODGraphType". Reading, storing and applying the settings, restarting
// the chart and the settings windows' commands are the chart window's,
// led by the kind.
#pragma once

#include "charts/ScrollWindow.h"

class EODScrollWindow : public TScrollWindow {
public:
    EODScrollWindow(toolbox::WindowRef window, const std::string& title);
    ~EODScrollWindow() override;

    void InitDrawerWindow() override;
    void InitGraphFloatingWindow() override;
    // A restart downloads the history again: the last failure's notice goes.
    void InitGraphsWithNewValues(unsigned char keepRange) override;
    // "VTL EOD %s.vtl": the "EOD_" keys the preferences hold, after the
    // settings window's values were stored as OK stores them.
    void SaveGraphData() override;
};
