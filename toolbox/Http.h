// HTTP read streams: an asynchronous GET driven by the main event loop.
//
// Open() starts the request and returns at once; the callbacks run later,
// from the event dispatcher: onBytes for every piece of the body as it
// arrives, then exactly one of onEnd or onError. Cancel() (or destroying
// the stream) stops it without further callbacks. A callback may cancel or
// destroy its own stream.
//
// Requests go through the system proxy (loopback hosts excepted), carry the
// User-Agent of the setting "HTTPUserAgent" (a desktop browser's by
// default: the quote and page services answer browsers), and follow
// redirects only when the new
// location is no less safe (never https to http), at most kHttpMaxRedirects
// hops. Only http and https URLs are opened.
#pragma once

#include "toolbox/Status.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace toolbox {

enum : OSStatus {
    kHttpBadURLErr = -30773,        // the URL cannot be parsed or names no host
    kHttpStreamOpenErr = -4192,     // the stream cannot be opened (scheme other than http/https)
    kHttpRedirectErr = -678,        // a redirect was refused: less safe, or too many hops
    kHttpStatusErr = -30790,        // the server answered with a status outside 2xx
    kHttpTooLargeErr = -30791,      // the answer is larger than the caller accepts
};
// Connection failures are reported as the POSIX errno where one fits
// (ECONNREFUSED, ECONNRESET, ETIMEDOUT, EHOSTUNREACH), else kNetworkErr.

constexpr int kHttpMaxRedirects = 8;

// The User-Agent every request carries: the setting kHttpUserAgentKey when
// it holds a usable header text, else kDefaultHttpUserAgent.
inline constexpr const char* kHttpUserAgentKey = "HTTPUserAgent";
inline constexpr const char* kDefaultHttpUserAgent =
    "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
std::string HttpUserAgent();

struct HttpStreamCallbacks {
    std::function<void(const char* bytes, size_t count)> onBytes;
    // The transfer ended with a 2xx answer.
    std::function<void(int httpStatus)> onEnd;
    // The transfer failed; httpStatus is 0 when no answer arrived.
    std::function<void(OSStatus error, int httpStatus)> onError;
};

class HttpReadStream {
public:
    HttpReadStream();
    ~HttpReadStream();  // cancels
    HttpReadStream(const HttpReadStream&) = delete;
    HttpReadStream& operator=(const HttpReadStream&) = delete;

    // Starts the GET. kHttpBadURLErr or kHttpStreamOpenErr when it cannot
    // start (no callback is made then); paramErr when already open.
    OSStatus Open(const std::string& url, HttpStreamCallbacks callbacks);
    void Cancel();
    bool IsOpen() const;
    // The status of the answer once its headers arrived, else 0.
    int HttpStatus() const;

    struct Impl;

private:
    std::unique_ptr<Impl> fImpl;
};

// Ends the HTTP machinery and its thread; the application's shutdown calls
// it before the application object goes. Later streams start it again.
void ShutdownHttp();

}  // namespace toolbox
