// HTTP read streams against the fixture server: bodies, statuses,
// redirects, faults, bad URLs, cancel.
#include "tests/support/FixtureHttpServer.h"
#include "tests/support/TestSupport.h"
#include "toolbox/Http.h"
#include "toolbox/Preferences.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

using namespace toolbox;
using testsupport::FixtureFault;
using testsupport::FixtureHttpServer;
using testsupport::FixtureResponse;

namespace {

// What one stream reported, filled in by the callbacks of Recorder. `ended` and `failed` are
// separate flags, so a test can tell success from failure and notice when neither was reported.
struct Outcome {
    bool ended = false;
    bool failed = false;
    OSStatus error = 0;
    int status = 0;
    std::string body;
    // Counts the byte callbacks, which lets a test show that a large body came in more than one
    // delivery.
    int pieces = 0;
    // Counts callbacks that came once `ended` or `failed` was already set. It stays 0 as long as
    // the stream reports one end and then keeps quiet.
    int callbacksAfterEnd = 0;
    bool finished() const { return ended || failed; }
};

// The callbacks stand in the order bytes, end, failure, and they hold a reference to `o`, not a
// copy. The Outcome must therefore outlive the last callback; declaring it before the stream makes
// the stream go first.
HttpStreamCallbacks Recorder(Outcome& o)
{
    return {[&o](const char* b, size_t n) {
                if (o.finished())
                    ++o.callbacksAfterEnd;
                o.body.append(b, n);
                ++o.pieces;
            },
            [&o](int status) {
                // Tested before the flag is set below, so the first end is not counted as late,
                // while a second end, or an end after a failure, is.
                if (o.finished())
                    ++o.callbacksAfterEnd;
                o.ended = true;
                o.status = status;
            },
            [&o](OSStatus e, int status) {
                if (o.finished())
                    ++o.callbacksAfterEnd;
                o.failed = true;
                o.error = e;
                o.status = status;
            }};
}

// Runs one request until it finishes. A refusal by Open is folded into the same Outcome as a
// failure. After a 10 s timeout both flags are still false, so a caller that expects either one
// fails instead of hanging.
Outcome Fetch(const std::string& url)
{
    Outcome o;
    HttpReadStream stream;
    const OSStatus opened = stream.Open(url, Recorder(o));
    if (opened != noErr) {
        o.failed = true;
        o.error = opened;
        return o;
    }
    testsupport::PumpUntil([&] { return o.finished(); }, 10000);
    testsupport::PumpFor(20);  // nothing may follow the end
    return o;
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::EnsureApplication();
        // The server was built with the fixture object, before SetUp. A fatal failure here keeps
        // the test body from running against a server that does not listen.
        ASSERT_TRUE(server.isListening());
    }
    // A new fixture object is made for each test, so the routes and the request log start afresh
    // and request counts need no reset.
    FixtureHttpServer server;
};

TEST_F(HttpTest, GetDeliversTheBodyThenEndsWithItsStatus)
{
    server.on("/hello", FixtureResponse::Text("hello, world"));
    // The route is registered without the query. The request must still find it, and "x=1" must
    // turn up separately in the log.
    const Outcome o = Fetch(server.url("/hello?x=1"));
    EXPECT_TRUE(o.ended);
    EXPECT_FALSE(o.failed);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.body, "hello, world");
    EXPECT_EQ(o.callbacksAfterEnd, 0);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].query, "x=1");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), kDefaultHttpUserAgent);
}

TEST_F(HttpTest, TheUserAgentIsTheSettingWhenItIsUsable)
{
    server.on("/ua", FixtureResponse::Text("ok"));
    const struct {
        const char* setting;
        const char* sent;
    } cases[] = {
        {"Mozilla/5.0 (Test Browser)", "Mozilla/5.0 (Test Browser)"},
        {"", kDefaultHttpUserAgent},
        {"Bad\r\nX-Injected: 1", kDefaultHttpUserAgent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        // The setting is stored before the request and has to take effect on the very next one,
        // without a restart of the application.
        toolbox::SetAppValue(kHttpUserAgentKey, toolbox::PlistValue(c.setting));
        // The log grows over the rows, so each row counts from here. The exact count also shows
        // that one fetch made one request.
        const size_t before = server.requests().size();
        EXPECT_TRUE(Fetch(server.url("/ua")).ended);
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().header("User-Agent"), c.sent);
        // If the line break in the third setting were sent as it stands, the text after it would
        // arrive as a header of its own. This shows that it did not.
        EXPECT_TRUE(server.requests().back().header("X-Injected").empty());
    }
    // The setting belongs to the application and not to the fixture, so it is cleared here;
    // otherwise later tests in this process would send the last value.
    toolbox::SetAppValue(kHttpUserAgentKey, std::nullopt);
}

TEST_F(HttpTest, ChunksArriveAsTheyAreSentAndALargeBodyIsExact)
{
    server.on("/slow", FixtureResponse::Chunked({{0, "first-"}, {150, "second"}}));
    Outcome o;
    HttpReadStream stream;
    ASSERT_EQ(stream.Open(server.url("/slow"), Recorder(o)), noErr);
    // Waits for the first bytes only. The second piece leaves the server 150 ms later, so a stream
    // that collected the whole body first would show "first-second" here.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return !o.body.empty(); }, 5000));
    EXPECT_EQ(o.body, "first-") << "the first piece is delivered before the pause ends";
    EXPECT_FALSE(o.finished());
    ASSERT_TRUE(testsupport::PumpUntil([&] { return o.finished(); }, 5000));
    EXPECT_EQ(o.body, "first-second");

    // 8 shifted left by 20 is 8,388,608 bytes, far more than one network read is likely to return.
    constexpr size_t kSize = 8u << 20;
    server.on("/large", FixtureResponse::Large(kSize));
    const Outcome big = Fetch(server.url("/large"));
    ASSERT_TRUE(big.ended);
    ASSERT_EQ(big.body.size(), kSize);
    // kSize stands for "no wrong byte". The loop stops at the first mismatch, so a failure names
    // one offset instead of printing two bodies of 8 MiB.
    size_t firstBad = kSize;
    for (size_t i = 0; i < kSize && firstBad == kSize; ++i)
        if (big.body[i] != testsupport::LargeBodyByte(i))
            firstBad = i;
    EXPECT_EQ(firstBad, kSize);
    EXPECT_GT(big.pieces, 1);
}

TEST_F(HttpTest, OutcomesOfStatusesRedirectsAndFaults)
{
    server.on("/missing", FixtureResponse::Text("no such page", 404));
    server.on("/broken", FixtureResponse::Text("oops", 500));
    server.on("/moved", FixtureResponse::Redirect("/final"));
    server.on("/moved-abs", FixtureResponse::Redirect(server.url("/final"), 301));
    server.on("/final", FixtureResponse::Text("arrived"));
    // Points at itself, so only the stream's redirect limit ends it. The bound at the end allows
    // the first request, kHttpMaxRedirects followed ones and one repeat.
    server.on("/loop", FixtureResponse::Redirect("/loop"));
    server.on("/reset", FixtureResponse::Reset("part"));
    FixtureResponse shortBody = FixtureResponse::Text("short");
    // The header promises 100 bytes, but the server closes after the 5 of "short". The missing 95
    // must turn the result into a failure, not a short success.
    shortBody.fault = FixtureFault::CloseAfterBody;
    shortBody.contentLength = 100;
    server.on("/short", shortBody);

    // An `error` of -1 accepts any error but noErr, a `status` of -1 is not compared, and a null
    // `body` leaves the received bytes unchecked. `error` is ignored for rows that end well.
    struct Row {
        const char* path;
        bool ends;
        OSStatus error;  // when it fails
        int status;
        const char* body;
    };
    const Row rows[] = {
        {"/missing", false, kHttpStatusErr, 404, ""},  // the error page is not the answer
        {"/broken", false, kHttpStatusErr, 500, ""},
        {"/moved", true, 0, 200, "arrived"},
        {"/moved-abs", true, 0, 200, "arrived"},
        {"/loop", false, kHttpRedirectErr, -1, ""},
        {"/reset", false, ECONNRESET, -1, nullptr},  // Qt itself may call it complete
        {"/short", false, -1, -1, nullptr},  // some transport error
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        const Outcome o = Fetch(server.url(row.path));
        EXPECT_EQ(o.ended, row.ends);
        EXPECT_EQ(o.failed, !row.ends);
        if (!row.ends) {
            EXPECT_NE(o.error, noErr);
            if (row.error != -1) {
                EXPECT_EQ(o.error, row.error);
            }
        }
        if (row.status != -1) {
            EXPECT_EQ(o.status, row.status);
        }
        if (row.body) {
            EXPECT_EQ(o.body, row.body);
        }
        EXPECT_EQ(o.callbacksAfterEnd, 0);
    }
    // Bounded, not endless; Qt may send one request again when the server
    // closed a kept-alive connection just as it was reused (seen under load).
    EXPECT_LE(server.requestCount("/loop"), kHttpMaxRedirects + 2);
}

TEST_F(HttpTest, AnErrorStatusEndsTheTransferAsSoonAsItsHeadersArrive)
{
    // The error page would take 5 s; the status alone decides.
    FixtureResponse slow = FixtureResponse::Chunked({{0, "busy"}, {5000, " still busy"}});
    slow.status = 503;
    server.on("/slow-error", slow);
    Outcome o;
    HttpReadStream stream;
    ASSERT_EQ(stream.Open(server.url("/slow-error"), Recorder(o)), noErr);
    // The limit of 2 s lies below the 5 s pause, so a stream that waited for the rest of the page
    // would time out here.
    ASSERT_TRUE(testsupport::PumpUntil([&] { return o.finished(); }, 2000));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error, kHttpStatusErr);
    EXPECT_EQ(o.status, 503);
    // The bytes "busy" are sent at once, yet they must not be handed on as if they were the
    // answer.
    EXPECT_EQ(o.body, "");
    EXPECT_FALSE(stream.IsOpen());
    testsupport::PumpFor(50);
    EXPECT_EQ(o.callbacksAfterEnd, 0);
}

// What reaches the standard error while `run` runs (and the events it
// left behind are handled).
std::string StandardErrorOf(const std::function<void()>& run)
{
    // The file is truncated on each call, so one capture never contains text of the one before.
    const std::string path = std::string(std::getenv("HOME")) + "/stderr-capture.txt";
    // Text that is still buffered belongs to the time before the capture, so it is written out
    // while descriptor 2 is the old one.
    std::fflush(stderr);
    const int saved = dup(2);
    const int capture = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Replacing descriptor 2 itself catches output from libraries too, whichever way they write to
    // it. The file stays open through 2 after `capture` is closed.
    dup2(capture, 2);
    close(capture);
    run();
    testsupport::PumpFor(100);
    // Must come before descriptor 2 is restored, or buffered text would go to the real standard
    // error and be missing from the result.
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ordinary failed download is the caller's to report: Qt says nothing
// of its own about it, once or twice.
TEST_F(HttpTest, AnErrorStatusPutsNothingOnTheStandardError)
{
    server.on("/missing", FixtureResponse::Text("no such page", 404));
    server.on("/forbidden", FixtureResponse::Text("go away", 403));
    server.on("/broken", FixtureResponse::Text("oops", 500));
    // This page is still being sent when its status ends the transfer, so it also covers messages
    // caused by breaking off a reply.
    FixtureResponse slow = FixtureResponse::Chunked({{0, "busy"}, {300, " still busy"}});
    slow.status = 404;
    server.on("/slow-missing", slow);
    for (const char* path : {"/missing", "/forbidden", "/broken", "/slow-missing"}) {
        SCOPED_TRACE(path);
        Outcome o;
        const std::string said = StandardErrorOf([&] { o = Fetch(server.url(path)); });
        EXPECT_TRUE(o.failed);
        EXPECT_EQ(o.error, kHttpStatusErr);
        EXPECT_EQ(said, "");
    }
}

TEST_F(HttpTest, RefusedConnectionIsAnError)
{
    uint16_t closedPort;
    {
        // Takes a free port and gives it up at the end of the block, so a connection to that port
        // should find no listener.
        FixtureHttpServer gone;
        closedPort = gone.port();
    }
    const Outcome o = Fetch("http://127.0.0.1:" + std::to_string(closedPort) + "/x");
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error, ECONNREFUSED);
}

TEST_F(HttpTest, UrlsThatCannotOpenAreRefusedAtOnce)
{
    // Text that gives no usable address with a host is a bad URL. A readable URL with a scheme
    // other than HTTP gets the separate open error.
    struct Row {
        const char* url;
        OSStatus error;
    };
    const Row rows[] = {
        {"", kHttpBadURLErr},
        {"no scheme at all", kHttpBadURLErr},
        {"http://", kHttpBadURLErr},
        {"http://[bad", kHttpBadURLErr},
        {"file:///etc/passwd", kHttpStreamOpenErr},  // never a local file
        {"ftp://127.0.0.1/x", kHttpStreamOpenErr},
        {"data:text/plain,hi", kHttpStreamOpenErr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        Outcome o;
        HttpReadStream stream;
        EXPECT_EQ(stream.Open(row.url, Recorder(o)), row.error);
        EXPECT_FALSE(stream.IsOpen());
        testsupport::PumpFor(5);
        EXPECT_FALSE(o.finished()) << "a stream that did not open makes no callback";
    }
}

TEST_F(HttpTest, CancelAndDestroyStopEveryCallback)
{
    // Never answers, so the stream is surely still open when it is opened again and then
    // cancelled.
    server.on("/silent", FixtureResponse::NoAnswer());
    server.on("/two", FixtureResponse::Chunked({{0, "one"}, {100, "two"}}));
    {
        Outcome o;
        HttpReadStream stream;
        ASSERT_EQ(stream.Open(server.url("/silent"), Recorder(o)), noErr);
        EXPECT_TRUE(stream.IsOpen());
        // One stream carries one transfer at a time: a second Open is refused and leaves the first
        // one running.
        EXPECT_EQ(stream.Open(server.url("/silent"), Recorder(o)), paramErr);
        testsupport::PumpFor(50);
        stream.Cancel();
        EXPECT_FALSE(stream.IsOpen());
        testsupport::PumpFor(50);
        EXPECT_FALSE(o.finished());
    }
    {
        // A callback destroys its own stream.
        Outcome o;
        auto stream = std::make_unique<HttpReadStream>();
        HttpStreamCallbacks cb = Recorder(o);
        // Keeps a copy of the recording callback, because `cb.onBytes` is replaced next and the
        // replacement still has to record.
        auto record = cb.onBytes;
        cb.onBytes = [&](const char* b, size_t n) {
            record(b, n);
            // After this the stream no longer exists although its own code is still on the call
            // stack, so it must not touch its members once the callback returns.
            stream.reset();
        };
        ASSERT_EQ(stream->Open(server.url("/two"), cb), noErr);
        testsupport::PumpUntil([&] { return !stream; }, 5000);
        // The second piece is due 100 ms after the first. Waiting 200 ms gives it time to arrive
        // and show up if anything were still listening.
        testsupport::PumpFor(200);
        EXPECT_EQ(o.body, "one");
        EXPECT_FALSE(o.finished());
    }
    {
        // A callback that cancels its own stream still runs with its
        // captures: the stream must not destroy the callback under it.
        auto token = std::make_shared<int>(7);
        // Watches the token without owning it, so it expires exactly when the last owner, the
        // callback's capture, is destroyed.
        const std::weak_ptr<int> watch = token;
        HttpReadStream stream;
        bool called = false, capturesAlive = false;
        HttpStreamCallbacks cb;
        cb.onBytes = [&, token](const char*, size_t) {
            stream.Cancel();
            called = true;
            // Read after Cancel but still inside the callback, the moment at which a stream that
            // dropped its callbacks too early would have freed the captures.
            capturesAlive = !watch.expired();
        };
        // Drops the test's own share. Together with the move into Open below, this leaves no owner
        // in the test that would keep `watch` from expiring.
        token.reset();
        ASSERT_EQ(stream.Open(server.url("/two"), std::move(cb)), noErr);
        testsupport::PumpUntil([&] { return called; }, 5000);
        EXPECT_TRUE(called);
        EXPECT_TRUE(capturesAlive);
        testsupport::PumpFor(50);
        EXPECT_TRUE(watch.expired()) << "the cancelled stream lets its callbacks go";
    }
    // A stream can be opened again after it ended.
    server.on("/again", FixtureResponse::Text("again"));
    Outcome o;
    HttpReadStream stream;
    ASSERT_EQ(stream.Open(server.url("/again"), Recorder(o)), noErr);
    testsupport::PumpUntil([&] { return o.finished(); });
    EXPECT_FALSE(stream.IsOpen());
    // A fresh Outcome for the second run, so its result cannot be mistaken for what the first run
    // left behind.
    Outcome o2;
    ASSERT_EQ(stream.Open(server.url("/again"), Recorder(o2)), noErr);
    testsupport::PumpUntil([&] { return o2.finished(); });
    EXPECT_EQ(o2.body, "again");
}

}  // namespace
