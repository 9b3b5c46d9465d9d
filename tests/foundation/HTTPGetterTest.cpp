// The blocking getter and downloader against the fixture server, with the
// getter's time limits scaled to a tenth (5 s -> 0.5 s, 2 s -> 0.2 s,
// 0.1 s -> 0.01 s, timeoutSecs 1 -> 0.1 s).
#include "foundation/Globals.h"
#include "foundation/HTTPGetter.h"
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Events.h"
#include "toolbox/RunLoop.h"
#include "toolbox/Windows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testsupport::FixtureChunk;
using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;

namespace fs = std::filesystem;

namespace {

constexpr double kScale = 0.1;

std::string AsString(const std::vector<char>& data)
{
    // Built from the whole range, so NUL bytes inside or at the end stay visible to the
    // comparisons.
    return std::string(data.begin(), data.end());
}

toolbox::WindowRef FindProgressWindow()
{
    // The window is found by its name because the getter does not hand it out. The result is null
    // when no call is showing progress.
    for (toolbox::WindowRef w : toolbox::WindowsInOrder())
        if (toolbox::GetWindowName(w) == "SimpleDownloadWindow")
            return w;
    return nullptr;
}

// Runs `action` from a timer `delay` seconds after the start of the call.
class Later {
public:
    // Construct it just before the blocking call: the action runs when that call's own event loop
    // lets the timer fire. The timer keeps a pointer to this object, so the object must stay where
    // it is.
    Later(double delay, std::function<void()> action) : fAction(std::move(action))
    {
        toolbox::InstallEventLoopTimer(delay, 0, [this](toolbox::EventLoopTimerRef) { fAction(); }, &fTimer);
    }
    // Without the removal, a call that ends before the delay would leave a timer pointing to a
    // dead object.
    ~Later() { toolbox::RemoveEventLoopTimer(fTimer); }

private:
    std::function<void()> fAction;
    toolbox::EventLoopTimerRef fTimer = nullptr;
};

// Watches the progress window while a call waits.
class ProgressWatch {
public:
    // Remembers the show count at construction, so shown() tells about the calls made since then.
    // Create a new watch for each call to be judged.
    ProgressWatch() : fShowsBefore(SimpleDownloadWindowShowCount())
    {
        // Polls every 0.01 s while the call waits. The flag is only ever set, so it still answers
        // after the window has gone.
        toolbox::InstallEventLoopTimer(0, 0.01, [this](toolbox::EventLoopTimerRef) {
            if (FindProgressWindow())
                existed = true;
        }, &fTimer);
    }
    ~ProgressWatch() { toolbox::RemoveEventLoopTimer(fTimer); }
    // Compares counters and does not depend on the polling, so even a very short appearance is
    // noticed.
    bool shown() const { return SimpleDownloadWindowShowCount() != fShowsBefore; }
    bool existed = false;

private:
    UInt32 fShowsBefore;
    toolbox::EventLoopTimerRef fTimer = nullptr;
};

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HTTPGetterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        ResetGlobals();
        // The time scale and the write fault are settings outside the fixture, so both are set
        // here and put back in TearDown; otherwise they would carry over into other tests.
        SetSimpleDownloadTimeScale(kScale);
        SetSimpleDownloadWriteFault(-1);
        ASSERT_TRUE(server.isListening());
        folder = fs::path(std::getenv("HOME")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        SetSimpleDownloadTimeScale(1.0);
        SetSimpleDownloadWriteFault(-1);
        ResetGlobals();
        // Runs after each test, whatever way its calls ended, so a path that forgets to dispose of
        // the window is caught here.
        EXPECT_EQ(FindProgressWindow(), nullptr) << "the progress window outlived its call";
    }
    std::vector<std::string> FilesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // gtest builds a new fixture object for each test, so each one starts with its own server,
    // running before SetUp checks it.
    FixtureHttpServer server;
    fs::path folder;
};

TEST_F(HTTPGetterTest, TextModeAddsOneNulAndBinaryModeKeepsTheBytes)
{
    server.on("/empty", FixtureResponse::Text(""));
    server.on("/three", FixtureResponse::Text("abc"));
    server.on("/pieces", FixtureResponse::Chunked({{0, "ab"}, {30, "cd"}, {30, "e"}}));
    struct Row {
        const char* path;
        bool text;
        std::string expected;
    };
    // The expected strings are given with a length, because a plain literal would end before the
    // NUL they are meant to contain. Text mode adds the NUL once at the end, not after each piece,
    // and adds none when nothing arrived.
    const Row rows[] = {
        {"/empty", true, ""},  // nothing arrived: still size 0
        {"/three", true, std::string("abc\0", 4)},
        {"/three", false, "abc"},
        {"/empty", false, ""},
        {"/pieces", true, std::string("abcde\0", 6)},  // one NUL however many pieces
        {"/pieces", false, "abcde"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.path) + (row.text ? " text" : " binary"));
        // Old contents in the vector must be replaced, not added to.
        std::vector<char> data{'o', 'l', 'd'};
        EXPECT_EQ(MyHTTPSimpleGet(server.url(row.path).c_str(), data, 5, row.text, false), noErr);
        EXPECT_EQ(AsString(data), row.expected);
    }
}

TEST_F(HTTPGetterTest, TimeLimits)
{
    // One chunk, then a pause past 5 s (scaled: 0.5 s).
    server.on("/stalls", FixtureResponse::Chunked({{0, "first"}, {1500, "rest"}}));
    // Keeps delivering every 0.3 s: far longer than the start time-out,
    // never a 0.5 s pause.
    server.on("/steady", FixtureResponse::Chunked({{0, "a"}, {300, "b"}, {300, "c"}, {300, "d"}}));
    // First bytes after 0.3 s: too late for timeoutSecs 1 (0.1 s), in time for 10 (1 s).
    server.on("/late", FixtureResponse::Chunked({{300, "late"}}));
    // The connection is accepted in the table below only as a case of the start time-out: 2 s
    // becomes 0.2 s.
    server.on("/silent", FixtureResponse::NoAnswer());
    struct Row {
        const char* path;
        UInt32 timeoutSecs;
        OSStatus result;
        std::string data;
    };
    // The start limit covers only the wait for the first bytes: /steady takes 0.9 s in all against
    // a start limit of 0.1 s and succeeds, because no pause reaches 0.5 s. After a stall the
    // vector holds data along with an error, so a caller has to judge by the status and not by the
    // size.
    const Row rows[] = {
        {"/stalls", 5, kSimpleDownloadTimeoutErr, std::string("first\0", 6)},  // the chunk is kept
        {"/steady", 1, noErr, std::string("abcd\0", 5)},
        {"/late", 1, kSimpleDownloadTimeoutErr, ""},
        {"/late", 10, noErr, std::string("late\0", 5)},
        {"/silent", 2, kSimpleDownloadTimeoutErr, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + std::string(" ") + std::to_string(row.timeoutSecs));
        std::vector<char> data;
        EXPECT_EQ(MyHTTPSimpleGet(server.url(row.path).c_str(), data, row.timeoutSecs, true, false), row.result);
        EXPECT_EQ(AsString(data), row.data);
    }
}

TEST_F(HTTPGetterTest, ProgressWindowShowsOnlyAfterTwoSeconds)
{
    // The two-second limit is 0.2 s here: 0.05 s stays below it and 0.4 s goes past it. The pause
    // of 0.4 s is also under the 0.5 s stall limit, so the slow answer still succeeds.
    server.on("/quick", FixtureResponse::Chunked({{50, "quick"}}));
    server.on("/slow", FixtureResponse::Chunked({{0, "s"}, {400, "low"}}));
    {
        ProgressWatch watch;
        std::vector<char> data;
        EXPECT_EQ(MyHTTPSimpleGet(server.url("/quick").c_str(), data, 5, false, true), noErr);
        EXPECT_EQ(AsString(data), "quick");
        // The window is created at once and merely stays hidden, which is why existing and being
        // shown are checked separately.
        EXPECT_TRUE(watch.existed) << "the window exists from the start";
        EXPECT_FALSE(watch.shown()) << "an answer within 2 s never shows the progress window";
    }
    {
        ProgressWatch watch;
        std::vector<char> data;
        EXPECT_EQ(MyHTTPSimpleGet(server.url("/slow").c_str(), data, 5, false, true), noErr);
        EXPECT_EQ(AsString(data), "slow");
        EXPECT_TRUE(watch.shown());
    }
    {
        // Without showProgress there is no window at all.
        ProgressWatch watch;
        // The same slow answer as above, so that only the missing flag can explain the missing
        // window.
        std::vector<char> data;
        EXPECT_EQ(MyHTTPSimpleGet(server.url("/slow").c_str(), data, 5, false, false), noErr);
        EXPECT_FALSE(watch.existed);
    }
}

TEST_F(HTTPGetterTest, RedirectsAndStatuses)
{
    server.on("/old", FixtureResponse::Redirect("/new"));
    server.on("/new", FixtureResponse::Text("moved here"));
    server.on("/missing", FixtureResponse::Text("<html>not found</html>", 404));
    server.on("/down", FixtureResponse::Text("busy", 503));
    server.on("/loop", FixtureResponse::Redirect("/loop"));
    server.on("/reset", FixtureResponse::Reset("part"));
    struct Row {
        const char* path;
        OSStatus result;  // 1: any failure
        std::string data;
    };
    // The body of an error page is dropped, so it cannot be taken for the wanted data. A redirect
    // that leads back to itself ends with its own error and does not go on without end.
    const Row rows[] = {
        {"/old", noErr, "moved here"},
        {"/missing", kSimpleDownloadStatusErr, ""},
        {"/down", kSimpleDownloadStatusErr, ""},
        {"/loop", toolbox::kHttpRedirectErr, ""},
        {"/reset", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        std::vector<char> data;
        const OSStatus result = MyHTTPSimpleGet(server.url(row.path).c_str(), data, 5, false, false);
        // A broken connection may surface with different codes, so this row only requires a
        // failure and says nothing about the data.
        if (row.result == 1) {
            EXPECT_NE(result, noErr) << "'" << AsString(data) << "' after " << server.requestCount(row.path)
                                     << " requests";
        } else {
            EXPECT_EQ(result, row.result);
            EXPECT_EQ(AsString(data), row.data);
        }
    }
}

TEST_F(HTTPGetterTest, FailuresAreNeverSuccessAndEachHasItsOwnStatus)
{
    server.on("/silent", FixtureResponse::NoAnswer());
    const std::string silent = server.url("/silent");
    std::vector<char> data;
    std::set<OSStatus> seen;
    // The getter runs while the arguments are evaluated, before this helper is entered. The helper
    // compares the result and collects it for the count at the end of the test.
    auto expectFailure = [&](const char* what, OSStatus result, OSStatus expected) {
        SCOPED_TRACE(what);
        EXPECT_EQ(result, expected);
        EXPECT_NE(result, noErr);
        seen.insert(result);
    };

    expectFailure("no URL", MyHTTPSimpleGet(nullptr, data, 1, true, false), kSimpleDownloadBadURLErr);
    expectFailure("bad URL", MyHTTPSimpleGet("not a url", data, 1, true, false), kSimpleDownloadBadURLErr);
    // A well-formed URL with another scheme gets a different status from a malformed one: the
    // address is understood, but no stream is opened for it.
    expectFailure("not http", MyHTTPSimpleGet("file:///etc/passwd", data, 1, true, false), kSimpleDownloadOpenErr);
    EXPECT_TRUE(data.empty()) << "a local file is never read";

    {
        // The progress window's button.
        Later cancel(0.05, [] {
            // If the window were not there, nothing would be sent and the call would run into its
            // time-out, which the expected status then exposes.
            if (toolbox::WindowRef w = FindProgressWindow()) {
                toolbox::Event e = toolbox::MakeCommandEvent('clos');
                toolbox::SendEventToEventTarget(e, toolbox::GetWindowEventTarget(w));
            }
        });
        // A limit of 100 is 10 s after scaling, far beyond the 0.05 s of the timer, so the
        // time-out cannot end the wait first.
        expectFailure("cancel", MyHTTPSimpleGet(silent.c_str(), data, 100, true, true), kSimpleDownloadCancelledErr);
    }
    {
        // Quit while the getter waits in its own loop.
        Later quit(0.05, [] { g.quitFlag = 1; });
        // No progress window here: the getter has to notice the flag by itself while it waits.
        expectFailure("quit", MyHTTPSimpleGet(silent.c_str(), data, 100, true, false), kSimpleDownloadQuitErr);
        // Cleared at once, since a flag left set would count as a quit for the calls that follow.
        g.quitFlag = 0;
    }
    {
        // The quit sequence closes every window, the progress window too.
        Later quit(0.05, [] {
            // The flag is set before the window is asked to close. It is what turns the closing of
            // the window from a cancel into a quit.
            g.flags |= kQuittingFlag;
            toolbox::SendWindowCloseRequest(FindProgressWindow());
        });
        expectFailure("quit in window", MyHTTPSimpleGet(silent.c_str(), data, 100, true, true),
                      kSimpleDownloadQuitErr);
        g.flags = 0;
    }
    expectFailure("time-out", MyHTTPSimpleGet(silent.c_str(), data, 1, true, false), kSimpleDownloadTimeoutErr);
    // Seven calls give five different codes, as the two bad URLs share one and the two ways to
    // quit share another.
    EXPECT_EQ(seen.size(), 5u) << "bad URL, no stream, cancel, quit and time-out are told apart";
}

TEST_F(HTTPGetterTest, ProgressWindowDisposedByOthersEndsTheWait)
{
    server.on("/silent", FixtureResponse::NoAnswer());
    // The window disappears while the getter is still waiting with it. The wait has to end as a
    // cancel, long before the 10 s limit and without further use of the window.
    Later dispose(0.05, [] { toolbox::DisposeWindow(FindProgressWindow()); });
    std::vector<char> data;
    EXPECT_EQ(MyHTTPSimpleGet(server.url("/silent").c_str(), data, 100, true, true), kSimpleDownloadCancelledErr);
}

TEST_F(HTTPGetterTest, AnswerIsCappedAt32Megabytes)
{
    // One byte over the limit, the smallest answer that has to be refused.
    server.on("/huge", FixtureResponse::Large(kSimpleDownloadMaxBytes + 1));
    server.on("/fits", FixtureResponse::Large(1 << 20));
    std::vector<char> data;
    EXPECT_EQ(MyHTTPSimpleGet(server.url("/huge").c_str(), data, 10, false, false), kSimpleDownloadTooLargeErr);
    // Even on failure the vector must not have grown past the limit.
    EXPECT_LE(data.size(), kSimpleDownloadMaxBytes);
    EXPECT_EQ(MyHTTPSimpleGet(server.url("/fits").c_str(), data, 10, false, false), noErr);
    ASSERT_EQ(data.size(), size_t(1) << 20);
    // A byte from the middle shows that the contents are right, not just the length.
    EXPECT_EQ(data[12345], testsupport::LargeBodyByte(12345));
}

TEST_F(HTTPGetterTest, DownloadReplacesTheFileOnlyOnSuccess)
{
    const fs::path dest = folder / "TradingVacations";
    // The temporary stream closes with this statement, so the old contents are in place before the
    // first download starts.
    std::ofstream(dest) << "old contents";
    server.on("/good", FixtureResponse::Chunked({{0, "new "}, {30, "contents"}}));
    server.on("/empty", FixtureResponse::Text(""));
    server.on("/missing", FixtureResponse::Text("error page", 404));
    server.on("/silent", FixtureResponse::NoAnswer());
    server.on("/stalls", FixtureResponse::Chunked({{0, "partial"}, {1500, "rest"}}));
    server.on("/reset", FixtureResponse::Reset("partial"));

    struct Row {
        const char* path;
        OSStatus result;  // 1: any failure
    };
    // /stalls and /reset matter most: bytes have already arrived when they fail, and those bytes
    // must not reach the destination. With a limit of 1 the start time-out is 0.1 s, and a pause
    // after the first bytes is still allowed 0.5 s.
    const Row failures[] = {
        {"/missing", kSimpleDownloadStatusErr},
        {"/silent", kSimpleDownloadTimeoutErr},
        {"/stalls", kSimpleDownloadTimeoutErr},  // fails after its first bytes
        {"/reset", 1},
    };
    for (const Row& row : failures) {
        SCOPED_TRACE(row.path);
        const OSStatus result = MyURLSimpleDownload(server.url(row.path).c_str(), dest.c_str(), 1);
        if (row.result == 1)
            EXPECT_NE(result, noErr);
        else
            EXPECT_EQ(result, row.result);
        EXPECT_EQ(ReadFile(dest), "old contents");
        // The exact list of names is compared, so a leftover file under any name makes the check
        // fail.
        EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"TradingVacations"}) << "no temporary file is left";
    }

    // An empty answer brings no bytes: nothing to replace the file with.
    EXPECT_EQ(MyURLSimpleDownload(server.url("/empty").c_str(), dest.c_str(), 1), noErr);
    // Success therefore does not promise a changed file: an empty answer returns noErr and keeps
    // the old contents.
    EXPECT_EQ(ReadFile(dest), "old contents");

    // Runs after all the failures on the same destination, so it also shows that none of them
    // blocks a later download.
    EXPECT_EQ(MyURLSimpleDownload(server.url("/good").c_str(), dest.c_str(), 1), noErr);
    EXPECT_EQ(ReadFile(dest), "new contents");
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"TradingVacations"});

    // A destination that did not exist yet.
    const fs::path fresh = folder / "Fresh.txt";
    // An existing file is no precondition; the folder is.
    EXPECT_EQ(MyURLSimpleDownload(server.url("/good").c_str(), fresh.c_str(), 1), noErr);
    EXPECT_EQ(ReadFile(fresh), "new contents");
}

TEST_F(HTTPGetterTest, DownloadWriteErrorsAndBadDestinations)
{
    const fs::path dest = folder / "Quote.txt";
    std::ofstream(dest) << "yesterday";
    server.on("/big", FixtureResponse::Large(100000));

    // The disk fills up in the middle of the transfer.
    SetSimpleDownloadWriteFault(40000);
    EXPECT_EQ(MyURLSimpleDownload(server.url("/big").c_str(), dest.c_str(), 1), dskFulErr);
    EXPECT_EQ(ReadFile(dest), "yesterday");
    EXPECT_EQ(FilesInFolder(), std::vector<std::string>{"Quote.txt"});
    // Switched off before the remaining cases, so that their errors come from the destination or
    // the URL alone.
    SetSimpleDownloadWriteFault(-1);

    // Kept in a variable because its c_str() pointer is used by several statements.
    const std::string url = server.url("/big");
    // Each kind of bad destination has its own status: a missing parent folder, a folder in place
    // of a file, and an empty or null path.
    EXPECT_EQ(MyURLSimpleDownload(url.c_str(), (folder / "no such folder" / "x").c_str(), 1), dirNFErr);
    EXPECT_EQ(MyURLSimpleDownload(url.c_str(), folder.c_str(), 1), bdNamErr) << "a folder is no destination";
    EXPECT_EQ(MyURLSimpleDownload(url.c_str(), "", 1), paramErr);
    EXPECT_EQ(MyURLSimpleDownload(url.c_str(), nullptr, 1), paramErr);
    EXPECT_EQ(MyURLSimpleDownload("file:///etc/passwd", dest.c_str(), 1), kSimpleDownloadOpenErr);
    EXPECT_EQ(ReadFile(dest), "yesterday");

    // The same URL and destination as in the failed attempt now succeed, so the earlier error came
    // from the fault alone and left nothing behind.
    EXPECT_EQ(MyURLSimpleDownload(url.c_str(), dest.c_str(), 1), noErr);
    const std::string got = ReadFile(dest);
    ASSERT_EQ(got.size(), 100000u);
    // The last byte, index 99999, is checked because a transfer cut short or put together wrongly
    // would show at the end.
    EXPECT_EQ(got[99999], testsupport::LargeBodyByte(99999));
}

}  // namespace
