/*
 * Builds a stock's past candles backwards from its previous close and folds days into weeks or
 * months. daily() takes the finished days from pastDays() and appends a candle made from the live
 * figures; weekly() and monthly() work purely on the list they are given, which must run oldest
 * first. The trading-day list is shared between stocks, while candles are cached by stock and
 * session date, so repeated requests within a session see the same past.
 */
#include "price_history.h"

#include <algorithm>
#include <cmath>

namespace velka::sim {

namespace {

// The tick comes from the unrounded price, and the result is at least one tick. With a tick of
// 100, 70,120 becomes 70,200.
qint64 ceilToTick(double price) {
    const qint64 tick = MarketSession::tickSize(price);
    return qMax<qint64>(tick, qint64(std::ceil(price / double(tick))) * tick);
}

// A price below one tick comes out as 1 instead of 0, so a low stays positive.
qint64 floorToTick(double price) {
    const qint64 tick = MarketSession::tickSize(price);
    return qMax<qint64>(1, qint64(std::floor(price / double(tick))) * tick);
}

template <typename SameBucket>
QList<Candle> aggregate(const QList<Candle> &daily, SameBucket sameBucket) {
    QList<Candle> out;
    for (const Candle &day : daily) {
        // A bucket keeps its first day's date, so each day is compared with the start of the
        // bucket, not with the day before.
        if (out.isEmpty() || !sameBucket(out.last().date, day.date)) {
            out.append(day);
            continue;
        }
        Candle &bucket = out.last();
        bucket.high = qMax(bucket.high, day.high);
        bucket.low = qMin(bucket.low, day.low);
        bucket.close = day.close;
        bucket.volume += day.volume;
        bucket.amount += day.amount;
    }
    return out;
}

} // namespace

const QList<QDate> &PriceHistory::tradingDaysBefore(QDate sessionDate) {
    if (tradingDaysSession_ != sessionDate || tradingDays_.isEmpty()) {
        tradingDays_.clear();
        // Counts trading days, not calendar days; prepending while walking back leaves the list
        // oldest first.
        for (QDate d = sessionDate.addDays(-1); tradingDays_.size() < tradingDaysKept;
             d = d.addDays(-1)) {
            if (isTradingDay(d))
                tradingDays_.prepend(d);
        }
        tradingDaysSession_ = sessionDate;
    }
    return tradingDays_;
}

QList<Candle> PriceHistory::pastDays(const LiveStock &live, QDate sessionDate) {
    const QString key = live.info->code + sessionDate.toString(Qt::ISODate);
    if (const auto it = cache_.constFind(key); it != cache_.constEnd())
        return *it;

    const QList<QDate> &dates = tradingDaysBefore(sessionDate);
    // The draws are taken in a fixed order, so adding or moving one changes the candles generated
    // after it.
    SeededRandom random(seed_, QByteArray("history:") + live.info->code.toLatin1());
    const double base = live.info->basePrice;
    const double sigma = random.uniform(0.018, 0.035);
    QList<Candle> days(dates.size());
    double close = double(live.prevClose);
    for (qsizetype i = dates.size() - 1; i >= 0; --i) {
        // The day's return, leaning back toward the stock's usual level the further back.
        const double r =
            std::clamp(random.normal() * sigma + 0.015 * std::log(close / base), -0.25, 0.25);
        // r is a log return: a close of 10,000 with r = 0.05 gives a previous close of about
        // 9,512. A close above base pushes r up, which pulls earlier prices down toward base.
        const double previousClose = close / std::exp(r);
        Candle &c = days[i];
        c.date = dates[i];
        c.close = MarketSession::roundToTick(close);
        c.open =
            MarketSession::roundToTick(previousClose * std::exp(random.normal() * sigma * 0.35));
        const double top = double(qMax(c.open, c.close));
        const double bottom = double(qMin(c.open, c.close));
        // Rounding outward and then comparing with open and close keeps both inside the high-low
        // range.
        c.high = qMax(c.close, ceilToTick(top * std::exp(std::abs(random.normal()) * sigma * 0.5)));
        c.high = qMax(c.high, c.open);
        c.low =
            qMin(c.close, floorToTick(bottom * std::exp(-std::abs(random.normal()) * sigma * 0.5)));
        c.low = qMin(c.low, c.open);
        // Larger moves trade more: an r of 0.1 in either direction doubles the share count.
        const double shares = live.info->dailyAmountEok * 1e8 / double(c.close) *
                              std::exp(random.normal() * 0.45) * (1.0 + 10.0 * std::abs(r));
        c.volume = qMax<qint64>(1, qint64(shares));
        c.amount = qint64(double(c.volume) * double(c.high + c.low + c.close) / 3.0);
        // The unrounded price is carried on, so tick rounding doesn't build up over the walk.
        close = previousClose;
    }
    cache_.insert(key, days);
    return days;
}

QList<Candle> PriceHistory::daily(const LiveStock &live, QDate sessionDate) {
    QList<Candle> days = pastDays(live, sessionDate);
    Candle today;
    today.date = sessionDate;
    today.open = live.open;
    today.high = live.high;
    today.low = live.low;
    today.close = live.close;
    today.amount = qint64(live.amount);
    // Turns the live amount into shares by the same average price that pastDays() uses to turn
    // volume into amount.
    today.volume =
        qMax<qint64>(0, qint64(live.amount / (double(live.high + live.low + live.close) / 3.0)));
    days.append(today);
    return days;
}

QList<Candle> PriceHistory::weekly(const QList<Candle> &daily) {
    return aggregate(daily, [](QDate a, QDate b) {
        int yearA = 0;
        int yearB = 0;
        // The year returned with the week number can differ from the calendar year: 30 December
        // 2024 and 2 January 2025 share week 1 of 2025.
        const int weekA = a.weekNumber(&yearA);
        const int weekB = b.weekNumber(&yearB);
        return weekA == weekB && yearA == yearB;
    });
}

QList<Candle> PriceHistory::monthly(const QList<Candle> &daily) {
    return aggregate(
        daily, [](QDate a, QDate b) { return a.year() == b.year() && a.month() == b.month(); });
}

} // namespace velka::sim
