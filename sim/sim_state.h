#pragma once

#include "account_store.h"
#include "fault.h"
#include "feed_hub.h"
#include "google_oauth.h"
#include "http_connection.h"
#include "market_session.h"
#include "news_desk.h"
#include "night_market.h"
#include "price_history.h"
#include "request_router.h"
#include "service_api.h"
#include "sim_server.h"
#include "update_site.h"

#include <QPointer>
#include <QTcpServer>

#include <optional>

#include <memory>

namespace velka::sim {

// Everything behind SimServer: the listening socket, the request dispatch with its faults,
// and the parts of the simulated world.
class SimState : public QObject {
public:
    explicit SimState(SimServer *owner);
    ~SimState() override;

    bool start(const SimOptions &options);
    void stop();

    QDateTime now() const;
    MarketStatus marketStatus() const;
    void setFrozen(bool frozen);
    void applyAccountPresets();
    bool setFault(const QString &endpoint, const QString &fault, QString *error);
    // One "endpoint=fault" line, as on the command line and the control endpoint.
    bool setFaultLine(const QString &line, QString *error);
    // One endpoint's fault, or every fault when endpoint is empty.
    void clearFaults(const QString &endpoint);
    void faultsChanged(const QString &endpoint);

    SimServer *owner;
    SimOptions options;
    QTcpServer server;
    QString error;
    FaultTable faults;
    SitePaths paths;
    MarketMode marketMode = MarketMode::Open;
    // While frozen, the moment it froze: the market's clock stops there.
    std::optional<QDateTime> frozenAt;
    NightFuturesMode nightMode = NightFuturesMode::Auto;
    std::unique_ptr<AccountStore> accounts;
    std::unique_ptr<GoogleOAuth> google;
    std::unique_ptr<MarketSession> market;
    std::unique_ptr<PriceHistory> history;
    std::unique_ptr<NewsDesk> news;
    std::unique_ptr<NightMarket> night;
    std::unique_ptr<ServiceApi> api;
    std::unique_ptr<FeedHub> feed;
    UpdateSite updates;
    QList<RecordedRequest> log;
    struct AccountPreset {
        QString email;
        AccountState state;
        std::optional<bool> realtime;
    };
    QList<AccountPreset> presets;

private:
    void onNewConnection();
    void dispatch(HttpConnection *connection, const HttpRequest &request);
    void respond(QPointer<HttpConnection> connection, const HttpRequest &request,
                 const Route &route, const std::optional<Fault> &fault);
    HttpResponse answer(const Route &route, const HttpRequest &request);
    void upgradeFeed(HttpConnection *connection, const HttpRequest &request,
                     const std::optional<Fault> &fault);
    HttpResponse control(const HttpRequest &request, const Route &route);
    HttpResponse updateFile(const Route &route) const;
    HttpResponse webPage(const Route &route) const;
    bool apiKeyAccepted(const HttpRequest &request) const;
    void record(const HttpRequest &request, const Route &route, int status,
                const std::optional<Fault> &fault);
};

} // namespace velka::sim
