#pragma once

#include "models/desktop_theme.h"
#include "models/news_records.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <chrono>
#include <functional>
#include <optional>

namespace velka::clock {
class Clock;
}

namespace velka::services {

// The newest headline of each theme on a board, fetched at most once per 55 seconds per
// theme. Listeners connect to changed().
class ThemeNews : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kMinimumInterval{55};
    static constexpr std::chrono::seconds kFetchLimit{20};

    // clock: the time source for the interval rule and the fetch limit (the current clock
    // when null).
    explicit ThemeNews(clock::Clock *clock = nullptr, QObject *parent = nullptr);

    // Present once a fetch for the theme succeeded: its first item, or none when the theme
    // had no news.
    const QHash<qint64, std::optional<models::NewsData>> &headlines() const { return headlines_; }
    // Themes whose latest fetch failed; a failed refresh keeps the earlier headline.
    const QSet<qint64> &failed() const { return failed_; }
    // When the latest fetch for each theme was started (local time).
    const QHash<qint64, QDateTime> &lastRequested() const { return lastRequested_; }
    bool disposed() const { return disposed_; }

    // Starts one fetch per theme that is due; done runs when all of them have finished (on
    // the next turn of the event loop when none was due), never inside this call, and not at
    // all once this object is gone. Never fails: each fetch records its own outcome.
    void load(const QList<models::DesktopTheme> &themes, std::function<void()> done = {});

    // Releases the listeners; fetches still running only update the maps when they finish.
    void dispose();

signals:
    void changed();

private:
    void finishFetch(qint64 themeId, std::optional<std::optional<models::NewsData>> headline);

    clock::Clock *clock_;
    QHash<qint64, std::optional<models::NewsData>> headlines_;
    QSet<qint64> failed_;
    QHash<qint64, QDateTime> lastRequested_;
    bool disposed_ = false;
};

} // namespace velka::services
