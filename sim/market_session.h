#pragma once

#include "json_value.h"
#include "market_catalog.h"
#include "seeded_random.h"

#include <QDate>
#include <QHash>
#include <QList>

#include <optional>

namespace velka::sim {

// One stock's day so far. Prices are whole won on the exchange's tick grid.
struct LiveStock {
    const CatalogStock *info = nullptr;
    qint64 prevClose = 0;
    qint64 open = 0;
    qint64 high = 0;
    qint64 low = 0;
    qint64 close = 0;
    qint64 upperLimit = 0; // +30 %
    qint64 lowerLimit = 0; // -30 %
    double amount = 0;     // traded value so far, won
    double dailyAmount = 0;
    double target = 0;  // the log return the walk leans to
    bool surge = false; // traded value far above its usual level
    int catalogIndex = 0;

    double changeRate() const { return (double(close) / double(prevClose) - 1.0) * 100.0; }
};

// One theme as the board shows it; no id for the collection of surging stocks in no theme.
struct BoardTheme {
    std::optional<qint64> id;
    QString name;
    double score = 0;
    QList<const LiveStock *> stocks;
};

// The trading day: every stock of the catalogue walks randomly around a drifting target
// (themes move together), within the ±30 % daily limits. Each step is one board request or
// one feed frame, so the ranking changes as the client watches.
class MarketSession {
public:
    static constexpr int boardThemeLimit = 12;
    static constexpr int stocksPerBoardTheme = 6;
    static constexpr double surgeCollectionMinRate = 10.0;

    MarketSession(quint32 seed, QDate sessionDate);

    void step(int count = 1);
    // 0: the day's own board (themes clearly up, at most boardThemeLimit, then the surging
    // stocks in no theme). Otherwise exactly that many themes, real and made-up, by score.
    void setBoardThemeCount(int count) { boardThemeCount_ = count; }
    QDate sessionDate() const { return sessionDate_; }

    const LiveStock *stock(const QString &code) const;
    // A theme's stocks, highest change first.
    QList<const LiveStock *> themeStocks(const CatalogTheme &theme) const;
    QList<BoardTheme> board() const;

    Json stockJson(const LiveStock &stock) const;
    Json boardThemesJson() const;

    static qint64 tickSize(double price);
    static qint64 roundToTick(double price);

private:
    void stepOnce();

    QDate sessionDate_;
    SeededRandom random_;
    QList<LiveStock> stocks_;
    QHash<QString, int> indexByCode_;
    int steps_ = 0;
    int boardThemeCount_ = 0;
};

// Korea Standard Time: UTC+9 all year, without daylight saving.
constexpr int kstOffset = 9 * 3600;

// Korean exchange days: weekdays other than the fixed public holidays and the year-end close.
bool isTradingDay(QDate date);
QDate latestTradingDayOnOrBefore(QDate date);

} // namespace velka::sim
