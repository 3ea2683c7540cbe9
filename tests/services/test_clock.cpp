/*
 * Tests timers against a clock that the test moves by hand, so intervals of many seconds run
 * without waiting, and finishes with a few milliseconds on the real system clock. The manual timer
 * cases build a clock and a context object, start timers whose handlers record into local
 * variables, advance the clock and compare the record. Those handlers capture locals by reference,
 * so time must be advanced while the locals are in scope. The scoped clock case expects the system
 * clock to be current when it begins.
 */
#include "clock/manual_clock.h"
#include "clock/system_clock.h"

#include <QTest>

using namespace std::chrono_literals;
using velka::clock::ClockTimer;
using velka::clock::ManualClock;

class ClockTest : public QObject {
    Q_OBJECT
private slots:
    // The stamp reads the clock from inside the handler, so the list shows that time stands at
    // each timer's due moment during one advance instead of jumping straight to 45 s. Two timers
    // fall due at 15000 ms, and the one started first is expected first.
    void timersFireInOrderAtTheirOwnTime() {
        ManualClock clock;
        QObject owner;
        const QDateTime start = clock.now();
        QStringList fired;
        auto stamp = [&](const QString &name) {
            fired << name + u'@' + QString::number(start.msecsTo(clock.now()));
        };

        ClockTimer *board = clock.every(15s, &owner, [&] { stamp("board"); });
        clock.singleShot(20s, &owner, [&] { stamp("limit"); });
        clock.singleShot(15s, &owner, [&] { stamp("same-time-later"); });
        clock.advance(45s);

        QCOMPARE(fired, (QStringList{"board@15000", "same-time-later@15000", "limit@20000",
                                     "board@30000", "board@45000"}));
        QCOMPARE(start.msecsTo(clock.now()), 45000);
        QVERIFY(board->isActive());
        // The two single shots have left the count after firing; the repeating board timer
        // remains.
        QCOMPARE(clock.activeTimerCount(), 1);
    }

    void nothingFiresBeforeItsTime() {
        ManualClock clock;
        QObject owner;
        int ticks = 0;
        clock.singleShot(55s, &owner, [&] { ++ticks; });
        clock.advance(54999ms);
        QCOMPARE(ticks, 0);
        clock.advance(1ms);
        QCOMPARE(ticks, 1);
        clock.advance(600s);
        QCOMPARE(ticks, 1);
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    void handlersMayStopRestartAndStartTimers() {
        ManualClock clock;
        QObject owner;
        QStringList fired;
        ClockTimer *retry = clock.createTimer(&owner);
        retry->setSingleShot(true);
        connect(retry, &ClockTimer::timeout, &owner, [&] { fired << "retry"; });

        // Expected timeline: poll at 10 s, cancel at 12 s, poll at 20 s, then retry at 20 + 1 = 21
        // s, all inside the 25 s advance.
        ClockTimer *poll = clock.every(10s, &owner, [&] {
            fired << "poll";
            if (fired.count("poll") == 2) {
                // A back-off step chained from a handler falls due within the same advance.
                retry->start(1s);
            }
        });
        // Would first tick at 15 s, but it is deleted at 12 s while the advance is still running,
        // so its name must not show up in the list.
        ClockTimer *doomed = clock.every(15s, &owner, [&] { fired << "doomed"; });
        clock.singleShot(12s, &owner, [&] {
            fired << "cancel";
            delete doomed;
        });
        clock.advance(25s);
        QCOMPARE(fired, (QStringList{"poll", "cancel", "poll", "retry"}));

        poll->stop();
        clock.advance(60s);
        QCOMPARE(fired.count("poll"), 2);
        // Starting without an argument keeps the 10 s interval and counts from now, 85 s, so the
        // next poll is due at 95 s: nothing after 9 s, one more after the last second.
        poll->start();
        clock.advance(9s);
        QCOMPARE(fired.count("poll"), 2);
        clock.advance(1s);
        QCOMPARE(fired.count("poll"), 3);
    }

    void restartingStartsTheIntervalOver() {
        ManualClock clock;
        QObject owner;
        int ticks = 0;
        ClockTimer *timer = clock.every(15s, &owner, [&] { ++ticks; });
        clock.advance(10s);
        timer->start(); // the user pressed refresh: the next tick is 15 s from now
        clock.advance(10s);
        QCOMPARE(ticks, 0);
        clock.advance(5s);
        QCOMPARE(ticks, 1);
    }

    void destroyedContextCancels() {
        ManualClock clock;
        int ticks = 0;
        auto *context = new QObject;
        clock.singleShot(1s, context, [&] { ++ticks; });
        clock.every(1s, context, [&] { ++ticks; });
        delete context;
        clock.advance(10s);
        QCOMPARE(ticks, 0);
        QCOMPARE(clock.activeTimerCount(), 0);
    }

    // The owner is declared outside the inner block, so the timer is still there to be queried
    // once the clock has been destroyed.
    void timersOutlivingTheirClockStayQuiet() {
        QObject owner;
        ClockTimer *timer = nullptr;
        {
            ManualClock clock;
            timer = clock.every(1s, &owner, [] {});
        }
        QVERIFY(!timer->isActive());
        timer->start(); // must not touch the dead clock
        QVERIFY(!timer->isActive());
    }

    void advanceToAndStart() {
        const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 30));
        ManualClock clock(start);
        QCOMPARE(clock.now(), start);
        clock.advanceTo(start.addSecs(60));
        QCOMPARE(clock.now(), QDateTime(QDate(2024, 3, 1), QTime(0, 0, 30)));
        clock.advanceTo(start); // the past: time does not run backwards
        QCOMPARE(clock.now(), QDateTime(QDate(2024, 3, 1), QTime(0, 0, 30)));
    }

    void scopedClockInstallsAndRestores() {
        using velka::clock::currentClock;
        QCOMPARE(&currentClock(), &velka::clock::SystemClock::instance());
        {
            ManualClock outer;
            velka::clock::ScopedClock useOuter(outer);
            QCOMPARE(&currentClock(), &outer);
            {
                ManualClock inner;
                // Declared after the clock it installs, so it is destroyed first and the previous
                // clock is current again before this one goes away.
                velka::clock::ScopedClock useInner(inner);
                QCOMPARE(&currentClock(), &inner);
            }
            QCOMPARE(&currentClock(), &outer);
        }
        QCOMPARE(&currentClock(), &velka::clock::SystemClock::instance());
    }

    void systemClockTimersRun() {
        auto &clock = velka::clock::SystemClock::instance();
        QObject owner;
        int single = 0;
        int periodic = 0;
        clock.singleShot(5ms, &owner, [&] { ++single; });
        ClockTimer *timer = clock.every(5ms, &owner, [&] { ++periodic; });
        // Real time needs a running event loop; this macro keeps processing events until three
        // ticks have arrived or its timeout ends.
        QTRY_VERIFY(periodic >= 3);
        QCOMPARE(single, 1);
        timer->stop();
        QVERIFY(!timer->isActive());
        const QDateTime before = QDateTime::currentDateTime();
        QVERIFY(qAbs(before.msecsTo(clock.now())) < 60000);
        QCOMPARE(clock.now().timeSpec(), Qt::LocalTime);
    }
};

QTEST_GUILESS_MAIN(ClockTest)
#include "test_clock.moc"
