#pragma once

// Waiting on the event loop, for a bounded time, for the one report of an asynchronous
// operation. Every test group uses these instead of a loop of its own.

#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velka::test {

// Long enough for any loopback exchange; keyring calls pass a longer wait of their own.
inline constexpr std::chrono::milliseconds kReportWait{5000};

namespace detail {

// Waits for the first report, then a moment longer so that a second one is seen too.
inline bool waitForOneReport(const int &count, std::chrono::milliseconds timeout) {
    if (!QTest::qWaitFor([&count] { return count > 0; }, int(timeout.count())))
        return false;
    QTest::qWait(5);
    return count == 1;
}

} // namespace detail

// The reports of one operation, through the callback handed to it. The callback may outlive
// this object: a report that comes after the wait was given up goes nowhere.
template <typename Result> class Reports {
public:
    std::function<void(Result)> callback() const {
        return [state = state_](Result result) {
            state->last.emplace(std::move(result));
            ++state->count;
        };
    }

    // How many reports came so far.
    int count() const { return state_->count; }

    // The one report; none when it did not come within timeout or came more than once.
    std::optional<Result> one(std::chrono::milliseconds timeout = kReportWait) {
        if (!detail::waitForOneReport(state_->count, timeout))
            return std::nullopt;
        return std::move(state_->last);
    }

private:
    struct State {
        std::optional<Result> last;
        int count = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The same for an operation whose callback carries nothing.
template <> class Reports<void> {
public:
    std::function<void()> callback() const {
        return [count = count_] { ++*count; };
    }
    int count() const { return *count_; }
    // True when exactly one report came within timeout.
    bool one(std::chrono::milliseconds timeout = kReportWait) {
        return detail::waitForOneReport(*count_, timeout);
    }

private:
    std::shared_ptr<int> count_ = std::make_shared<int>(0);
};

// Starts an operation with start(callback) and returns its one report; none when it did not
// report within timeout or reported more than once.
template <typename Result, typename Start>
std::optional<Result> awaitOnce(Start &&start, std::chrono::milliseconds timeout = kReportWait) {
    Reports<Result> reports;
    std::forward<Start>(start)(reports.callback());
    return reports.one(timeout);
}

// The same for a callback without arguments: true when it ran exactly once.
template <typename Start>
bool awaitDone(Start &&start, std::chrono::milliseconds timeout = kReportWait) {
    Reports<void> reports;
    std::forward<Start>(start)(reports.callback());
    return reports.one(timeout);
}

} // namespace velka::test
