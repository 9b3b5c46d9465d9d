// A fixture HTTP server on 127.0.0.1 (a random free port), run by the
// test's own event loop. Each path gets a handler that returns a scripted
// response: a status, headers and a body written in chunks with pauses,
// optionally followed by a fault (no answer at all, the connection reset
// or closed before the announced length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct FixtureRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::string query;   // without the '?'
    std::vector<std::pair<std::string, std::string>> headers;
    // The first header of that name, case-insensitive; empty when absent.
    std::string header(const std::string& name) const;
};

struct FixtureChunk {
    int pauseMs = 0;  // waited before these bytes are written
    std::string bytes;
};

enum class FixtureFault {
    None,
    NoAnswer,         // read the request, never answer, keep the connection
    ResetAfterBody,   // reset the connection (RST) once the chunks are written
    CloseAfterBody,   // close normally once the chunks are written
};

struct FixtureResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<FixtureChunk> chunks;           // the body
    FixtureFault fault = FixtureFault::None;
    // Content-Length to announce; the real body size when unset. Announce
    // more than is sent to make a truncated answer.
    std::optional<size_t> contentLength;
    bool announceLength = true;                  // false: the body ends when the connection closes

    static FixtureResponse Text(std::string body, int status = 200, std::string contentType = "text/plain");
    static FixtureResponse Redirect(std::string location, int status = 302);
    static FixtureResponse NoAnswer();
    static FixtureResponse Chunked(std::vector<FixtureChunk> chunks);
    // `partial` out of a longer announced body, then the connection reset.
    static FixtureResponse Reset(std::string partial);
    // `bytes` bytes of the pattern LargeBodyByte.
    static FixtureResponse Large(size_t bytes);
};

// Byte `index` of a large body: a pattern that shows lost or moved bytes.
char LargeBodyByte(size_t index);

using FixtureHandler = std::function<FixtureResponse(const FixtureRequest&)>;

class FixtureHttpServer {
public:
    FixtureHttpServer();  // creates the application object when needed
    ~FixtureHttpServer();
    FixtureHttpServer(const FixtureHttpServer&) = delete;
    FixtureHttpServer& operator=(const FixtureHttpServer&) = delete;

    bool isListening() const;
    uint16_t port() const;
    // "http://127.0.0.1:<port>" followed by pathAndQuery.
    std::string url(const std::string& pathAndQuery) const;

    // Paths match without their query; an unknown path answers 404.
    void on(const std::string& path, FixtureHandler handler);
    void on(const std::string& path, FixtureResponse response);
    // Every path that begins with prefix and has no handler of its own (the
    // longest matching prefix wins).
    void onPrefix(const std::string& prefix, FixtureHandler handler);

    std::vector<FixtureRequest> requests() const;
    int requestCount(const std::string& path) const;

    struct Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

}  // namespace testsupport
