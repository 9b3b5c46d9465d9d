// Tasks on cooperative threads: the live count in g, the block rule, the
// yield timer, and blocking downloads run by several tasks at once while
// the main loop polls and its timers fire.
#include "app/Application.h"
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "foundation/Threads.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;

namespace {

// The main loop's shape while threads live: dispatch without waiting,
// then yield. Bounded, so a broken task fails the test instead of hanging.
bool PollWhileThreadsLive(double seconds)
{
    bool expired = false;
    toolbox::EventLoopTimerRef limit = nullptr;
    toolbox::InstallEventLoopTimer(seconds, 0, [&](toolbox::EventLoopTimerRef) { expired = true; }, &limit);
    while (g.threadCount > 0 && !expired) {
        toolbox::ReceiveAndDispatchNextEvent(toolbox::kEventDurationNoWait);
        toolbox::YieldToAnyThread();
    }
    toolbox::RemoveEventLoopTimer(limit);
    return g.threadCount == 0;
}

class ThreadTasksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        ResetGlobals();
    }
    void TearDown() override
    {
        toolbox::RunEventsUntil([] { return toolbox::LiveThreadCount() == 0; }, 10.0);
        EXPECT_EQ(toolbox::LiveThreadCount(), 0);
        SetSimpleDownloadTimeScale(1.0);
        ResetGlobals();
    }
};

struct CountTaskParam {
    int steps;
    std::vector<int>* countsSeen;  // g.threadCount as the task ends
};

void CountTask(void* p)
{
    auto* param = static_cast<CountTaskParam*>(p);
    for (int i = 0; i < param->steps; ++i)
        toolbox::YieldToAnyThread();
    param->countsSeen->push_back(g.threadCount);
    EndThreadTask(param);
}

TEST_F(ThreadTasksTest, TwoTasksCountTwoAndEachUncountsOnce)
{
    std::vector<int> countsSeen;
    for (int steps : {2, 5}) {
        auto* param = NewThreadTaskParam<CountTaskParam>();
        ASSERT_NE(param, nullptr);
        param->steps = steps;
        param->countsSeen = &countsSeen;
        ASSERT_EQ(RunTaskOnThread(CountTask, param), noErr);
    }
    EXPECT_EQ(g.threadCount, 2);
    EXPECT_EQ(toolbox::LiveThreadCount(), 2);
    ASSERT_TRUE(PollWhileThreadsLive(10.0));
    EXPECT_EQ(countsSeen, (std::vector<int>{2, 1})) << "the shorter task ends first, each uncounts once";
    EXPECT_EQ(g.threadCount, 0);
    EXPECT_EQ(toolbox::LiveThreadCount(), 0);
}

TEST_F(ThreadTasksTest, FailedCreationRestoresTheCountAndFreesTheBlock)
{
    std::vector<int> countsSeen;
    g.threadCount = 1;  // a task already running
    auto* param = NewThreadTaskParam<CountTaskParam>();
    param->countsSeen = &countsSeen;
    toolbox::FailNextThreadCreations(1);
    // The block belongs to RunTaskOnThread now; under the leak checker a
    // block it failed to free fails the suite.
    EXPECT_NE(RunTaskOnThread(CountTask, param), noErr);
    EXPECT_EQ(g.threadCount, 1);
    EXPECT_EQ(toolbox::LiveThreadCount(), 0);
    toolbox::YieldToAnyThread();
    EXPECT_TRUE(countsSeen.empty()) << "the task never runs";
    EXPECT_EQ(RunTaskOnThread(nullptr, NewThreadTaskParam<CountTaskParam>()), paramErr);
    EXPECT_EQ(g.threadCount, 1);
}

TEST_F(ThreadTasksTest, YieldToAnyThreadTaskGivesTheTasksATurn)
{
    std::vector<int> countsSeen;
    auto* param = NewThreadTaskParam<CountTaskParam>();
    param->steps = 1;
    param->countsSeen = &countsSeen;
    ASSERT_EQ(RunTaskOnThread(CountTask, param), noErr);
    YieldToAnyThreadTask(nullptr, nullptr);  // runs to its yield
    EXPECT_TRUE(countsSeen.empty());
    YieldToAnyThreadTask(nullptr, nullptr);  // runs to its end
    EXPECT_EQ(countsSeen, std::vector<int>{1});
    EXPECT_EQ(g.threadCount, 0);
}

// Counts its turns until the application quits.
struct TurnsParam {
    long* turns;
    Boolean counted;  // started as a task (counted in g.threadCount)
};

void TurnsTask(void* p)
{
    auto* param = static_cast<TurnsParam*>(p);
    while (!g.quitFlag) {
        ++*param->turns;
        toolbox::YieldToAnyThread();
    }
    if (param->counted)
        EndThreadTask(param);
    else
        FreeThreadTaskParam(param);
}

// Runs the application's main loop for `ticks` ticks of a 20 ms timer.
void RunMainLoopFor(int ticks)
{
    int seen = 0;
    toolbox::EventLoopTimerRef ticker = nullptr;
    toolbox::InstallEventLoopTimer(0.02, 0.02, [&](toolbox::EventLoopTimerRef) {
        if (++seen == ticks)
            g.quitFlag = 1;
    }, &ticker);
    MainRunLoopForThreadedApps(nullptr, nullptr);
    toolbox::RemoveEventLoopTimer(ticker);
}

TEST_F(ThreadTasksTest, MainLoopBlocksWithNoTaskAndPollsWithSome)
{
    // A thread that is not counted in g.threadCount gets no yield from
    // the main loop, which sleeps between events: only the toolbox's own
    // few resumes a second reach it.
    long idleTurns = 0;
    auto* idle = NewThreadTaskParam<TurnsParam>();
    *idle = {&idleTurns, false};
    ASSERT_EQ(toolbox::NewCooperativeThread(TurnsTask, idle), noErr);
    RunMainLoopFor(5);
    toolbox::YieldToAnyThread();  // it sees the quit and ends
    ASSERT_EQ(toolbox::LiveThreadCount(), 0);
    g.quitFlag = 0;

    // A counted task makes the loop poll, yielding after every pass.
    long busyTurns = 0;
    auto* busy = NewThreadTaskParam<TurnsParam>();
    *busy = {&busyTurns, true};
    ASSERT_EQ(RunTaskOnThread(TurnsTask, busy), noErr);
    RunMainLoopFor(5);
    toolbox::YieldToAnyThread();
    EXPECT_EQ(g.threadCount, 0);

    // 100 ms: some twenty resumes while it sleeps, thousands while it polls.
    EXPECT_LT(idleTurns, 200);
    EXPECT_GT(busyTurns, 10 * std::max(idleTurns, 100L));
}

// ---- Blocking downloads on several tasks at once -------------------------

struct FetchTaskParam {
    const FixtureHttpServer* server;
    int index;
    int rounds;
    Boolean showProgress;
    int* right;
    std::vector<std::string>* wrong;
};

std::string PageFor(int task, int round)
{
    return "task " + std::to_string(task) + " round " + std::to_string(round);
}

void FetchTask(void* p)
{
    auto* param = static_cast<FetchTaskParam*>(p);
    for (int round = 0; round < param->rounds; ++round) {
        const std::string path = "/page?t=" + std::to_string(param->index) + "&r=" + std::to_string(round);
        std::vector<char> data;
        const OSStatus err =
            MyHTTPSimpleGet(param->server->url(path).c_str(), data, 10, true, param->showProgress);
        const std::string expected = PageFor(param->index, round);
        if (err == noErr && data.size() == expected.size() + 1 && std::string(data.data()) == expected)
            ++*param->right;
        else
            param->wrong->push_back(path + " -> " + std::to_string(err));
        toolbox::YieldToAnyThread();
    }
    EndThreadTask(param);
}

TEST_F(ThreadTasksTest, StressTasksFetchingWhileTheMainLoopPollsAndTimersFire)
{
    SetSimpleDownloadTimeScale(0.1);
    FixtureHttpServer server;
    ASSERT_TRUE(server.isListening());
    server.on("/page", [](const testsupport::FixtureRequest& req) {
        const std::string& q = req.query;  // t=<task>&r=<round>
        const int t = std::stoi(q.substr(2, q.find('&') - 2));
        const int r = std::stoi(q.substr(q.find("&r=") + 3));
        const std::string page = PageFor(t, r);
        // Some answers outlast the progress window's 2 s (scaled: 0.2 s).
        const int pause = (t + r) % 4 == 0 ? 250 : (t + r) % 3 * 10;
        return FixtureResponse::Chunked({{0, page.substr(0, 4)}, {pause, page.substr(4)}});
    });

    constexpr int kTasks = 6;
    constexpr int kRounds = 5;
    int right = 0;
    std::vector<std::string> wrong;
    for (int i = 0; i < kTasks; ++i) {
        auto* param = NewThreadTaskParam<FetchTaskParam>();
        *param = {&server, i, kRounds, Boolean(i % 2), &right, &wrong};
        ASSERT_EQ(RunTaskOnThread(FetchTask, param), noErr);
    }
    EXPECT_EQ(g.threadCount, kTasks);

    // The timers of a running application: a modal loop's yield timer at
    // 1/60 s and a clock that fetches a page of its own now and then, on
    // the main stack, while the tasks wait in theirs.
    server.on("/clock", FixtureResponse::Text("tick"));
    int clockRight = 0, clockFetches = 0;
    bool clockBusy = false;
    toolbox::EventLoopTimerRef yieldTimer = nullptr, clockTimer = nullptr;
    toolbox::InstallEventLoopTimer(0, 1.0 / 60, YieldToAnyThreadTask, nullptr, &yieldTimer);
    toolbox::InstallEventLoopTimer(0.01, 0.05, [&](toolbox::EventLoopTimerRef) {
        if (clockBusy)
            return;
        clockBusy = true;
        std::vector<char> data;
        ++clockFetches;
        if (MyHTTPSimpleGet(server.url("/clock").c_str(), data, 10, false, false) == noErr &&
            std::string(data.begin(), data.end()) == "tick")
            ++clockRight;
        clockBusy = false;
    }, &clockTimer);

    const bool finished = PollWhileThreadsLive(60.0);
    toolbox::RemoveEventLoopTimer(yieldTimer);
    toolbox::RemoveEventLoopTimer(clockTimer);
    ASSERT_TRUE(finished);
    EXPECT_EQ(right, kTasks * kRounds);
    for (const auto& w : wrong)
        ADD_FAILURE() << w;
    EXPECT_GT(clockFetches, 0);
    EXPECT_EQ(clockRight, clockFetches);
    EXPECT_GT(SimpleDownloadWindowShowCount(), 0u) << "some waits ran in a visible progress window";
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        EXPECT_NE(toolbox::GetWindowName(w), "SimpleDownloadWindow");
}

// A task that holds a window finds out after the wait that it has gone.
struct WindowTaskResult {
    bool ended = false;
    bool sawWindowGone = false;
    OSStatus fetched = 1;
};

struct WindowTaskParam {
    toolbox::WindowRef window;
    const FixtureHttpServer* server;
    WindowTaskResult* result;
};

void WindowTask(void* p)
{
    auto* param = static_cast<WindowTaskParam*>(p);
    const toolbox::WeakWindowRef window(param->window);
    std::vector<char> data;
    param->result->fetched = MyHTTPSimpleGet(param->server->url("/slow").c_str(), data, 10, true, false);
    param->result->sawWindowGone = !window;
    if (toolbox::WindowRef still = window.get())
        toolbox::SetWindowTitle(still, "updated");
    param->result->ended = true;
    EndThreadTask(param);
}

TEST_F(ThreadTasksTest, WindowClosedDuringAFetchIsNoticedAfterIt)
{
    FixtureHttpServer server;
    server.on("/slow", FixtureResponse::Chunked({{0, "a"}, {150, "b"}}));
    toolbox::WindowRef window = nullptr;
    ASSERT_EQ(toolbox::CreateNewWindow(toolbox::WindowClass::Document, toolbox::Rect{0, 0, 50, 80}, &window), noErr);
    WindowTaskResult result;
    auto* param = NewThreadTaskParam<WindowTaskParam>();
    *param = {window, &server, &result};
    toolbox::EventLoopTimerRef closer = nullptr;
    toolbox::InstallEventLoopTimer(0.03, 0, [&](toolbox::EventLoopTimerRef) {
        EXPECT_FALSE(result.ended) << "the fetch is still waiting";
        toolbox::SendWindowCloseRequest(window);
    }, &closer);
    ASSERT_EQ(RunTaskOnThread(WindowTask, param), noErr);
    ASSERT_TRUE(PollWhileThreadsLive(10.0));
    toolbox::RemoveEventLoopTimer(closer);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.fetched, noErr);
    EXPECT_TRUE(result.sawWindowGone);
    EXPECT_FALSE(toolbox::IsValidWindowRef(window));
}

}  // namespace
