#pragma once

#include "models/desktop_theme.h"

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What is worth a desktop alert when the board moves: plain functions of two boards, so that
// every rule can be read in a table.
namespace velka::desktop::alerts {

enum class AlertKind {
    LimitUp = 0x1,      // a stock reaches the daily-limit box
    Surge = 0x2,        // a stock gains the "급증" badge
    StarredTheme = 0x4, // a starred theme enters the board or rises into its top 3
    TopThree = 0x8,     // any theme enters the top 3
};
Q_DECLARE_FLAGS(AlertKinds, AlertKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(AlertKinds)

inline constexpr AlertKinds kDefaultAlertKinds = AlertKind::LimitUp;
inline constexpr int kTopRanks = 3;

// One board as it arrived. before is none for the first board since sign-in, a (re)connection
// or a snapshot: that board is the state, not a change.
struct BoardUpdate {
    std::optional<QList<models::DesktopTheme>> before;
    QList<models::DesktopTheme> after;
    bool marketOpen = true;
};

struct AlertContext {
    QSet<qint64> starred;
    AlertKinds enabled = kDefaultAlertKinds;
    QSet<QString> alreadyAlerted; // keys of today's alerts
    int stocksPerCard = 4;        // the card's average covers its shown rows
};

struct Alert {
    AlertKind kind = AlertKind::LimitUp;
    QString key; // one per stock (or theme) and kind: "1:005930", "4:t42"
    std::optional<qint64> themeId;
    QString themeName;
    QStringList codesOnCard; // the stocks the theme's card shows, marked in its panel
    QString title;           // the stock's or the theme's name
    QString body;            // the fact and the rate

    bool operator==(const Alert &other) const = default;
};

// The alerts of one board change, by rank and then stock order; none for a first board or a
// snapshot, none for a key already alerted today, and each key once.
QList<Alert> findAlerts(const BoardUpdate &update, const AlertContext &context);

// The trading day of a moment: its date in Korea (UTC+9 all year).
QDate tradingDay(const QDateTime &moment);

// Whether text is an alert key as findAlerts makes them.
bool isAlertKey(const QString &text);

// At most one notification per gap; what comes in between waits and goes out together as the
// first of them "외 N건".
class AlertPacer {
public:
    static constexpr std::chrono::seconds kGap{5};

    struct Batch {
        Alert first;
        int more = 0;
    };

    void add(const QList<Alert> &alerts);
    // The waiting alerts as one batch when the gap since the last one has passed; none
    // otherwise.
    std::optional<Batch> take(const QDateTime &now);
    // When the waiting alerts may go; none when nothing waits or they may go at once.
    [[nodiscard]] std::optional<QDateTime> due() const;
    [[nodiscard]] bool waiting() const { return !pending_.isEmpty(); }

    // "종목명 외 3건" for a batch of four.
    static QString batchTitle(const Batch &batch);

private:
    QList<Alert> pending_;
    std::optional<QDateTime> lastShown_;
};

} // namespace velka::desktop::alerts
