/*
 * Fetches the theme board and a single theme's stocks with signed-in GETs and turns the answers
 * into service results. Both requests go through getSignedIn, which asks the token source first,
 * then sends, then hands the body of a 200 answer to the matching reader. Both readers go through
 * readBody, which parses the bytes and lets boardFrom or stocksFrom build the answer. No state is
 * kept between calls: the path, the guard on the context and the callback travel inside the
 * lambdas.
 */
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

// An empty optional arrives here when the JSON parsed but gave no record, so it ends as a format
// error and not as an empty board.
ServiceResult<BoardAnswer> boardFrom(std::optional<models::ThemeBoard> board) {
    if (!board)
        return ServiceError::format(QStringLiteral("Invalid theme board"));
    // A time that is missing or cannot be read leaves asOf empty; the themes are still delivered.
    return BoardAnswer{std::move(board->themes), localTime(board->asOfText)};
}

ServiceResult<ThemeStocksAnswer> stocksFrom(std::optional<models::ThemeStocks> stocks) {
    if (!stocks)
        return ServiceError::format(QStringLiteral("Invalid theme stocks"));
    return ThemeStocksAnswer{std::move(stocks->stocks), localTime(stocks->asOfText)};
}

// The records straight from the body's bytes. Text that is not JSON is rare: the parser then
// words the error, as for every other answer.
template <typename Record, typename T>
ServiceResult<T> readBody(const QByteArray &body, ServiceResult<T> (*from)(std::optional<Record>)) {
    auto reading = Record::fromUtf8(body);
    // wellFormed speaks only of the JSON text. The record may still be empty, and from turns that
    // into the format error.
    if (reading.wellFormed)
        return from(std::move(reading.record));
    auto json = jsonFromBody(body);
    if (!json)
        return json.error();
    // Reached only when jsonFromBody accepts a body that fromUtf8 called malformed; the record
    // then comes from the parsed value.
    return from(Record::fromJson(json.value()));
}

// Gets the token, then sends a signed-in GET whose 200 answer is read by read.
template <typename T>
void getSignedIn(const QString &path, const TokenSource &token, QObject *context,
                 ServiceResult<T> (*read)(const QByteArray &), ServiceCallback<T> done) {
    // The token lookup outlives no caller: a gone context drops the request before it starts.
    const QPointer<QObject> guard(context);
    // A null context and a destroyed one both leave guard null, so this flag tells them apart:
    // without a context the request still goes out, after a destroyed one it is dropped.
    const bool guarded = context != nullptr;
    // The lambda is mutable because done is moved on into the send callback; a token source must
    // therefore answer only once.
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
                // The order of the checks matters: a missing answer is reported before its status
                // is looked at, and the body is read only after a 200, so an error page is never
                // parsed as a board.
                if (!response.answered())
                    return done(ServiceError::unanswered(response));
                if (response.status != 200)
                    return done(ServiceError::statusError(response.status,
                                                          QString::number(response.status)));
                // error() is taken without a check, which relies on jsonFromAnswer failing for an
                // answer that has no text.
                if (!response.text)
                    return done(jsonFromAnswer(response).error());
                done(read(response.body));
            });
    });
}

} // namespace

// The source captures nothing and asks AuthService anew on each call, so one source can serve many
// requests across a change of session.
TokenSource storedSessionToken() {
    return [](QObject *context, std::function<void(std::optional<QString>)> done) {
        AuthService::getToken(context, std::move(done));
    };
}

void ThemeBoardService::getBoard(const TokenSource &token, QObject *context,
                                 ServiceCallback<BoardAnswer> done) {
    getSignedIn<BoardAnswer>(QStringLiteral("/desktop/theme-leaders"), token, context, &readBoard,
                             std::move(done));
}

void ThemeBoardService::getThemeStocks(qint64 themeId, const TokenSource &token, QObject *context,
                                       ServiceCallback<ThemeStocksAnswer> done) {
    // For themeId 42 the path is /desktop/theme-leaders/42/stocks.
    getSignedIn<ThemeStocksAnswer>(QStringLiteral("/desktop/theme-leaders/") +
                                       QString::number(themeId) + QStringLiteral("/stocks"),
                                   token, context, &readThemeStocks, std::move(done));
}

ServiceResult<BoardAnswer> ThemeBoardService::readBoard(const QByteArray &body) {
    return readBody<models::ThemeBoard>(body, &boardFrom);
}

ServiceResult<ThemeStocksAnswer> ThemeBoardService::readThemeStocks(const QByteArray &body) {
    return readBody<models::ThemeStocks>(body, &stocksFrom);
}

} // namespace velka::services
