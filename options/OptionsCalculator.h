// The options calculator: one utility window that prices a European option
// with Black-Scholes, solves the volatility of a given price and graphs the
// price by days and by underlying price. 'OCal' toggles it; it opens
// filled with the focus symbol's near-the-money call.
#pragma once

#include "foundation/ControlUtils.h"
#include "foundation/MacTypes.h"
#include "options/CalculatorGraphs.h"
#include "toolbox/Events.h"

constexpr OSType kOptionsCalculatorWindowType = 'Optn';

struct OptionsCalculatorWindowStruct {
    WindowRef window;
    OCGraphStruct dayGraph;    // pane 2
    OCGraphStruct priceGraph;  // pane 3
    SInt16 lastTab;            // pane last shown by the tab handler; 0 before the first click
};

// Opens, fills and shows the calculator; an open one is returned unchanged.
// NULL when the window cannot be made, or when it was closed while the
// chain downloaded.
WindowRef CreateOptionsCalculatorWindow();

OSStatus OptionsCalculatorWindowEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event,
                                                 void* record);
OSStatus OCTabEventHandlerProc(toolbox::EventHandlerCallRef next, toolbox::Event& event, void* record);
void SliderFeedbackProc(ControlRef slider, SInt16 part);

// The host of the option-quotes page behind the hyperlink is the option
// pages' server setting; the link always names QQQQ.
std::string OptionsQuotesPageURL();

// Sets the calculator's entry in gOptionWindows.
void InstallOptionsCalculator();
