/*
 * Answers the service endpoints with JSON built from the accounts, market, news, price history and
 * night market reached through c_. handle() picks a method by route kind, and that method checks
 * its input, reads the shared data and returns a complete response. Logout, realtime access and
 * the two theme endpoints first pass authenticate() and turn a failed check into unauthorized();
 * news, prices, night futures and US indices make no session check here. themeLeaders() is the one
 * handler that steps the market, so the others and feedMessage() report prices as they stand.
 */
#include "service_api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace velka::sim {

namespace {

// Malformed JSON, an empty body and valid JSON that is not an object, such as an array, all give
// nullopt, so callers need a single 400 branch.
std::optional<QJsonObject> jsonObjectBody(const HttpRequest &request) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// A positive decimal id, or nullopt.
std::optional<qint64> parseId(const QString &text) {
    // Fifteen digits fit easily in a qint64, so the conversion below can't overflow. Signs and
    // decimal points are refused, "007" reads as 7, and 0 passes here and is left to the theme
    // lookup.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    return text.toLongLong();
}

// An optional integer query parameter within bounds; nullopt when present but bad.
std::optional<int> boundedParam(const HttpRequest &request, const QString &key, int fallback,
                                int minimum, int maximum) {
    // The fallback is returned without a range check, so callers must pass one that is already
    // within bounds.
    if (!request.query.hasQueryItem(key))
        return fallback;
    bool ok = false;
    // An empty or non-numeric value fails the conversion, so "limit=" is an error and does not
    // mean the default.
    const int value = queryValue(request.query, key).toInt(&ok);
    if (!ok || value < minimum || value > maximum)
        return std::nullopt;
    return value;
}

// Daily, weekly and monthly answers share this row, so a field added here appears in all three.
// For a week or month, the date is that of its first trading day.
Json candleJson(const Candle &candle) {
    Json row = Json::object();
    row.set("date", candle.date.toString(Qt::ISODate))
        .set("open", candle.open)
        .set("high", candle.high)
        .set("low", candle.low)
        .set("close", candle.close)
        .set("volume", candle.volume)
        .set("amount", candle.amount);
    return row;
}

} // namespace

// A missing session gets its own code and all other failures share SESSION_EXPIRED; the reason
// field still tells them apart. A replaced session also gets its own message, saying that a login
// on another device ended it.
HttpResponse ServiceApi::unauthorized(SessionCheck check) {
    Json body = Json::object();
    body.set("statusCode", 401)
        .set("code", check == SessionCheck::Missing ? "UNAUTHORIZED" : "SESSION_EXPIRED")
        .set("reason", sessionCheckReason(check))
        .set("message", check == SessionCheck::Replaced
                            ? "다른 기기에서 로그인하여 세션이 종료되었습니다."
                            : "로그인이 필요합니다.");
    return HttpResponse::json(401, body.toText());
}

// Callers must see SessionCheck::Valid before they use the account pointer in the result.
SessionResult ServiceApi::authenticate(const HttpRequest &request) const {
    return c_.accounts->checkBearer(request.header("Authorization"));
}

// The route's method is not compared with the request here. Kinds without a case, such as Feed,
// end in the default 404, so a new service kind needs a case as well as a route.
HttpResponse ServiceApi::handle(const Route &route, const HttpRequest &request) {
    switch (route.kind) {
    case RouteKind::VerifyToken:
        return verifyToken(request);
    case RouteKind::SocialLogin:
        return socialLogin(request);
    case RouteKind::Logout:
        return logout(request);
    case RouteKind::RealtimeAccess:
        return realtimeAccess(request);
    case RouteKind::ThemeLeaders:
        return themeLeaders(request);
    case RouteKind::ThemeStocks:
        return themeStocks(request, route.argument);
    case RouteKind::News:
        return news(request, route.argument);
    case RouteKind::NightFutures:
        // The clock and the night mode are read again for each request, so a change in either
        // shows in the next answer.
        return HttpResponse::json(200, c_.night->history(c_.clock(), c_.nightMode()).toText());
    case RouteKind::UsIndices:
        return HttpResponse::json(200, c_.night->usIndices(c_.clock()).toText());
    case RouteKind::StockDaily:
    case RouteKind::StockWeekly:
    case RouteKind::StockMonthly:
        return stockPrices(request, route.kind, route.argument);
    default:
        return HttpResponse::error(404, "NOT_FOUND", "Cannot find the resource");
    }
}

// The token comes from the JSON body, not from the Authorization header. A token that fails the
// check is still a successful query, answered with 200 and valid set to false; 400 is kept for a
// body without a string token.
HttpResponse ServiceApi::verifyToken(const HttpRequest &request) {
    const std::optional<QJsonObject> body = jsonObjectBody(request);
    if (!body || !body->value("token").isString())
        return HttpResponse::error(400, "TOKEN_REQUIRED", "token is required");
    const SessionResult result = c_.accounts->check(body->value("token").toString());
    Json answer = Json::object();
    if (result.check != SessionCheck::Valid) {
        answer.set("valid", false).set("reason", sessionCheckReason(result.check));
        return HttpResponse::json(200, answer.toText());
    }
    // The account and expiry are read after the failure branch has returned, so they belong to a
    // valid session.
    answer.set("valid", true)
        .set("userId", result.account->id)
        .set("expiresAt", result.expiresAt.toString(Qt::ISODate))
        .set("user", result.account->userJson());
    return HttpResponse::json(200, answer.toText());
}

HttpResponse ServiceApi::socialLogin(const HttpRequest &request) {
    const std::optional<QJsonObject> body = jsonObjectBody(request);
    if (!body || !body->value("token").isString() || !body->value("provider").isString())
        return HttpResponse::error(400, "INVALID_REQUEST", "provider and token are required");
    // The provider is tested before the token, so an unsupported provider gets 400 even when its
    // token is bad too.
    if (body->value("provider").toString() != u"google")
        return HttpResponse::error(400, "UNSUPPORTED_PROVIDER", "Unsupported provider");
    const std::optional<GoogleIdentity> identity =
        c_.google->verifyIdToken(body->value("token").toString());
    if (!identity)
        return HttpResponse::error(401, "INVALID_ID_TOKEN", "Google ID 토큰을 확인할 수 없습니다.");
    // The account's state is known once signIn() has returned, so accounts that still need linking
    // are turned away after it. Their 403 or 409 answers leave out the session token.
    const AccountStore::SignIn signIn = c_.accounts->signIn(identity->email, identity->name);
    const Account &account = *signIn.account;
    if (account.state == AccountState::KakaoLinkRequired)
        return HttpResponse::error(403, "KAKAO_LINK_REQUIRED",
                                   "카카오로 가입된 계정입니다. 카카오 계정 연동이 필요합니다.");
    if (account.state == AccountState::AccountLinkRequired)
        return HttpResponse::error(409, "ACCOUNT_LINK_REQUIRED",
                                   "같은 이메일로 가입된 계정이 있습니다. 기존 계정에 구글을 먼저 "
                                   "연동해 주세요.");
    Json answer = Json::object();
    answer.set("token", signIn.token)
        .set("user", account.userJson())
        .set("isNewUser", signIn.created);
    // A first sign-in that created the account answers 201 and a returning one 200, in step with
    // isNewUser.
    return HttpResponse::json(signIn.created ? 201 : 200, answer.toText());
}

HttpResponse ServiceApi::logout(const HttpRequest &request) {
    // Logging out takes a valid session, so a token whose session has already ended gets 401 and
    // not a success message.
    const SessionResult session = authenticate(request);
    if (session.check != SessionCheck::Valid)
        return unauthorized(session.check);
    c_.accounts->logout(*session.account);
    Json answer = Json::object();
    answer.set("success", true).set("message", "로그아웃되었습니다.");
    return HttpResponse::json(200, answer.toText());
}

HttpResponse ServiceApi::realtimeAccess(const HttpRequest &request) {
    const SessionResult session = authenticate(request);
    if (session.check != SessionCheck::Valid)
        return unauthorized(session.check);
    Json answer = Json::object();
    // Both fields come from the same flag, so allowed and plan can't disagree.
    answer.set("allowed", session.account->realtimeAllowed)
        .set("plan", session.account->realtimeAllowed ? "premium" : "basic");
    return HttpResponse::json(200, answer.toText());
}

HttpResponse ServiceApi::themeLeaders(const HttpRequest &request) {
    const SessionResult session = authenticate(request);
    if (session.check != SessionCheck::Valid)
        return unauthorized(session.check);
    // The status is read once, so the step decision, asOf and marketOpen in this answer all rest
    // on the same snapshot.
    const MarketStatus status = c_.status();
    // The market moves one step per authorized request while it is open and not frozen. The step
    // comes before the board is read, so the answer carries the new prices; polling more often
    // therefore moves prices faster.
    if (status.open && !status.frozen)
        c_.market->step();
    const Json themes = c_.market->boardThemesJson();
    Json answer = Json::object();
    answer.set("themes", themes)
        .set("asOf", kstIso(status.asOf))
        .set("marketOpen", status.open)
        .set("count", themes.size());
    return HttpResponse::json(200, answer.toText());
}

HttpResponse ServiceApi::themeStocks(const HttpRequest &request, const QString &themeId) {
    const SessionResult session = authenticate(request);
    if (session.check != SessionCheck::Valid)
        return unauthorized(session.check);
    // Checks run from session to id format to catalog, giving 401, 400 and 404 in that order.
    const std::optional<qint64> id = parseId(themeId);
    if (!id)
        return HttpResponse::error(400, "INVALID_THEME_ID", "theme id must be a number");
    const CatalogTheme *theme = MarketCatalog::theme(*id);
    if (!theme)
        return HttpResponse::error(404, "THEME_NOT_FOUND", "Theme not found");
    Json stocks = Json::array();
    // Nothing is stepped here, so the stocks show the same market state that the last board step
    // left.
    for (const LiveStock *stock : c_.market->themeStocks(*theme))
        stocks.append(c_.market->stockJson(*stock));
    Json answer = Json::object();
    // This endpoint's service writes UTC with milliseconds; the board writes KST.
    answer.set("themeId", theme->id)
        .set("themeName", theme->name)
        .set("stocks", stocks)
        .set("asOf", c_.status().asOf.toUTC().toString(Qt::ISODateWithMs));
    return HttpResponse::json(200, answer.toText());
}

HttpResponse ServiceApi::news(const HttpRequest &request, const QString &themeId) {
    const std::optional<qint64> id = parseId(themeId);
    if (!id)
        return HttpResponse::error(400, "INVALID_THEME_ID", "theme id must be a number");
    if (!MarketCatalog::theme(*id))
        return HttpResponse::error(404, "THEME_NOT_FOUND", "Theme not found");
    const std::optional<int> limit = boundedParam(request, "limit", 20, 1, 100);
    // With page capped at 10,000 and limit at 100, the offset computed below stays under 1,000,000
    // and fits an int.
    const std::optional<int> page = boundedParam(request, "page", 1, 1, 10000);
    if (!limit || !page)
        return HttpResponse::error(400, "INVALID_QUERY", "limit must be 1 to 100");
    const QList<NewsItem> items = c_.news->forTheme(*id);
    const int total = int(items.size());
    // Pages count from 1. Page 3 with a limit of 20 starts at index 40, and with 45 items the loop
    // covers 40 to 44. A page past the end gives an empty data array with 200, not an error.
    const int from = (*page - 1) * *limit;
    Json data = Json::array();
    for (int i = from; i < qMin(total, from + *limit); ++i) {
        const NewsItem &item = items[i];
        Json stocks = Json::array();
        Json codes = Json::array();
        for (const QString &code : item.stockCodes) {
            // The result is used without a null test, so the codes in a news item must be ones the
            // market knows.
            const LiveStock *live = c_.market->stock(code);
            Json stock = Json::object();
            stock.set("code", code)
                .set("name", live->info->name)
                .set("changeRate", fixedReal(live->changeRate(), 2));
            stocks.append(stock);
            codes.append(code);
        }
        Json keywords = Json::array();
        for (const QString &keyword : item.keywords)
            keywords.append(keyword);
        Json relatedTheme = Json::object();
        // The name is looked up by the item's own theme id, which must therefore be in the
        // catalog.
        relatedTheme.set("id", item.themeId).set("name", MarketCatalog::theme(item.themeId)->name);
        // One timestamp fills the published, created and updated fields, so an item never looks
        // edited.
        const QString published = item.publishedAt.toString(Qt::ISODateWithMs);
        Json entry = Json::object();
        entry.set("id", item.id)
            .set("title", item.title)
            .set("description", item.description)
            .set("content", Json())
            .set("url", c_.baseUrl() + "/web/news/" + QString::number(item.id))
            .set("source", item.source)
            .set("published_at", published)
            .set("stocks", stocks)
            .set("related_themes", Json(Json::Array{relatedTheme}))
            .set("stock_codes", codes)
            .set("keywords", keywords)
            .set("theme_ids", Json(Json::Array{Json(item.themeId)}))
            .set("og_image", Json())
            .set("created_at", published)
            .set("updated_at", published);
        data.append(entry);
    }
    // Rounds up: 45 items at 20 a page give (45 + 19) / 20 = 3 pages. No items give 0 pages, and
    // hasNext is then false because page is at least 1.
    const int totalPages = (total + *limit - 1) / *limit;
    Json pagination = Json::object();
    pagination.set("page", *page)
        .set("limit", *limit)
        .set("total", total)
        .set("totalPages", totalPages)
        .set("hasNext", *page < totalPages);
    Json answer = Json::object();
    answer.set("success", true).set("data", data).set("pagination", pagination);
    return HttpResponse::json(200, answer.toText());
}

HttpResponse ServiceApi::stockPrices(const HttpRequest &request, RouteKind kind,
                                     const QString &code) {
    const LiveStock *live = c_.market->stock(code);
    if (!live)
        return HttpResponse::error(404, "STOCK_NOT_FOUND", "Stock not found");
    // Weekly and monthly answers need the days as well, since their candles are folded from this
    // list. It ends with the live candle, so it is never empty and first() and last() below are
    // valid.
    const QList<Candle> days = c_.history->daily(*live, c_.market->sessionDate());
    if (kind == RouteKind::StockDaily) {
        const std::optional<int> limit = boundedParam(request, "limit", 250, 1, 1000);
        // The basis is checked against the three accepted names and echoed back; it doesn't change
        // the rows.
        const QString basis = request.query.hasQueryItem("priceBasis")
                                  ? queryValue(request.query, "priceBasis")
                                  : QStringLiteral("INTEGRATED");
        // A missing bound defaults to that end of the series, while an unreadable date becomes an
        // invalid QDate and is refused below.
        const QDate from = request.query.hasQueryItem("from")
                               ? QDate::fromString(queryValue(request.query, "from"), Qt::ISODate)
                               : days.first().date;
        const QDate to = request.query.hasQueryItem("to")
                             ? QDate::fromString(queryValue(request.query, "to"), Qt::ISODate)
                             : days.last().date;
        if (!limit || !from.isValid() || !to.isValid() ||
            !QStringList{"INTEGRATED", "KRX", "NXT"}.contains(basis))
            return HttpResponse::error(400, "INVALID_QUERY",
                                       "from/to must be yyyy-MM-dd, limit 1 to 1000");
        Json rows = Json::array();
        // Walking from the end puts the newest day first and makes the limit keep the latest days
        // in the range. With 1,301 days and the default limit, the 250 most recent are returned. A
        // from later than to matches nothing and gives an empty list.
        for (qsizetype i = days.size() - 1; i >= 0 && rows.size() < *limit; --i) {
            if (days[i].date >= from && days[i].date <= to)
                rows.append(candleJson(days[i]));
        }
        Json answer = Json::object();
        answer.set("code", live->info->code)
            .set("name", live->info->name)
            .set("market", live->info->market)
            .set("priceBasis", basis)
            .set("currentPrice", live->close)
            .set("changeRate", fixedReal(live->changeRate(), 2))
            .set("dailyPrices", rows);
        return HttpResponse::json(200, answer.toText());
    }
    const bool weekly = kind == RouteKind::StockWeekly;
    // The defaults cover about two years of weeks or five years of months.
    const std::optional<int> limit = boundedParam(request, "limit", weekly ? 104 : 60, 1, 520);
    if (!limit)
        return HttpResponse::error(400, "INVALID_QUERY", "limit must be 1 to 520");
    // The whole series is folded before the limit applies, so a limit never cuts a week or month
    // in half. The newest period includes the live day and keeps changing with it, and the oldest
    // may be partial where the series begins.
    const QList<Candle> periods = weekly ? PriceHistory::weekly(days) : PriceHistory::monthly(days);
    Json rows = Json::array();
    for (qsizetype i = periods.size() - 1; i >= 0 && rows.size() < *limit; --i)
        rows.append(candleJson(periods[i]));
    // Unlike the daily answer, this one is a bare array with no stock details around it.
    return HttpResponse::json(200, rows.toText());
}

// Carries the same board themes as themeLeaders() but doesn't step the market, so building a
// message leaves prices alone. It adds the status source and writes asOf with milliseconds, which
// the board answer leaves out.
QByteArray ServiceApi::feedMessage() const {
    const MarketStatus status = c_.status();
    Json message = Json::object();
    message.set("type", "themes")
        .set("themes", c_.market->boardThemesJson())
        .set("marketOpen", status.open)
        .set("source", status.source)
        .set("asOf", kstIso(status.asOf, true));
    return message.toText();
}

} // namespace velka::sim
