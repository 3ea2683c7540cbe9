#include "await_callback.h"
#include "clock/manual_clock.h"
#include "config/desktop_env.h"
#include "console_log.h"
#include "json_fixture.h"
#include "scripted_http_server.h"
#include "services/theme_news.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using velka::clock::ManualClock;
using velka::models::DesktopTheme;
using velka::services::ThemeNews;

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

QList<DesktopTheme> themes(const QList<std::optional<qint64>> &ids) {
    QList<DesktopTheme> list;
    for (const auto &id : ids)
        list.append(DesktopTheme{id, QStringLiteral("테마"), {}});
    return list;
}

QByteArray newsBody(const QString &title) {
    return jsonText(("{'data':[{'id':1,'title':'" + title +
                     "','url':'https://news.example/1','published_at':'2026-03-02T09:00:00+09:00'},"
                     "{'id':2,'title':'older'}],'pagination':{'page':1}}")
                        .toUtf8());
}

} // namespace

class ThemeNewsTest : public QObject {
    Q_OBJECT

    ScriptedHttpServer *server_ = nullptr;

    // Runs one load to its end and says whether its completion ran exactly once.
    static bool loadAndWait(ThemeNews &news, const QList<DesktopTheme> &list) {
        return velka::test::awaitDone([&](auto done) { news.load(list, std::move(done)); });
    }

    QStringList requestedThemes() const {
        QStringList targets;
        for (const auto &request : server_->requests)
            targets << QString::fromUtf8(request.target);
        return targets;
    }

private slots:
    void init() {
        velka::setConsoleSink([](const QString &) {});
        server_ = new ScriptedHttpServer;
        server_->answer.chunks = {newsBody("반도체 신고가")};
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + server_->baseUrl() +
                                                "\nAPI_KEY=test-key");
    }
    void cleanup() {
        delete server_;
        velka::setConsoleSink({});
    }

    void fetchesEachThemeWithAnId() {
        ManualClock clock;
        ThemeNews news(&clock);
        QSignalSpy changed(&news, &ThemeNews::changed);

        QVERIFY(loadAndWait(news, themes({7, std::nullopt, 9, 7})));

        // The same id twice in one list is fetched twice; a theme without an id never.
        QCOMPARE(requestedThemes().size(), 3);
        QCOMPARE(requestedThemes().count("/news/themes/7?limit=1"), 2);
        QCOMPARE(requestedThemes().count("/news/themes/9?limit=1"), 1);
        const auto &request = server_->requests.first();
        QCOMPARE(request.headers.value("x-api-key"), "test-key");
        QVERIFY(!request.headers.contains("authorization"));

        QCOMPARE(changed.count(), 3);
        QCOMPARE(news.headlines().size(), 2);
        QCOMPARE(news.headlines().value(7)->title, "반도체 신고가");
        QCOMPARE(news.headlines().value(9)->publishedAt, "2026-03-02T09:00:00+09:00");
        QVERIFY(news.failed().isEmpty());
        QCOMPARE(news.lastRequested().value(7), clock.now());
    }

    void fetchesAThemeAtMostOncePer55Seconds() {
        ManualClock clock;
        ThemeNews news(&clock);
        const QDateTime first = clock.now();
        QVERIFY(loadAndWait(news, themes({1, 2})));
        QCOMPARE(server_->requests.size(), 2);

        // Board refreshes every 15 s: the next three do nothing for these themes.
        for (int refresh = 1; refresh <= 3; ++refresh) {
            clock.advance(15s);
            QVERIFY(loadAndWait(news, themes({1, 2, 3})));
        }
        QCOMPARE(requestedThemes().count("/news/themes/3?limit=1"), 1);
        QCOMPARE(server_->requests.size(), 3);
        QCOMPARE(news.lastRequested().value(1), first);

        clock.advanceTo(first.addMSecs(54999));
        QVERIFY(loadAndWait(news, themes({1})));
        QCOMPARE(server_->requests.size(), 3);
        clock.advance(1ms);
        QVERIFY(loadAndWait(news, themes({1})));
        QCOMPARE(server_->requests.size(), 4);
        QCOMPARE(news.lastRequested().value(1), first.addSecs(55));
    }

    // With nothing due the completion still comes on a later turn of the event loop, as it
    // does after fetches: never inside the call, and not at all once the loader is gone.
    void loadWithNothingDueCompletesLater_data() {
        QTest::addColumn<QList<std::optional<qint64>>>("ids");
        QTest::addColumn<bool>("fetchedJustBefore");
        QTest::addColumn<bool>("loaderGone");
        using Ids = QList<std::optional<qint64>>;
        QTest::newRow("no themes") << Ids{} << false << false;
        QTest::newRow("no theme with an id") << Ids{std::nullopt, std::nullopt} << false << false;
        QTest::newRow("every theme fetched within 55 s") << Ids{3, 4} << true << false;
        QTest::newRow("loader gone before the loop turns") << Ids{} << false << true;
    }
    void loadWithNothingDueCompletesLater() {
        QFETCH(QList<std::optional<qint64>>, ids);
        QFETCH(bool, fetchedJustBefore);
        QFETCH(bool, loaderGone);
        ManualClock clock;
        auto news = std::make_unique<ThemeNews>(&clock);
        if (fetchedJustBefore) {
            QVERIFY(loadAndWait(*news, themes(ids)));
            clock.advance(54s);
        }
        const qsizetype requests = server_->requests.size();

        velka::test::Reports<void> completions;
        news->load(themes(ids), completions.callback());
        QCOMPARE(completions.count(), 0);
        if (loaderGone) {
            news.reset();
            QTest::qWait(20);
            QCOMPARE(completions.count(), 0);
            return;
        }
        QVERIFY(completions.one());
        QCOMPARE(server_->requests.size(), requests);
    }

    void overlappingLoadsDoNotFetchTwice() {
        ManualClock clock;
        ThemeNews news(&clock);
        server_->answer.delayBeforeHeadMs = 50;
        int completions = 0;
        news.load(themes({1, 2}), [&] { ++completions; });
        // The second load starts while the first one's requests are still open.
        news.load(themes({2, 3}), [&] { ++completions; });
        QTRY_COMPARE(completions, 2);
        QCOMPARE(requestedThemes(), (QStringList{"/news/themes/1?limit=1", "/news/themes/2?limit=1",
                                                 "/news/themes/3?limit=1"}));
    }

    void failureKeepsTheEarlierHeadlineUntilTheNextSuccess() {
        ManualClock clock;
        ThemeNews news(&clock);
        QVERIFY(loadAndWait(news, themes({5})));
        QCOMPARE(news.headlines().value(5)->title, "반도체 신고가");

        server_->answer.status = 500;
        server_->answer.chunks = {jsonText("{'message':'down'}")};
        clock.advance(55s);
        QVERIFY(loadAndWait(news, themes({5, 6})));
        QCOMPARE(news.failed(), (QSet<qint64>{5, 6}));
        QCOMPARE(news.headlines().value(5)->title, "반도체 신고가");
        QVERIFY(!news.headlines().contains(6));

        // The retry waits for the 55 s as well.
        server_->answer = {};
        server_->answer.chunks = {jsonText("{'data':[]}")};
        clock.advance(54s);
        QVERIFY(loadAndWait(news, themes({5, 6})));
        QCOMPARE(server_->requests.size(), 3);
        clock.advance(1s);
        QVERIFY(loadAndWait(news, themes({5, 6})));
        QVERIFY(news.failed().isEmpty());
        // A theme without news has an entry holding nothing.
        QVERIFY(news.headlines().contains(6));
        QVERIFY(!news.headlines().value(6).has_value());
        QVERIFY(!news.headlines().value(5).has_value());
    }

    void undecodableAnswersFail_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("missingBytes");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 0;
        QTest::newRow("invalid UTF-8")
            << QByteArray("{\"data\":[{\"title\":\"\xed\xa0\x80\"}]}") << 0;
        QTest::newRow("keywords not a list") << QByteArray("{'data':[{'keywords':1}]}") << 0;
        QTest::newRow("truncated") << QByteArray("{'data':[{'title':'a'}]}") << 40;
    }
    void undecodableAnswersFail() {
        QFETCH(QByteArray, body);
        QFETCH(int, missingBytes);
        server_->answer.chunks = {jsonText(body)};
        server_->answer.missingBytes = missingBytes;
        ManualClock clock;
        ThemeNews news(&clock);
        QVERIFY(loadAndWait(news, themes({4})));
        QCOMPARE(news.failed(), QSet<qint64>{4});
        QVERIFY(news.headlines().isEmpty());
    }

    void givesUpAfter20Seconds() {
        ManualClock clock;
        ThemeNews news(&clock);
        QSignalSpy changed(&news, &ThemeNews::changed);
        server_->answer.delayBeforeHeadMs = 600'000; // never within this test
        int completions = 0;
        news.load(themes({8}), [&] { ++completions; });
        QTRY_COMPARE(server_->requests.size(), 1);

        clock.advance(19999ms);
        QCOMPARE(completions, 0);
        QVERIFY(news.failed().isEmpty());
        clock.advance(1ms);
        QCOMPARE(completions, 1);
        QCOMPARE(news.failed(), QSet<qint64>{8});
        QCOMPARE(changed.count(), 1);
        // The abandoned request is closed and reports nothing later.
        QTest::qWait(50);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(completions, 1);
    }

    void disposeSilencesListenersButFetchesStillLand() {
        ManualClock clock;
        ThemeNews news(&clock);
        server_->answer.delayBeforeHeadMs = 30;
        int told = 0;
        connect(&news, &ThemeNews::changed, this, [&] { ++told; });
        int completions = 0;
        news.load(themes({1}), [&] { ++completions; });
        news.dispose();
        QVERIFY(news.disposed());
        QTRY_COMPARE(completions, 1);
        QCOMPARE(told, 0);
        QCOMPARE(news.headlines().value(1)->title, "반도체 신고가");
    }

    void destroyingTheLoaderCancelsItsFetches() {
        ManualClock clock;
        server_->answer.delayBeforeHeadMs = 30;
        int completions = 0;
        {
            ThemeNews news(&clock);
            news.load(themes({1, 2}), [&] { ++completions; });
            QTRY_COMPARE(server_->requests.size(), 2);
        }
        clock.advance(30s);
        QTest::qWait(80);
        QCOMPARE(completions, 0);
        QCOMPARE(clock.activeTimerCount(), 0);
    }
};

QTEST_GUILESS_MAIN(ThemeNewsTest)
#include "test_theme_news.moc"
