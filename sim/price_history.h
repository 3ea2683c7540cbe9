#pragma once

#include "market_session.h"

#include <QDate>
#include <QHash>
#include <QList>

namespace velka::sim {

struct Candle {
    QDate date; // the period's first trading day
    qint64 open = 0;
    qint64 high = 0;
    qint64 low = 0;
    qint64 close = 0;
    qint64 volume = 0;
    qint64 amount = 0;
};

// Five years of daily candles per stock, walked backwards from the session's previous close
// so that they meet today's live candle; weeks and months are built from the days, so the
// three intervals always agree.
class PriceHistory {
public:
    static constexpr int tradingDaysKept = 1300;

    explicit PriceHistory(quint32 seed) : seed_(seed) {}

    // Oldest first, ending with the session's live candle.
    QList<Candle> daily(const LiveStock &live, QDate sessionDate);

    static QList<Candle> weekly(const QList<Candle> &daily);
    static QList<Candle> monthly(const QList<Candle> &daily);

private:
    QList<Candle> pastDays(const LiveStock &live, QDate sessionDate);
    // The trading days before the session, oldest first; the same for every stock.
    const QList<QDate> &tradingDaysBefore(QDate sessionDate);

    quint32 seed_;
    QDate tradingDaysSession_;
    QList<QDate> tradingDays_;
    QHash<QString, QList<Candle>> cache_;
};

} // namespace velka::sim
