#include "services/news_api_service.h"

#include "net/api_request.h"
#include "services/json_answer.h"

namespace velka::services {

namespace {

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
    const auto build = [themeId, limit, deadline] {
        return net::anonymousGet(QStringLiteral("/news/themes/") + QString::number(themeId),
                                 {{QStringLiteral("limit"), QString::number(limit)}}, deadline);
    };
    net::ApiClient::shared().sendBuilt(
        build, context, [done = std::move(done)](const net::ApiResponse &response) {
            if (!response.answered())
                return done(ServiceError::unanswered(response));
            if (response.status != 200)
                return done(ServiceError::statusError(
                    response.status,
                    response.failureMessage(QStringLiteral("Failed to load theme news: "))));
            auto json = jsonFromAnswer(response);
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
