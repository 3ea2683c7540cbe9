#pragma once

#include "clock/clock.h"

namespace velka::clock {

// Wall-clock time and QTimer-driven timers.
class SystemClock : public Clock {
public:
    static SystemClock &instance();

    QDateTime now() const override;
    ClockTimer *createTimer(QObject *parent) override;
};

} // namespace velka::clock
