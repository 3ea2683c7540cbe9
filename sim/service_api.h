#pragma once

#include "account_store.h"
#include "google_oauth.h"
#include "http_message.h"
#include "market_session.h"
#include "news_desk.h"
#include "night_market.h"
#include "price_history.h"
#include "request_router.h"

#include <functional>

namespace velka::sim {

// The trading state the boards and the feed report.
struct MarketStatus {
    bool open = true;
    QString source;      // "live", "delayed" or "snapshot"
    QDateTime asOf;      // the last trade
    bool frozen = false; // nothing moves, whatever the session
};

// The service's HTTP API: the authentication endpoints, the desktop boards, news, night
// futures, US indices and price history, with the status rules the client relies on.
class ServiceApi {
public:
    struct Context {
        AccountStore *accounts = nullptr;
        MarketSession *market = nullptr;
        PriceHistory *history = nullptr;
        NewsDesk *news = nullptr;
        NightMarket *night = nullptr;
        std::function<QDateTime()> clock;
        std::function<MarketStatus()> status;
        std::function<NightFuturesMode()> nightMode;
        std::function<QString()> baseUrl;
        GoogleOAuth *google = nullptr;
    };

    explicit ServiceApi(Context context) : c_(std::move(context)) {}

    HttpResponse handle(const Route &route, const HttpRequest &request);

    // The feed's message: the current board with the market's state.
    QByteArray feedMessage() const;
    // 401 unless the request carries a live session; the account otherwise.
    SessionResult authenticate(const HttpRequest &request) const;
    static HttpResponse unauthorized(SessionCheck check);

private:
    HttpResponse verifyToken(const HttpRequest &request);
    HttpResponse socialLogin(const HttpRequest &request);
    HttpResponse logout(const HttpRequest &request);
    HttpResponse realtimeAccess(const HttpRequest &request);
    HttpResponse themeLeaders(const HttpRequest &request);
    HttpResponse themeStocks(const HttpRequest &request, const QString &themeId);
    HttpResponse news(const HttpRequest &request, const QString &themeId);
    HttpResponse stockPrices(const HttpRequest &request, RouteKind kind, const QString &code);

    Context c_;
};

} // namespace velka::sim
