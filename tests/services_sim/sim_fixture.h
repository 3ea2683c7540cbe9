/*
 * Lets tests run the services against a simulator inside the same process. start() brings the
 * server up and points the process-wide settings at it, and fault() then makes an endpoint
 * misbehave. awaitOnce turns a callback operation into a value, outcomeOf reduces a service result
 * to one Expect, and addFaultRows supplies the faults with the Expect each should lead to.
 * updateLocation() and fault() with a non-empty text use the server, so they need a start() before
 * them.
 */
#pragma once

#include "config/desktop_env.h"
#include "console_log.h"
#include "services/service_result.h"
#include "sim_server.h"

#include <QFile>
#include <QTest>
#include <QUrl>

#include <memory>
#include <optional>

// velka-sim on a free loopback port, with the deployment settings pointing at it.
class SimFixture {
public:
    static constexpr char kApiKey[] = "sim-test-key";

    // The caller's options are a starting point only: request logging and the API key are
    // overwritten, so that the key always agrees with the one in the settings loaded below.
    bool start(velka::sim::SimOptions options = {}) {
        velka::setConsoleSink([](const QString &) {});
        options.logRequests = false;
        options.apiKey = QString::fromLatin1(kApiKey);
        sim = std::make_unique<velka::sim::SimServer>();
        if (!sim->start(options)) {
            qWarning("velka-sim did not start: %s", qPrintable(sim->errorString()));
            return false;
        }
        // The port is known only once the server has started, so the settings cannot be loaded any
        // earlier.
        velka::config::DesktopEnv::loadFromText(
            "API_BASE_URL=" + sim->baseUrl() + "\nAPI_KEY=" + kApiKey + "\nUPDATE_BASE_URL_1=" +
            updateLocation("primary") + "\nUPDATE_BASE_URL_2=" + updateLocation("secondary"));
        return true;
    }

    // The simulator serves the update locations on the demo settings' paths, on its own port.
    QString updateLocation(const QString &which) const {
        QFile file(QStringLiteral(VELKA_DEMO_ENV));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", VELKA_DEMO_ENV);
        const auto settings = velka::config::parseEnvText(QString::fromUtf8(file.readAll()));
        const QString key = which == u"primary" ? "UPDATE_BASE_URL_1" : "UPDATE_BASE_URL_2";
        QString path = QUrl(settings.value(key)).path();
        if (!path.endsWith(u'/'))
            path += u'/';
        return sim->baseUrl() + path;
    }

    // The server goes first, so whatever it prints while shutting down still meets the silent
    // sink.
    void stop() {
        sim.reset();
        velka::setConsoleSink({});
    }

    bool fault(const QString &endpoint, const QString &faultText) {
        QString error;
        // An empty text means no fault and counts as success, so tests can pass the table's value
        // on without a check.
        if (faultText.isEmpty())
            return true;
        if (!sim->setFault(endpoint, faultText, &error)) {
            qWarning("bad fault %s: %s", qPrintable(faultText), qPrintable(error));
            return false;
        }
        return true;
    }

    std::unique_ptr<velka::sim::SimServer> sim;
};

// Runs an operation that reports through a callback and returns what it reported, once; none
// when it did not report within a few seconds or reported more than once.
template <typename Result, typename Start>
std::optional<Result> awaitOnce(Start start, int timeoutMs = 5000) {
    std::optional<Result> result;
    int calls = 0;
    start([&](Result r) {
        // emplace needs Result to be movable but not assignable or default constructible.
        result.emplace(std::move(r));
        ++calls;
    });
    if (!QTest::qWaitFor([&] { return calls > 0; }, timeoutMs))
        return std::nullopt;
    // Keeps the event loop turning a little longer so that a wrongly repeated report can arrive
    // and be counted.
    QTest::qWait(5);
    if (calls != 1)
        return std::nullopt;
    return result;
}

// The outcomes a fault can lead to, as a table column.
enum class Expect { Success, Status, Transport, TimedOut, Decoding };
// Lets Expect be stored in a QVariant, which table columns and QFETCH rely on.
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
    // Format errors are folded into Transport; the table has no outcome of their own for them.
    case Kind::Format:
        break;
    }
    return Expect::Transport;
}

// Faults every endpoint of the service can meet, with what the client must make of them.
inline void addFaultRows(const char *prefix, const QString &endpoint, const QString &statusPrefix,
                         const QString &statusSuffix = {}) {
    // Each row streams the endpoint, the fault, the expected outcome and the message. The test has
    // to add its columns in this order before calling addFaultRows.
    const auto row = [&](const char *name) -> QTestData & {
        return QTest::newRow(qPrintable(QString::fromLatin1(prefix) + u' ' + name));
    };
    row("success") << endpoint << QString() << Expect::Success << QString();
    row("no Content-Length") << endpoint << "no-length" << Expect::Success << QString();
    row("slow body within the deadline") << endpoint << "stall:40" << Expect::Success << QString();
    // The expected message is the prefix, the number and the suffix: with "Failed: " and no
    // suffix, 401 gives "Failed: 401".
    for (int status : {401, 403, 409, 500, 503})
        row(qPrintable("status " + QString::number(status)))
            << endpoint << "status:" + QString::number(status) << Expect::Status
            << statusPrefix + QString::number(status) + statusSuffix;
    row("connection dropped") << endpoint << "drop" << Expect::Transport << QString();
    row("truncated body") << endpoint << "truncate" << Expect::Transport << QString();
    row("malformed body") << endpoint << "malformed" << Expect::Decoding << QString();
    row("answer later than the deadline")
        << endpoint << "delay:3000" << Expect::TimedOut << "Request timed out";
    // The same fault appears above with 40 and must succeed there, so the deadline in use has to
    // lie between the two.
    row("body dripping past the deadline")
        << endpoint << "stall:700" << Expect::TimedOut << "Request timed out";
}
