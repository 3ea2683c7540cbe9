#pragma once

#include "json_value.h"
#include "sim_server.h"

#include <QDateTime>
#include <QHash>
#include <QList>

namespace velka::sim {

struct NightPoint {
    QDateTime minute;   // the snapshot's minute, KST
    QDateTime tradedAt; // the minute's last trade, KST
    double price = 0;
};

// The KOSPI 200 night futures session (18:00 to 05:00 KST after every trading day) minute by
// minute, and the last close of the US indices as the KIS feed reports them.
class NightMarket {
public:
    explicit NightMarket(quint32 seed) : seed_(seed) {}

    // The session under way at now, or the last one when none is.
    static QPair<QDateTime, QDateTime> sessionAt(const QDateTime &now);

    Json history(const QDateTime &now, NightFuturesMode mode);
    Json usIndices(const QDateTime &now) const;

private:
    struct Session {
        double previousClose = 0;
        QList<NightPoint> points; // the whole session
    };
    const Session &session(const QDateTime &start);

    quint32 seed_;
    QHash<qint64, Session> sessions_;
};

QString kstIso(const QDateTime &time, bool millis = false);

} // namespace velka::sim
