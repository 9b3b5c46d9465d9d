// The fixture HTTP server on QTcpServer; every answer is scripted.
#include "tests/support/FixtureHttpServer.h"

#include "toolbox/Application.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace testsupport {

namespace {

// Serves scripted HTTP answers on the test's own event loop, so nothing is accepted or answered
// unless that loop runs. Accept collects a connection's bytes until the request head is complete,
// Respond logs the request, picks a handler and writes the head, and WriteFrom sends the body in
// chunks with optional pauses before Finish ends the connection. Each connection gets at most one
// answer. An Answer is shared by the pending callbacks and outlives the call that started it.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A string of blanks only gives an empty result, decided on b before e is used.
std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

const char* Reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Takes the head without its closing blank line. "GET /q?s=A HTTP/1.1" gives method GET, target
// /q?s=A, path /q and query s=A. With no space in the first line, method and target stay empty.
FixtureRequest ParseRequest(const std::string& head)
{
    FixtureRequest r;
    size_t lineEnd = head.find("\r\n");
    const std::string first = head.substr(0, lineEnd);
    const size_t sp1 = first.find(' ');
    const size_t sp2 = first.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    if (sp1 != std::string::npos) {
        r.method = first.substr(0, sp1);
        r.target = first.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
    }
    const size_t q = r.target.find('?');
    r.path = r.target.substr(0, q);
    if (q != std::string::npos)
        r.query = r.target.substr(q + 1);
    while (lineEnd != std::string::npos) {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        // Only the first colon splits, so a Host value keeps its port. A line without a colon is
        // skipped.
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            r.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return r;
}

// Runs one scripted answer on one connection.
struct Answer {
    // Becomes null when the socket is deleted, since the client may leave during a pause.
    QPointer<QTcpSocket> socket;
    FixtureResponse response;
    size_t next = 0;
};

void Finish(const std::shared_ptr<Answer>& a);

void WriteFrom(const std::shared_ptr<Answer>& a)
{
    while (a->socket && a->next < a->response.chunks.size()) {
        const FixtureChunk& chunk = a->response.chunks[a->next];
        if (chunk.pauseMs > 0) {
            const int pause = chunk.pauseMs;
            // Cleared before the timer starts, so the resumed call writes this chunk instead of
            // waiting again.
            a->response.chunks[a->next].pauseMs = 0;  // waited for
            // With the socket as context, the timer's call is dropped if the socket is destroyed
            // first. The captured pointer keeps the answer alive meanwhile.
            QTimer::singleShot(pause, a->socket.data(), [a] { WriteFrom(a); });
            return;
        }
        a->socket->write(chunk.bytes.data(), qint64(chunk.bytes.size()));
        ++a->next;
    }
    if (a->socket)
        Finish(a);
}

void Finish(const std::shared_ptr<Answer>& a)
{
    QTcpSocket* s = a->socket;
    if (!s)
        return;
    if (a->response.fault == FixtureFault::ResetAfterBody) {
        // An abort throws away unsent bytes, so the reset waits until the partial body has left
        // the buffer, then comes back here.
        if (s->bytesToWrite() > 0) {
            QObject::connect(s, &QTcpSocket::bytesWritten, s, [a] {
                if (a->socket && a->socket->bytesToWrite() == 0)
                    Finish(a);
            });
            return;
        }
        // Disconnected first, so that no further bytesWritten signal can enter Finish again.
        s->disconnect(s, &QTcpSocket::bytesWritten, nullptr, nullptr);
        // A zero linger time makes close() send RST instead of FIN.
        linger hard{1, 0};
        setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        s->abort();
        s->deleteLater();
        return;
    }
    s->disconnectFromHost();  // after what is still buffered
}

}  // namespace

std::string FixtureRequest::header(const std::string& name) const
{
    // The first header that matches wins, in any letter case. A missing header and an empty one
    // both give an empty string.
    for (const auto& [key, value] : headers)
        if (EqualNoCase(key, name))
            return value;
    return {};
}

FixtureResponse FixtureResponse::Text(std::string body, int status, std::string contentType)
{
    FixtureResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", std::move(contentType));
    r.chunks.push_back({0, std::move(body)});
    return r;
}

FixtureResponse FixtureResponse::Redirect(std::string location, int status)
{
    FixtureResponse r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

// Respond logs the request, then writes nothing and leaves the connection open, so the client has
// to run into its own timeout.
FixtureResponse FixtureResponse::NoAnswer()
{
    FixtureResponse r;
    r.fault = FixtureFault::NoAnswer;
    return r;
}

FixtureResponse FixtureResponse::Chunked(std::vector<FixtureChunk> chunks)
{
    FixtureResponse r;
    r.headers.emplace_back("Content-Type", "text/plain");
    r.chunks = std::move(chunks);
    return r;
}

FixtureResponse FixtureResponse::Reset(std::string partial)
{
    // Read before the string is moved from on the next statement.
    const size_t sent = partial.size();
    // A short pause lets the client read the part before the reset.
    FixtureResponse r = Chunked({{0, std::move(partial)}, {50, ""}});
    r.fault = FixtureFault::ResetAfterBody;
    // Announces 1000 bytes more than are sent, so the client can tell that the body is incomplete.
    r.contentLength = sent + 1000;
    return r;
}

char LargeBodyByte(size_t index)
{
    // The letters step by 7 and shift by one more every 4093 bytes, so a lost or misplaced block
    // changes the text. Index 0 gives A, index 1 gives H, and index 4093 gives A where the plain
    // step would give Z.
    return char('A' + (index * 7 + index / 4093) % 26);
}

FixtureResponse FixtureResponse::Large(size_t bytes)
{
    std::string body(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        body[i] = LargeBodyByte(i);
    FixtureResponse r = Text(std::move(body), 200, "application/octet-stream");
    return r;
}

struct FixtureHttpServer::Impl {
    std::unique_ptr<QTcpServer> server;
    std::map<std::string, FixtureHandler> handlers;
    std::map<std::string, FixtureHandler> prefixHandlers;
    std::vector<FixtureRequest> log;

    void Accept()
    {
        while (QTcpSocket* s = server->nextPendingConnection()) {
            // Shared by all readyRead calls of this connection, as the head may arrive in several
            // pieces.
            auto buffer = std::make_shared<std::string>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer, answered] {
                // Reads even after the answer has started, so later bytes are drained and dropped.
                const QByteArray bytes = s->readAll();
                if (*answered)
                    return;
                buffer->append(bytes.constData(), size_t(bytes.size()));
                const size_t end = buffer->find("\r\n\r\n");
                if (end == std::string::npos)
                    return;
                *answered = true;
                Respond(s, ParseRequest(buffer->substr(0, end)));
            });
        }
    }

    void Respond(QTcpSocket* s, FixtureRequest request)
    {
        // Logged before a handler is sought, so requests that get a 404 or no answer count too.
        log.push_back(request);
        const FixtureHandler* handler = nullptr;
        // An exact path takes precedence over any prefix.
        if (auto it = handlers.find(request.path); it != handlers.end()) {
            handler = &it->second;
        } else {
            // The longest prefix that matches, for paths a table cannot list.
            size_t longest = 0;
            // The comparison allows equality so that a prefix of length zero can match as a
            // catch-all.
            for (const auto& [prefix, h] : prefixHandlers)
                if (request.path.rfind(prefix, 0) == 0 && prefix.size() >= longest) {
                    handler = &h;
                    longest = prefix.size();
                }
        }
        FixtureResponse response = handler ? (*handler)(request) : FixtureResponse::Text("not found", 404);
        if (response.fault == FixtureFault::NoAnswer)
            return;
        // Summed before the first write, because the length goes out in the head while the chunks
        // may follow much later.
        size_t bodySize = 0;
        for (const FixtureChunk& c : response.chunks)
            bodySize += c.bytes.size();
        std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
        for (const auto& [key, value] : response.headers)
            head += key + ": " + value + "\r\n";
        // A scripted contentLength replaces the real size, which is how Reset announces too much.
        if (response.announceLength)
            head += "Content-Length: " + std::to_string(response.contentLength.value_or(bodySize)) + "\r\n";
        head += "Connection: close\r\n\r\n";
        s->write(head.data(), qint64(head.size()));
        auto answer = std::make_shared<Answer>();
        answer->socket = s;
        answer->response = std::move(response);
        WriteFrom(answer);
    }
};

FixtureHttpServer::FixtureHttpServer() : fImpl(std::make_unique<Impl>())
{
    // Qt sockets need the application object and its event loop, so this comes before the server
    // is made.
    toolbox::InitApplication();
    fImpl->server = std::make_unique<QTcpServer>();
    QObject::connect(fImpl->server.get(), &QTcpServer::newConnection, fImpl->server.get(),
                     [impl = fImpl.get()] { impl->Accept(); });
    // Port 0 lets the system choose a free port, so several fixtures can run at once. Read the
    // choice from port().
    fImpl->server->listen(QHostAddress::LocalHost, 0);
}

FixtureHttpServer::~FixtureHttpServer()
{
    fImpl->server->close();
}

bool FixtureHttpServer::isListening() const
{
    return fImpl->server->isListening();
}

uint16_t FixtureHttpServer::port() const
{
    return fImpl->server->serverPort();
}

std::string FixtureHttpServer::url(const std::string& pathAndQuery) const
{
    // The argument is appended as it is: start it with a slash, or pass an empty string for the
    // bare base.
    return "http://127.0.0.1:" + std::to_string(port()) + pathAndQuery;
}

void FixtureHttpServer::on(const std::string& path, FixtureHandler handler)
{
    // Registering a path again replaces its handler from the next request on.
    fImpl->handlers[path] = std::move(handler);
}

void FixtureHttpServer::onPrefix(const std::string& prefix, FixtureHandler handler)
{
    fImpl->prefixHandlers[prefix] = std::move(handler);
}

void FixtureHttpServer::on(const std::string& path, FixtureResponse response)
{
    // Each request gets its own copy, so the pauses that WriteFrom clears are back for the next
    // one.
    fImpl->handlers[path] = [response](const FixtureRequest&) { return response; };
}

std::vector<FixtureRequest> FixtureHttpServer::requests() const
{
    // A copy taken at this moment; later requests do not appear in it.
    return fImpl->log;
}

int FixtureHttpServer::requestCount(const std::string& path) const
{
    // Compares the path without its query, so requests that differ only in the query are counted
    // together.
    return int(std::count_if(fImpl->log.begin(), fImpl->log.end(),
                             [&](const FixtureRequest& r) { return r.path == path; }));
}

}  // namespace testsupport
