/*
 * Fetches the first news item of each due theme and records the outcomes by theme id. load stamps
 * the due themes and starts their fetches; each ends once, by answer, failure or time limit, in
 * its settle lambda. That calls finishFetch to update the maps and emit changed, and the last one
 * runs the caller's callback. The stamp is set at the start, so a failed fetch waits out the
 * interval too.
 */
#include "services/theme_news.h"

#include "clock/clock.h"
#include "services/news_api_service.h"

#include <QTimer>

#include <memory>

namespace velka::services {

ThemeNews::ThemeNews(clock::Clock *clock, QObject *parent)
    : QObject(parent), clock_(clock ? clock : &clock::currentClock()) {}

void ThemeNews::load(const QList<models::DesktopTheme> &themes, std::function<void()> done) {
    const QDateTime now = clock_->now();
    QList<qint64> due;
    for (const models::DesktopTheme &theme : themes) {
        if (!theme.themeId)
            continue;
        const qint64 id = *theme.themeId;
        const auto last = lastRequested_.constFind(id);
        // With the 55 second interval, a theme requested at 12:00:00 is skipped at 12:00:54 and
        // due again at 12:00:55.
        if (last == lastRequested_.cend() || last->secsTo(now) >= kMinimumInterval.count())
            due.append(id);
    }
    // All at once before any request starts, so an overlapping load skips these themes.
    for (qint64 id : due)
        lastRequested_.insert(id, now);

    if (due.isEmpty()) {
        // Later, as when fetches run: a caller may still be setting up when load returns.
        if (done)
            QTimer::singleShot(0, this, std::move(done));
        return;
    }

    auto remaining = std::make_shared<qsizetype>(due.size());
    auto allDone = std::make_shared<std::function<void()>>(std::move(done));
    for (qint64 id : due) {
        // One object per fetch: deleting it cancels the request and its time limit.
        auto *fetch = new QObject(this);
        // The time limit and the answer can both call settle; the first one wins, so remaining is
        // lowered once per fetch.
        auto settled = std::make_shared<bool>(false);
        auto settle = [this, id, fetch, settled, remaining,
                       allDone](std::optional<std::optional<models::NewsData>> headline) {
            if (*settled)
                return;
            *settled = true;
            // Deletion is deferred because settle runs inside a callback tied to fetch.
            fetch->deleteLater();
            finishFetch(id, std::move(headline));
            if (--*remaining == 0 && *allDone)
                (*allDone)();
        };
        clock_->singleShot(kFetchLimit, fetch, [settle] { settle(std::nullopt); });
        NewsApiService::getThemeNews(
            id, 1, fetch, [settle](ServiceResult<models::NewsResponse> result) {
                if (!result)
                    return settle(std::nullopt);
                auto &items = result.value().data;
                settle(items.isEmpty() ? std::optional<models::NewsData>()
                                       : std::optional<models::NewsData>(items.takeFirst()));
            });
    }
}

// The outer optional says whether the fetch succeeded, the inner one whether there was an item:
// nullopt marks a failure, a present but empty value a theme without news.
void ThemeNews::finishFetch(qint64 themeId,
                            std::optional<std::optional<models::NewsData>> headline) {
    if (headline) {
        headlines_.insert(themeId, std::move(*headline));
        failed_.remove(themeId);
    } else {
        failed_.insert(themeId);
    }
    if (!disposed_)
        emit changed();
}

void ThemeNews::dispose() {
    // The flag also silences listeners that connect after this call, which the disconnect alone
    // would miss.
    disposed_ = true;
    disconnect(this, &ThemeNews::changed, nullptr, nullptr);
}

} // namespace velka::services
