// The realtime board against velka-sim over real sockets, on a manual clock: going live, the
// status as time passes, reconnection waits, handshakes that hang or are refused, pings left
// unanswered, the market closing, malformed frames, and nothing left behind when it goes.
#include "board_test_data.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/board/column_presets.h"
#include "desktop/board/realtime_page.h"
#include "desktop/board/starred_strip.h"
#include "desktop/board/theme_card.h"
#include "desktop/board/theme_grid.h"
#include "desktop/board/theme_leaders_page.h"
#include "font_loader.h"
#include "net/feed_socket.h"
#include "providers/starred_themes.h"
#include "screenshot_dir.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using board_test::ShownRoot;
using velka::clock::ManualClock;
using velka::desktop::board::RealtimePage;
using velka::desktop::board::RealtimeStatus;
using velka::net::FeedSocket;
using velka::theme::Brightness;

namespace {

constexpr char kEmail[] = "realtime@velka.test";
constexpr char kFeedPath[] = "/desktop/realtime";
constexpr char kAccessPath[] = "/desktop/realtime/access";

} // namespace

class RealtimePageTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<velka::clock::ScopedClock> useClock_;
    ShownRoot shown_;
    QString token_;
    int unauthorized_ = 0;
    int denied_ = 0;

    bool startSim(int feedIntervalMs = 50) {
        velka::sim::SimOptions options;
        options.feedIntervalMs = feedIntervalMs;
        if (!fixture_.start(options))
            return false;
        token_ = fixture_.sim->issueSessionToken(QString::fromLatin1(kEmail));
        return !token_.isEmpty();
    }

    // The page over the whole root, shown (which opens the feed).
    RealtimePage *showPage(Brightness brightness = Brightness::Light, QSize size = {1100, 700}) {
        if (!shown_.show(size, brightness))
            return nullptr;
        auto *page = new RealtimePage([this] { ++unauthorized_; }, [this] { ++denied_; },
                                      shown_.root.get(), fixedToken(token_), clock_.get());
        page->grid()->setGlidesEnabled(false);
        page->setGeometry(shown_.root->rect());
        page->show();
        page->raise();
        return page;
    }

    static bool waitLive(RealtimePage *page) {
        return QTest::qWaitFor([page] { return page->showingLive(); }, 5000);
    }

    int feedAttempts() const { return fixture_.sim->requestCount(QString::fromLatin1(kFeedPath)); }

    // Real time for frames in flight to arrive (the simulator sends every 50 ms).
    static void letFramesArrive() { QTest::qWait(150); }

    void screenshot(RealtimePage *page, const QString &name) {
        saveTestScreenshot(page->grab().toImage(), name);
    }

private slots:
    void initTestCase() { QVERIFY(velka::loadFontFamily(velka::fontFolderBesideExecutable())); }
    void init() {
        clock_ = std::make_unique<ManualClock>(QDateTime::currentDateTime());
        useClock_ = std::make_unique<velka::clock::ScopedClock>(*clock_);
        unauthorized_ = 0;
        denied_ = 0;
    }
    void cleanup() {
        shown_.root.reset();
        useClock_.reset();
        clock_.reset();
        fixture_.stop();
    }

    // The periodic page stands in until the first message; then the realtime header with its
    // status, which turns from "실시간" to "지연" within a second once five seconds pass
    // without a message, and to "연결 중…" when the connection goes.
    void goesLiveAndFollowsTheClock_data() {
        QTest::addColumn<Brightness>("brightness");
        QTest::newRow("light") << Brightness::Light;
        QTest::newRow("dark") << Brightness::Dark;
    }
    void goesLiveAndFollowsTheClock() {
        QFETCH(Brightness, brightness);
        const QString suffix = brightness == Brightness::Dark ? "_dark" : "_light";
        QVERIFY(startSim());
        RealtimePage *page = showPage(brightness);
        QVERIFY(page);
        QVERIFY(!page->showingLive());
        QVERIFY(page->periodicPage());
        QCOMPARE(page->status(), RealtimeStatus::Connecting);

        QVERIFY(waitLive(page));
        QVERIFY(page->connected());
        QTRY_VERIFY(!page->periodicPage()); // gone with its refresh timer
        const velka::sim::RecordedRequest handshake =
            fixture_.sim->lastRequest(QString::fromLatin1(kFeedPath));
        QCOMPARE(handshake.status, 101);
        QCOMPARE(handshake.header("Authorization"), "Bearer " + token_.toUtf8());
        QCOMPARE(handshake.header("x-api-key"), QByteArray(ClientSimFixture::kApiKey));
        QVERIFY(!handshake.hasHeader("Sec-WebSocket-Protocol"));

        QCOMPARE(page->titleLabel()->text(), QStringLiteral("실시간 주도테마"));
        QCOMPARE(page->statusLine()->statusText(), QStringLiteral("실시간"));
        QCOMPARE(page->statusLine()->statusColor(),
                 velka::theme::ThemeScope::themeOf(page).colors.rise);
        QVERIFY(page->asOf());
        QCOMPARE(page->statusLine()->lastTradeText(),
                 "마지막 체결 " + page->asOf()->toString(QStringLiteral("HH:mm:ss")));
        QCOMPARE(page->grid()->cards().size(), page->themes()->size());
        QVERIFY(page->columnPresets()->isVisible());
        screenshot(page, "realtime_live" + suffix);

        // Silence: the last message ages on the clock alone.
        QVERIFY(fixture_.fault("feed", "silence"));
        letFramesArrive();
        const QDateTime last = *page->lastMessage();
        clock_->advanceTo(last.addSecs(5));
        QCOMPARE(page->statusLine()->statusText(), QStringLiteral("실시간"));
        clock_->advance(1s);
        QCOMPARE(page->statusLine()->statusText(), QStringLiteral("지연"));
        QCOMPARE(page->statusLine()->statusColor(),
                 velka::theme::ThemeScope::themeOf(page).colors.warning);
        QVERIFY(page->connected());
        screenshot(page, "realtime_delayed" + suffix);

        // The server closes: the last board stays under "연결 중…".
        QVERIFY(fixture_.fault("feed", "close"));
        QTRY_VERIFY(!page->connected());
        QCOMPARE(page->statusLine()->statusText(), QStringLiteral("연결 중…"));
        QCOMPARE(page->statusLine()->statusColor(),
                 velka::theme::ThemeScope::themeOf(page).colors.neutral);
        QVERIFY(page->showingLive());
        screenshot(page, "realtime_connecting" + suffix);
    }

    // A feed that the server keeps closing is retried after 1, 2, 4, 8, 16, 30 and 30 seconds
    // of the clock; one good message brings the wait back to one second.
    void reconnectWaitsGrowUntilAMessage() {
        QVERIFY(startSim());
        QVERIFY(fixture_.fault("feed", "close"));
        RealtimePage *page = showPage();
        QVERIFY(page);
        for (const int wait : {1, 2, 4, 8, 16, 30, 30}) {
            QVERIFY2(QTest::qWaitFor([page] { return page->reconnectPending(); }, 5000),
                     qPrintable(QString::number(wait)));
            QCOMPARE(clock_->now().secsTo(*page->reconnectDue()), wait);
            const int attempts = feedAttempts();
            clock_->advance(std::chrono::seconds(wait));
            QTRY_COMPARE(feedAttempts(), attempts + 1);
        }

        // The last closed attempt has scheduled the next one before the feed is mended.
        QVERIFY(QTest::qWaitFor([page] { return page->reconnectPending(); }, 5000));
        fixture_.sim->clearFault(QStringLiteral("feed"));
        clock_->advance(30s);
        QVERIFY(waitLive(page));
        QCOMPARE(page->backoff(), 1);
        QVERIFY(fixture_.fault("feed", "close"));
        QTRY_VERIFY(page->reconnectPending());
        QCOMPARE(clock_->now().secsTo(*page->reconnectDue()), 1);
    }

    // A handshake that never completes is given up at 15 seconds; the attempt's socket goes.
    void hangingHandshakeIsGivenUp() {
        QVERIFY(startSim());
        QVERIFY(fixture_.fault("feed", "delay:600000"));
        RealtimePage *page = showPage();
        QVERIFY(page);
        QTRY_COMPARE(page->findChildren<FeedSocket *>().size(), 1);
        letFramesArrive();
        clock_->advance(15s - 1ms);
        QVERIFY(!page->reconnectPending());
        QCOMPARE(fixture_.sim->requestCount(QString::fromLatin1(kAccessPath)), 0);
        clock_->advance(1ms);
        // Failed: the access answer says allowed, so it waits one second and tries again.
        QTRY_VERIFY(page->reconnectPending());
        QCOMPARE(fixture_.sim->requestCount(QString::fromLatin1(kAccessPath)), 1);
        QTRY_COMPARE(page->findChildren<FeedSocket *>().size(), 0);
        QCOMPARE(page->status(), RealtimeStatus::Connecting);
        QCOMPARE(unauthorized_ + denied_, 0);
    }

    // A peer that stops answering pings is dropped when the next ping falls due.
    void unansweredPingsDropTheConnection() {
        QVERIFY(startSim());
        RealtimePage *page = showPage();
        QVERIFY(page);
        QVERIFY(waitLive(page));
        QVERIFY(fixture_.fault("feed", "ignore-pings"));
        clock_->advance(15s);
        letFramesArrive();
        QVERIFY(page->connected());
        clock_->advance(15s);
        QTRY_VERIFY(!page->connected());
        QVERIFY(page->reconnectPending());
        QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
    }

    // After a failed opening the access answer decides: a refused feed hands over once and
    // never reconnects, an ended session does the same through onUnauthorized, and anything
    // else reconnects.
    void failedOpeningAsksWhy_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("denied");
        QTest::addColumn<bool>("unauthorized");
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("not allowed") << "not-allowed" << 1 << false << false;
        QTest::newRow("session ended") << "expired" << 0 << true << false;
        QTest::newRow("allowed, handshake refused") << "feed=status:503" << 0 << false << true;
        QTest::newRow("allowed, handshake dropped") << "feed=drop" << 0 << false << true;
        QTest::newRow("access unanswerable")
            << "feed=status:503;realtime-access=status:500" << 0 << false << true;
    }
    void failedOpeningAsksWhy() {
        QFETCH(QString, setup);
        QFETCH(int, denied);
        QFETCH(bool, unauthorized);
        QFETCH(bool, reconnects);
        QVERIFY(startSim());
        if (setup == QLatin1String("not-allowed")) {
            fixture_.sim->setRealtimeAccess(QString::fromLatin1(kEmail), false);
        } else if (setup == QLatin1String("expired")) {
            QVERIFY(fixture_.sim->expireSession(QString::fromLatin1(kEmail)));
        } else {
            for (const QString &fault : setup.split(u';')) {
                const QStringList parts = fault.split(u'=');
                QVERIFY(fixture_.fault(parts.at(0), parts.at(1)));
            }
        }
        RealtimePage *page = showPage();
        QVERIFY(page);
        QVERIFY(QTest::qWaitFor(
            [&] { return page->reconnectPending() || denied_ > 0 || unauthorized_ > 0; }, 5000));
        letFramesArrive();
        QCOMPARE(denied_, denied);
        QCOMPARE(unauthorized_ > 0, unauthorized);
        QCOMPARE(page->reconnectPending(), reconnects);
        // The clock moves in steps, so that each attempt meets the server before the next
        // deadline falls due.
        const int attempts = feedAttempts();
        if (reconnects) {
            clock_->advance(1s);
            QTRY_VERIFY(feedAttempts() > attempts);
        } else {
            for (int step = 0; step < 6; ++step) {
                clock_->advance(10s);
                letFramesArrive();
            }
            QCOMPARE(feedAttempts(), attempts);
        }
        QCOMPARE(denied_, denied);
    }

    // On the realtime board too, starred themes on the board come first in rank order, a
    // starred theme off it stands in the strip above the grid, and the periodic page that
    // stands in for the board has its own strip, each read only while it is on screen.
    void starredThemesOnTheLiveBoard() {
        velka::sim::SimOptions options;
        options.feedIntervalMs = 50;
        options.boardThemes = 7;
        options.frozen = true;
        QVERIFY(fixture_.start(options));
        token_ = fixture_.sim->issueSessionToken(QString::fromLatin1(kEmail));
        const QList<velka::models::DesktopTheme> seven =
            fixture_.boardThemes(QStringLiteral("reader@velka.test"));
        QCOMPARE(seven.size(), 7);
        fixture_.sim->setBoardThemes(6);
        RealtimePage *page = showPage();
        QVERIFY(page);
        QVERIFY(waitLive(page));
        QTRY_VERIFY(!page->periodicPage());
        velka::providers::StarredThemes *starred = shown_.root->starredThemes();
        starred->setStarred(*seven.at(6).themeId, seven.at(6).themeName, true); // off the board
        starred->setStarred(*seven.at(4).themeId, seven.at(4).themeName, true);
        starred->setStarred(*seven.at(2).themeId, seven.at(2).themeName, true);
        QList<qint64> expected = {*seven.at(2).themeId, *seven.at(4).themeId};
        for (const int rank : {0, 1, 3, 5})
            expected << *seven.at(rank).themeId;
        QList<qint64> shown;
        const auto cardsShown = [&] {
            shown.clear();
            for (const auto *card : page->grid()->cards())
                shown << card->theme().themeId.value_or(-1);
            return shown == expected;
        };
        QVERIFY(QTest::qWaitFor(cardsShown, 5000));
        QVERIFY(page->grid()->cards().at(0)->starred());
        QVERIFY(!page->grid()->cards().at(2)->starred());

        velka::desktop::board::StarredStrip *strip = page->starredStrip();
        QTRY_VERIFY(strip->isVisible());
        QCOMPARE(strip->entries().size(), 1);
        QCOMPARE(strip->entries().at(0).id, *seven.at(6).themeId);
        const QString path =
            QStringLiteral("/desktop/theme-leaders/%1/stocks").arg(*seven.at(6).themeId);
        QTRY_COMPARE(fixture_.sim->requestCount(path), 1);
        QTRY_COMPARE(strip->entries().at(0).state,
                     velka::desktop::board::StarredStrip::Entry::State::Loaded);
        QTRY_VERIFY(!strip->reading());
        clock_->advance(15s);
        QTRY_COMPARE(fixture_.sim->requestCount(path), 2);
        saveTestScreenshot(page->grab().toImage(), QStringLiteral("starred_themes_realtime"));

        // The market closes: the periodic page stands in, and only its strip reads.
        fixture_.sim->setMarketMode(velka::sim::MarketMode::Closed);
        QTRY_VERIFY(!page->showingLive());
        QVERIFY(!strip->isVisible());
        QVERIFY(!strip->polling());
        velka::desktop::board::StarredStrip *standIn = page->periodicPage()->starredStrip();
        QTRY_VERIFY(standIn->isVisible());
        QVERIFY(standIn->polling());
        QTRY_COMPARE(fixture_.sim->requestCount(path), 3);
        QTRY_VERIFY(!standIn->reading());
        clock_->advance(15s);
        QTRY_COMPARE(fixture_.sim->requestCount(path), 4);
        QTest::qWait(50);
        QCOMPARE(fixture_.sim->requestCount(path), 4);
    }

    // "marketOpen": false brings the periodic page back while the connection stays; the next
    // open market brings the realtime board back.
    void closedMarketShowsThePeriodicPage() {
        QVERIFY(startSim());
        RealtimePage *page = showPage();
        QVERIFY(page);
        QVERIFY(waitLive(page));
        fixture_.sim->setMarketMode(velka::sim::MarketMode::Closed);
        QTRY_VERIFY(!page->showingLive());
        QVERIFY(page->periodicPage());
        QVERIFY(!page->marketOpen());
        QVERIFY(page->connected());
        QCOMPARE(fixture_.sim->feedConnectionCount(), 1);
        // Redraws keep the same stand-in.
        const QPointer<QWidget> standIn = page->periodicPage();
        clock_->advance(3s);
        letFramesArrive();
        QCOMPARE(page->periodicPage(), standIn.data());

        fixture_.sim->setMarketMode(velka::sim::MarketMode::Open);
        QVERIFY(waitLive(page));
        QTRY_VERIFY(standIn.isNull());
    }

    // Frames that are not a board change nothing, not even the status; the connection stays.
    void malformedFramesChangeNothing() {
        QVERIFY(startSim());
        RealtimePage *page = showPage();
        QVERIFY(page);
        QVERIFY(waitLive(page));
        QVERIFY(fixture_.fault("feed", "malformed"));
        letFramesArrive();
        auto *socket = page->findChild<FeedSocket *>();
        QVERIFY(socket);
        QSignalSpy frames(socket, &FeedSocket::textMessage);
        QSignalSpy taken(page, &RealtimePage::messageReceived);
        const auto themes = page->themes();
        const auto last = page->lastMessage();
        QTRY_VERIFY(frames.count() >= 3);
        QCOMPARE(taken.count(), 0);
        QVERIFY(page->themes() == themes);
        QCOMPARE(page->lastMessage(), last);
        QVERIFY(page->connected());
        clock_->advance(6s);
        QCOMPARE(page->status(), RealtimeStatus::Delayed);
    }

    // A text frame that is not UTF-8 fails the connection, as WebSocket asks; the page waits
    // one second and is live again once the frames are sound.
    void invalidUtf8FrameDropsAndReconnects() {
        QVERIFY(startSim());
        RealtimePage *page = showPage();
        QVERIFY(page);
        QVERIFY(waitLive(page));
        QVERIFY(fixture_.fault("feed", "invalid-utf8"));
        QTRY_VERIFY(!page->connected());
        const auto themes = page->themes(); // the board stays while it waits
        QTRY_VERIFY(page->reconnectPending());
        QCOMPARE(clock_->now().secsTo(*page->reconnectDue()), 1);
        QVERIFY(page->themes() == themes);
        QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
        fixture_.sim->clearFault(QStringLiteral("feed"));
        const int attempts = feedAttempts();
        clock_->advance(1s);
        QTRY_COMPARE(feedAttempts(), attempts + 1);
        QTRY_VERIFY(page->connected());
        QVERIFY(waitLive(page));
    }

    // Gone in any state, the page leaves no timer running, no socket open and no connection
    // on the server.
    void goneLeavesNothingBehind_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("open") << "open";
        QTest::newRow("waiting to reconnect") << "waiting";
        QTest::newRow("opening") << "opening";
    }
    void goneLeavesNothingBehind() {
        QFETCH(QString, state);
        QVERIFY(startSim());
        const int timersBefore = clock_->activeTimerCount();
        if (state == QLatin1String("waiting"))
            QVERIFY(fixture_.fault("feed", "close"));
        if (state == QLatin1String("opening"))
            QVERIFY(fixture_.fault("feed", "delay:600000"));
        QPointer<RealtimePage> page = showPage();
        QVERIFY(page);
        if (state == QLatin1String("open"))
            QVERIFY(waitLive(page));
        if (state == QLatin1String("waiting"))
            QTRY_VERIFY(page->reconnectPending());
        if (state == QLatin1String("opening"))
            QTRY_COMPARE(page->findChildren<FeedSocket *>().size(), 1);
        QVERIFY(clock_->activeTimerCount() > timersBefore);

        delete page.data();
        QCOMPARE(clock_->activeTimerCount(), timersBefore);
        QTRY_COMPARE(fixture_.sim->feedConnectionCount(), 0);
        const int attempts = feedAttempts();
        clock_->advance(60s);
        letFramesArrive();
        QCOMPARE(feedAttempts(), attempts);
        QCOMPARE(unauthorized_ + denied_, 0);
    }
};

QTEST_MAIN(RealtimePageTest)
#include "test_realtime_page.moc"
