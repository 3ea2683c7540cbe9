/*
 * Builds one-shot and periodic actions on the timer that a clock's createTimer() returns, and
 * holds the process-wide choice of clock. Without an installed clock, currentClock() falls back to
 * the system clock.
 */
#include "clock/clock.h"

#include "clock/system_clock.h"

namespace velka::clock {

namespace {

Clock *installedClock = nullptr;

} // namespace

ClockTimer *Clock::singleShot(std::chrono::milliseconds interval, QObject *context,
                              std::function<void()> action) {
    ClockTimer *timer = createTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &ClockTimer::timeout, context, [timer, action = std::move(action)] {
        // Comes before action(), which may destroy context and this timer with it.
        timer->deleteLater();
        action();
    });
    timer->start(interval);
    return timer;
}

ClockTimer *Clock::every(std::chrono::milliseconds interval, QObject *context,
                         std::function<void()> action) {
    ClockTimer *timer = createTimer(context);
    QObject::connect(timer, &ClockTimer::timeout, context, std::move(action));
    timer->start(interval);
    return timer;
}

Clock &currentClock() {
    return installedClock ? *installedClock : SystemClock::instance();
}

// Scopes nest like a stack: each one remembers the clock it replaced, so they must end in reverse
// order of creation.
ScopedClock::ScopedClock(Clock &clock) : previous_(installedClock) {
    installedClock = &clock;
}

ScopedClock::~ScopedClock() {
    installedClock = previous_;
}

} // namespace velka::clock
