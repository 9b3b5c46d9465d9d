// The entry points of the options windows (calculator, Max Pain, option
// table, option scan, option strategy), as the application's commands and
// the portfolio window reach them. The options windows set these at
// start-up; while an entry is null the command that opens it passes on.
#pragma once

#include "toolbox/Windows.h"

struct OptionWindowServices {
    // The options calculator ('Optn'), prefilled from the focus symbol; the
    // argument is not read.
    void (*createOptionsCalculatorWindow)(void* unused) = nullptr;
    // A Max Pain window ('Pain'), shown: NULL takes the focus symbol, an
    // empty symbol becomes "QQQQ".
    toolbox::WindowRef (*newMaxPainWindow)(const char* symbol) = nullptr;
    // A new OptionTableListView for the symbol (NULL or empty: "QQQQ") at
    // the underlying price; it lives until its window closes.
    void (*newOptionTableListView)(char* symbol, float underlyingPrice) = nullptr;
    // A new option scan window (window type 'OScn'); every call opens another.
    toolbox::WindowRef (*optionScan)() = nullptr;
    // A new OptionStrategy pay-off window; the object lives until its
    // window closes.
    void (*newOptionStrategy)() = nullptr;
};

inline OptionWindowServices gOptionWindows;
