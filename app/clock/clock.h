#pragma once

#include <QDateTime>
#include <QObject>

#include <chrono>
#include <functional>

namespace velka::clock {

// A timer of some clock, shaped like QTimer: single-shot or periodic, emits timeout().
class ClockTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void setInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    std::chrono::milliseconds interval() const { return interval_; }
    void setSingleShot(bool singleShot) { singleShot_ = singleShot; }
    bool isSingleShot() const { return singleShot_; }

    // (Re)starts the timer with its current interval; a running timer starts over.
    virtual void start() = 0;
    void start(std::chrono::milliseconds interval) {
        setInterval(interval);
        start();
    }
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();

private:
    std::chrono::milliseconds interval_{0};
    bool singleShot_ = false;
};

// Where schedules get the time and their timers from. The application uses the system clock;
// tests install a ManualClock so that minutes pass in an instant.
class Clock {
public:
    virtual ~Clock() = default;

    // The current local date and time.
    virtual QDateTime now() const = 0;

    // A stopped timer running on this clock, owned by parent.
    virtual ClockTimer *createTimer(QObject *parent) = 0;

    // Runs action once after interval unless context is destroyed first. The returned timer
    // belongs to context and deletes itself after firing; stop() it to cancel.
    ClockTimer *singleShot(std::chrono::milliseconds interval, QObject *context,
                           std::function<void()> action);
    // A started periodic timer owned by context that runs action on every tick.
    ClockTimer *every(std::chrono::milliseconds interval, QObject *context,
                      std::function<void()> action);
};

// The clock everything uses unless told otherwise: the system clock, or the one a test has
// installed with ScopedClock.
Clock &currentClock();

// Makes clock the current clock for this object's lifetime (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock &clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    Clock *previous_;
};

} // namespace velka::clock
