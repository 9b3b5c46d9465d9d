// Option pricing throughput, single-threaded: call prices per second and
// implied-volatility solves per second. The option table and the option scan
// solve two volatilities per strike of a chain, from scratch each time.
#include "options/BlackScholes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

namespace {

struct Quote {
    float strike, years, underlying, rate, volatility, callPrice, putPrice;
};

// A chain of strikes around the underlying, priced once up front so that
// the solves have realistic targets.
std::vector<Quote> MakeChain()
{
    std::vector<Quote> chain;
    for (int i = 0; i < 64; ++i) {
        Quote q{};
        q.strike = 70.0f + i;
        q.years = (7 + (i % 8) * 30) / 365.0f;
        q.underlying = 101.5f;
        q.rate = 0.045f;
        q.volatility = 0.15f + 0.01f * (i % 40);
        q.callPrice = ComputeBlackScholesOptionPrice(q.strike, q.years, q.underlying, q.rate, q.volatility);
        q.putPrice = static_cast<float>(q.callPrice - q.underlying + q.strike * std::exp(-q.rate * q.years));
        chain.push_back(q);
    }
    return chain;
}

// One operation per iteration, walking the chain round and round.
template <typename Operation>
void RunOverChain(benchmark::State& state, Operation operation)
{
    const std::vector<Quote> chain = MakeChain();
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(operation(chain[i++ % chain.size()]));
    state.SetItemsProcessed(state.iterations());
}

void BM_CallPrice(benchmark::State& state)
{
    RunOverChain(state, [](const Quote& q) {
        return ComputeBlackScholesOptionPrice(q.strike, q.years, q.underlying, q.rate, q.volatility);
    });
}
BENCHMARK(BM_CallPrice);

void BM_CallImpliedVolatility(benchmark::State& state)
{
    RunOverChain(state, [](const Quote& q) {
        return ComputeVolatilityBlackScholes(q.strike, q.years, q.underlying, q.rate, q.callPrice);
    });
}
BENCHMARK(BM_CallImpliedVolatility);

// Puts go through parity on every midpoint, the path of the option table.
void BM_PutImpliedVolatility(benchmark::State& state)
{
    RunOverChain(state, [](const Quote& q) {
        return ComputePutCallVolatilityBlackScholes(kPutOptionType, q.strike, q.years, q.underlying, q.rate,
                                                    q.putPrice);
    });
}
BENCHMARK(BM_PutImpliedVolatility);

}  // namespace
