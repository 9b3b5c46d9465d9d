// HTTP read streams on QNetworkAccessManager.
#include "toolbox/Http.h"

#include "toolbox/Application.h"
#include "toolbox/Preferences.h"

#include <QHostAddress>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace toolbox {

namespace {

constexpr qint64 kReadBytes = 16384;

// The system's proxy for everything but this machine itself: a proxy
// cannot reach our own loopback services.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        QHostAddress address;
        if (host.compare("localhost", Qt::CaseInsensitive) == 0 ||
            (address.setAddress(host) && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

QPointer<QNetworkAccessManager> sManager;

QNetworkAccessManager* Manager()
{
    if (!sManager) {
        sManager = new QNetworkAccessManager;
        sManager->setProxyFactory(new SystemProxyFactory);  // the manager owns it
        sManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return sManager;
}

bool IsSuccess(int status)
{
    return status >= 200 && status <= 299;
}

OSStatus TransportError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return ECONNREFUSED;
    case QNetworkReply::RemoteHostClosedError:
        return ECONNRESET;
    case QNetworkReply::HostNotFoundError:
        return EHOSTUNREACH;
    case QNetworkReply::TimeoutError:
        return ETIMEDOUT;
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
        return kHttpRedirectErr;
    case QNetworkReply::OperationCanceledError:
        return userCanceledErr;
    default:
        return kNetworkErr;
    }
}

// Errors Qt reports for an answer that did arrive, with a status we judge.
bool IsStatusError(QNetworkReply::NetworkError e)
{
    return (e >= QNetworkReply::ContentAccessDenied && e <= QNetworkReply::UnknownContentError) ||
           e == QNetworkReply::ProtocolInvalidOperationError ||
           (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
}

}  // namespace

std::string HttpUserAgent()
{
    if (const auto value = CopyAppValue(kHttpUserAgentKey)) {
        if (const std::string* text = value->asString()) {
            // A header value cannot hold a line break or other control text.
            const bool usable = !text->empty() && text->size() <= 512 &&
                                std::none_of(text->begin(), text->end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
            if (usable)
                return *text;
        }
    }
    return kDefaultHttpUserAgent;
}

struct HttpReadStream::Impl {
    QPointer<QNetworkReply> reply;
    HttpStreamCallbacks callbacks;
    int status = 0;
    qint64 bodyBytes = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~Impl()
    {
        *alive = false;
        Close();
    }

    // Aborted from inside one of its own signals (its headers, its bytes),
    // a reply reports its error twice and Qt complains of it on the
    // standard error: it is ended once the signal is over.
    void Close()
    {
        if (QNetworkReply* r = reply) {
            reply = nullptr;
            r->disconnect();
            QMetaObject::invokeMethod(
                r,
                [r] {
                    if (r->isRunning())  // aborting a finished reply makes Qt complain too
                        r->abort();
                    r->deleteLater();
                },
                Qt::QueuedConnection);
        }
    }

    // Fewer bytes than announced. A compressed body is announced by its
    // compressed size, so only a plain one can be judged.
    bool Truncated(QNetworkReply* r) const
    {
        bool known = false;
        const qint64 announced = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        const QByteArray encoding = r->rawHeader("Content-Encoding").trimmed().toLower();
        return known && (encoding.isEmpty() || encoding == "identity") && bodyBytes < announced;
    }

    void ReadStatus()
    {
        if (reply)
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // The headers are in. An error status (4xx, 5xx) ends the transfer at
    // once: its page is not the answer, and a server that is slow to send
    // it keeps nobody waiting. Redirects are followed by Qt meanwhile.
    void HeadersArrived()
    {
        ReadStatus();
        if (status < 400 || !reply)
            return;
        HttpStreamCallbacks cb = std::move(callbacks);
        callbacks = {};
        const int failed = status;
        Close();
        if (cb.onError)
            cb.onError(kHttpStatusErr, failed);
    }

    // Delivers what has arrived; false when a callback closed or destroyed us.
    bool Deliver()
    {
        ReadStatus();
        const std::shared_ptr<bool> token = alive;
        // Our own copy: a callback that cancels or destroys the stream drops
        // the stream's one while it is still running.
        const auto onBytes = callbacks.onBytes;
        while (reply && reply->bytesAvailable() > 0) {
            const QByteArray bytes = reply->read(kReadBytes);
            if (bytes.isEmpty())
                break;
            bodyBytes += bytes.size();
            if (!IsSuccess(status))
                continue;  // an error page is not the answer
            if (onBytes)
                onBytes(bytes.constData(), size_t(bytes.size()));
            if (!*token || !reply)
                return false;
        }
        return true;
    }

    void Finished()
    {
        if (!Deliver())
            return;
        QNetworkReply* r = reply;
        if (!r)
            return;
        const QNetworkReply::NetworkError error = r->error();
        HttpStreamCallbacks cb = std::move(callbacks);
        callbacks = {};
        Close();
        if (error == QNetworkReply::NoError && IsSuccess(status) && Truncated(r)) {
            // Qt may report an answer cut short by a reset as complete.
            if (cb.onError)
                cb.onError(ECONNRESET, status);
            return;
        }
        if (error == QNetworkReply::NoError && IsSuccess(status)) {
            if (cb.onEnd)
                cb.onEnd(status);
            return;
        }
        OSStatus code = kNetworkErr;
        if (error == QNetworkReply::NoError || (status && !IsSuccess(status) && IsStatusError(error)))
            code = kHttpStatusErr;
        else
            code = TransportError(error);
        if (cb.onError)
            cb.onError(code, status);
    }
};

HttpReadStream::HttpReadStream() : fImpl(std::make_unique<Impl>()) {}

HttpReadStream::~HttpReadStream() = default;

OSStatus HttpReadStream::Open(const std::string& url, HttpStreamCallbacks callbacks)
{
    if (fImpl->reply)
        return paramErr;
    const QUrl qurl(QString::fromStdString(url));
    if (url.empty() || !qurl.isValid() || qurl.isRelative())
        return kHttpBadURLErr;
    const QString scheme = qurl.scheme().toLower();
    // file:, data: and the like would let a page name a local file.
    if (scheme != "http" && scheme != "https")
        return kHttpStreamOpenErr;
    if (qurl.host().isEmpty())
        return kHttpBadURLErr;
    InitApplication();
    QNetworkRequest request(qurl);
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromStdString(HttpUserAgent()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kHttpMaxRedirects);
    QNetworkReply* reply = Manager()->get(request);
    if (!reply)
        return kHttpStreamOpenErr;
    fImpl->callbacks = std::move(callbacks);
    fImpl->status = 0;
    fImpl->bodyBytes = 0;
    fImpl->reply = reply;
    Impl* impl = fImpl.get();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [impl] { impl->HeadersArrived(); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [impl] { impl->Deliver(); });
    QObject::connect(reply, &QNetworkReply::finished, reply, [impl] { impl->Finished(); });
    return noErr;
}

void HttpReadStream::Cancel()
{
    fImpl->callbacks = {};
    fImpl->Close();
}

bool HttpReadStream::IsOpen() const
{
    return fImpl->reply != nullptr;
}

int HttpReadStream::HttpStatus() const
{
    return fImpl->status;
}

void ShutdownHttp()
{
    // The manager's own thread must end while the application object is
    // still there: its socket notifiers are delivered through it.
    delete sManager.data();
}

}  // namespace toolbox
