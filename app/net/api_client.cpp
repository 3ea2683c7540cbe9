/*
 * Builds request addresses and headers, sends requests through one network manager and reports
 * each result as an ApiResponse. In send(), separate handlers watch for redirects, the deadline,
 * the body size and the caller's destruction; each sets a flag in a shared Transfer and aborts the
 * reply. The finished handler is the one place that reads those flags, picks the outcome and calls
 * done. sendBuilt() wraps send() for requests whose construction may throw.
 */
#include "net/api_client.h"

#include "clock/clock.h"
#include "net/context_guard.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace velka::net {

// A path that already has a query is extended with "&". For example, "/a?x=1" with the item q = "b
// c" ends as "/a?x=1&q=b%20c".
QUrl buildUrl(const QString &baseUrl, const QString &path, const QueryItems &query) {
    QString text = baseUrl + path;
    if (!query.isEmpty()) {
        QString encoded;
        for (const auto &[name, value] : query) {
            if (!encoded.isEmpty())
                encoded += u'&';
            // Encoding the name and the value separately keeps a "&" or "=" inside them from
            // splitting the query. The encoded form is plain ASCII, so Latin-1 loses nothing.
            encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'=' +
                       QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        text += (path.contains(u'?') ? u'&' : u'?') + encoded;
    }
    // Strict mode yields an invalid QUrl for a malformed address instead of a repaired guess.
    return QUrl(text, QUrl::StrictMode);
}

HeaderMap anonymousHeaders() {
    return config::ApiConfig::headers();
}

HeaderMap authenticatedHeaders(const QString &token) {
    HeaderMap headers = config::ApiConfig::headers();
    headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token);
    return headers;
}

HeaderMap authEndpointHeaders(const HeaderMap &extra) {
    HeaderMap headers{{QStringLiteral("Content-Type"), QStringLiteral("application/json")}};
    // Inserting a map replaces values under equal keys, so the order sets the priority: extra wins
    // over the common headers, and those win over the content type.
    headers.insert(config::ApiConfig::headers());
    headers.insert(extra);
    return headers;
}

QString ApiResponse::failureMessage(const QString &statusPrefix) const {
    switch (outcome) {
    case Outcome::Answered:
        return statusPrefix + QString::number(status);
    case Outcome::TimedOut:
        return QStringLiteral("Request timed out");
    case Outcome::TransportFailure:
        break;
    }
    return errorString.isEmpty() ? QStringLiteral("Network error") : errorString;
}

ApiClient::ApiClient(QObject *parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)) {}

ApiClient &ApiClient::shared() {
    // Lives as long as the process, never torn down with the application object: a network
    // manager destroyed then stops its HTTP thread while the clean-up of requests still in
    // flight is queued there, and what those requests hold is lost instead of freed.
    static ApiClient *const instance = new ApiClient(nullptr);
    return *instance;
}

namespace {

// State shared by the handlers of one request. They hold it through a shared_ptr, so it lasts as
// long as any of them does.
struct Transfer {
    QByteArray body;
    bool timedOut = false;
    bool tooLarge = false;
    bool redirectRefused = false;
    // The caller went. A widget announces that from its own destructor, while a QPointer to it
    // is still set, so the guard alone cannot tell.
    bool contextGone = false;
};

int effectivePort(const QUrl &url) {
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// Scheme, host and port: the credentials a request carries are meant for this origin only.
bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(a) == effectivePort(b);
}

// Network-layer failures (refused, closed early, aborted) as opposed to errors Qt derives
// from an HTTP status that did arrive.
bool isTransportError(QNetworkReply::NetworkError error) {
    // Relies on the order of Qt's enum: connection and proxy errors come before
    // ContentAccessDenied. ProtocolFailure lies outside that range and is named on its own.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

QUrl targetUrl(const ApiRequest &request) {
    if (request.url.isEmpty())
        return buildUrl(config::ApiConfig::baseUrl(), request.path, request.query);
    if (request.query.isEmpty())
        return request.url;
    // The fully encoded form keeps existing escapes intact when buildUrl parses the text again.
    return buildUrl(request.url.toString(QUrl::FullyEncoded), {}, request.query);
}

} // namespace

ApiRequest anonymousGet(const QString &path, const QueryItems &query,
                        std::optional<std::chrono::milliseconds> deadline) {
    ApiRequest request;
    request.path = path;
    request.query = query;
    request.headers = anonymousHeaders();
    request.deadline = deadline;
    request.reading = BodyReading::Utf8Bytes;
    return request;
}

void ApiClient::sendBuilt(const std::function<ApiRequest()> &build, QObject *context,
                          Callback done) {
    QString why;
    try {
        const ApiRequest request = build();
        // done is copied, not moved, because the catch path below still needs it if send() throws.
        send(request, context, done);
        return;
    } catch (const std::exception &error) {
        why = QString::fromUtf8(error.what());
    }
    // The failure is delivered from the event loop, so done never runs inside sendBuilt() itself.
    // The context may be destroyed before that turn, hence the guard.
    QTimer::singleShot(0, this, [guard = ContextGuard(context), why, done = std::move(done)] {
        if (!guard.alive())
            return;
        ApiResponse response;
        response.outcome = ApiResponse::Outcome::TransportFailure;
        response.errorString = why;
        done(response);
    });
}

void ApiClient::send(const ApiRequest &request, QObject *context, Callback done) {
    const QUrl url = targetUrl(request);
    QNetworkRequest networkRequest(url);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        networkRequest.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
    // Qt would replay the API key, the session token and (for 307 and 308) the body to any
    // host a redirect names; each hop is checked in redirected() below instead.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                                QNetworkRequest::UserVerifiedRedirectPolicy);

    // A GET that carries a body also takes the custom route, so that its body is sent.
    QNetworkReply *reply =
        request.body.isEmpty() && request.method == "GET"
            ? network_->get(networkRequest)
            : network_->sendCustomRequest(networkRequest, request.method, request.body);
    auto transfer = std::make_shared<Transfer>();

    connect(reply, &QNetworkReply::redirected, reply, [reply, transfer, url](const QUrl &next) {
        // The target may be relative, so it is resolved against the current hop, but it is
        // compared with the first address. A chain of redirects therefore cannot drift to another
        // origin step by step.
        if (sameOrigin(url, reply->url().resolved(next))) {
            emit reply->redirectAllowed();
            return;
        }
        // The flag is set before abort(), which can emit finished at once; the finished handler
        // would otherwise miss the reason. The other handlers keep the same order.
        transfer->redirectRefused = true;
        reply->abort();
    });

    // On the clock seam, so that the real limits can be tested without waiting for them.
    QPointer<clock::ClockTimer> deadline;
    if (request.deadline) {
        deadline = clock::currentClock().singleShot(*request.deadline, reply, [reply, transfer] {
            transfer->timedOut = true;
            reply->abort();
        });
    }

    const qint64 limit = request.maxBodyBytes;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, limit] {
        if (transfer->tooLarge)
            return;
        // Counts the waiting bytes before reading them. With a limit of 32 MiB, 30 kept and 3
        // waiting abort the request, while exactly 32 is accepted.
        if (transfer->body.size() + reply->bytesAvailable() > limit) {
            transfer->tooLarge = true;
            reply->abort();
            return;
        }
        transfer->body += reply->readAll();
    });

    const ContextGuard guard(context);
    // The reply is the receiver, so this connection ends with it when the context outlives the
    // request. With a null context, nothing here cancels the request early.
    if (context)
        connect(context, &QObject::destroyed, reply, [reply, transfer] {
            transfer->contextGone = true;
            reply->abort();
        });

    const BodyReading reading = request.reading;
    connect(reply, &QNetworkReply::finished, this,
            [reply, transfer, deadline, guard, reading, limit, done = std::move(done)] {
                // Deferred because the reply is still emitting this signal.
                reply->deleteLater();
                // Stops the timer from aborting a reply that has finished but is not yet deleted.
                // The pointer is null when there was no deadline.
                if (deadline)
                    deadline->stop();
                // Must come before done, whose captures may refer to the destroyed context.
                if (transfer->contextGone || !guard.alive())
                    return;
                // Picks up bytes that no readyRead handler has taken, under the same limit. An
                // aborted reply is closed and cannot be read.
                if (!transfer->tooLarge && !transfer->timedOut && reply->isOpen()) {
                    if (transfer->body.size() + reply->bytesAvailable() > limit)
                        transfer->tooLarge = true;
                    else
                        transfer->body += reply->readAll();
                }

                ApiResponse response;
                const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                response.contentType = reply->rawHeader("Content-Type");
                // The flags are tested before Qt's own error, because abort() makes the reply
                // report a cancelled operation, which isTransportError() would match and so hide
                // the real cause.
                if (transfer->timedOut) {
                    response.outcome = ApiResponse::Outcome::TimedOut;
                    response.errorString = QStringLiteral("Request timed out");
                } else if (transfer->redirectRefused) {
                    response.outcome = ApiResponse::Outcome::TransportFailure;
                    response.errorString = QStringLiteral("Redirect to another origin refused");
                } else if (transfer->tooLarge) {
                    response.outcome = ApiResponse::Outcome::TransportFailure;
                    response.errorString = QStringLiteral("Response body too large");
                } else if (isTransportError(reply->error()) || !status.isValid()) {
                    response.outcome = ApiResponse::Outcome::TransportFailure;
                    response.errorString = reply->errorString();
                } else {
                    // Error statuses such as 404 arrive here too, since their Qt errors are
                    // outside the transport range. The caller must check status.
                    response.outcome = ApiResponse::Outcome::Answered;
                    response.status = status.toInt();
                    response.body = std::move(transfer->body);
                    // Decodes response.body, as transfer->body has just been moved from.
                    // Undecodable bytes leave text empty, but the outcome stays Answered.
                    response.text = decodeBody(response.body, response.contentType, reading);
                }
                done(response);
            });
}

} // namespace velka::net
