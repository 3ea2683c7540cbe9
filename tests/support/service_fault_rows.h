#pragma once

// The faults every endpoint of the service can meet, as rows of a Qt Test table, and how to
// run an operation through one of them with its real deadline on a manual clock. Needs
// velka_core and velka_sim.

#include "around_deadline.h"
#include "services/service_result.h"
#include "sim_server.h"

#include <QTest>

#include <chrono>
#include <optional>

// What the client must make of a fault.
enum class Expect { Success, Status, Transport, TimedOut, Decoding };
Q_DECLARE_METATYPE(Expect)

template <typename T> Expect outcomeOf(const velka::services::ServiceResult<T> &result) {
    using Kind = velka::services::ServiceError::Kind;
    if (result.ok())
        return Expect::Success;
    switch (result.error().kind) {
    case Kind::Status:
        return Expect::Status;
    case Kind::TimedOut:
        return Expect::TimedOut;
    case Kind::Decoding:
        return Expect::Decoding;
    case Kind::Transport:
    case Kind::Format:
        break;
    }
    return Expect::Transport;
}

// The columns addFaultRows fills.
inline void addFaultColumns() {
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<Expect>("expect");
    QTest::addColumn<QString>("message"); // empty: any message
    QTest::addColumn<Timing>("timing");
}

// Faults every endpoint of the service can meet, with what the client must make of them.
// A status answer's message is statusPrefix, the status, then statusSuffix.
inline void addFaultRows(const char *prefix, const QString &endpoint, const QString &statusPrefix,
                         const QString &statusSuffix = {}) {
    const auto row = [&](const char *name) -> QTestData & {
        return QTest::newRow(qPrintable(QString::fromLatin1(prefix) + u' ' + name));
    };
    const QString none;
    row("success") << endpoint << none << Expect::Success << none << Timing::Prompt;
    row("no Content-Length") << endpoint << "no-length" << Expect::Success << none
                             << Timing::Prompt;
    row("slow body within the deadline")
        << endpoint << "stall:40" << Expect::Success << none << Timing::Prompt;
    for (int status : {401, 403, 409, 500, 503})
        row(qPrintable("status " + QString::number(status)))
            << endpoint << "status:" + QString::number(status) << Expect::Status
            << statusPrefix + QString::number(status) + statusSuffix << Timing::Prompt;
    row("connection dropped") << endpoint << "drop" << Expect::Transport << none << Timing::Prompt;
    row("truncated body") << endpoint << "truncate" << Expect::Transport << none << Timing::Prompt;
    row("malformed body") << endpoint << "malformed" << Expect::Decoding << none << Timing::Prompt;
    // Ten minutes: never within a test, however slow the machine.
    row("answer later than the deadline") << endpoint << "delay:600000" << Expect::TimedOut
                                          << "Request timed out" << Timing::NeverAnswers;
    row("body dripping past the deadline")
        << endpoint << "stall:600000" << Expect::TimedOut << "Request timed out" << Timing::Drips;
}

// Runs an operation through a fault row against sim, with its real deadline on a manual
// clock (see velka::test::awaitAroundDeadline). The simulator records a request as it starts
// to answer it, so only a dripping answer can be waited for.
template <typename Result, typename Start>
auto awaitAroundDeadline(velka::sim::SimServer &sim, Timing timing,
                         std::chrono::milliseconds deadline, Start &&start) {
    const int answered = sim.requestCount();
    std::function<bool()> ready;
    if (timing == Timing::Drips)
        ready = [&sim, answered] { return sim.requestCount() > answered; };
    return velka::test::awaitAroundDeadline<Result>(timing, deadline, std::forward<Start>(start),
                                                    ready);
}
