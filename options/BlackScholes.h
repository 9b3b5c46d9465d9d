// The pricing core of every option window: the standard normal
// distribution, the Black-Scholes price of a European call on an underlying
// that pays no dividend, and two bisection solvers for implied volatility.
// There is no put price: callers derive it by put-call parity,
// P = C - S + K * e^(-r * T), with the T and r that priced the call.
//
// Units everywhere: strike, underlying and option prices in currency per
// share; time in years (callers pass days / 365); rate as a fraction per
// year, continuously compounded (4.5 % is 0.045); the volatility passed to
// the price as a fraction (30 % is 0.30); the volatility the solvers return
// in percent (30.0).
//
// Degenerate inputs rely on IEEE infinities and NaN, so this code must
// never be built with fast-math:
//   - years 0 gives the intrinsic value, max(S - K, 0);
//   - volatility 0 with years > 0 gives max(S - K * e^(-r * T), 0);
//   - underlying 0 gives 0, strike 0 gives the underlying.
// Inputs that have no price give NaN rather than arithmetic on nonsense:
// a negative strike, underlying, time or volatility, or a NaN among them.
// The solvers return NaN for a negative or NaN strike, underlying or time.
#pragma once

// N(x), the standard normal cumulative distribution, by Abramowitz and
// Stegun 26.2.16 (absolute error below 1e-5). N(NaN) is 0.5.
double ComputeNz(double x);

// The call price. Computed in double precision, rounded to float at the end.
float ComputeBlackScholesOptionPrice(double strike, double years, double underlying, double rate,
                                     double volatility);

// Implied volatility of a call, in percent, searched by bisection between
// 10 and 75 in single precision: at most 249 midpoints, stopping early when
// a midpoint prices exactly at optionPrice. A target above the price at
// 75 % returns 75 (or the float just below), one below the price at 10 %
// returns 10 (or just above).
float ComputeVolatilityBlackScholes(float strike, float years, float underlying, float rate,
                                    float optionPrice);

enum : int { kPutOptionType = 0, kCallOptionType = 1 };

// Implied volatility, in percent, of a call (optionType 1) or a put (any
// other value), searched between 0 and 95. A put's model price is the call
// price taken through parity. A target of exactly 0 returns 0 at once; a
// put target below its parity floor drives the search to 0.
float ComputePutCallVolatilityBlackScholes(int optionType, float strike, float years,
                                           float underlying, float rate, float optionPrice);
