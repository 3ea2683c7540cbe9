#pragma once

#include "models/night_futures.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace velka::clock {
class Clock;
class ClockTimer;
} // namespace velka::clock

namespace velka::desktop::night {

// The night futures page's data: the night session's history and the US indices, fetched
// together every 10 seconds while the window is on screen, each answer checked, the last
// good one of each kept with its own error flag. It draws nothing; the page rebuilds its
// cards from data() on every changed().
class NightFuturesPanel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kPollInterval{10};
    static constexpr std::chrono::seconds kRequestDeadline{8};
    static inline const QString kFuturesPath =
        QStringLiteral("/market-data/kospi200-night-futures/history");
    static inline const QString kIndicesPath = QStringLiteral("/index-data/us-kis");

    // page: whose window decides whether a tick fetches (nothing while it is minimised or
    // hidden, or while the application is). clock: the poll's (the current clock when null).
    explicit NightFuturesPanel(QWidget *page, clock::Clock *clock = nullptr);
    ~NightFuturesPanel() override;

    // The first refresh and the poll; once.
    void start();
    // Both requests at once; a call while one runs does nothing.
    void refresh();

    // Made afresh from the state on every call.
    [[nodiscard]] models::NightFuturesData data() const;
    [[nodiscard]] bool busy() const { return busy_; }

    // Whether a tick may fetch now.
    [[nodiscard]] bool onScreen() const;

signals:
    void changed();

private:
    struct Round;
    void finish(const Round &round);

    QPointer<QWidget> page_;
    clock::Clock *clock_;
    QPointer<clock::ClockTimer> poll_;
    std::optional<models::Json> futures_;
    QList<models::Json> indices_;
    bool loading_ = true;
    bool futuresError_ = false;
    bool indicesError_ = false;
    bool busy_ = false;
};

} // namespace velka::desktop::night
