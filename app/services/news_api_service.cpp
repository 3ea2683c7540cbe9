/*
 * Gets one theme's news from the service and turns the JSON into a NewsResponse. A live request
 * and a body already at hand both end in readJson, so they accept the same shapes and fail alike.
 * Request and parse errors pass on unchanged; only a wrong shape becomes an error here.
 */
#include "services/news_api_service.h"

#include "net/api_client.h"
#include "services/service_json.h"

namespace velka::services {

namespace {

// fromJson's own error text becomes the message of a Format failure, which keeps it apart from a
// body that is not JSON.
ServiceResult<models::NewsResponse> readJson(const nlohmann::json &value) {
    QString error;
    auto response = models::NewsResponse::fromJson(value, &error);
    if (!response)
        return ServiceError::format(error);
    return std::move(*response);
}

} // namespace

void NewsApiService::getThemeNews(qint64 themeId, qint64 limit, QObject *context,
                                  ServiceCallback<models::NewsResponse> done,
                                  std::optional<std::chrono::milliseconds> deadline) {
    getServiceJson(
        QStringLiteral("/news/themes/") + QString::number(themeId),
        {{QStringLiteral("limit"), QString::number(limit)}}, deadline, context,
        [](const net::ApiResponse &response) {
            return response.failureMessage(QStringLiteral("Failed to load theme news: "));
        },
        [done = std::move(done)](ServiceResult<nlohmann::json> json) {
            if (!json)
                return done(json.error());
            done(readJson(json.value()));
        });
}

ServiceResult<models::NewsResponse> NewsApiService::readThemeNews(const QByteArray &body) {
    auto json = jsonFromBody(body);
    if (!json)
        return json.error();
    return readJson(json.value());
}

} // namespace velka::services
