/*
 * Validates the night futures and US index answers and turns them into typed values for the page.
 * The two isValid checks judge an answer as a whole, while the readers below them skip an element
 * or leave a field empty when it does not parse. NightFuturesData::from joins the readers' results
 * with the caller's flags. Nothing is kept between calls.
 */
#include "models/night_futures.h"

#include "net/iso_date_time.h"

#include <cmath>

namespace velka::models {

namespace night {

namespace {

const QStringList kStatuses = {QStringLiteral("READY"), QStringLiteral("EMPTY"),
                               QStringLiteral("UNCONFIGURED")};
const QStringList kIndexCodes = {QStringLiteral("US500"), QStringLiteral("IXIC"),
                                 QStringLiteral("DJI")};

// Both isValidIndices and indexQuote pick their objects through this test, so an object from
// another provider is passed over even when its code matches.
bool fromKis(const Json &object, const QString &code) {
    return textForm(member(object, "index_code")) == code &&
           textForm(member(object, "source_provider")) == QLatin1String("KIS");
}

// A real from the value's text form, as the index cells read theirs.
std::optional<double> textNumber(const Json *value) {
    if (value == nullptr)
        return std::nullopt;
    const std::string text = textForm(*value).toStdString();
    const std::optional<double> parsed = parseDecimalReal(text, true);
    // Infinity and NaN count as no number, so callers need not test for them.
    if (!parsed || !std::isfinite(*parsed))
        return std::nullopt;
    return parsed;
}

} // namespace

std::optional<double> number(const Json *value) {
    if (value == nullptr || value->is_null())
        return std::nullopt;
    // A JSON number is settled here, finite or none. Other kinds, such as the string "412.35", go
    // on to textNumber.
    if (const std::optional<double> plain = numberValue(*value))
        return std::isfinite(*plain) ? plain : std::nullopt;
    return textNumber(value);
}

std::optional<QDateTime> dateTime(const Json *value) {
    // A JSON null stops here, so its text form never reaches the time parser.
    if (value == nullptr || value->is_null())
        return std::nullopt;
    return net::parseIsoDateTime(textForm(*value));
}

bool isValidFutures(const Json &answer) {
    if (!answer.is_object())
        return false;
    const Json *status = member(answer, "status");
    const Json *points = member(answer, "points");
    // The null tests must come before the dereferences. An empty points array passes, and its
    // elements are not looked at here because points() drops the unusable ones.
    return status != nullptr && status->is_string() && kStatuses.contains(textForm(*status)) &&
           points != nullptr && points->is_array();
}

bool isValidIndices(const Json &answer) {
    if (!answer.is_array())
        return false;
    // One code without a usable object fails the whole answer. With US500 and IXIC above 0 but DJI
    // at 0, the third pass leaves found false.
    for (const QString &code : kIndexCodes) {
        bool found = false;
        for (const Json &element : answer) {
            if (element.is_object() && fromKis(element, code)) {
                const std::optional<double> value = number(member(element, "index_value"));
                // The "found ||" keeps an earlier hit when a later object with the same code has
                // no positive value.
                found = found || (value && *value > 0);
            }
        }
        if (!found)
            return false;
    }
    return true;
}

QList<Json> indexObjects(const Json &answer) {
    QList<Json> objects;
    if (!answer.is_array())
        return objects;
    for (const Json &element : answer) {
        if (element.is_object())
            objects.append(element);
    }
    return objects;
}

QList<NightFuturePoint> points(const Json &futures) {
    QList<NightFuturePoint> points;
    const Json *list = member(futures, "points");
    if (list == nullptr || !list->is_array())
        return points;
    for (const Json &element : *list) {
        if (!element.is_object())
            continue;
        const std::optional<QDateTime> minute = dateTime(member(element, "snapshotMinute"));
        const std::optional<double> price = number(member(element, "price"));
        // Only the minute and the price are required. The fields below may stay empty without
        // costing the point.
        if (!minute || !price)
            continue;
        NightFuturePoint point;
        point.snapshotMinute = *minute;
        point.price = *price;
        if (const Json *traded = member(element, "tradedAt"))
            point.tradedAt = textForm(*traded);
        point.change = number(member(element, "change"));
        point.changeRate = number(member(element, "changeRate"));
        points.append(point);
    }
    return points;
}

IndexQuote indexQuote(const QList<Json> &indices, const QString &code) {
    for (const Json &object : indices) {
        // The first match ends the search even if its fields do not parse; the cell is then empty.
        if (fromKis(object, code))
            return {textNumber(member(object, "index_value")),
                    textNumber(member(object, "change_rate"))};
    }
    return {};
}

} // namespace night

NightFuturesData NightFuturesData::from(const std::optional<Json> &futures,
                                        const QList<Json> &indices, bool loading, bool futuresError,
                                        bool indicesError) {
    NightFuturesData data;
    // Without an answer the fields keep their defaults. The error flags do not clear anything, so
    // futuresError can be true beside points read from an answer.
    if (futures) {
        data.points = night::points(*futures);
        data.sessionStart = night::dateTime(member(*futures, "sessionStart"));
        data.sessionEnd = night::dateTime(member(*futures, "sessionEnd"));
        if (const Json *status = member(*futures, "status"))
            data.status = textForm(*status);
    }
    data.indices = indices;
    data.loading = loading;
    data.futuresError = futuresError;
    data.indicesError = indicesError;
    return data;
}

} // namespace velka::models
