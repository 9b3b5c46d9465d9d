// The script machine's speed: instructions per second on a numeric loop,
// on building a text and on calls of a built-in; and the cost of one whole
// run of a typical per-quote script (a moving average and a comparison).
#include "script/RTLModule.h"
#include "script/ScriptCompiler.h"
#include "script/ScriptMachine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

// Stand-ins for the quote built-ins: a price series and its 20-bar average.
double sPrices[64];
int sQuote = 0;

OSStatus Add(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    r->number = a[0].number + a[1].number;
    return noErr;
}

OSStatus GetQuoteData(VarValue*, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    sQuote = (sQuote + 1) % 64;
    r->number = sPrices[sQuote];
    return noErr;
}

OSStatus MovingAverage(VarValue* a, VarValue* r, const DMValueType*, int32_t, const char*, RTLModuleStruct*)
{
    const int count = int(a[2].number);
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += sPrices[(sQuote + 64 - i) % 64];
    r->number = sum / count;
    return noErr;
}

void Register()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int i = 0; i < 64; ++i)
        sPrices[i] = 100 + (i * 37 % 11) - 5;
    const DMValueType nn[] = {kNumericValue, kNumericValue};
    const DMValueType field[] = {kStringValue, kStringValue};
    const DMValueType average[] = {kStringValue, kStringValue, kNumericValue};
    dcallback("Add", Add, kNumericFunction, nn, 2, kDeclaredArgumentsOnly);
    dcallback("GetQuoteData", GetQuoteData, kNumericFunction, field, 2, kExtraArgumentsAllowed);
    dcallback("MovingAverage", MovingAverage, kNumericFunction, average, 3, kExtraArgumentsAllowed);
}

unsigned char* CompileOrDie(benchmark::State& state, const char* text)
{
    Register();
    unsigned char* code = nullptr;
    int32_t length = 0, offset = 0;
    char error[kDMErrorTextSize];
    if (dcompiler(text, &code, &length, error, &offset) != 0)
        state.SkipWithError(error);
    return code;
}

// Items are instructions, so items per second is the machine's speed.
void RunScript(benchmark::State& state, const char* text)
{
    unsigned char* code = CompileOrDie(state, text);
    if (!code)
        return;
    RTLModuleStruct context{};
    int64_t perRun = 0;
    dmachinecount(code, &context, &perRun);
    for (auto _ : state)
        benchmark::DoNotOptimize(dmachine(code, &context));
    state.SetItemsProcessed(state.iterations() * perRun);
    state.counters["instructions/run"] = double(perRun);
    std::free(code);
}

BENCHMARK_CAPTURE(RunScript, NumericLoop, "s = 0; for (i = 0; i < 1000; i = i + 1) s = s + i * 0.5 - i / 3;");
BENCHMARK_CAPTURE(RunScript, StringBuilding,
                  "s = ''; for (i = 0; i < 100; i = i + 1) { s = s & str(i) & ','; if (s > 'z') s = ''; }");
BENCHMARK_CAPTURE(RunScript, BuiltinCalls, "x = 0; for (i = 0; i < 1000; i = i + 1) x = Add(x, i);");

// One run per quote: the time of a whole run is what a quote costs.
BENCHMARK_CAPTURE(RunScript, PerQuoteScript,
                  "register('AAPL', '60');"
                  "if (1 < 0) { above = 0; signal = 0; }"
                  "p = GetQuoteData('AAPL', 'PRICE');"
                  "ma = MovingAverage('AAPL', 'PRICE', 20);"
                  "if (p > ma) { above = above + 1; signal = 1; } else signal = -1;");

}  // namespace
