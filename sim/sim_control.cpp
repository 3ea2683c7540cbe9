// The run-time control endpoint under "/__sim/": faults, accounts, sessions and the market,
// for tests and probes in other processes. It answers loopback peers only.

#include "sim_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace velka::sim {

namespace {

// Marks the answer as successful; without an argument the body holds nothing but that mark.
HttpResponse ok(Json body = Json::object()) {
    body.set("ok", true);
    return HttpResponse::json(200, body.toText());
}

HttpResponse bad(const QString &message) {
    return HttpResponse::error(400, QStringLiteral("BAD_CONTROL_REQUEST"), message);
}

// An empty text counts as normal, so a request that leaves "state" out makes an ordinary account.
// An unknown word gives nullopt, which the caller turns into a 400.
std::optional<AccountState> accountStateFrom(const QString &text) {
    if (text.isEmpty() || text == u"normal")
        return AccountState::Normal;
    if (text == u"kakao-link-required" || text == u"KAKAO_LINK_REQUIRED")
        return AccountState::KakaoLinkRequired;
    if (text == u"account-link-required" || text == u"ACCOUNT_LINK_REQUIRED" || text == u"409")
        return AccountState::AccountLinkRequired;
    return std::nullopt;
}

} // namespace

// Both are defined in sim_arguments.cpp and declared again by hand, so a changed signature has to
// be changed here as well.
std::optional<MarketMode> marketModeFrom(const QString &text);
std::optional<NightFuturesMode> nightModeFrom(const QString &text);

// The first branch that matches both name and method answers. SimState::answer() calls this before
// its method and API key checks, so the loopback test is the only gate. The services used here
// exist because start() builds them before it listens.
HttpResponse SimState::control(const HttpRequest &request, const Route &route) {
    if (!request.peer.isLoopback())
        return HttpResponse::error(403, QStringLiteral("FORBIDDEN"),
                                   QStringLiteral("loopback only"));
    const QString what = route.argument;
    // A body that is no JSON object becomes an empty one, so its fields read as missing. The fault
    // lines are plain text and are read from request.body instead.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();

    if (what == u"faults" && request.method == "GET") {
        Json list = Json::object();
        const auto all = faults.all();
        for (auto it = all.begin(); it != all.end(); ++it)
            list.set(it.key(), it.value().describe());
        Json names = Json::array();
        for (const QString &name : FaultTable::endpointNames())
            names.append(name);
        Json answer = Json::object();
        answer.set("faults", list).set("endpoints", names);
        return ok(answer);
    }
    if (what == u"faults" && request.method == "POST") {
        // Lines of "endpoint=fault", as on the command line.
        for (const QByteArray &rawLine : request.body.split('\n')) {
            const QString line = QString::fromUtf8(rawLine).trimmed();
            if (line.isEmpty())
                continue;
            QString message;
            // Lines take effect one by one: when the third is bad, the first two stay in force
            // although the answer is 400.
            if (!setFaultLine(line, &message))
                return bad(message);
        }
        return ok();
    }
    if ((what == u"faults" || what.startsWith(u"faults/")) && request.method == "DELETE") {
        // "faults/" has 7 characters, so "faults/feed" leaves "feed", while "faults" leaves an
        // empty name.
        clearFaults(what.mid(7)); // "faults" alone clears them all
        return ok();
    }
    if (what == u"accounts" && request.method == "POST") {
        const QString email = body.value("email").toString();
        const std::optional<AccountState> state = accountStateFrom(body.value("state").toString());
        if (email.isEmpty() || !state)
            return bad(QStringLiteral("email and a state of normal, kakao-link-required or "
                                      "account-link-required"));
        // Appended even when the address has a preset already; presets are applied in order, so
        // the later one wins. Without "realtime" the account keeps its present flag.
        presets.append({email, *state,
                        body.contains("realtime")
                            ? std::optional<bool>(body.value("realtime").toBool())
                            : std::nullopt});
        applyAccountPresets();
        return ok();
    }
    if (what == u"id-token" && request.method == "POST") {
        const QString email = body.value("email").toString();
        if (email.isEmpty())
            return bad(QStringLiteral("email is required"));
        Json answer = Json::object();
        answer.set("id_token", google->issueIdToken(email, body.value("name").toString()));
        return ok(answer);
    }
    if (what == u"sessions/expire" && request.method == "POST") {
        if (!accounts->expire(body.value("email").toString()))
            return HttpResponse::error(404, QStringLiteral("NO_SESSION"),
                                       QStringLiteral("no session for that account"));
        return ok();
    }
    // Each field is optional and is applied as soon as it is checked. A body with mode "open" and
    // 50 themes switches the mode and then gets a 400.
    if (what == u"market" && request.method == "POST") {
        if (body.contains("mode")) {
            const std::optional<MarketMode> mode = marketModeFrom(body.value("mode").toString());
            if (!mode)
                return bad(QStringLiteral("mode is open, delayed, closed or auto"));
            marketMode = *mode;
        }
        if (body.contains("freeze")) {
            // toBool() reads any non-boolean as false, so without this test the string "true"
            // would unfreeze the market.
            if (!body.value("freeze").isBool())
                return bad(QStringLiteral("freeze is true or false"));
            setFrozen(body.value("freeze").toBool());
        }
        if (body.contains("themes")) {
            // As --themes: 0 for the day's own board, else exactly that many themes.
            const QJsonValue themes = body.value("themes");
            // The default of -1 makes a missing number fail the range test, and the comparison
            // with floor() refuses fractions such as 2.5.
            const double count = themes.toDouble(-1);
            if (!themes.isDouble() || count != std::floor(count) || count < 0 || count > 40)
                return bad(QStringLiteral("themes is 0 (the day's own board) or 1 to 40"));
            market->setBoardThemeCount(int(count));
        }
        // A missing, fractional or non-numeric value reads as 0 and moves nothing. Larger counts
        // are cut to 10000, as the steps run within this one request. Unlike the feed's next hook,
        // this does not ask whether the market is open or frozen.
        const int steps = body.value("advance").toInt(0);
        if (steps > 0)
            market->step(qMin(steps, 10000));
        return ok();
    }
    if (what == u"night-futures" && request.method == "POST") {
        const std::optional<NightFuturesMode> mode = nightModeFrom(body.value("mode").toString());
        if (!mode)
            return bad(QStringLiteral("mode is auto, empty or unconfigured"));
        // Read through a callback at each use, so no service needs rebuilding.
        nightMode = *mode;
        return ok();
    }
    if (what == u"requests" && request.method == "GET") {
        // What was asked and answered; header names only, as values may carry tokens.
        Json list = Json::array();
        // The last 100 entries, oldest first: a log of 130 starts at index 30, and qMax keeps the
        // start at 0 for a shorter one. The current request is not among them, as it is recorded
        // after its answer is made.
        for (const RecordedRequest &entry : log.mid(qMax<qsizetype>(0, log.size() - 100))) {
            Json names = Json::array();
            for (const auto &header : entry.headers)
                names.append(QString::fromLatin1(header.first));
            Json item = Json::object();
            item.set("method", entry.method)
                .set("path", entry.path)
                .set("endpoint", entry.endpoint)
                .set("status", entry.status)
                .set("headers", names);
            list.append(item);
        }
        Json answer = Json::object();
        answer.set("requests", list);
        return ok(answer);
    }
    // A known name with the wrong method ends here too, as a 404 and not a 405.
    return HttpResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("unknown control"));
}

} // namespace velka::sim
