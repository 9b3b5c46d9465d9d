// The indicator sample of the simulated trader: what the layers' 'AIDt'
// notifications carry, gathered for one tick.
#pragma once

#include "foundation/MacTypes.h"

struct AIData {
    UInt32 unused;
    UInt32 time;
    float price;
    float RSI;
    float stochasticK;
    float stochasticD;
    float upperBand;  // Bollinger
    float lowerBand;
    float MACD;
    float MACDSignal;
};
