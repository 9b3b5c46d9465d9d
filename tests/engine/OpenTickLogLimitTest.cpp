// The open tick logs under a small open-files limit: a suite of its own,
// since it lowers the process's limit for good.
#include "engine/TickLogFiles.h"
#include "tests/engine/EngineTestSupport.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace enginetest;

namespace {

// "AAAA", "AAAB", ...: plain symbols, one a number.
std::string SymbolNumber(int n)
{
    std::string symbol(4, 'A');
    for (int i = 3; i >= 0; --i, n /= 26)
        symbol[size_t(i)] = char('A' + n % 26);
    return symbol;
}

class OpenTickLogLimit : public EngineTest {};

// A thousand followed symbols under a soft limit of 256 open files: every
// symbol's ticks reach its own log, with no more logs open than the bound.
TEST_F(OpenTickLogLimit, EverySymbolKeepsItsLogUnderASmallOpenFilesLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    constexpr int kSymbols = 1000;
    std::vector<TickerRec*> tickers;
    for (int i = 0; i < kSymbols; ++i) {
        std::string name = SymbolNumber(i);
        char symbol[16] = {};
        std::strcpy(symbol, name.c_str());
        TickerRec* ticker = RegisterTicker(nullptr, symbol, 60, 3, kNoHistory, kUntilNow, nullptr, nullptr, nullptr);
        ASSERT_NE(ticker, nullptr) << name;
        ASSERT_NE(ticker->log, nullptr) << name << ": its log could not be opened";
        tickers.push_back(ticker);
    }
    EXPECT_LE(OpenTickLogCount(), kDefaultOpenTickLogLimit);

    // Two rounds of writes over all of them: each write may reopen a log
    // that the bound closed meanwhile.
    for (UInt32 round = 0; round < 2; ++round) {
        for (TickerRec* ticker : tickers) {
            GenericTickRec tick = MakeTick(ticker->symbol, kMonday10am + round * 60, 10.0f + float(round));
            ASSERT_EQ(AddTick(ticker, &tick), noErr);
            ASSERT_EQ(SaveSome(ticker), noErr) << ticker->symbol;
        }
        EXPECT_LE(OpenTickLogCount(), kDefaultOpenTickLogLimit);
    }
    for (int i = 0; i < kSymbols; ++i) {
        const std::string log = ReadFile(logs + SymbolNumber(i) + ".log");
        ASSERT_EQ(CountLines(log), 2u) << SymbolNumber(i);
        EXPECT_EQ(log.find(std::to_string(kMonday10am) + "\t10.000\t"), 0u) << SymbolNumber(i);
    }
}

// The bound itself: the least recently written log is the one closed, and a
// closed log reopens at its end, its earlier lines whole.
TEST_F(OpenTickLogLimit, TheLeastRecentlyWrittenLogClosesFirst)
{
    SetOpenTickLogLimit(2);
    OpenTickLogRec* a = AcquireTickLog(logs + "A.log");
    OpenTickLogRec* b = AcquireTickLog(logs + "B.log");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(AppendToTickLog(a, "a1\n", 3), noErr);
    EXPECT_EQ(AppendToTickLog(b, "b1\n", 3), noErr);
    EXPECT_EQ(AppendToTickLog(a, "a2\n", 3), noErr);  // B is now the least recent
    OpenTickLogRec* c = AcquireTickLog(logs + "C.log");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(OpenTickLogCount(), 2u);
    EXPECT_EQ(AppendToTickLog(b, "b2\n", 3), noErr);  // reopened: A or C closes
    EXPECT_EQ(OpenTickLogCount(), 2u);
    EXPECT_EQ(AppendToTickLog(c, "c1\n", 3), noErr);
    EXPECT_EQ(ReadFile(logs + "A.log"), "a1\na2\n");
    EXPECT_EQ(ReadFile(logs + "B.log"), "b1\nb2\n");
    EXPECT_EQ(ReadFile(logs + "C.log"), "c1\n");
    // One path, one entry: a second holder shares it.
    EXPECT_EQ(AcquireTickLog(logs + "A.log"), a);
    ReleaseTickLog(a);
    ReleaseTickLog(a);
    ReleaseTickLog(b);
    ReleaseTickLog(c);
    EXPECT_EQ(OpenTickLogCount(), 0u);
    SetOpenTickLogLimit(kDefaultOpenTickLogLimit);
}

}  // namespace
