// What the services put on the wire and how they read answers whose bytes matter: exact
// request targets and headers, bodies whose declared charset lies, bytes that are not UTF-8.
#include "around_deadline.h"
#include "await_callback.h"
#include "clock/manual_clock.h"
#include "config/desktop_env.h"
#include "console_log.h"
#include "json_fixture.h"
#include "scripted_http_server.h"
#include "services/news_api_service.h"
#include "services/public_radar_service.h"
#include "services/update_finder.h"

#include <QTest>

using namespace std::chrono_literals;
using velka::models::AppUpdate;
using velka::services::NewsApiService;
using velka::services::PublicRadarService;
using velka::services::ServiceError;
using velka::services::ServiceResult;
using velka::test::awaitOnce;
using velka::test::Reports;
using Kind = ServiceError::Kind;

namespace {

QString outcomeText(const ServiceResult<velka::services::RadarRows> &result) {
    if (result.ok())
        return QStringLiteral("rows");
    return result.error().kind == Kind::TimedOut ? QStringLiteral("timed out")
                                                 : result.error().message;
}

} // namespace

class ServiceRequestsTest : public QObject {
    Q_OBJECT

    ScriptedHttpServer *server_ = nullptr;

    std::optional<ServiceResult<velka::models::NewsResponse>> news(qint64 id, qint64 limit) {
        return awaitOnce<ServiceResult<velka::models::NewsResponse>>(
            [&](auto done) { NewsApiService::getThemeNews(id, limit, this, std::move(done)); });
    }

    std::optional<ServiceResult<velka::services::RadarRows>> prices(const QString &code,
                                                                    const QString &interval) {
        return awaitOnce<ServiceResult<velka::services::RadarRows>>(
            [&](auto done) { PublicRadarService::prices(code, interval, this, std::move(done)); });
    }

    // Starts one of the services on server_, its report reduced to a short text.
    void startOperation(const QString &operation, const std::function<void(QString)> &report) {
        if (operation == u"radar") {
            PublicRadarService::prices("005930", "weekly", this,
                                       [report](ServiceResult<velka::services::RadarRows> result) {
                                           report(outcomeText(result));
                                       });
        } else if (operation == u"update") {
            velka::services::UpdateFinderOptions options;
            options.locations =
                QStringList{server_->baseUrl() + "/first/", server_->baseUrl() + "/second/"};
            velka::services::findUpdate(
                this,
                [report](std::optional<AppUpdate> update) {
                    report(update ? "found at " + update->manifestBase.section('/', -2, -2)
                                  : QStringLiteral("nothing"));
                },
                options);
        } else {
            NewsApiService::getThemeNews(
                1, 1, this, [report](ServiceResult<velka::models::NewsResponse> result) {
                    report(result.ok() ? QStringLiteral("news") : result.error().message);
                });
        }
    }

private slots:
    void init() {
        velka::setConsoleSink([](const QString &) {});
        server_ = new ScriptedHttpServer;
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + server_->baseUrl() +
                                                "\nAPI_KEY=test-key");
    }
    void cleanup() {
        delete server_;
        velka::setConsoleSink({});
    }

    void newsRequestIsAnonymous() {
        server_->answer.chunks = {jsonText("{'data':[]}")};
        const auto result = news(42, 20);
        QVERIFY(result && result->ok());
        QCOMPARE(server_->requests.size(), 1);
        const auto &request = server_->requests.first();
        QCOMPARE(request.method, "GET");
        QCOMPARE(request.target, "/news/themes/42?limit=20");
        QCOMPARE(request.headers.value("x-api-key"), "test-key");
        QCOMPARE(request.headers.value("content-type"), "application/json");
        QVERIFY(!request.headers.contains("authorization"));
    }

    void newsIsReadAsUtf8WhateverTheCharset_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("no charset") << QByteArray("application/json");
        QTest::newRow("latin-1 declared") << QByteArray("application/json; charset=iso-8859-1");
        QTest::newRow("text/plain") << QByteArray("text/plain");
    }
    void newsIsReadAsUtf8WhateverTheCharset() {
        QFETCH(QByteArray, contentType);
        server_->answer.headers = {{"Content-Type", contentType}};
        server_->answer.chunks = {jsonText("{'data':[{'title':'2차전지 급등'}]}")};
        const auto result = news(1, 1);
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().data.value(0).title, "2차전지 급등");
    }

    void undecodableBodiesAreDecodingErrors_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not UTF-8") << QByteArray("{\"data\":[{\"title\":\"\xc3\x28\"}]}");
        QTest::newRow("UTF-8 BOM then not JSON") << QByteArray("\xef\xbb\xbf<html>");
        QTest::newRow("empty body") << QByteArray();
    }
    void undecodableBodiesAreDecodingErrors() {
        QFETCH(QByteArray, body);
        server_->answer.chunks = {body};
        const auto newsResult = news(1, 1);
        QVERIFY(newsResult && !newsResult->ok());
        QCOMPARE(newsResult->error().kind, Kind::Decoding);
        const auto radarResult = prices("005930", "weekly");
        QVERIFY(radarResult && !radarResult->ok());
        QCOMPARE(radarResult->error().kind, Kind::Decoding);
    }

    void radarPathEscapesTheCode() {
        server_->answer.chunks = {"[]"};
        QVERIFY(prices("A B/C", "weekly"));
        QVERIFY(prices("삼성", "monthly"));
        QCOMPARE(server_->requests.value(0).target, "/stocks/A%20B%2FC/weekly-prices?limit=104");
        QCOMPARE(server_->requests.value(1).target,
                 "/stocks/%EC%82%BC%EC%84%B1/monthly-prices?limit=60");
        QVERIFY(!server_->requests.value(0).headers.contains("authorization"));
        QCOMPARE(server_->requests.value(0).headers.value("x-api-key"), "test-key");
    }

    void radarDailyWindowFollowsTheClock() {
        velka::clock::ManualClock clock(QDateTime(QDate(2024, 2, 29), QTime(23, 30), Qt::UTC));
        velka::clock::ScopedClock useClock(clock);
        server_->answer.chunks = {jsonText("{'dailyPrices':[{'date':'2024-02-29'},7]}")};
        const auto result = prices("005930", "daily");
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().size(), 1u);
        QCOMPARE(server_->requests.value(0).target,
                 "/stocks/005930/detail?from=2023-03-01&to=2024-02-29&limit=250"
                 "&priceBasis=INTEGRATED");
    }

    // Asked before the deployment settings are loaded, a service fails like a request that
    // could not be sent, later and exactly once, instead of throwing at its caller.
    void requestsBeforeTheSettingsAreLoadedFail() {
        velka::config::DesktopEnv::resetForTests();
        const auto newsResult = news(42, 20);
        QVERIFY(newsResult && !newsResult->ok());
        QCOMPARE(newsResult->error().kind, Kind::Transport);
        const auto radarResult = prices("005930", "daily");
        QVERIFY(radarResult && !radarResult->ok());
        QCOMPARE(radarResult->error().kind, Kind::Transport);
        QVERIFY(server_->requests.isEmpty());
    }

    // The real limits, on the manual clock: the request stays open just short of its limit
    // and ends at it.
    void deadlinesRunOnTheClock_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("deadlineMs");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("radar prices: 15 s") << "radar" << 15000 << "timed out";
        // The second location answers at once.
        QTest::newRow("update location: 8 s each") << "update" << 8000 << "found at second";
    }
    void deadlinesRunOnTheClock() {
        QFETCH(QString, operation);
        QFETCH(int, deadlineMs);
        QFETCH(QString, outcome);
        ScriptedHttpServer::Answer silent;
        silent.delayBeforeHeadMs = 600'000; // never within this test
        server_->queued = {silent};
        server_->answer.chunks = {
            jsonText("{'version':'1.0.99+131','file':'Velka.zip','sha256':'ab'}")};

        const auto reported = velka::test::awaitAroundDeadline<QString>(
            Timing::NeverAnswers, std::chrono::milliseconds(deadlineMs),
            [&](auto done) { startOperation(operation, std::move(done)); },
            [this] { return !server_->requests.isEmpty(); });
        QCOMPARE(reported, std::optional<QString>(outcome));
        QCOMPARE(server_->requests.size(), operation == u"update" ? 2 : 1);
    }

    // The news operation sets no limit of its own; its callers give theirs.
    void themeNewsHasNoLimitOfItsOwn() {
        velka::clock::ManualClock clock;
        velka::clock::ScopedClock useClock(clock);
        server_->answer.delayBeforeHeadMs = 600'000;
        Reports<QString> reports;
        startOperation("news", reports.callback());
        QTRY_COMPARE(server_->requests.size(), 1);
        QCOMPARE(clock.activeTimerCount(), 0);
        clock.advance(24h);
        QTest::qWait(10);
        QCOMPARE(reports.count(), 0);
    }

    // A search with nothing to ask still answers on a later turn of the event loop, never
    // inside the call, and not at all once its context is gone.
    void updateSearchWithoutLocationsAnswersLater_data() {
        QTest::addColumn<QString>("context");
        QTest::newRow("with a context") << "alive";
        QTest::newRow("without a context") << "none";
        QTest::newRow("context gone before the loop turns") << "gone";
    }
    void updateSearchWithoutLocationsAnswersLater() {
        QFETCH(QString, context);
        auto *caller = context == u"none" ? nullptr : new QObject;
        Reports<std::optional<AppUpdate>> reports;
        velka::services::UpdateFinderOptions options;
        options.locations = QStringList{};
        velka::services::findUpdate(caller, reports.callback(), options);
        QCOMPARE(reports.count(), 0);
        if (context == u"gone") {
            delete caller;
            QTest::qWait(20);
            QCOMPARE(reports.count(), 0);
            return;
        }
        const auto found = reports.one();
        delete caller;
        QVERIFY(found);
        QVERIFY(!found->has_value());
        QVERIFY(server_->requests.isEmpty());
    }

    void updateSearchWithoutAContextStillAnswers() {
        server_->answer.status = 404;
        velka::services::UpdateFinderOptions options;
        options.locations = QStringList{server_->baseUrl() + "/pc/"};
        const auto found = awaitOnce<std::optional<AppUpdate>>(
            [&](auto done) { velka::services::findUpdate(nullptr, std::move(done), options); });
        QVERIFY(found);
        QVERIFY(!found->has_value());
    }

    void updateRequestCarriesOnlyCacheControl() {
        server_->answer.chunks = {
            jsonText("{'version':'1.0.99+131','file':'Velka.zip','sha256':'ab'}")};
        velka::services::UpdateFinderOptions options;
        options.locations = QStringList{server_->baseUrl() + "/pc/"};
        const auto found = awaitOnce<std::optional<AppUpdate>>(
            [&](auto done) { velka::services::findUpdate(this, std::move(done), options); });
        QVERIFY(found);
        QVERIFY(found->has_value());
        QCOMPARE((*found)->manifestBase, server_->baseUrl() + "/pc/");
        const auto &request = server_->requests.value(0);
        QCOMPARE(request.target, "/pc/version.json");
        QCOMPARE(request.headers.value("cache-control"), "no-cache");
        QVERIFY(!request.headers.contains("x-api-key"));
        QVERIFY(!request.headers.contains("authorization"));
        QVERIFY(!request.headers.contains("content-type"));
    }
};

QTEST_GUILESS_MAIN(ServiceRequestsTest)
#include "test_service_requests.moc"
