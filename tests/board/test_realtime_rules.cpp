// The realtime board's plain rules in tables: the feed's address, the access answer, the
// status and the reconnection waits.
#include "desktop/board/realtime_status.h"
#include "net/api_client.h"
#include "services/realtime_access.h"
#include "theme/app_colors.h"

#include <QTest>

using velka::desktop::board::RealtimeStatus;
using velka::services::RealtimeAccess;

// Checks the pure functions behind the realtime board by feeding them fixed inputs and comparing
// results, with no server or window involved. Qt Test pairs each slot with the slot of the same
// name ending in _data and runs it once per row, fetching columns by name, so a column's name and
// type must match its QFETCH. Optional results are encoded as -1 in int columns and turned back in
// the test body. The slots share no state, so their order does not matter.
class RealtimeRulesTest : public QObject {
    Q_OBJECT

private slots:
    void feedUrl_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("feed");
        // The base's path is replaced, not extended: /api disappears, while host and port 8443
        // stay and https becomes wss.
        QTest::newRow("https, port and path") << "https://api.example.com:8443/api"
                                              << "wss://api.example.com:8443/desktop/realtime";
        QTest::newRow("http without a path") << "http://127.0.0.1:47600"
                                             << "ws://127.0.0.1:47600/desktop/realtime";
        QTest::newRow("trailing slash") << "https://api.example.com/"
                                        << "wss://api.example.com/desktop/realtime";
        // Only the path /v1 is dropped here; the query moves behind the new path, so region=kr
        // still reaches the feed.
        QTest::newRow("query kept") << "http://localhost:8080/v1?region=kr"
                                    << "ws://localhost:8080/desktop/realtime?region=kr";
        QTest::newRow("upper-case scheme") << "HTTPS://api.example.com"
                                           << "wss://api.example.com/desktop/realtime";
    }
    void feedUrl() {
        QFETCH(QString, base);
        QFETCH(QString, feed);
        QCOMPARE(RealtimeAccess::feedUrl(base).toString(), feed);
    }

    void allowed_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("expected"); // 1 true, 0 false, -1 none
        QTest::newRow("allowed") << 200 << R"({"allowed": true})" << 1;
        QTest::newRow("not allowed") << 200 << R"({"allowed": false})" << 0;
        // Only a JSON boolean true counts as allowed. In a 200 answer that holds an object, a
        // text, a number, null or a missing key all give false, not none.
        QTest::newRow("a string true") << 200 << R"({"allowed": "true"})" << 0;
        QTest::newRow("one") << 200 << R"({"allowed": 1})" << 0;
        QTest::newRow("missing") << 200 << R"({"plan": "pro"})" << 0;
        QTest::newRow("null") << 200 << R"({"allowed": null})" << 0;
        // From here on there is no usable answer, so the result is none, which callers can tell
        // apart from a refusal.
        QTest::newRow("not an object") << 200 << R"([true])" << -1;
        QTest::newRow("not JSON") << 200 << "<html>" << -1;
        QTest::newRow("empty body") << 200 << "" << -1;
        // The body would grant access, so this row proves that the HTTP status is checked as well.
        QTest::newRow("401") << 401 << R"({"allowed": true})" << -1;
        QTest::newRow("503") << 503 << R"({"allowed": true})" << -1;
    }
    void allowed() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, expected);
        velka::net::ApiResponse response;
        response.outcome = velka::net::ApiResponse::Outcome::Answered;
        response.status = status;
        response.body = body.toUtf8();
        // Both forms of the body are filled, because a response with bytes but no text yields
        // none, as noAnswerIsNone() shows.
        response.text = body;
        const std::optional<bool> allowed = RealtimeAccess::allowedFrom(response);
        // A mismatch leaves the function here, so the value is compared below only when one was
        // expected.
        QCOMPARE(allowed.has_value(), expected >= 0);
        if (allowed)
            QCOMPARE(*allowed, expected == 1);
    }

    void noAnswerIsNone() {
        velka::net::ApiResponse timedOut;
        timedOut.outcome = velka::net::ApiResponse::Outcome::TimedOut;
        QCOMPARE(RealtimeAccess::allowedFrom(timedOut), std::nullopt);
        velka::net::ApiResponse undecodable;
        undecodable.outcome = velka::net::ApiResponse::Outcome::Answered;
        undecodable.status = 200;
        undecodable.body = "{\"allowed\": true}";
        QCOMPARE(RealtimeAccess::allowedFrom(undecodable), std::nullopt); // text not readable
    }

    void status_data() {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("ageMs"); // -1: no message yet
        QTest::addColumn<int>("expected");
        const int connecting = int(RealtimeStatus::Connecting);
        const int live = int(RealtimeStatus::Live);
        const int delayed = int(RealtimeStatus::Delayed);
        // A missing connection outranks everything else: even a live source with a message of age
        // 0 shows as connecting.
        QTest::newRow("no connection") << false << true << 0 << connecting;
        QTest::newRow("no connection, no message") << false << false << -1 << connecting;
        QTest::newRow("connected, nothing yet") << true << true << -1 << delayed;
        QTest::newRow("live, just now") << true << true << 0 << live;
        // The limit is inclusive: 5000 ms is still live and 5001 ms is delayed.
        QTest::newRow("live, five seconds") << true << true << 5000 << live;
        QTest::newRow("live, a moment past five") << true << true << 5001 << delayed;
        // Freshness alone is not enough; a source that is not live stays delayed even at age 0.
        QTest::newRow("delayed source, fresh") << true << false << 0 << delayed;
    }
    void status() {
        QFETCH(bool, connected);
        QFETCH(bool, live);
        QFETCH(int, ageMs);
        QFETCH(int, expected);
        // A fixed time keeps the ages exact, which the one-millisecond boundary rows depend on.
        const QDateTime now(QDate(2024, 6, 14), QTime(10, 0));
        // An age of -1 becomes no message at all; 5001 becomes 09:59:54.999.
        const std::optional<QDateTime> last =
            ageMs < 0 ? std::nullopt : std::optional(now.addMSecs(-ageMs));
        QCOMPARE(int(velka::desktop::board::realtimeStatus(connected, live, last, now)), expected);
    }

    void statusTextsAndColours() {
        using namespace velka::desktop::board;
        const auto &colors = velka::theme::AppColors::baseLight();
        QCOMPARE(realtimeStatusText(RealtimeStatus::Connecting), QStringLiteral("연결 중…"));
        QCOMPARE(realtimeStatusText(RealtimeStatus::Live), QStringLiteral("실시간"));
        QCOMPARE(realtimeStatusText(RealtimeStatus::Delayed), QStringLiteral("지연"));
        QCOMPARE(realtimeStatusColor(RealtimeStatus::Connecting, colors), colors.neutral);
        QCOMPARE(realtimeStatusColor(RealtimeStatus::Live, colors), colors.rise);
        QCOMPARE(realtimeStatusColor(RealtimeStatus::Delayed, colors), colors.warning);
    }

    void reconnectWaits() {
        QList<int> waits;
        int wait = 1;
        for (int attempt = 0; attempt < 8; ++attempt) {
            // The wait is recorded before it is advanced, so the list starts with 1. Doubling 16
            // would give 32, which is capped at 30, and the last two rounds show that 30 stays 30.
            waits << wait;
            wait = velka::desktop::board::nextReconnectDelay(wait);
        }
        QCOMPARE(waits, QList<int>({1, 2, 4, 8, 16, 30, 30, 30}));
    }
};

QTEST_MAIN(RealtimeRulesTest)
#include "test_realtime_rules.moc"
