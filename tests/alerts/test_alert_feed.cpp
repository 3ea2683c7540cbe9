#include "alert_board_fixture.h"
#include "board_test_data.h"
#include "client_sim_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/alerts/alert_preferences.h"
#include "desktop/alerts/alert_watcher.h"
#include "desktop/board/realtime_page.h"
#include "desktop/board/theme_leaders_page.h"
#include "desktop/desktop_shell.h"
#include "recording_notifier.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using velka::clock::ManualClock;
using velka::desktop::DesktopShell;
using velka::desktop::alerts::AlertKind;
using velka::desktop::alerts::AlertSwitches;
using velka::desktop::board::RealtimePage;

namespace {

constexpr char kEmail[] = "alerts@velka.test";

} // namespace

// The shell's alerts from the realtime feed of velka-sim: the board grows and a theme enters
// the top 3. The first board of a connection is the state, also after a reconnection.
class AlertFeedTest : public QObject {
    Q_OBJECT

    ClientSimFixture fixture_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<velka::clock::ScopedClock> useClock_;
    board_test::ShownRoot shown_;

    // The page's board once it has count themes.
    bool boardHas(RealtimePage *page, int count) {
        return QTest::qWaitFor(
            [=] {
                return page->showingLive() && page->themes() && page->themes()->size() == count;
            },
            5000);
    }

    // A few more frames of the same board reach the page.
    static void framesPass(RealtimePage *page) {
        QSignalSpy frames(page, &RealtimePage::messageReceived);
        QTRY_VERIFY(frames.count() >= 3);
    }

private slots:
    void init() {
        // A Monday morning in Korea, whatever today is.
        clock_ = std::make_unique<ManualClock>(korea(2026, 3, 2, 10));
        useClock_ = std::make_unique<velka::clock::ScopedClock>(*clock_);
    }
    void cleanup() {
        shown_.root.reset();
        fixture_.stop();
        useClock_.reset();
        clock_.reset();
    }

    void themeIntoTopThree() {
        velka::sim::SimOptions options;
        options.feedIntervalMs = 50;
        options.boardThemes = 2;
        QVERIFY(fixture_.start(options));
        fixture_.sim->setMarketFrozen(true); // only the board's length moves
        const QString token = fixture_.sim->issueSessionToken(QString::fromLatin1(kEmail));
        QVERIFY(!token.isEmpty());
        QVERIFY(shown_.show({1200, 760}));
        AlertSwitches::store(AlertKind::LimitUp, false);
        AlertSwitches::store(AlertKind::TopThree, true);

        auto *shell =
            new DesktopShell([] {}, [] {}, shown_.root.get(), fixedToken(token), clock_.get());
        auto *notifier = new RecordingNotifier(clock_.get());
        shell->alertWatcher()->setNotifier(notifier);
        shell->setGeometry(shown_.root->rect());
        shell->show();
        QTRY_VERIFY(qobject_cast<RealtimePage *>(shell->page()));
        auto *page = qobject_cast<RealtimePage *>(shell->page());
        QVERIFY(boardHas(page, 2));

        // The feed closes; while it is away the board grows. The first board of the new
        // connection is the state, not a change.
        QVERIFY(fixture_.fault("feed", "close"));
        QTRY_VERIFY(!page->connected());
        fixture_.sim->clearFault(QStringLiteral("feed"));
        fixture_.sim->setBoardThemes(5);
        clock_->advance(std::chrono::seconds(page->backoff()));
        QVERIFY(boardHas(page, 5));
        QTRY_VERIFY(page->connected());
        framesPass(page);
        QVERIFY(notifier->shown.isEmpty());

        // Back to two, then five on the open connection: the third theme enters the top 3.
        fixture_.sim->setBoardThemes(2);
        QVERIFY(boardHas(page, 2));
        fixture_.sim->setBoardThemes(5);
        QVERIFY(boardHas(page, 5));
        QTRY_COMPARE(notifier->shown.size(), 1);
        const velka::models::DesktopTheme third = page->themes()->at(2);
        QCOMPARE(notifier->shown.first().notice.title, third.themeName);
        QVERIFY(notifier->shown.first().notice.body.startsWith(
            QStringLiteral("주도테마 3위에 올랐습니다 · 평균 ")));

        // The same change again later that day is not told again.
        fixture_.sim->setBoardThemes(2);
        QVERIFY(boardHas(page, 2));
        clock_->advance(10s);
        fixture_.sim->setBoardThemes(5);
        QVERIFY(boardHas(page, 5));
        framesPass(page);
        QCOMPARE(notifier->shown.size(), 1);
    }
};

QTEST_MAIN(AlertFeedTest)
#include "test_alert_feed.moc"
