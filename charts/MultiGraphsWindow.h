// The multi-symbol chart window: a chart window of the kind 'mQuo' that
// compares several symbols on one percentage layer. Its time and scale
// settings have keys of their own ("MQ_"), edited in a smaller drawer; its
// indicator settings are the intraday chart's, which it reads and never
// writes. Saving it writes an intraday document of its first symbol.
#pragma once

#include "charts/ScrollWindow.h"

inline constexpr char kMultipleGraphsWindowName[] = "multipleGraphs";

class TMultiGraphsWindow : public TScrollWindow {
public:
    TMultiGraphsWindow(toolbox::WindowRef window, const std::string& title);
    ~TMultiGraphsWindow() override;

    void InitDrawerWindow() override;
    // The base's restart, but every listed symbol is registered again,
    // the TICK index too.
    void InitGraphsWithNewValues(unsigned char keepRange) override;
};
