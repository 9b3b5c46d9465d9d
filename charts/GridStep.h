// The grid step of a value axis: a round step from a fixed ladder, the axis
// minimum snapped down to a multiple of it, and the number of steps from
// there to the maximum. A pure function, shared by the chart layers, the
// script graph window and the option graphs.
#pragma once

// *minimum in: the lowest value to show, out: the snapped minimum.
// *lines in: the intervals wanted, out: the intervals of the returned step
// from the snapped minimum that reach the maximum (0..32767).
float GetStepValue(float* minimum, float maximum, short* lines);
