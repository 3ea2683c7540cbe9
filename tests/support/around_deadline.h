#pragma once

// Running an asynchronous operation with its real deadline on a manual clock: the clock moves
// to just short of the deadline, where a late answer must not have been reported yet, and
// then past it. Needs velka_core.

#include "await_callback.h"
#include "clock/manual_clock.h"

#include <QDateTime>
#include <QTest>

#include <chrono>
#include <functional>
#include <utility>

// How an answer stands to the operation's deadline, and so how the manual clock moves while
// the operation runs.
enum class Timing {
    Prompt,       // the answer comes while the clock stands just short of the deadline
    NeverAnswers, // nothing comes before the clock passes the deadline
    Drips,        // the head has come, the body is still dripping when the deadline passes
};
Q_DECLARE_METATYPE(Timing)

namespace velka::test {

// Starts an operation with start(callback) while a manual clock is the current clock, moves
// the clock as timing says around deadline, and returns what Reports::one() gives: the one
// report, or none when it came before the deadline it should have waited for, more than once,
// or not at all. Unless the answer is prompt, the clock waits for ready (when given): the
// server has the request, or has begun the answer that drips.
template <typename Result, typename Start>
auto awaitAroundDeadline(Timing timing, std::chrono::milliseconds deadline, Start &&start,
                         const std::function<bool()> &ready = {},
                         std::chrono::milliseconds wait = kReportWait) {
    using namespace std::chrono_literals;
    // Starting now, for operations that put the date into their request.
    clock::ManualClock clock(QDateTime::currentDateTime());
    clock::ScopedClock useClock(clock);
    Reports<Result> reports;
    using Outcome = decltype(reports.one());
    const auto failed = [](const char *why) {
        qWarning("%s", why);
        return Outcome{};
    };
    std::forward<Start>(start)(reports.callback());
    // Under way once the request's deadline timer runs (or the operation already reported).
    if (!QTest::qWaitFor([&] { return clock.activeTimerCount() > 0 || reports.count() > 0; },
                         int(wait.count())))
        return failed("the operation neither sent a request nor reported");
    if (timing != Timing::Prompt && ready && !QTest::qWaitFor(ready, int(wait.count())))
        return failed("the server did not get as far as the row needs");
    clock.advance(deadline - 1ms);
    if (timing != Timing::Prompt) {
        QTest::qWait(10);
        if (reports.count() > 0)
            return failed("reported before the deadline");
        clock.advance(1ms);
    }
    return reports.one(wait);
}

} // namespace velka::test
