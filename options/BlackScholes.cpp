// Black-Scholes call price, the normal distribution it needs, and the two
// implied-volatility bisections used by the option windows.
#include "options/BlackScholes.h"

#include <cmath>
#include <limits>

// The T = 0, sigma = 0 and S = K limits come out of infinities and NaN
// flowing through N(x); finite-math optimisations would silently break them.
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "the option maths needs IEEE infinities and NaN: do not build it with fast-math"
#endif

namespace {

constexpr int kMaxBisectionSteps = 249;

bool IsNegativeOrNaN(double value)
{
    return !(value >= 0.0);
}

}  // namespace

double ComputeNz(double x)
{
    // Abramowitz and Stegun 26.2.16 with its published constants;
    // 0.39894228037538715 is 1 / sqrt(2 pi).
    const double t = 1.0 / (1.0 + 0.33267 * x);
    if (x > 0.0)
        return 1.0 - 0.39894228037538715 * std::exp(-x * x / 2.0) *
                         (0.4361836 * t - 0.1201676 * t * t + 0.937298 * t * t * t);
    if (x < 0.0)
        return 1.0 - ComputeNz(-x);
    return 0.5;  // x is 0 or not a number
}

float ComputeBlackScholesOptionPrice(double strike, double years, double underlying, double rate,
                                     double volatility)
{
    if (IsNegativeOrNaN(strike) || IsNegativeOrNaN(years) || IsNegativeOrNaN(underlying) ||
        IsNegativeOrNaN(volatility))
        return std::numeric_limits<float>::quiet_NaN();
    // The zero limits are stated outright: with both S and K at 0 the
    // formula would reach 0 only through 0 * N(NaN).
    if (underlying == 0.0)
        return 0.0f;
    if (strike == 0.0)
        return static_cast<float>(underlying);

    const double spread = volatility * std::sqrt(years);
    const double d1 = (std::log(underlying / strike) + (volatility * volatility / 2.0 + rate) * years) / spread;
    const double d2 = d1 - spread;
    return static_cast<float>(underlying * ComputeNz(d1) -
                              strike * std::exp(-rate * years) * ComputeNz(d2));
}

float ComputeVolatilityBlackScholes(float strike, float years, float underlying, float rate,
                                    float optionPrice)
{
    if (IsNegativeOrNaN(strike) || IsNegativeOrNaN(years) || IsNegativeOrNaN(underlying))
        return std::numeric_limits<float>::quiet_NaN();

    float low = 0.10f;
    float high = 0.75f;
    float mid = 0.0f;
    for (int step = 0; step < kMaxBisectionSteps; ++step) {
        mid = (low + high) / 2.0f;
        const float model = ComputeBlackScholesOptionPrice(strike, years, underlying, rate, mid);
        if (model == optionPrice)
            break;
        if (model < optionPrice)
            low = mid;
        else
            high = mid;  // also when the comparison is undecided
    }
    return mid * 100.0f;
}

float ComputePutCallVolatilityBlackScholes(int optionType, float strike, float years,
                                           float underlying, float rate, float optionPrice)
{
    if (IsNegativeOrNaN(strike) || IsNegativeOrNaN(years) || IsNegativeOrNaN(underlying))
        return std::numeric_limits<float>::quiet_NaN();

    float low = 0.0f;
    float high = 0.95f;
    float mid = 0.0f;
    float model = 0.0f;  // so a target of exactly 0 returns 0 before any pricing
    for (int step = 0; step < kMaxBisectionSteps && model != optionPrice; ++step) {
        mid = (low + high) / 2.0f;
        model = ComputeBlackScholesOptionPrice(strike, years, underlying, rate, mid);
        if (optionType != kCallOptionType) {
            // Put by parity: the difference and the exponent in single
            // precision, the discount and the sum in double.
            const float callLessUnderlying = model - underlying;
            const float exponent = -years * rate;
            model = static_cast<float>(callLessUnderlying + strike * std::exp(static_cast<double>(exponent)));
        }
        if (model < optionPrice)
            low = mid;
        else
            high = mid;
    }
    return mid * 100.0f;
}
