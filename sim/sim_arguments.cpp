/*
 * Turns the simulator's command line into a SimOptions. The argument list is walked once, left to
 * right, with two local helpers: one takes an option's value from the next argument, the other
 * also checks that it is a number in range. The two mode functions map words to enum values and
 * serve the control endpoint too, so both places accept the same words. Parsing stops at the first
 * problem and leaves a message for the caller. Fault texts are only collected here;
 * SimState::start() parses them.
 */
#include "market_catalog.h"
#include "sim_defaults.h"
#include "sim_server.h"

namespace velka::sim {

// The match is exact and case-sensitive. Anything else, the empty string included, gives nullopt,
// and each caller words its own error.
std::optional<MarketMode> marketModeFrom(const QString &text) {
    if (text == u"open")
        return MarketMode::Open;
    if (text == u"delayed")
        return MarketMode::Delayed;
    if (text == u"closed")
        return MarketMode::Closed;
    if (text == u"auto")
        return MarketMode::Auto;
    return std::nullopt;
}

std::optional<NightFuturesMode> nightModeFrom(const QString &text) {
    if (text == u"auto")
        return NightFuturesMode::Auto;
    if (text == u"empty")
        return NightFuturesMode::Empty;
    if (text == u"unconfigured")
        return NightFuturesMode::Unconfigured;
    return std::nullopt;
}

// The port is reset to its default, while the other fields keep what the caller put there unless
// their option appears. A repeated option overwrites the earlier one, except --fault, which adds
// up. When this returns false, the options read before the problem are already stored.
bool parseSimArguments(const QStringList &arguments, SimOptions *options, QString *message) {
    options->port = defaults::port;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Moves i onto the value, so the loop's own ++i then lands on the next option. The next
        // argument is taken whatever it looks like: "--api-key --quiet" makes "--quiet" the key.
        const auto value = [&](QString *out) {
            if (i + 1 >= arguments.size()) {
                *message = QStringLiteral("%1 needs a value").arg(argument);
                return false;
            }
            *out = arguments[++i];
            return true;
        };
        const auto number = [&](qint64 minimum, qint64 maximum, qint64 *out) {
            QString text;
            if (!value(&text))
                return false;
            bool ok = false;
            *out = text.toLongLong(&ok);
            // Text that is no number gives 0 with ok false, and 0 is in range for --port and
            // --seed, so the range test alone would let it through.
            if (!ok || *out < minimum || *out > maximum) {
                *message = QStringLiteral("%1 takes a number from %2 to %3")
                               .arg(argument)
                               .arg(minimum)
                               .arg(maximum);
                return false;
            }
            return true;
        };
        QString text;
        qint64 n = 0;
        if (argument == u"--port") {
            // Port 0 lets the system choose a free port; SimServer::port() tells which one after
            // start().
            if (!number(0, 65535, &n))
                return false;
            options->port = quint16(n);
        } else if (argument == u"--seed") {
            // 4294967295 is the largest quint32, so the cast below loses nothing.
            if (!number(0, 4294967295LL, &n))
                return false;
            options->seed = quint32(n);
        } else if (argument == u"--auto-approve") {
            options->autoApprove = true;
        } else if (argument == u"--google-email") {
            if (!value(&options->googleEmail))
                return false;
        } else if (argument == u"--offer-version") {
            if (!value(&options->offerVersion))
                return false;
        } else if (argument == u"--update-payload") {
            if (!value(&options->updatePayloadDir))
                return false;
        } else if (argument == u"--update-archive") {
            if (!value(&options->updateArchiveFile))
                return false;
        } else if (argument == u"--update-signing-key") {
            if (!value(&options->updateSigningKey))
                return false;
        } else if (argument == u"--api-key") {
            if (!value(&options->apiKey))
                return false;
        } else if (argument == u"--client-id") {
            if (!value(&options->clientId))
                return false;
        } else if (argument == u"--client-secret") {
            if (!value(&options->clientSecret))
                return false;
        } else if (argument == u"--token-lifetime") {
            // The upper limit is 365 days, or 31536000 seconds, which still fits the int below.
            if (!number(1, 365LL * 24 * 3600, &n))
                return false;
            options->tokenLifetimeSeconds = int(n);
        } else if (argument == u"--feed-interval") {
            if (!number(10, 600000, &n))
                return false;
            options->feedIntervalMs = int(n);
        } else if (argument == u"--market") {
            if (!value(&text))
                return false;
            const std::optional<MarketMode> mode = marketModeFrom(text);
            if (!mode) {
                *message = QStringLiteral("--market is open, delayed, closed or auto");
                return false;
            }
            options->market = *mode;
        } else if (argument == u"--night-futures") {
            if (!value(&text))
                return false;
            const std::optional<NightFuturesMode> mode = nightModeFrom(text);
            if (!mode) {
                *message = QStringLiteral("--night-futures is auto, empty or unconfigured");
                return false;
            }
            options->nightFutures = *mode;
        } else if (argument == u"--themes") {
            // 0 is refused here, though the control endpoint accepts it; leaving the option out
            // keeps the caller's value.
            if (!number(1, MarketCatalog::maxBoardThemes, &n))
                return false;
            options->boardThemes = int(n);
        } else if (argument == u"--freeze") {
            options->frozen = true;
        } else if (argument == u"--no-realtime") {
            options->realtimeByDefault = false;
        } else if (argument == u"--quiet") {
            options->logRequests = false;
        } else if (argument == u"--fault") {
            if (!value(&text))
                return false;
            options->faults << text;
        } else {
            *message = QStringLiteral("unknown option: %1").arg(argument);
            return false;
        }
    }
    return true;
}

} // namespace velka::sim
