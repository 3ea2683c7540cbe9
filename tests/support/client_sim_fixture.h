#pragma once

// For the client's tests against velka-sim: the simulator on a free loopback port with the
// deployment settings pointing the client at it. Needs velka_core and velka_sim; the contract
// tests of the simulator itself use SimContractFixture (sim_contract_fixture.h) instead.

#include "await_callback.h"
#include "clock/clock.h"
#include "config/desktop_env.h"
#include "console_log.h"
#include "models/app_update.h"
#include "models/desktop_theme.h"
#include "net/api_client.h"
#include "net/json_text.h"
#include "services/theme_board_service.h"
#include "sim_server.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// A token source that always gives token (none: no stored session), as a signed-in screen gets
// it from the session store.
inline velka::services::TokenSource fixedToken(std::optional<QString> token) {
    return [token](QObject *, std::function<void(std::optional<QString>)> done) { done(token); };
}

// The simulator as the client's service.
class ClientSimFixture {
public:
    static constexpr char kApiKey[] = "sim-test-key";

    // Starts the simulator and loads settings that name its address and kApiKey, followed by
    // extraSettings (more "KEY=value" lines). Console lines go nowhere until stop(). Without a
    // clock of the test's own, the simulator reads the client's clock, so both sides agree on
    // the day: a test on a manual clock gets the same answers on every day it runs.
    bool start(velka::sim::SimOptions options = {}, const QString &extraSettings = {}) {
        velka::setConsoleSink([](const QString &) {});
        options.logRequests = false;
        if (!options.clock)
            options.clock = [] { return velka::clock::currentClock().now(); };
        options.apiKey = QString::fromLatin1(kApiKey);
        sim = std::make_unique<velka::sim::SimServer>();
        if (!sim->start(options)) {
            qWarning("velka-sim did not start: %s", qPrintable(sim->errorString()));
            return false;
        }
        loadSettings(extraSettings);
        return true;
    }

    // Settings that name the simulator's address and kApiKey, then extraSettings.
    void loadSettings(const QString &extraSettings = {}) const {
        velka::config::DesktopEnv::loadFromText("API_BASE_URL=" + sim->baseUrl() +
                                                "\nAPI_KEY=" + kApiKey + u'\n' + extraSettings);
    }

    // The update the simulator offers, as a manifest read at its first location gives it.
    velka::models::AppUpdate offeredUpdate() const {
        return {sim->updateLocations().value(0), sim->offeredVersion(), sim->updateArchiveName(),
                QString::fromLatin1(
                    QCryptographicHash::hash(sim->updateArchive(), QCryptographicHash::Sha256)
                        .toHex())};
    }

    // The settings lines that point the update check at the simulator's two locations.
    QString updateSettings() const {
        const QStringList locations = sim->updateLocations();
        return "UPDATE_BASE_URL_1=" + locations.value(0) +
               "\nUPDATE_BASE_URL_2=" + locations.value(1) + u'\n';
    }

    void stop() {
        sim.reset();
        velka::setConsoleSink({});
    }

    // Sets a fault (see SimServer::setFault); an empty one sets nothing.
    bool fault(const QString &endpoint, const QString &faultText) {
        QString error;
        if (faultText.isEmpty())
            return true;
        if (!sim->setFault(endpoint, faultText, &error)) {
            qWarning("bad fault %s: %s", qPrintable(faultText), qPrintable(error));
            return false;
        }
        return true;
    }

    // The board of leading themes as the client fetches it with token, the limit the board
    // page gives it; none when no report came.
    std::optional<velka::net::ApiResponse> board(const QString &token) {
        velka::net::ApiRequest request;
        request.path = QStringLiteral("/desktop/theme-leaders");
        request.headers = velka::net::authenticatedHeaders(token);
        request.deadline = std::chrono::seconds(20);
        return velka::test::awaitOnce<velka::net::ApiResponse>([&](auto done) {
            velka::net::ApiClient::shared().send(request, nullptr, std::move(done));
        });
    }

    // The live board's themes for a fresh session of email, read with the client's strict
    // readers (which checks them against the service's own shapes); empty when any step fails.
    QList<velka::models::DesktopTheme> boardThemes(const QString &email) {
        const auto response = board(sim->issueSessionToken(email));
        if (!response || !response->hasStatus(200))
            return {};
        const auto json = velka::net::parseJson(response->body);
        const auto parsed = json ? velka::models::ThemeBoard::fromJson(*json) : std::nullopt;
        if (!parsed || !parsed->asOfText)
            return {};
        return parsed->themes;
    }

    std::unique_ptr<velka::sim::SimServer> sim;
};
