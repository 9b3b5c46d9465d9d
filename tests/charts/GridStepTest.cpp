// The grid step chooser: the worked rows, the single-precision edges of
// the ladder and the degenerate ranges.
#include "charts/GridStep.h"

#include <gtest/gtest.h>

namespace {

struct Row {
    float minimum, maximum;
    short lines;
    float step, newMinimum;
    short newLines;
};

TEST(GetStepValue, ChoosesAStepSnapsTheMinimumAndCountsTheIntervals)
{
    // Worked by hand: raw step (max - min) / lines, the first ladder entry at
    // or below it, the minimum truncated to a multiple of the step (a
    // negative one first lowered by a step), then whole steps up to max.
    const Row rows[] = {
        {3.7f, 7.2f, 5, 0.5f, 3.5f, 8},         // 0.7 -> 0.5; 3.7 -> 3.5; (7.7 - 3.5) / 0.5 = 8.4
        {-3.7f, 7.2f, 5, 2, -4, 6},             // 2.18 -> 2; -5.7 -> -4; 13.2 / 2 = 6.6
        {-4, 4, 4, 2, -6, 5},                   // already a multiple: one step lower
        {101.37f, 104.88f, 9, 0.25f, 101.25f, 15},
        {0, 8, 4, 2, 0, 4},
        {0, 0.1f, 5, 0.01f, 0, 10},             // 0.1f / 5 is the float of 0.02, below 0.02
        {0, 1, 100, 0.005f, 0, 201},            // 0.01f lies below 0.01: 0.005; 1.005f / 0.005f = 201.0000...
        {5, 5, 4, 0.0001f, 5, 1},               // equal ends: the fallback step and one interval
        {0, 10, 0, 50000000, 0, 1},             // no interval wanted: an infinite raw step
        {10, 0, 5, 0.0001f, 10, 0},             // maximum below minimum: fallback, no interval
        {0, 1e7f, 32000, 250, 0, 32767},        // 40001 intervals: held to 16 bits
    };
    for (const Row& r : rows) {
        float minimum = r.minimum;
        short lines = r.lines;
        EXPECT_FLOAT_EQ(GetStepValue(&minimum, r.maximum, &lines), r.step) << r.minimum << ".." << r.maximum;
        EXPECT_FLOAT_EQ(minimum, r.newMinimum) << r.minimum << ".." << r.maximum;
        EXPECT_EQ(lines, r.newLines) << r.minimum << ".." << r.maximum;
    }
}

TEST(GetStepValue, TheLadderHasNoStepsBetweenItsEntries)
{
    struct Case {
        float range;
        float step;
    } cases[] = {
        {9e6f, 2500000},   // no 5e6
        {1.5e6f, 500000},  // no 1e6
        {4.9f, 2},         // no 2.5
        {5, 5},
        {0.00004f, 0.0001f},
    };
    for (const Case& c : cases) {
        float minimum = 0;
        short lines = 1;
        EXPECT_FLOAT_EQ(GetStepValue(&minimum, c.range, &lines), c.step) << c.range;
    }
}

}  // namespace
