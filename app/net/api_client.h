#pragma once

#include "config/api_config.h"
#include "net/body_decoding.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace velka::net {

using config::HeaderMap;
using QueryItems = QList<QPair<QString, QString>>;

// The service's base URL followed by path (which starts with "/" and may already carry an
// encoded query), with the query items percent-encoded and appended.
QUrl buildUrl(const QString &baseUrl, const QString &path, const QueryItems &query = {});

// Headers of an anonymous request to the service.
HeaderMap anonymousHeaders();
// Headers of a request made with the session token.
HeaderMap authenticatedHeaders(const QString &token);
// Headers of the authentication endpoints: the JSON content type, the common headers, then
// the endpoint's own extras.
HeaderMap authEndpointHeaders(const HeaderMap &extra = {});

struct ApiRequest {
    QByteArray method = "GET";
    // Either a path under ApiConfig::baseUrl() ...
    QString path;
    // ... or an absolute address (update locations, Google's endpoints).
    QUrl url;
    QueryItems query;
    HeaderMap headers;
    // Sent as is when non-empty (JSON text for the service).
    QByteArray body;
    // For the whole request, from sending to the last body byte, on clock::currentClock();
    // none waits indefinitely.
    std::optional<std::chrono::milliseconds> deadline;
    BodyReading reading = BodyReading::Utf8Bytes;
    // Answers larger than this are cut off and reported as a transport failure.
    qint64 maxBodyBytes = 32LL * 1024 * 1024;
};

// An anonymous GET to the service whose answer is read as UTF-8 bytes, as the public data
// endpoints are.
ApiRequest anonymousGet(const QString &path, const QueryItems &query,
                        std::optional<std::chrono::milliseconds> deadline);

struct ApiResponse {
    enum class Outcome {
        Answered,         // a complete HTTP answer with a status
        TransportFailure, // refused, dropped, truncated, malformed, oversized, or redirected
                          // to another origin
        TimedOut,         // the request's deadline passed
    };

    Outcome outcome = Outcome::TransportFailure;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    // The body as text by the request's reading rule; none when its bytes were invalid.
    std::optional<QString> text;
    QString errorString;

    bool answered() const { return outcome == Outcome::Answered; }
    bool hasStatus(int code) const { return answered() && status == code; }
    // What went wrong, for messages: "<prefix><status>" for an answer, else a short cause.
    QString failureMessage(const QString &statusPrefix) const;
};

// Sends requests by the service's conventions. One instance owns the network access.
//
// Redirects are followed only within the request's origin (scheme, host and port), so the
// API key, the session token and a replayed body never reach another host. A redirect to
// another origin is not followed: the request ends as a transport failure, and the 3xx answer
// itself is not reported.
class ApiClient : public QObject {
    Q_OBJECT
public:
    explicit ApiClient(QObject *parent = nullptr);

    // The application's client, created on first use on the GUI thread.
    static ApiClient &shared();

    using Callback = std::function<void(const ApiResponse &)>;

    // Starts the request; done runs once on this thread. If context is destroyed first,
    // the request is cancelled and done never runs.
    void send(const ApiRequest &request, QObject *context, Callback done);
    // The same for a request whose building reads settings that may not be loaded yet: a
    // failure to build it reaches done as a transport failure, on a later turn of the loop.
    void sendBuilt(const std::function<ApiRequest()> &build, QObject *context, Callback done);

    QNetworkAccessManager *network() const { return network_; }

private:
    QNetworkAccessManager *network_;
};

} // namespace velka::net
