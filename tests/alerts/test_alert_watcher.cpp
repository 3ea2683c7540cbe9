/*
 * Drives AlertWatcher by hand with boards and checks which notifications come out and at what
 * second. A test builds a Rig, moves its manual clock, feeds boards in time order and reads what
 * the recording notifier kept, so nothing waits for real time. Alerts come from the difference
 * between two boards: a test feeds a baseline first and the change after it. init() points
 * QSettings at a new directory before each test and data row, which keeps stored switches and
 * remembered alerts apart.
 */
#include "alert_board_fixture.h"
#include "clock/manual_clock.h"
#include "desktop/alerts/alert_preferences.h"
#include "desktop/alerts/alert_watcher.h"
#include "recording_notifier.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace velka::desktop::alerts;
using velka::clock::ManualClock;

// One feed board of a run: when it comes, and how.
struct FeedStep {
    int at = 0; // seconds after the start
    Board board;
    // With these defaults a step written as {3, kAUp} is an ordinary live board: market open, feed
    // not interrupted.
    bool marketOpen = true;
    bool resumed = false;
};
// The macro specialises a Qt template and so must stand outside any namespace; test columns carry
// their values as metatypes.
Q_DECLARE_METATYPE(FeedStep)
Q_DECLARE_METATYPE(QList<FeedStep>)

namespace {

const QDateTime kStart = korea(2026, 3, 2, 10);

const Board kQuiet = {theme(1, {stock("A", 10), stock("B", 5), stock("C", 2)})};
const Board kAUp = {theme(1, {stock("A", 29.8), stock("B", 5), stock("C", 2)})};
const Board kABUp = {theme(1, {stock("A", 29.8), stock("B", 29.9), stock("C", 2)})};
const Board kAllUp = {theme(1, {stock("A", 29.8), stock("B", 29.9), stock("C", 30)})};

// Answers inside the call that there is no token, so no test has to wait for one.
velka::services::TokenSource noToken() {
    return [](QObject *, std::function<void(std::optional<QString>)> done) { done(std::nullopt); };
}

} // namespace

class AlertWatcherTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> preferences_;

    // Members are initialised in order, so the clock has to come first: the notifier and the
    // watcher take its pointer. They are destroyed in reverse, which ends the context while the
    // clock still exists.
    struct Rig {
        std::unique_ptr<ManualClock> clock = std::make_unique<ManualClock>(kStart);
        std::unique_ptr<QWidget> context = std::make_unique<QWidget>();
        RecordingNotifier *notifier = new RecordingNotifier(clock.get());
        AlertWatcher *watcher = new AlertWatcher(context.get(), notifier, clock.get(), noToken());
    };

private slots:
    // Runs before each data row as well, so an alert remembered in one row can't silence the next.
    // setPath() only affects QSettings objects made after it.
    void init() {
        preferences_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences_->path());
    }

    // Feed boards in time → the notifications shown, "seconds: title".
    void notifiesChangesOnly_data() {
        QTest::addColumn<QList<FeedStep>>("steps");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("a change after the first board")
            << QList<FeedStep>{{0, kQuiet, true, true}, {3, kAUp}} << QStringList{"3: 종목A"};
        QTest::newRow("the first board is the state")
            << QList<FeedStep>{{0, kAUp, true, true}, {3, kAUp}} << QStringList();
        QTest::newRow("the first board after a reconnection is the state")
            << QList<FeedStep>{{0, kQuiet, true, true}, {3, kQuiet}, {60, kAUp, true, true}}
            << QStringList();
        QTest::newRow("a snapshot alerts nothing")
            << QList<FeedStep>{{0, kQuiet, true, true}, {3, kAUp, false}} << QStringList();
        QTest::newRow("the first live board after a snapshot is the state, the next counts")
            << QList<FeedStep>{{0, kQuiet, true, true}, {3, kQuiet, false}, {6, kAUp}, {9, kABUp}}
            << QStringList{"9: 종목B"};
        // The empty board at 3 drops the baseline of second 0: A at 6 only sets a new one, and B
        // at 9 is the first change.
        QTest::newRow("an empty board is no baseline")
            << QList<FeedStep>{{0, kQuiet, true, true}, {3, Board{}}, {6, kAUp}, {9, kABUp}}
            << QStringList{"9: 종목B"};
        // A goes out at 1 and opens a gap of five seconds. B at 2 and C at 3 wait inside it and
        // leave together at 6, titled with B and a count of one more.
        QTest::newRow("later ones inside the gap go out together")
            << QList<FeedStep>{{0, kQuiet, true, true}, {1, kAUp}, {2, kABUp}, {3, kAllUp}}
            << QStringList{"1: 종목A", "6: 종목B 외 1건"};
        // By second 40 the gap is long over, so it is the once-a-day rule that keeps A silent.
        QTest::newRow("a stock that drops and comes back is told once a day")
            << QList<FeedStep>{{0, kQuiet, true, true}, {1, kAUp}, {20, kQuiet}, {40, kAUp}}
            << QStringList{"1: 종목A"};
        // 86400 is exactly one day. Its quiet board is the new baseline, so A at 86401 is a change
        // on a new date.
        QTest::newRow("the next trading day tells it again")
            << QList<FeedStep>{{0, kQuiet, true, true},
                               {1, kAUp},
                               {86400, kQuiet, true, true},
                               {86401, kAUp}}
            << QStringList{"1: 종목A", "86401: 종목A"};
    }
    void notifiesChangesOnly() {
        QFETCH(QList<FeedStep>, steps);
        QFETCH(QStringList, expected);
        Rig rig;
        for (const FeedStep &step : steps) {
            rig.clock->advanceTo(kStart.addSecs(step.at));
            rig.watcher->takeFeedBoard(step.board, step.marketOpen, step.resumed);
        }
        rig.clock->advance(std::chrono::minutes(1)); // whatever waits goes out
        QCOMPARE(rig.notifier->timeline(kStart), expected);
    }

    // A restart keeps the morning's alerts: a new watcher on the same store does not repeat
    // them, but tells what is new.
    void restartDoesNotRepeat() {
        {
            // The inner scope ends this rig before the second one is built; only what was stored
            // is left.
            Rig morning;
            morning.watcher->takeFeedBoard(kQuiet, true, true);
            morning.watcher->takeFeedBoard(kAUp, true, false);
            QCOMPARE(morning.notifier->shown.size(), 1);
        }
        Rig again;
        // The new clock starts at kStart again, hence 3600 + 10 = 3610. After the quiet board A's
        // rise is a change once more, and only the stored record holds it back.
        again.clock->advance(std::chrono::hours(1));
        again.watcher->takeFeedBoard(kQuiet, true, true);
        again.clock->advance(std::chrono::seconds(10));
        again.watcher->takeFeedBoard(kABUp, true, false);
        QCOMPARE(again.notifier->timeline(kStart), QStringList{"3610: 종목B"});
    }

    // The periodic board does not say whether the market is open: prices of another day are a
    // snapshot. The stored switches count.
    void periodicBoards_data() {
        QTest::addColumn<std::optional<QDateTime>>("asOf");
        QTest::addColumn<bool>("limitUpOn");
        QTest::addColumn<bool>("resumed");
        QTest::addColumn<int>("expected");
        QTest::newRow("prices of today") << std::optional(kStart) << true << false << 1;
        // 00:30 UTC is 09:30 in Korea on the same 2 March, so the prices count as today's.
        QTest::newRow("prices of today in another zone")
            << std::optional(QDateTime(QDate(2026, 3, 2), QTime(0, 30), Qt::UTC)) << true << false
            << 1;
        QTest::newRow("the last session's prices")
            << std::optional(korea(2026, 2, 27, 15, 30)) << true << false << 0;
        QTest::newRow("no time of prices") << std::optional<QDateTime>() << true << false << 0;
        QTest::newRow("switched off in the store") << std::optional(kStart) << false << false << 0;
        QTest::newRow("the first board after failed loads")
            << std::optional(kStart) << true << true << 0;
    }
    void periodicBoards() {
        QFETCH(std::optional<QDateTime>, asOf);
        QFETCH(bool, limitUpOn);
        QFETCH(bool, resumed);
        QFETCH(int, expected);
        AlertSwitches::store(AlertKind::LimitUp, limitUpOn);
        Rig rig;
        // Flagged as resumed, this board is the baseline; the row's values apply to the one 15
        // seconds later.
        rig.watcher->takePeriodicBoard(kQuiet, kStart, true);
        rig.clock->advance(std::chrono::seconds(15));
        rig.watcher->takePeriodicBoard(kAUp, asOf, resumed);
        QCOMPARE(rig.notifier->shown.size(), expected);
    }

    // Starred themes come from the source the watcher was given, asked on each board.
    void starredFromItsSource() {
        AlertSwitches::store(AlertKind::StarredTheme, true);
        Rig rig;
        // The source captures this by reference, so the assignment further down changes what the
        // next board is checked against.
        QSet<qint64> starred;
        auto *watcher =
            new AlertWatcher(rig.context.get(), new RecordingNotifier(rig.clock.get()),
                             rig.clock.get(), noToken(), [&starred] { return starred; });
        auto *notifier = static_cast<RecordingNotifier *>(watcher->notifier());
        watcher->takeFeedBoard(ranked({1, 2, 3}), true, true);
        // Theme 7 is new here but not starred, so nothing is shown.
        watcher->takeFeedBoard(ranked({1, 2, 3, 7}), true, false);
        QVERIFY(notifier->shown.isEmpty());
        starred = {8};
        rig.clock->advance(std::chrono::seconds(10));
        watcher->takeFeedBoard(ranked({1, 2, 3, 7, 8}), true, false);
        QCOMPARE(notifier->timeline(kStart), QStringList{"10: 테마8"});
    }
};

QTEST_MAIN(AlertWatcherTest)
#include "test_alert_watcher.moc"
