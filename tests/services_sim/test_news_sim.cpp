// The news service and the headline loader against velka-sim over loopback.
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "models/desktop_theme.h"
#include "news_desk.h"
#include "service_fault_rows.h"
#include "services/news_api_service.h"
#include "services/theme_news.h"

#include <QSignalSpy>

using namespace std::chrono_literals;
using velka::models::NewsResponse;
using velka::services::NewsApiService;
using velka::services::ServiceResult;
using velka::services::ThemeNews;
using velka::test::awaitOnce;

namespace {

// The operation has no limit of its own; both of its callers give it this one.
constexpr std::chrono::milliseconds kCallersDeadline = 20s;

} // namespace

class NewsSimTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;

    // Returns the operation as a callable that takes the completion callback, which is the form
    // both waiting helpers expect. The arguments are captured by value, so the callable does not
    // depend on this function's locals.
    auto start(qint64 themeId, qint64 limit) {
        return [this, themeId, limit](auto done) {
            NewsApiService::getThemeNews(themeId, limit, this, std::move(done), kCallersDeadline);
        };
    }

    std::optional<ServiceResult<NewsResponse>> news(qint64 themeId, qint64 limit) {
        return awaitOnce<ServiceResult<NewsResponse>>(start(themeId, limit));
    }

    QList<velka::models::DesktopTheme> board() {
        return fixture_.boardThemes(QStringLiteral("board@velka.test"));
    }

    // A theme on the board with news of its own (not the one the press left alone today).
    qint64 someThemeId() {
        for (const auto &theme : board()) {
            if (theme.themeId && *theme.themeId != velka::sim::NewsDesk::quietThemeId)
                return *theme.themeId;
        }
        return -1;
    }

private slots:
    void init() { QVERIFY(fixture_.start()); }
    void cleanup() { fixture_.stop(); }

    void themeNews_data() {
        addFaultColumns();
        // The service puts this sentence before the number, so a 503 must read "Failed to load
        // theme news: 503".
        addFaultRows("news", "news", "Failed to load theme news: ");
    }
    void themeNews() {
        QFETCH(QString, endpoint);
        QFETCH(QString, fault);
        QFETCH(Expect, expect);
        QFETCH(QString, message);
        QFETCH(Timing, timing);
        const qint64 themeId = someThemeId();
        QVERIFY(themeId >= 0);
        QVERIFY(fixture_.fault(endpoint, fault));

        const auto result = awaitAroundDeadline<ServiceResult<NewsResponse>>(
            *fixture_.sim, timing, kCallersDeadline, start(themeId, 20));
        QVERIFY(result);
        QCOMPARE(outcomeOf(*result), expect);
        // Rows that end in an error stop here; what follows describes a successful answer only.
        if (!result->ok()) {
            if (!message.isEmpty())
                QCOMPARE(result->error().message, message);
            if (expect == Expect::Status)
                QCOMPARE(result->error().status, fault.section(':', 1).toInt());
            return;
        }
        const auto &items = result->value().data;
        QVERIFY(!items.isEmpty());
        // 20 is the limit that was asked for above. It is an upper bound, so fewer items are fine
        // but none at all is not.
        QVERIFY(items.size() <= 20);
        for (const auto &item : items) {
            QVERIFY(!item.title.isEmpty());
            QVERIFY(item.url.startsWith(fixture_.sim->baseUrl()));
            // The time is kept as text in the item, so it is parsed here to prove that it is a
            // valid ISO date.
            QVERIFY(QDateTime::fromString(item.publishedAt, Qt::ISODateWithMs).isValid());
            QVERIFY(item.themeIds.contains(themeId));
        }
        QVERIFY(result->value().pagination.page == 1);

        // Finds the request by its path, which contains the id: theme 12 is asked for at
        // /news/themes/12.
        const auto request = fixture_.sim->lastRequest("/news/themes/" + QString::number(themeId));
        QCOMPARE(request.query.queryItemValue("limit"), "20");
        QCOMPARE(request.header("x-api-key"), ClientSimFixture::kApiKey);
        // News needs the API key but no session, unlike the board endpoints, so no token may be
        // sent along.
        QVERIFY(!request.hasHeader("authorization"));
    }

    void unknownThemeAndLimit() {
        // An id the simulator does not know gives a 404, reported in the same form as the status
        // faults.
        const auto missing = news(987654321, 1);
        QVERIFY(missing && !missing->ok());
        QCOMPARE(missing->error().message, "Failed to load theme news: 404");

        const auto one = news(someThemeId(), 1);
        QVERIFY(one && one->ok());
        // An exact count works because someThemeId() skips the theme without news; that one could
        // not fill even a limit of 1.
        QCOMPARE(one->value().data.size(), 1);
    }

    void refusedConnection() {
        // The address is noted while the server runs and loaded again after it has stopped, so the
        // request goes to a port where nobody listens any more. That must come out as Transport
        // and not as a timeout.
        const QString base = fixture_.sim->baseUrl();
        fixture_.sim->stop();
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + base + "\nAPI_KEY=k");
        const auto result = news(1, 1);
        QVERIFY(result);
        QCOMPARE(outcomeOf(*result), Expect::Transport);
    }

    void loaderFetchesTheBoardsHeadlines() {
        const auto themes = board();
        QVERIFY(!themes.isEmpty());
        // Themes without an id cannot be asked for, so they are left out of what the loader is
        // expected to fetch. Being a set, it counts a repeated id once.
        QSet<qint64> ids;
        for (const auto &theme : themes) {
            if (theme.themeId)
                ids.insert(*theme.themeId);
        }

        // Time for the loader moves only through advance(), while the requests themselves run in
        // real time.
        velka::clock::ManualClock clock;
        ThemeNews news(&clock);
        QSignalSpy changed(&news, &ThemeNews::changed);
        bool done = false;
        news.load(themes, [&] { done = true; });
        QTRY_VERIFY(done);
        // Headlines are keyed by theme id, and the two sets must be equal: no theme skipped and
        // none added.
        QCOMPARE(QSet<qint64>(news.headlines().keyBegin(), news.headlines().keyEnd()), ids);
        QVERIFY(news.failed().isEmpty());
        // With 10 ids this makes 11 requests. A second call of board() before this line would
        // upset the count.
        QCOMPARE(fixture_.sim->requestCount(), ids.size() + 1); // the board and one per theme
        for (const auto &request : fixture_.sim->requests()) {
            if (request.endpoint == "news")
                QCOMPARE(request.query.queryItemValue("limit"), "1");
        }

        // A failing refresh after 55 s keeps every headline and marks the themes.
        QVERIFY(fixture_.fault("news", "status:500"));
        // The second load has to go back to the service; if it were answered from what is already
        // held, the fault would never show in failed().
        clock.advance(55s);
        done = false;
        news.load(themes, [&] { done = true; });
        QTRY_VERIFY(done);
        QCOMPARE(news.failed(), ids);
        // The entries come from the first load, as every request of the second one failed.
        QCOMPARE(news.headlines().size(), ids.size());
        // Expects at least one signal per theme and load, so 10 themes need 20 or more. Extra
        // signals are allowed.
        QVERIFY(changed.count() >= 2 * ids.size());
    }

    void loaderGivesUpOnASilentService() {
        const auto themes = board();
        QVERIFY(!themes.isEmpty());
        // Set after the board has been read. The answers are held back far longer than the test
        // lasts, so only the clock can end the load.
        QVERIFY(fixture_.fault("news", "delay:600000"));
        velka::clock::ManualClock clock;
        ThemeNews news(&clock);
        bool done = false;
        news.load(themes, [&] { done = true; });
        // Let the requests reach the service before time runs out for them.
        QTest::qWait(100);
        // Stops one second short of the 20 s limit, where nothing may have been given up yet; the
        // last second then reaches it exactly.
        clock.advance(19s);
        QVERIFY(!done);
        QVERIFY(news.failed().isEmpty());
        clock.advance(1s);
        // Checked with no event loop in between, so the timeouts have to take effect inside
        // advance() itself.
        QVERIFY(done);
        QVERIFY(!news.failed().isEmpty());
        // Nothing was loaded before, so giving up must leave no headline behind, in contrast to
        // the failed refresh in the slot above.
        QVERIFY(news.headlines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(NewsSimTest)
#include "test_news_sim.moc"
