#include "services/theme_board_service.h"

#include "net/api_client.h"
#include "net/iso_date_time.h"
#include "services/auth_service.h"
#include "services/service_json.h"

#include <QPointer>

namespace velka::services {

namespace {

std::optional<QDateTime> localTime(const std::optional<QString> &text) {
    return text ? net::parseIsoDateTime(*text) : std::nullopt;
}

ServiceResult<BoardAnswer> boardFrom(const nlohmann::json &json) {
    auto board = models::ThemeBoard::fromJson(json);
    if (!board)
        return ServiceError::format(QStringLiteral("Invalid theme board"));
    return BoardAnswer{std::move(board->themes), localTime(board->asOfText)};
}

ServiceResult<ThemeStocksAnswer> stocksFrom(const nlohmann::json &json) {
    auto stocks = models::ThemeStocks::fromJson(json);
    if (!stocks)
        return ServiceError::format(QStringLiteral("Invalid theme stocks"));
    return ThemeStocksAnswer{std::move(stocks->stocks), localTime(stocks->asOfText)};
}

// Gets the token, then sends a signed-in GET whose 200 answer is read by read.
template <typename T>
void getSignedIn(const QString &path, const TokenSource &token, QObject *context,
                 ServiceResult<T> (*read)(const nlohmann::json &), ServiceCallback<T> done) {
    // The token lookup outlives no caller: a gone context drops the request before it starts.
    const QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    token(context, [path, guard, guarded, read,
                    done = std::move(done)](std::optional<QString> sessionToken) mutable {
        if (guarded && guard.isNull())
            return;
        if (!sessionToken)
            return done(
                ServiceError{ServiceError::Kind::Transport, QStringLiteral("No session token")});
        net::ApiRequest request;
        request.path = path;
        request.headers = net::authenticatedHeaders(*sessionToken);
        request.deadline = ThemeBoardService::kDeadline;
        net::ApiClient::shared().send(
            request, guard.data(),
            [read, done = std::move(done)](const net::ApiResponse &response) {
                if (!response.answered())
                    return done(ServiceError::unanswered(response));
                if (response.status != 200)
                    return done(ServiceError::statusError(response.status,
                                                          QString::number(response.status)));
                auto json = jsonFromAnswer(response);
                if (!json)
                    return done(json.error());
                done(read(json.value()));
            });
    });
}

} // namespace

TokenSource storedSessionToken() {
    return [](QObject *context, std::function<void(std::optional<QString>)> done) {
        AuthService::getToken(context, std::move(done));
    };
}

void ThemeBoardService::getBoard(const TokenSource &token, QObject *context,
                                 ServiceCallback<BoardAnswer> done) {
    getSignedIn<BoardAnswer>(QStringLiteral("/desktop/theme-leaders"), token, context, &boardFrom,
                             std::move(done));
}

void ThemeBoardService::getThemeStocks(qint64 themeId, const TokenSource &token, QObject *context,
                                       ServiceCallback<ThemeStocksAnswer> done) {
    getSignedIn<ThemeStocksAnswer>(QStringLiteral("/desktop/theme-leaders/") +
                                       QString::number(themeId) + QStringLiteral("/stocks"),
                                   token, context, &stocksFrom, std::move(done));
}

ServiceResult<BoardAnswer> ThemeBoardService::readBoard(const QByteArray &body) {
    auto json = jsonFromBody(body);
    if (!json)
        return json.error();
    return boardFrom(json.value());
}

ServiceResult<ThemeStocksAnswer> ThemeBoardService::readThemeStocks(const QByteArray &body) {
    auto json = jsonFromBody(body);
    if (!json)
        return json.error();
    return stocksFrom(json.value());
}

} // namespace velka::services
