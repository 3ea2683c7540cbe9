/*
 * Polls two service endpoints and keeps the latest valid answer of each. start() fetches at once
 * and sets a timer whose ticks call refresh(); the two replies meet in a shared Round, and the
 * second to arrive runs finish(), which updates the state and emits changed(). Receivers then read
 * that state through data().
 */
#include "desktop/night/night_futures_panel.h"

#include "clock/clock.h"
#include "net/api_client.h"
#include "services/service_json.h"

#include <QGuiApplication>
#include <QWidget>

#include <memory>

namespace velka::desktop::night {

// The two answers of one refresh; none for a failure of any kind.
struct NightFuturesPanel::Round {
    // One per fetch() call in refresh(); a higher count would never reach finish().
    int pending = 2;
    std::optional<models::Json> futures;
    std::optional<models::Json> indices;
};

NightFuturesPanel::NightFuturesPanel(QWidget *page, clock::Clock *clock)
    : QObject(page), page_(page), clock_(clock != nullptr ? clock : &clock::currentClock()) {}

NightFuturesPanel::~NightFuturesPanel() {
    if (poll_)
        poll_->stop();
}

void NightFuturesPanel::start() {
    if (poll_)
        return;
    // Skips the onScreen() check, so the first requests go out even if the window is not visible
    // yet.
    refresh();
    poll_ = clock_->every(kPollInterval, this, [this] {
        if (onScreen())
            refresh();
    });
}

bool NightFuturesPanel::onScreen() const {
    const Qt::ApplicationState state = QGuiApplication::applicationState();
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
        return false;
    // Desktop platforms report a minimised window only on the window itself.
    const QWidget *window = page_ != nullptr ? page_->window() : nullptr;
    return window != nullptr && window->isVisible() && !window->isMinimized();
}

void NightFuturesPanel::refresh() {
    if (busy_)
        return;
    // Cleared only in finish(), so both requests must report back, failed or not, before another
    // refresh can start.
    busy_ = true;
    auto round = std::make_shared<Round>();
    const auto fetch = [this, round](const QString &path,
                                     std::optional<models::Json> Round::*slot) {
        // The panel is the requests' context: once it is gone, no answer is seen.
        services::getServiceJson(
            path, {}, std::chrono::milliseconds(kRequestDeadline), this,
            [](const net::ApiResponse &) { return QString(); },
            [this, round, slot](services::ServiceResult<nlohmann::json> result) {
                if (result.ok())
                    (*round).*slot = std::move(result.value());
                // A failed reply counts too and leaves its slot empty: pending still goes 2, 1, 0,
                // and the other answer is used.
                if (--round->pending == 0)
                    finish(*round);
            });
    };
    fetch(kFuturesPath, &Round::futures);
    fetch(kIndicesPath, &Round::indices);
}

void NightFuturesPanel::finish(const Round &round) {
    if (round.futures && models::night::isValidFutures(*round.futures)) {
        futures_ = round.futures;
        futuresError_ = false;
    } else {
        // futures_ stays as it was, so data() gets the older answer along with the error flag.
        futuresError_ = true;
    }
    if (round.indices && models::night::isValidIndices(*round.indices)) {
        indices_ = models::night::indexObjects(*round.indices);
        indicesError_ = false;
    } else {
        indicesError_ = true;
    }
    loading_ = false;
    // Cleared before the signal, so a directly connected slot can call refresh() and start a new
    // round.
    busy_ = false;
    emit changed();
}

models::NightFuturesData NightFuturesPanel::data() const {
    return models::NightFuturesData::from(futures_, indices_, loading_, futuresError_,
                                          indicesError_);
}

} // namespace velka::desktop::night
