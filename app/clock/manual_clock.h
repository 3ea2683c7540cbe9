#pragma once

#include "clock/clock.h"

#include <memory>

namespace velka::clock {

// A clock that stands still until a test moves it. Moving it fires every timer that falls
// due on the way, in order of due time, with now() reading each timer's own due time while
// it fires; nothing waits for real.
class ManualClock : public Clock {
public:
    // Starts at a fixed weekday morning unless told otherwise.
    explicit ManualClock(const QDateTime &start = defaultStart());
    ~ManualClock() override;
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    QDateTime now() const override;
    ClockTimer *createTimer(QObject *parent) override;

    void advance(std::chrono::milliseconds step);
    // Moves to when (which must not lie in the past), firing what falls due on the way.
    void advanceTo(const QDateTime &when);

    // Timers of this clock that are running.
    int activeTimerCount() const;

    static QDateTime defaultStart();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace velka::clock
