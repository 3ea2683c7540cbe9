/*
 * Simulates time as a start moment plus elapsed milliseconds that move only through advance().
 * Timers register themselves in a State shared with the clock, and advance() repeatedly picks the
 * earliest one due, sets the time to its due moment and fires it. Sharing the State lets timers,
 * which belong to their parents, outlive the clock.
 */
#include "clock/manual_clock.h"

#include <algorithm>
#include <vector>

namespace velka::clock {

namespace {
class ManualTimer;
}

struct ManualClock::State {
    QDateTime start;
    qint64 elapsedMs = 0;
    quint64 nextSequence = 0;
    std::vector<ManualTimer *> timers;
    bool alive = true;
};

namespace {

class ManualTimer : public ClockTimer {
public:
    ManualTimer(std::shared_ptr<ManualClock::State> state, QObject *parent)
        : ClockTimer(parent), state_(std::move(state)) {
        state_->timers.push_back(this);
    }
    ~ManualTimer() override { std::erase(state_->timers, this); }

    void start() override {
        // Once the clock is gone nothing would ever fire the timer, so it stays inactive.
        if (!state_->alive)
            return;
        active_ = true;
        schedule(state_->elapsedMs);
    }
    void stop() override { active_ = false; }
    bool isActive() const override { return active_; }

    qint64 dueMs() const { return dueMs_; }
    quint64 sequence() const { return sequence_; }

    // Called by the clock when time reaches dueMs().
    void fire() {
        // All bookkeeping comes before the signal, since a handler may restart or delete this
        // timer; no member may be touched after the emit.
        if (isSingleShot())
            active_ = false;
        else
            schedule(dueMs_);
        emit timeout();
    }

private:
    void schedule(qint64 fromMs) {
        // A zero period would never let time move on.
        const qint64 step = isSingleShot() ? std::max<qint64>(0, interval().count())
                                           : std::max<qint64>(1, interval().count());
        dueMs_ = fromMs + step;
        // A fresh number on each scheduling makes timers due at the same millisecond fire in the
        // order they were scheduled.
        sequence_ = state_->nextSequence++;
    }

    std::shared_ptr<ManualClock::State> state_;
    bool active_ = false;
    qint64 dueMs_ = 0;
    quint64 sequence_ = 0;
};

} // namespace

ManualClock::ManualClock(const QDateTime &start) : state_(std::make_shared<State>()) {
    state_->start = start;
}

ManualClock::~ManualClock() {
    // The timers are stopped but not deleted, because their parents own them; clearing alive keeps
    // a later start() from reviving them.
    state_->alive = false;
    for (ManualTimer *timer : state_->timers)
        timer->stop();
}

QDateTime ManualClock::defaultStart() {
    return QDateTime(QDate(2026, 3, 2), QTime(9, 0));
}

QDateTime ManualClock::now() const {
    return state_->start.addMSecs(state_->elapsedMs);
}

ClockTimer *ManualClock::createTimer(QObject *parent) {
    return new ManualTimer(state_, parent);
}

// A periodic timer of 60 s started at 0 and advanced by 150 s fires at 60 s and 120 s, and is next
// due at 180 s. A negative step counts as zero, which still fires whatever is due now.
void ManualClock::advance(std::chrono::milliseconds step) {
    const qint64 target = state_->elapsedMs + std::max<qint64>(0, step.count());
    for (;;) {
        ManualTimer *next = nullptr;
        // The search starts afresh after every firing, as a handler may have changed the list.
        for (ManualTimer *timer : state_->timers) {
            if (!timer->isActive() || timer->dueMs() > target)
                continue;
            if (!next || timer->dueMs() < next->dueMs() ||
                (timer->dueMs() == next->dueMs() && timer->sequence() < next->sequence()))
                next = timer;
        }
        if (!next)
            break;
        state_->elapsedMs = next->dueMs();
        // Handlers may delete timers, this one included, or start new ones.
        next->fire();
    }
    state_->elapsedMs = target;
}

void ManualClock::advanceTo(const QDateTime &when) {
    advance(std::chrono::milliseconds(std::max<qint64>(0, now().msecsTo(when))));
}

int ManualClock::activeTimerCount() const {
    return static_cast<int>(std::count_if(state_->timers.cbegin(), state_->timers.cend(),
                                          [](const ManualTimer *t) { return t->isActive(); }));
}

} // namespace velka::clock
