/*
 * Sends anonymous GETs and sorts each outcome into a JSON value or a ServiceError. The checks run
 * from the outside in: was there an answer, was its status 200, is the body UTF-8, is it JSON. The
 * first that fails decides the error's kind.
 */
#include "services/service_json.h"

#include "net/api_client.h"
#include "net/json_text.h"

namespace velka::services {

ServiceResult<nlohmann::json> jsonFromBody(const QByteArray &body) {
    auto value = net::parseJson(body);
    if (!value)
        return ServiceError::decoding(QStringLiteral("Response body is not valid JSON"));
    return std::move(*value);
}

ServiceResult<nlohmann::json> jsonFromAnswer(const net::ApiResponse &response) {
    if (!response.text)
        return ServiceError::decoding(QStringLiteral("Response body is not valid UTF-8"));
    // The text is known to be valid; parse the original bytes rather than converting back.
    return jsonFromBody(response.body);
}

void getServiceJson(const QString &path, const QList<QPair<QString, QString>> &query,
                    std::optional<std::chrono::milliseconds> deadline, QObject *context,
                    std::function<QString(const net::ApiResponse &)> statusMessage,
                    ServiceCallback<nlohmann::json> done) {
    // The request builder holds copies of its arguments, so it does not depend on the caller's
    // references when it runs.
    net::ApiClient::shared().sendBuilt(
        [path, query, deadline] { return net::anonymousGet(path, query, deadline); }, context,
        [statusMessage = std::move(statusMessage),
         done = std::move(done)](const net::ApiResponse &response) {
            if (!response.answered())
                return done(ServiceError::unanswered(response));
            // Only 200 passes, so a 204 is a Status error too. statusMessage is called just for
            // this case and can rely on a real status.
            if (response.status != 200)
                return done(ServiceError::statusError(response.status, statusMessage(response)));
            done(jsonFromAnswer(response));
        });
}

} // namespace velka::services
