// The grid step chooser. The arithmetic mixes single and double precision
// on purpose: the steps chosen at the ladder's edges depend on it.
#include "charts/GridStep.h"

#include <cmath>
#include <cstdint>

namespace {

// Largest first. No 5e6, no 1e6 and no 2.5 entry.
constexpr double kStepLadder[] = {
    50000000, 25000000, 10000000, 2500000, 500000, 200000, 100000, 50000, 25000, 10000, 5000, 2500,
    2000,     1000,     500,      250,     200,    100,    50,     25,    20,    10,    5,    2,
    1,        0.5,      0.25,     0.2,     0.1,    0.05,   0.02,   0.01,  0.005, 0.002, 0.001, 0.0005,
};
constexpr float kFallbackStep = 0.0001f;

}  // namespace

float GetStepValue(float* minimum, float maximum, short* lines)
{
    float low = minimum ? *minimum : 0.0f;
    const short wanted = lines ? *lines : 0;

    const float raw = (maximum - low) / float(wanted);
    float step = kFallbackStep;
    for (double entry : kStepLadder) {
        // The float widened and compared with the decimal entry: a raw step
        // equal to the float of 0.02 (just below 0.02) takes 0.01.
        if (double(raw) >= entry) {
            step = float(entry);
            break;
        }
    }

    if (low < 0)
        low = float(double(low - step) + 0.000000001);
    const float quotient = std::trunc(low / step);
    const float whole = std::fabs(quotient) < 2147483647.0f ? quotient : 0.0f;
    low = float(int32_t(whole)) * step;

    const double intervals = std::trunc((double(maximum + step) - 0.00000001 - double(low)) / double(step));
    short count = 0;
    if (intervals >= 32767)
        count = 32767;
    else if (intervals > 0)
        count = short(intervals);

    if (minimum)
        *minimum = low;
    if (lines)
        *lines = count;
    return step;
}
