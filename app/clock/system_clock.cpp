/*
 * Backs the clock interface with the computer's local time and with QTimer. Each timer wraps a
 * QTimer member and forwards its timeout as its own signal.
 */
#include "clock/system_clock.h"

#include <QTimer>

namespace velka::clock {

namespace {

class SystemTimer : public ClockTimer {
public:
    explicit SystemTimer(QObject *parent) : ClockTimer(parent), timer_(this) {
        connect(&timer_, &QTimer::timeout, this, &ClockTimer::timeout);
    }

    void start() override {
        // Mode and interval reach the QTimer only here, so changing either on a running timer
        // takes effect at the next start().
        timer_.setSingleShot(isSingleShot());
        timer_.start(interval());
    }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};

} // namespace

SystemClock &SystemClock::instance() {
    static SystemClock clock;
    return clock;
}

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTime();
}

ClockTimer *SystemClock::createTimer(QObject *parent) {
    return new SystemTimer(parent);
}

} // namespace velka::clock
