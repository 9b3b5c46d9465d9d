#include "options/BlackScholes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The exact normal distribution, independent of the approximation under test.
double ExactN(double x)
{
    return 0.5 * std::erfc(-x / std::sqrt(2.0));
}

// The closed-form call price on the exact distribution.
double ExactCall(double K, double T, double S, double r, double v)
{
    const double d1 = (std::log(S / K) + (v * v / 2 + r) * T) / (v * std::sqrt(T));
    const double d2 = d1 - v * std::sqrt(T);
    return S * ExactN(d1) - K * std::exp(-r * T) * ExactN(d2);
}

double ParityPut(double call, double K, double T, double S, double r)
{
    return call - S + K * std::exp(-r * T);
}

}  // namespace

// The limits of T = 0, sigma = 0 and S = K depend on these; a fast-math build
// would fold them away.
TEST(BlackScholes, BuildKeepsIEEEInfinitiesAndNaN)
{
#if defined(__FAST_MATH__)
    FAIL() << "built with fast-math";
#endif
    volatile double zero = 0.0;
    EXPECT_TRUE(std::isnan(zero / zero));
    EXPECT_TRUE(std::isinf(1.0 / zero));
    EXPECT_TRUE(std::isinf(std::log(zero)));
}

TEST(BlackScholes, NormalDistribution)
{
    struct Case {
        double x, expected, tolerance;
        const char* source;
    };
    const Case cases[] = {
        {0.0, 0.5, 0.0, "definition"},
        {1.0, 0.8413513, 5e-8, "A&S 26.2.16 by hand (exact 0.8413447)"},
        {-1.0, 1.0 - 0.8413513, 5e-8, "symmetry of the row above"},
        {2.0, 0.9772412, 5e-7, "A&S 26.2.16 by hand (exact 0.9772499)"},
        {0.5, 0.6914511, 5e-7, "A&S 26.2.16 by hand (exact 0.6914625)"},
        {kInf, 1.0, 0.0, "limit"},
        {-kInf, 0.0, 0.0, "limit"},
        {kNaN, 0.5, 0.0, "not a number counts as 0"},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ComputeNz(c.x), c.expected, c.tolerance) << "x = " << c.x << ", " << c.source;

    // Against the exact distribution over the useful range, and symmetric.
    for (int i = -600; i <= 600; ++i) {
        const double x = i / 100.0;
        EXPECT_NEAR(ComputeNz(x), ExactN(x), 1.2e-5) << "x = " << x;
        EXPECT_DOUBLE_EQ(ComputeNz(-x), 1.0 - ComputeNz(x)) << "x = " << x;
    }
}

TEST(BlackScholes, CallPrices)
{
    struct Case {
        double K, T, S, r, v;
        double expected, tolerance;
        const char* source;
    };
    const Case cases[] = {
        // Hull, Options, Futures and Other Derivatives, worked example: 4.76.
        {40, 0.5, 42, 0.10, 0.20, 4.76, 0.005, "textbook example"},
        // Closed form on the exact distribution; the approximation of N
        // moves the price by at most (S + K) * 1.2e-5.
        {100, 1.0, 100, 0.05, 0.20, ExactCall(100, 1.0, 100, 0.05, 0.20), 2.4e-3, "closed form"},
        {100, 1.0, 100, 0.0, 0.20, ExactCall(100, 1.0, 100, 0.0, 0.20), 2.4e-3, "closed form"},
        {110, 0.25, 100, 0.045, 0.30, ExactCall(110, 0.25, 100, 0.045, 0.30), 2.5e-3, "closed form"},
        {50, 30.0 / 365, 55, 0.045, 0.40, ExactCall(50, 30.0 / 365, 55, 0.045, 0.40), 1.3e-3, "closed form"},
        // T = 0: the intrinsic value (d1 = +inf, -inf, or NaN when S = K).
        {40, 0.0, 42, 0.10, 0.20, 2.0, 1e-6, "intrinsic, in the money"},
        {45, 0.0, 42, 0.10, 0.20, 0.0, 0.0, "intrinsic, out of the money"},
        {42, 0.0, 42, 0.10, 0.20, 0.0, 0.0, "intrinsic, at the money"},
        // sigma = 0: the discounted forward payoff S - K e^(-rT), or 0.
        {40, 0.5, 42, 0.10, 0.0, 42 - 40 * std::exp(-0.05), 1e-5, "sigma 0, in the money"},
        {50, 0.5, 42, 0.10, 0.0, 0.0, 0.0, "sigma 0, out of the money"},
        // Zero underlying and zero strike: their limits.
        {40, 0.5, 0, 0.10, 0.20, 0.0, 0.0, "worthless underlying"},
        {0, 0.5, 42, 0.10, 0.20, 42.0, 0.0, "zero strike"},
        {0, 0.0, 0, 0.10, 0.20, 0.0, 0.0, "everything zero"},
    };
    for (const Case& c : cases) {
        const float price = ComputeBlackScholesOptionPrice(c.K, c.T, c.S, c.r, c.v);
        EXPECT_NEAR(price, c.expected, c.tolerance)
            << c.source << ": K " << c.K << " T " << c.T << " S " << c.S << " r " << c.r << " v " << c.v;
    }
}

TEST(BlackScholes, InputsWithoutAPriceGiveNaN)
{
    struct Case {
        double K, T, S, r, v;
    };
    const Case cases[] = {
        {-40, 0.5, 42, 0.1, 0.2}, {40, -0.01, 42, 0.1, 0.2}, {40, 0.5, -42, 0.1, 0.2},
        {40, 0.5, 42, 0.1, -0.2}, {kNaN, 0.5, 42, 0.1, 0.2}, {40, 0.5, kNaN, 0.1, 0.2},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(std::isnan(ComputeBlackScholesOptionPrice(c.K, c.T, c.S, c.r, c.v)))
            << "K " << c.K << " T " << c.T << " S " << c.S << " v " << c.v;

    EXPECT_TRUE(std::isnan(ComputeVolatilityBlackScholes(-40, 0.5f, 42, 0.1f, 4)));
    EXPECT_TRUE(std::isnan(ComputeVolatilityBlackScholes(40, -0.5f, 42, 0.1f, 4)));
    EXPECT_TRUE(std::isnan(ComputePutCallVolatilityBlackScholes(0, 40, 0.5f, -42, 0.1f, 4)));
}

TEST(BlackScholes, ImpliedVolatility)
{
    // Targets are priced by this same core at a known volatility, so a solve
    // must give that volatility back (percent) to the bisection's precision.
    const float K = 100, T = 0.25f, S = 95, r = 0.045f;
    const auto call = [&](double v) { return ComputeBlackScholesOptionPrice(K, T, S, r, v); };
    const auto put = [&](double v) { return static_cast<float>(ParityPut(call(v), K, T, S, r)); };
    const float atTen = call(0.10), atSeventyFive = call(0.75);
    const float putFloor = static_cast<float>(K * std::exp(-r * T) - S);  // about 3.88

    struct Case {
        const char* what;
        float solved, expected, tolerance;
    };
    const Case cases[] = {
        {"call round trip, call solver", ComputeVolatilityBlackScholes(K, T, S, r, call(0.30)), 30, 1e-3f},
        {"call round trip, near the low end", ComputeVolatilityBlackScholes(K, T, S, r, call(0.12)), 12, 1e-3f},
        {"call round trip, both solvers", ComputePutCallVolatilityBlackScholes(1, K, T, S, r, call(0.30)), 30, 1e-3f},
        {"call round trip above 75 %, both solvers", ComputePutCallVolatilityBlackScholes(1, K, T, S, r, call(0.85)), 85, 1e-3f},
        {"put round trip", ComputePutCallVolatilityBlackScholes(0, K, T, S, r, put(0.25)), 25, 2e-3f},
        {"put, any type but 1", ComputePutCallVolatilityBlackScholes(7, K, T, S, r, put(0.60)), 60, 2e-3f},
        {"call solver, target above 75 %", ComputeVolatilityBlackScholes(K, T, S, r, atSeventyFive + 1), 75, 1e-4f},
        {"call solver, target below 10 %", ComputeVolatilityBlackScholes(K, T, S, r, atTen * 0.5f), 10, 1e-4f},
        {"both solvers, call target above 95 %", ComputePutCallVolatilityBlackScholes(1, K, T, S, r, call(1.5)), 95, 1e-4f},
        {"both solvers, put target above 95 %", ComputePutCallVolatilityBlackScholes(0, K, T, S, r, put(1.5)), 95, 1e-4f},
        {"put below its parity floor", ComputePutCallVolatilityBlackScholes(0, K, T, S, r, putFloor - 0.5f), 0, 1e-6f},
        {"target 0, call", ComputePutCallVolatilityBlackScholes(1, K, T, S, r, 0), 0, 0},
        {"target 0, put", ComputePutCallVolatilityBlackScholes(0, K, T, S, r, 0), 0, 0},
        // An undecided comparison lowers the upper bound, so NaN ends low.
        {"NaN target, call solver", ComputeVolatilityBlackScholes(K, T, S, r, std::nanf("")), 10, 1e-4f},
        {"NaN target, both", ComputePutCallVolatilityBlackScholes(1, K, T, S, r, std::nanf("")), 0, 1e-6f},
        // T = 0: every midpoint prices at the intrinsic value (5 here).
        {"T 0, above intrinsic, call solver", ComputeVolatilityBlackScholes(90, 0, 95, r, 6), 75, 1e-4f},
        {"T 0, below intrinsic, call solver", ComputeVolatilityBlackScholes(90, 0, 95, r, 4), 10, 1e-4f},
        {"T 0, at intrinsic, call solver", ComputeVolatilityBlackScholes(90, 0, 95, r, 5), 42.5f, 1e-4f},
        {"T 0, above intrinsic, both", ComputePutCallVolatilityBlackScholes(1, 90, 0, 95, r, 6), 95, 1e-4f},
        {"T 0, below intrinsic, both", ComputePutCallVolatilityBlackScholes(1, 90, 0, 95, r, 4), 0, 1e-6f},
        {"T 0, at intrinsic, both", ComputePutCallVolatilityBlackScholes(1, 90, 0, 95, r, 5), 47.5f, 1e-4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.solved, c.expected, c.tolerance) << c.what;
}
