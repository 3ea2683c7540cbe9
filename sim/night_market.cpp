/*
 * Produces the night futures chart and the US index list from a seed and the current time. For the
 * chart, sessionAt() picks the session, session() generates its whole price path once and caches
 * it, and history() reveals only the part that has already happened. Repeated requests therefore
 * extend the same curve instead of redrawing it. The index list is computed afresh on each call,
 * but seeded by index and trading day, so it stays the same until the day changes.
 */
#include "night_market.h"

#include "market_session.h"
#include "seeded_random.h"

#include <QTimeZone>

#include <cmath>

namespace velka::sim {

namespace {

const QTimeZone kst(kstOffset);

// Snaps to the nearest multiple of step: 350.13 with step 0.05 becomes 350.15.
double roundTo(double value, double step) {
    return std::round(value / step) * step;
}

} // namespace

QString kstIso(const QDateTime &time, bool millis) {
    return time.toOffsetFromUtc(kstOffset).toString(millis ? Qt::ISODateWithMs : Qt::ISODate);
}

// Finds the latest session that has started, open or not. Saturday 02:00 falls in Friday's
// session, which runs from 18:00 to 05:00, and Monday 17:00 still gives Friday's.
QPair<QDateTime, QDateTime> NightMarket::sessionAt(const QDateTime &now) {
    const QDateTime local = now.toOffsetFromUtc(kstOffset);
    QDate day = local.date();
    for (int i = 0; i < 14; ++i, day = day.addDays(-1)) {
        const QDateTime start(day, QTime(18, 0), kst);
        if (isTradingDay(day) && start <= local)
            return {start, start.addSecs(11 * 3600)};
    }
    // Reached when none of the 14 days searched fits; it uses the day before them without checking
    // that it trades.
    const QDateTime start(day, QTime(18, 0), kst);
    return {start, start.addSecs(11 * 3600)};
}

const NightMarket::Session &NightMarket::session(const QDateTime &start) {
    // Epoch seconds identify the start whatever time zone the QDateTime carries.
    const qint64 key = start.toSecsSinceEpoch();
    if (const auto it = sessions_.constFind(key); it != sessions_.constEnd())
        return *it;
    SeededRandom random(seed_,
                        QByteArray("night:") + start.date().toString(Qt::ISODate).toLatin1());
    Session session;
    session.previousClose = roundTo(350.0 + random.uniform(-15.0, 15.0), 0.05);
    double price = roundTo(session.previousClose + random.normal() * 0.8, 0.05);
    for (int minute = 0; minute < 11 * 60; ++minute) {
        // The price moves before the no-trade check, so a skipped minute leaves a gap in the
        // points but not in the walk.
        price = roundTo(price + random.normal() * 0.18, 0.05);
        if (random.chance(0.02))
            continue; // no trade in this minute
        NightPoint point;
        point.minute = start.addSecs(minute * 60);
        // Stays below 60 seconds, so the trade falls inside its own minute.
        point.tradedAt = point.minute.addMSecs(random.bounded(0, 59000));
        point.price = price;
        session.points.append(point);
    }
    return *sessions_.insert(key, session);
}

// Session times are sent in every mode. Auto without a finished minute reports EMPTY, just like a
// mode that is neither Auto nor Unconfigured.
Json NightMarket::history(const QDateTime &now, NightFuturesMode mode) {
    const auto [start, end] = sessionAt(now);
    Json points = Json::array();
    QString status = QStringLiteral("EMPTY");
    if (mode == NightFuturesMode::Unconfigured) {
        status = QStringLiteral("UNCONFIGURED");
    } else if (mode == NightFuturesMode::Auto) {
        const Session &s = session(start);
        // Points are in time order, so the first unfinished minute ends the loop. At 18:03:30 the
        // latest that can appear is 18:02.
        for (const NightPoint &point : s.points) {
            // A minute is stored once it has ended.
            if (point.minute.addSecs(60) > now)
                break;
            const double change = point.price - s.previousClose;
            Json entry = Json::object();
            entry.set("snapshotMinute", kstIso(point.minute))
                .set("price", fixedReal(point.price, 2))
                .set("tradedAt", kstIso(point.tradedAt, true))
                .set("change", fixedReal(change, 2))
                .set("changeRate", fixedReal(change / s.previousClose * 100.0, 2));
            points.append(entry);
        }
        if (points.size() > 0)
            status = QStringLiteral("READY");
    }
    Json body = Json::object();
    body.set("status", status)
        .set("symbol", "A01609")
        .set("name", "코스피200 야간선물")
        .set("sessionStart", kstIso(start))
        .set("sessionEnd", kstIso(end))
        .set("points", points);
    return body;
}

Json NightMarket::usIndices(const QDateTime &now) const {
    // The last US close: a weekday session that ended by 06:00 KST the next morning.
    const QDateTime local = now.toOffsetFromUtc(kstOffset);
    // Before 06:00 yesterday's US session does not count as closed yet: Wednesday 05:00 gives
    // Monday, Wednesday 07:00 gives Tuesday. Weekend days then fall back to Friday.
    QDate day = local.date().addDays(local.time() < QTime(6, 0) ? -2 : -1);
    while (day.dayOfWeek() >= 6)
        day = day.addDays(-1);
    struct Index {
        const char *code;
        const char *name;
        double base;
    };
    static const Index indices[] = {{"US500", "S&P 500", 5300.0},
                                    {"IXIC", "NASDAQ Composite", 16900.0},
                                    {"DJI", "Dow Jones Industrial Average", 39000.0},
                                    {"SOX", "PHLX Semiconductor", 4900.0}};
    Json list = Json::array();
    // A slow wave of up to 3 % either way, shared by all the indices so that their levels drift
    // together from day to day.
    const double drift = std::sin(double(day.toJulianDay()) / 17.0) * 0.03;
    for (const Index &index : indices) {
        SeededRandom random(seed_,
                            QByteArray("us:") + index.code + day.toString(Qt::ISODate).toLatin1());
        const double value =
            roundTo(index.base * (1.0 + drift) * (1.0 + random.normal() * 0.004), 0.01);
        const double rate = roundTo(random.normal() * 0.8, 0.01);
        // Derived from value and rate so the three fields agree: 5300 at +1 % implies a previous
        // 5247.52 and a change of 52.48.
        const double change = roundTo(value - value / (1.0 + rate / 100.0), 0.01);
        Json entry = Json::object();
        // The trade date is the US session's day, while the update time is the following morning
        // in KST.
        entry.set("index_code", index.code)
            .set("index_name", index.name)
            .set("source_provider", "KIS")
            .set("index_value", fixedReal(value, 2))
            .set("change_value", fixedReal(change, 2))
            .set("change_rate", fixedReal(rate, 2))
            .set("trade_date", day.toString(Qt::ISODate))
            .set("updated_at", kstIso(QDateTime(day.addDays(1), QTime(6, 5), kst)));
        list.append(entry);
    }
    return list;
}

} // namespace velka::sim
