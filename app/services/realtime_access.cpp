/*
 * Asks the service whether a session may use the realtime feed and derives the feed's address.
 * requestAccess first gets the token from the source it is given, then sends the request with it;
 * isAllowed passes the answer through allowedFrom. The context can be destroyed during either
 * wait, so it is watched from the start.
 */
#include "services/realtime_access.h"

#include "config/api_config.h"
#include "net/json_text.h"

#include <QPointer>

namespace velka::services {

QUrl RealtimeAccess::feedUrl(const QString &baseUrl) {
    QUrl url(baseUrl);
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss")
                                                         : QStringLiteral("ws"));
    url.setPath(kFeedPath);
    return url;
}

void RealtimeAccess::requestAccess(const TokenSource &token, QObject *context,
                                   std::function<void(const net::ApiResponse &)> done) {
    // QPointer becomes null when context is destroyed, which looks the same as a null context from
    // the caller. guarded keeps the two apart: the first drops the callback, the second still gets
    // it.
    const QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    token(context,
          [guard, guarded, done = std::move(done)](std::optional<QString> sessionToken) mutable {
              if (guarded && guard.isNull())
                  return;
              // Nothing is sent without a token; done gets a response that holds only the error
              // text.
              if (!sessionToken) {
                  net::ApiResponse none;
                  none.errorString = QStringLiteral("No session token");
                  return done(none);
              }
              const QString bearer = *sessionToken;
              // Past the check above, guard.data() is either the live context or the null the
              // caller gave.
              net::ApiClient::shared().sendBuilt(
                  [bearer] {
                      net::ApiRequest request;
                      request.path = kPath;
                      request.headers = net::authenticatedHeaders(bearer);
                      request.deadline = kDeadline;
                      request.reading = net::BodyReading::CharsetText;
                      return request;
                  },
                  guard.data(), std::move(done));
          });
}

std::optional<bool> RealtimeAccess::allowedFrom(const net::ApiResponse &response) {
    if (!response.hasStatus(200) || !response.text)
        return std::nullopt;
    const std::optional<nlohmann::json> json = net::parseJson(*response.text);
    if (!json || !json->is_object())
        return std::nullopt;
    const auto allowed = json->find("allowed");
    // A missing or non-boolean value is a refusal, not an unknown: {"allowed": "true"} gives
    // false, while an answer that is a JSON array gives none.
    return allowed != json->end() && allowed->is_boolean() && allowed->get<bool>();
}

void RealtimeAccess::isAllowed(const TokenSource &token, QObject *context,
                               std::function<void(std::optional<bool>)> done) {
    requestAccess(token, context, [done = std::move(done)](const net::ApiResponse &response) {
        done(allowedFrom(response));
    });
}

} // namespace velka::services
