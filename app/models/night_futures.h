#pragma once

#include "models/json_value_reading.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace velka::models {

// One minute of the KOSPI 200 night session.
struct NightFuturePoint {
    QDateTime snapshotMinute;
    double price = 0;
    std::optional<QString> tradedAt;  // the time of the last trade, as its text form
    std::optional<double> change;     // points against the previous session's close
    std::optional<double> changeRate; // the same in percent
};

// The night session's answer ("status", "points", "sessionStart", "sessionEnd") and the US
// indices, as the night futures page reads them.
namespace night {

// A JSON number as a real; anything else through its text form; none when that is not a
// finite number or the value is missing.
std::optional<double> number(const Json *value);
// An ISO 8601 time from the value's text form; none when missing or not a time.
std::optional<QDateTime> dateTime(const Json *value);

// An object whose "status" is "READY", "EMPTY" or "UNCONFIGURED" and whose "points" is an
// array.
bool isValidFutures(const Json &answer);
// An array holding, for each of "US500", "IXIC" and "DJI", an object from "KIS" whose
// "index_value" is above 0.
bool isValidIndices(const Json &answer);
// The object elements of a valid index answer, in order.
QList<Json> indexObjects(const Json &answer);

// The points of a futures answer in its order; elements that are not objects or lack a
// minute or a price are skipped.
QList<NightFuturePoint> points(const Json &futures);

// One index cell: the first object from "KIS" with code, its value and its rate through
// their text forms.
struct IndexQuote {
    std::optional<double> value;
    std::optional<double> changeRate;
};
IndexQuote indexQuote(const QList<Json> &indices, const QString &code);

} // namespace night

// What the night futures page shows, made afresh from the panel's state on every redraw.
struct NightFuturesData {
    QList<NightFuturePoint> points;
    std::optional<QDateTime> sessionStart;
    std::optional<QDateTime> sessionEnd;
    std::optional<QString> status;
    QList<Json> indices;
    bool loading = true;
    bool futuresError = false;
    bool indicesError = false;

    // From the last valid futures answer (none yet: no points, no times, no status).
    static NightFuturesData from(const std::optional<Json> &futures, const QList<Json> &indices,
                                 bool loading, bool futuresError, bool indicesError);
};

} // namespace velka::models
