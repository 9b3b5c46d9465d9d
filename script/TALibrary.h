// Technical analysis over the bars a script module receives for one symbol
// (the bar ring of its subscription link, newest first) and moving averages
// over plain arrays of numbers. Every computation starts at the newest bar
// and works backwards; position p is the bar p places before the newest.
//
// Calls that would reach past the bars received or past the ring's capacity
// give 0 (and zero outputs), never a read outside the ring.
#pragma once

#include "engine/TickRecords.h"

#include <cstddef>
#include <cstdint>

// How a field of a bar is stored.
enum TAFieldKind : int32_t {
    kTAUnsignedField = 0,   // UInt32
    kTAFloatField = 1,      // float
};

// Average kinds; any other code counts as simple.
enum : OSType {
    kTASimpleAverage = 'Smpl',
    kTAWeightedAverage = 'Wegt',
    kTAExponentialAverage = 'Exp ',
};

// The per-minute cumulative volume of the trading days met in a symbol's
// 60-second history, one row per day, newest row today's.
enum { kVolumeTableMinutes = 390, kVolumeTableRows = 31 };
struct HistoricalVolumeTableRec {
    SInt16 newestRow;
    SInt16 rowCapacity;     // kVolumeTableRows
    UInt32 dayCount;        // day changes met while filling
    UInt32 volumes[kVolumeTableRows][kVolumeTableMinutes];
    UInt32 day;             // the day (days since 1904) of the newest row
};

// Status of TAGetHistoricalVolumeAverage.
enum : OSStatus {
    kTATimeOutsideTradingErr = '2Big',
    kTATooFewDaysErr = 'Days',
};

// The value of a field at position p (wrapping backwards round the ring).
double TAValueAt(const TickCircularArrayRec* bars, uint32_t position, size_t fieldOffset, TAFieldKind kind);

double TASum(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind);
double TAMin(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t fieldOffset, TAFieldKind kind);
double TAMax(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t fieldOffset, TAFieldKind kind);

double TAMovingAverageSimple(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind);
double TAMovingAverageWeighted(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind);
// Seeded with the value n places back from start: it uses n + 1 values, so
// 0 when start + n is the capacity or more (the seed would be the newest
// bar again).
double TAMovingAverageExp(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind,
                          uint32_t start, double alpha);
double TAMovingAverage(OSType averageKind, const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset,
                       TAFieldKind kind, uint32_t start, double alpha);

// Array averages of values[0..n-1], values[0] the newest; NaN for n = 0.
double MovingAverageSimple(const double* values, uint32_t n);
double MovingAverageWeighted(const double* values, uint32_t n);
double MovingAverageExp(const double* values, uint32_t n, uint32_t start, double alpha);
double MovingAverage(OSType averageKind, const double* values, uint32_t n, uint32_t start, double alpha);

// Returns the band (factor x population deviation); either output may be null.
double TAComputeBollingerBands(const TickCircularArrayRec* bars, uint32_t n, size_t fieldOffset, TAFieldKind kind,
                               double factor, double* upperBand, double* lowerBand);
// Returns the MACD line minus the signal line (a simple mean of the last
// signalCount MACD values, whatever the kind).
double TAComputeMACD(const TickCircularArrayRec* bars, size_t fieldOffset, TAFieldKind kind, uint32_t firstLength,
                     uint32_t secondLength, uint32_t signalCount, OSType averageKind, double* signalLine,
                     double* macdLine);
// Gains and losses are measured from the exponential average of n + 1 values
// (0 when n is the capacity or more).
double TAComputeRSI(const TickCircularArrayRec* bars, size_t fieldOffset, TAFieldKind kind, uint32_t n);
// Returns the raw %K.
double TAComputeStochastics(const TickCircularArrayRec* bars, OSType averageKind, uint32_t period, uint32_t kCount,
                            uint32_t dCount, double* rawK, double* percentK, double* percentD);
// A ratio (0.05 for five per cent).
double TAPercentChange(const TickCircularArrayRec* bars, uint32_t n, uint32_t start, size_t fieldOffset,
                       TAFieldKind kind);
// The average cumulative volume up to the minute of time over the last days
// (less that up to minutes before when minutes is not 0); builds the link's
// table when it has none or its newest day is before the day of time.
OSStatus TAGetHistoricalVolumeAverage(TickerLLRec* link, UInt32 time, uint32_t minutes, uint32_t days,
                                      OSType averageKind, double* average, double* value);

// The builder of a link's volume table, set by the resampled history.
using CreateVolumeAveragesProc = OSStatus (*)(TickerLLRec* link, UInt32 time, uint32_t days);
extern CreateVolumeAveragesProc gCreateVolumeAverages;
