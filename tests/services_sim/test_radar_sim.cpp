// The radar price service against velka-sim over loopback.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "models/desktop_theme.h"
#include "models/radar_candle.h"
#include "service_fault_rows.h"
#include "services/public_radar_service.h"

using namespace std::chrono_literals;
using velka::services::PublicRadarService;
using velka::services::RadarRows;
using velka::services::ServiceResult;
using velka::test::awaitOnce;

// Checks the rows, errors and outgoing request of the radar price call against a simulated server
// that is started and stopped around every test row. The main test takes a stock code from the
// board, arms a fault on one endpoint, sends the request through the wrapper that start() builds,
// then compares either the error or the candles and the recorded request. The code is fetched
// first so that the board is read before the fault is armed. The remaining tests cover the daily
// date window, an unknown stock and a caller deleted early.
class RadarSimTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;

    // Wraps the call in a function that takes only the completion callback, which is the form both
    // await helpers are given. The strings are captured by value because the returned lambda
    // outlives this call.
    auto start(const QString &code, const QString &interval) {
        return [this, code, interval](auto done) {
            PublicRadarService::prices(code, interval, this, std::move(done));
        };
    }

    std::optional<ServiceResult<RadarRows>> prices(const QString &code, const QString &interval) {
        return awaitOnce<ServiceResult<RadarRows>>(start(code, interval));
    }

    // A listed stock, taken from the board.
    QString someStockCode() {
        const auto themes = fixture_.boardThemes(QStringLiteral("radar@velka.test"));
        if (themes.isEmpty() || themes.first().stocks.isEmpty())
            return {};
        return themes.first().stocks.first().code;
    }

private slots:
    void init() { QVERIFY(fixture_.start()); }
    void cleanup() { fixture_.stop(); }

    void prices_data() {
        addFaultColumns();
        addFaultRows("daily", "stock-daily", "종목레이더 조회 실패 (", ")");
        addFaultRows("weekly", "stock-weekly", "종목레이더 조회 실패 (", ")");
        addFaultRows("monthly", "stock-monthly", "종목레이더 조회 실패 (", ")");
    }
    void prices() {
        QFETCH(QString, endpoint);
        QFETCH(QString, fault);
        QFETCH(Expect, expect);
        QFETCH(QString, message);
        QFETCH(Timing, timing);
        // Keeps everything after the first dash, so stock-weekly becomes weekly.
        const QString interval = endpoint.section('-', 1);
        const QString code = someStockCode();
        QVERIFY(!code.isEmpty());
        QVERIFY(fixture_.fault(endpoint, fault));

        // Fifteen seconds for the whole request.
        const auto result = awaitAroundDeadline<ServiceResult<RadarRows>>(
            *fixture_.sim, timing, 15s, start(code, interval));
        QVERIFY(result);
        QCOMPARE(outcomeOf(*result), expect);
        // Expected failures end in this branch, so the checks on rows and headers below run for
        // successes only. A row with an empty message leaves the error text uncompared.
        if (!result->ok()) {
            if (!message.isEmpty())
                QCOMPARE(result->error().message, message);
            return;
        }
        const RadarRows &rows = result->value();
        QVERIFY(!rows.empty());
        const std::size_t limit = interval == "daily" ? 250 : interval == "weekly" ? 104 : 60;
        QVERIFY(rows.size() <= limit);
        // The service's rows are valid candles.
        for (const auto &row : rows) {
            const auto candle = velka::models::RadarCandle::fromJson(row);
            QVERIFY2(candle, row.dump().c_str());
        }
        QCOMPARE(fixture_.sim->lastRequest().endpoint, endpoint);
        QCOMPARE(fixture_.sim->lastRequest().header("x-api-key"), ClientSimFixture::kApiKey);
        QVERIFY(!fixture_.sim->lastRequest().hasHeader("authorization"));
    }

    void dailyWindowIsAYearToToday() {
        const QString code = someStockCode();
        QVERIFY(!code.isEmpty());
        // Read once and then frozen, so a run that crosses midnight UTC cannot make the service's
        // dates differ from the expected ones.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        velka::clock::ManualClock clock(now);
        velka::clock::ScopedClock useClock(clock);
        const auto result = prices(code, "daily");
        QVERIFY(result && result->ok());
        const auto request = fixture_.sim->lastRequest();
        QCOMPARE(request.path, "/stocks/" + code + "/detail");
        QCOMPARE(request.query.queryItemValue("to"), now.date().toString(Qt::ISODate));
        // Counting on from the first of the month rolls a missing day forward: 2028-02-29 gives
        // 2027-02-01 plus 28 days, 2027-03-01, where QDate::addYears(-1) would give 2027-02-28.
        QCOMPARE(request.query.queryItemValue("from"),
                 QDate(now.date().year() - 1, now.date().month(), 1)
                     .addDays(now.date().day() - 1)
                     .toString(Qt::ISODate));
        QCOMPARE(request.query.queryItemValue("limit"), "250");
        QCOMPARE(request.query.queryItemValue("priceBasis"), "INTEGRATED");
        for (const auto &row : result->value()) {
            const auto candle = velka::models::RadarCandle::fromJson(row);
            QVERIFY(candle);
            // Comparing text gives date order here because ISO dates write year, month and day in
            // fixed widths.
            QVERIFY(candle->date >= request.query.queryItemValue("from"));
            QVERIFY(candle->date <= request.query.queryItemValue("to"));
        }
    }

    void unknownStock() {
        const auto result = prices("999999", "weekly");
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().message, "종목레이더 조회 실패 (404)");
        QCOMPARE(result->error().status, 404);
    }

    void destroyedCallerHearsNothing() {
        const QString code = someStockCode();
        QVERIFY(!code.isEmpty());
        QVERIFY(fixture_.fault("stock-weekly", "delay:100"));
        int calls = 0;
        auto *caller = new QObject;
        PublicRadarService::prices(code, "weekly", caller,
                                   [&](ServiceResult<RadarRows>) { ++calls; });
        // The caller goes before the event loop runs again, while the answer is still outstanding.
        // The wait then gives a late callback time to arrive and raise the count.
        delete caller;
        QTest::qWait(300);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(RadarSimTest)
#include "test_radar_sim.moc"
