// Cooperative threads: creation, yields, the live count, waiting for
// events on either kind of stack, and a stress run of several threads
// doing blocking GETs against the fixture server while timers fire.
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Http.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Threads.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace toolbox;
using testsupport::FixtureChunk;
using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;

namespace {

// Runs cooperative threads against the main event loop, from simple interleaving up to a stress
// run with HTTP requests and timers. Threads and the main context hand control to each other at
// yields and event waits, so the tests share plain variables without locks and pass their address
// as the thread's parameter. Those variables live in the test's own frame, which is why tests wait
// for their threads to end before they return. After each test the fixture drains what is left and
// requires a live count of zero, on which the next test's counts depend.
class ThreadsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureApplication(); }
    void TearDown() override
    {
        // No thread may outlive its test.
        RunEventsUntil([] { return LiveThreadCount() == 0; }, 10.0);
        // A thread that is still alive after the ten seconds would falsify the live counts of
        // later tests, so this is reported as a failure.
        ASSERT_EQ(LiveThreadCount(), 0);
    }
};

// The log belongs to the test and is shared by its threads; it has to outlive them all.
struct StepsParam {
    std::vector<std::string>* log;
    std::string name;
    int steps;
};

// Each step is logged before the yield, so a thread needs one more turn after its last step to
// leave the loop and return. With 2 steps it ends on its third turn.
void Steps(void* p)
{
    auto* param = static_cast<StepsParam*>(p);
    for (int i = 0; i < param->steps; ++i) {
        param->log->push_back(param->name + std::to_string(i));
        YieldToAnyThread();
    }
}

TEST_F(ThreadsTest, ThreadsInterleaveAtYieldsAndEndWhenTheirEntryReturns)
{
    std::vector<std::string> log;
    StepsParam a{&log, "a", 3};
    StepsParam b{&log, "b", 2};
    ASSERT_EQ(NewCooperativeThread(Steps, &a, 32768), noErr);
    ASSERT_EQ(NewCooperativeThread(Steps, &b), noErr);
    EXPECT_EQ(LiveThreadCount(), 2);
    EXPECT_TRUE(log.empty()) << "a new thread runs only when the main context yields";

    YieldToAnyThread();
    // One yield by the main context gives each thread one turn, in the order of their creation.
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0"}));
    YieldToAnyThread();
    YieldToAnyThread();
    // The second yield adds a1 and b1. The third adds a2, and in the same round b finds its two
    // steps done and returns.
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0", "a1", "b1", "a2"}));
    EXPECT_EQ(LiveThreadCount(), 1) << "b returned after its second step";
    YieldToAnyThread();
    // This fourth yield was the turn in which a left its loop, having logged its third step the
    // round before.
    EXPECT_EQ(LiveThreadCount(), 0);
    YieldToAnyThread();  // nothing left: a no-op
    EXPECT_EQ(log.size(), 5u);
}

// Two ways to fail are tried, a null entry and a forced shortage of memory. Neither may leave a
// live thread or run the entry later.
TEST_F(ThreadsTest, FailedCreationLeavesNothingBehind)
{
    bool ran = false;
    auto entry = [](void* p) { *static_cast<bool*>(p) = true; };
    EXPECT_EQ(NewCooperativeThread(nullptr, &ran), paramErr);
    FailNextThreadCreations(1);
    EXPECT_EQ(NewCooperativeThread(entry, &ran), memFullErr);
    EXPECT_EQ(LiveThreadCount(), 0);
    // A half-made thread left in the schedule would get its turn here and set the flag.
    YieldToAnyThread();
    EXPECT_FALSE(ran);
    // Only the one creation was made to fail.
    ASSERT_EQ(NewCooperativeThread(entry, &ran), noErr);
    YieldToAnyThread();
    EXPECT_TRUE(ran);
}

void DeepFrames(void* p)
{
    // Well past the 32 KB a task asks for: stacks are at least 256 KB.
    volatile char big[200 * 1024];
    // A write every 512 bytes touches each page of the array, and volatile keeps the compiler from
    // dropping the writes. Byte 1024 is a multiple of 512, so it is among those written and can be
    // checked afterwards.
    for (size_t i = 0; i < sizeof big; i += 512)
        big[i] = char(i);
    *static_cast<bool*>(p) = big[1024] == char(1024) && InCooperativeThread();
}

TEST_F(ThreadsTest, StackIsAtLeast256KilobytesWhateverIsAsked)
{
    bool ok = false;
    // The request is for 32768 bytes while the entry's array alone takes 200 * 1024 = 204800, so
    // the thread can finish only if the request was raised.
    ASSERT_EQ(NewCooperativeThread(DeepFrames, &ok, 32768), noErr);
    YieldToAnyThread();
    EXPECT_TRUE(ok);
    EXPECT_FALSE(InCooperativeThread());
}

// The volatile array makes each call use at least 4096 bytes, and adding to the result after the
// call keeps it from becoming a loop. Reaching the depth limit would take about 4 GB, so the stack
// ends long before.
int Recurse(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return depth > 1000000 ? frame[0] : Recurse(depth + 1) + frame[0];
}

TEST_F(ThreadsTest, OverflowHitsTheGuardPage)
{
    // In this style the child process runs the test binary anew up to the death statement, instead
    // of going on from a fork of the current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The thread is made and dies in the child process, so the parent's live count stays at zero.
    // The empty pattern accepts any error output.
    EXPECT_DEATH(
        {
            NewCooperativeThread([](void*) { Recurse(0); }, nullptr);
            YieldToAnyThread();
        },
        "");
}

TEST_F(ThreadsTest, RunEventsUntilOnTheMainStackDispatchesAndTimesOut)
{
    bool fired = false;
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(0.02, 0, [&](EventLoopTimerRef) { fired = true; }, &timer);
    // The condition is met by a timer that the wait itself must dispatch, and the 5 seconds are
    // just an upper limit.
    EXPECT_EQ(RunEventsUntil([&] { return fired; }, 5.0), noErr);
    EXPECT_TRUE(fired);
    // A condition that never holds shows the other way out, with the timeout reported as an error
    // code.
    EXPECT_EQ(RunEventsUntil([] { return false; }, 0.05), eventLoopTimedOutErr);
    RemoveEventLoopTimer(timer);
}

// Shared by both threads and the timer. The results start at 1, which is neither noErr nor the
// timeout code, so a wait that never returned cannot pass as a success.
struct WaitParam {
    bool fired = false;
    bool timerRanOnMainStack = false;
    OSStatus waitResult = 1;
    OSStatus timeoutResult = 1;
    int otherSteps = 0;
};

TEST_F(ThreadsTest, ThreadWaitsForEventsThatTheMainContextDispatches)
{
    WaitParam p;
    ASSERT_EQ(NewCooperativeThread(
                  [](void* v) {
                      auto* p = static_cast<WaitParam*>(v);
                      EventLoopTimerRef timer = nullptr;
                      // The timer is installed on the thread but records which stack its callback
                      // runs on.
                      InstallEventLoopTimer(
                          0.05, 0,
                          [p](EventLoopTimerRef) {
                              p->fired = true;
                              p->timerRanOnMainStack = !InCooperativeThread();
                          },
                          &timer);
                      // While this thread waits, the main context has to go on dispatching, or the
                      // timer could never set the flag.
                      p->waitResult = RunEventsUntil([p] { return p->fired; }, 5.0);
                      // A second wait on the same thread checks that timeouts work there too,
                      // after a wait that succeeded.
                      p->timeoutResult = RunEventsUntil([] { return false; }, 0.05);
                      RemoveEventLoopTimer(timer);
                  },
                  &p),
              noErr);
    ASSERT_EQ(NewCooperativeThread(
                  [](void* v) {
                      auto* p = static_cast<WaitParam*>(v);
                      // This thread is ready to run at all times and counts its turns until the
                      // timer fires. If the first thread's wait blocked everything, the count
                      // would stay low.
                      while (!p->fired) {
                          ++p->otherSteps;
                          YieldToAnyThread();
                      }
                  },
                  &p),
              noErr);
    // The main context waits for both threads to end before it reads their results, which also
    // keeps p alive for as long as they use it.
    ASSERT_TRUE(RunEventsUntil([] { return LiveThreadCount() == 0; }, 10.0) == noErr);
    EXPECT_EQ(p.waitResult, noErr);
    EXPECT_EQ(p.timeoutResult, eventLoopTimedOutErr);
    EXPECT_TRUE(p.timerRanOnMainStack) << "events are dispatched on the main stack only";
    EXPECT_GT(p.otherSteps, 1) << "the other thread kept running while the first one waited";
}

TEST_F(ThreadsTest, ThreadsAreResumedFromNestedLoopsOfTheMainContext)
{
    // The main context waits in a nested modal loop of its own; the
    // thread still finishes its wait, and ends the modal loop.
    WindowRef window = nullptr;
    ASSERT_EQ(CreateNewWindow(WindowClass::Modal, Rect{0, 0, 50, 80}, &window), noErr);
    struct P {
        WindowRef window;
        bool flag = false;
        bool done = false;
    } p{window};
    EventLoopTimerRef timer = nullptr;
    InstallEventLoopTimer(0.05, 0, [&](EventLoopTimerRef) { p.flag = true; }, &timer);
    ASSERT_EQ(NewCooperativeThread(
                  [](void* v) {
                      auto* p = static_cast<P*>(v);
                      // The thread is parked here while the main context sits in the modal loop
                      // below, so its wait can end only if that nested loop resumes threads.
                      RunEventsUntil([p] { return p->flag; }, 5.0);
                      p->done = true;
                      QuitAppModalLoopForWindow(p->window);
                  },
                  &p),
              noErr);
    // This returns because the thread asks for it: the timer sets the flag, the thread wakes,
    // marks itself done and quits the loop. Without resumption from the nested loop the call would
    // not come back.
    RunAppModalLoopForWindow(window);
    EXPECT_TRUE(p.done);
    DisposeWindow(window);
    RemoveEventLoopTimer(timer);
}

TEST_F(ThreadsTest, ThreadInsideItsOwnLoopCannotSwitchAway)
{
    // An event loop opened on a thread stack (a system dialog run there) is
    // a dispatcher frame of its own: yields inside it must not switch, or
    // the frames would interleave.
    struct P {
        bool yieldReturnedOnThread = false;
        bool mainRanDuringYield = false;
        int mainTurns = 0;
        bool done = false;
    } p;
    ASSERT_EQ(NewCooperativeThread(
                  [](void* v) {
                      auto* p = static_cast<P*>(v);
                      // The loop is opened on the thread's own stack, and the function it is given
                      // receives a callback that ends the loop.
                      testsupport::RunOwnEventLoop([p](const std::function<void()>& quitLoop) {
                      EventLoopTimerRef timer = nullptr;
                      InstallEventLoopTimer(
                          0.02, 0,
                          [p, quitLoop](EventLoopTimerRef t) {
                              // The main context raises this counter each time it checks its
                              // condition, so an unchanged value after the yield proves that it
                              // did not run in between.
                              const int turns = p->mainTurns;
                              YieldToAnyThread();
                              // The yield has to come back on the same thread stack, not on the
                              // main one.
                              p->yieldReturnedOnThread = InCooperativeThread();
                              p->mainRanDuringYield = p->mainTurns != turns;
                              // The getter's wait works in place here.
                              bool flag = false;
                              EventLoopTimerRef inner = nullptr;
                              InstallEventLoopTimer(0.02, 0, [&flag](EventLoopTimerRef) { flag = true; }, &inner);
                              RunEventsUntil([&flag] { return flag; }, 5.0);
                              // Both timers are removed before the loop is told to quit. The inner
                              // one refers to a flag local to this callback and must not fire
                              // after it returns.
                              RemoveEventLoopTimer(inner);
                              RemoveEventLoopTimer(t);
                              quitLoop();
                          },
                          &timer);
                      });
                      p->done = true;
                  },
                  &p),
              noErr);
    // The condition doubles as the turn counter that the timer callback compares.
    ASSERT_EQ(RunEventsUntil(
                  [&] {
                      ++p.mainTurns;
                      return p.done;
                  },
                  10.0),
              noErr);
    EXPECT_TRUE(p.yieldReturnedOnThread);
    EXPECT_FALSE(p.mainRanDuringYield);
}

// ---- Stress: blocking GETs on several threads while timers fire ----------

struct GetResult {
    OSStatus status = 1;
    int httpStatus = 0;
    std::string body;
};

// A blocking GET on whichever stack calls it.
GetResult BlockingGet(const std::string& url, double timeoutSeconds = 10.0)
{
    GetResult r;
    bool ended = false;
    // The stream is declared after the variables its callbacks refer to, so it is destroyed before
    // them, also when the wait times out.
    HttpReadStream stream;
    // The result of opening is kept first. Later the body grows piece by piece, and either the end
    // or the error callback sets the final status and lets the wait below finish.
    r.status = stream.Open(url, {[&](const char* b, size_t n) { r.body.append(b, n); },
                                 [&](int status) {
                                     r.httpStatus = status;
                                     r.status = noErr;
                                     ended = true;
                                 },
                                 [&](OSStatus e, int status) {
                                     r.httpStatus = status;
                                     r.status = e;
                                     ended = true;
                                 }});
    if (r.status != noErr)
        return r;
    // A timeout replaces whatever status was there, since neither closing callback has been heard.
    if (RunEventsUntil([&] { return ended; }, timeoutSeconds) != noErr)
        r.status = eventLoopTimedOutErr;
    return r;
}

// The server and the requesting thread both build the page from this, so an answer that went to
// the wrong thread or round shows up as a different body.
std::string PageFor(int thread, int round)
{
    return "thread " + std::to_string(thread) + " round " + std::to_string(round);
}

// One per thread, filled in by position, so the order of the fields matters. The inputs come first
// and the tallies that the test reads at the end follow.
struct StressParam {
    const FixtureHttpServer* server;
    int index;
    int rounds;
    int right = 0;
    std::vector<std::string> wrong;
    int ticks = 0;
};

void StressThread(void* v)
{
    auto* p = static_cast<StressParam*>(v);
    // A timer of its own that yields whenever it fires, wherever that is.
    EventLoopTimerRef own = nullptr;
    // The callback holds a pointer to this thread's parameter, and the timer is removed before the
    // thread returns.
    InstallEventLoopTimer(0, 0.002, [p](EventLoopTimerRef) {
        ++p->ticks;
        YieldToAnyThread();
    }, &own);
    for (int round = 0; round < p->rounds; ++round) {
        const std::string path = "/page?t=" + std::to_string(p->index) + "&r=" + std::to_string(round);
        const GetResult r = BlockingGet(p->server->url(path));
        // Failures are collected as text instead of being asserted here, so that the thread runs
        // all its rounds and the test reports them together at the end.
        if (r.status == noErr && r.body == PageFor(p->index, round))
            ++p->right;
        else
            p->wrong.push_back(path + " -> " + std::to_string(r.status) + " '" + r.body + "'");
        YieldToAnyThread();
    }
    RemoveEventLoopTimer(own);
}

TEST_F(ThreadsTest, StressBlockingGetsOnThreadsWhileTimersFire)
{
    FixtureHttpServer server;
    ASSERT_TRUE(server.isListening());
    // Every answer names its request and arrives in two pieces with a pause.
    server.on("/page", [](const testsupport::FixtureRequest& req) {
        const std::string& q = req.query;  // t=<thread>&r=<round>
        // For "t=3&r=5" the ampersand is at 3, so one character from position 2 gives 3, and the
        // text from position 3 + 3 = 6 gives 5.
        const int t = std::stoi(q.substr(2, q.find('&') - 2));
        const int r = std::stoi(q.substr(q.find("&r=") + 3));
        const std::string page = PageFor(t, r);
        const size_t half = page.size() / 2;
        // The second piece is held back by 0, 5 or 10 depending on thread and round. For thread 3,
        // round 5 it is 8 % 3 * 5 = 10, with "thread 3" sent first and " round 5" after it. The
        // differing delays mix up the order in which answers complete.
        return FixtureResponse::Chunked({{0, page.substr(0, half)}, {(t + r) % 3 * 5, page.substr(half)}});
    });
    server.on("/timer", FixtureResponse::Text("from a timer"));

    constexpr int kThreads = 6;
    constexpr int kRounds = 8;
    std::vector<StressParam> params;
    // The threads keep pointers to these elements. All are added before the first thread is made,
    // and none later, so the pointers stay valid.
    params.reserve(kThreads);
    for (int i = 0; i < kThreads; ++i)
        params.push_back({&server, i, kRounds, 0, {}, 0});
    for (auto& p : params)
        ASSERT_EQ(NewCooperativeThread(StressThread, &p), noErr);

    // A timer that yields (as a modal loop's helper timer does), and one
    // that runs a blocking GET of its own on the main stack: threads are
    // resumed from inside its nested wait.
    int yields = 0, timerGets = 0, timerGetsRight = 0;
    EventLoopTimerRef yieldTimer = nullptr, getTimer = nullptr;
    InstallEventLoopTimer(0, 0.003, [&](EventLoopTimerRef) {
        ++yields;
        YieldToAnyThread();
    }, &yieldTimer);
    bool inTimerGet = false;
    InstallEventLoopTimer(0.01, 0.02, [&](EventLoopTimerRef) {
        // The request below waits in a nested loop that can dispatch this same timer again. The
        // guard turns those firings away, so requests do not pile up on the main stack and the
        // count covers just those that were begun.
        if (inTimerGet)
            return;
        inTimerGet = true;
        ++timerGets;
        if (BlockingGet(server.url("/timer")).body == "from a timer")
            ++timerGetsRight;
        inTimerGet = false;
    }, &getTimer);

    // The main loop's shape: dispatch, then yield while threads live.
    const OSStatus waited = RunEventsUntil([] { return LiveThreadCount() == 0; }, 60.0);
    // The dispatcher is still sound: the timers keep firing.
    const int yieldsBefore = yields;
    // A plain wait of 0.1 seconds has room for some 33 firings at the 0.003 interval; more than 5
    // is enough to show that dispatching goes on.
    RunEventsUntil([] { return false; }, 0.1);
    EXPECT_GT(yields, yieldsBefore + 5);
    // The timers refer to local variables, so they are removed before the assertion below, which
    // would leave the function on failure.
    RemoveEventLoopTimer(yieldTimer);
    RemoveEventLoopTimer(getTimer);
    ASSERT_EQ(waited, noErr);
    for (const auto& p : params) {
        EXPECT_EQ(p.right, kRounds) << "thread " << p.index;
        EXPECT_GT(p.ticks, 0) << "thread " << p.index;
        for (const auto& w : p.wrong)
            ADD_FAILURE() << w;
    }
    EXPECT_GT(yields, 0);
    EXPECT_GT(timerGets, 0);
    EXPECT_EQ(timerGetsRight, timerGets);
    // 6 threads times 8 rounds make 48 requests; the timer's own requests go to another path and
    // are not in this count.
    EXPECT_EQ(server.requestCount("/page"), kThreads * kRounds);
}

}  // namespace
