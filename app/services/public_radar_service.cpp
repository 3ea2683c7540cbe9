/*
 * Builds the price history request for a stock, sends it without a session and reduces the answer
 * to its rows. The interval text is used twice, first by pricesPath to pick the endpoint and then
 * by rowsFrom to know where that endpoint puts its list, so both must get the same text. Both read
 * it through intervalOf, which keeps their fallback to daily the same.
 */
#include "services/public_radar_service.h"

#include "clock/clock.h"
#include "net/api_client.h"
#include "services/service_json.h"

#include <QUrl>

namespace velka::services {

namespace {

enum class Interval { Daily, Weekly, Monthly };

// The match is case-sensitive: "Weekly" is not "weekly" and falls through to Daily.
Interval intervalOf(const QString &interval) {
    if (interval == QLatin1String("weekly"))
        return Interval::Weekly;
    if (interval == QLatin1String("monthly"))
        return Interval::Monthly;
    return Interval::Daily;
}

// encodeURIComponent: everything but letters, digits and - _ . ! ~ * ' ( ) is escaped.
QString uriComponent(const QString &text) {
    // Letters, digits and - . _ ~ are left alone by Qt already; the second argument adds the rest.
    // A code such as "A/B" becomes "A%2FB" and so stays one path segment.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "!*'()"));
}

// GETs path (starting with "/", may carry a query) and yields the decoded JSON.
void _get(const QString &path, QObject *context, ServiceCallback<nlohmann::json> done,
          std::chrono::milliseconds deadline) {
    // The query list is empty because path already carries its query.
    getServiceJson(
        path, {}, deadline, context,
        [](const net::ApiResponse &response) {
            return QStringLiteral("종목레이더 조회 실패 (") + QString::number(response.status) +
                   u')';
        },
        std::move(done));
}

} // namespace

QString PublicRadarService::pricesPath(const QString &code, const QString &interval,
                                       const QDateTime &nowUtc) {
    const QString base = QStringLiteral("/stocks/") + uriComponent(code);
    switch (intervalOf(interval)) {
    case Interval::Weekly:
        return base + QStringLiteral("/weekly-prices?limit=104");
    case Interval::Monthly:
        return base + QStringLiteral("/monthly-prices?limit=60");
    case Interval::Daily:
        break;
    }
    // Converted first, so the window's end is the UTC date whatever zone nowUtc came in.
    const QDate to = nowUtc.toUTC().date();
    // Same month and day a year earlier; a day the month lacks rolls over (29 February gives
    // 1 March).
    const QDate from = QDate(to.year() - 1, to.month(), 1).addDays(to.day() - 1);
    // For 15 March 2025 this asks from=2024-03-15&to=2025-03-15.
    return base + QStringLiteral("/detail?from=") + from.toString(Qt::ISODate) +
           QStringLiteral("&to=") + to.toString(Qt::ISODate) +
           QStringLiteral("&limit=250&priceBasis=INTEGRATED");
}

// Takes the answer by rvalue because the rows are moved out of it, not copied; the caller must not
// read it afterwards.
ServiceResult<RadarRows> PublicRadarService::rowsFrom(nlohmann::json &&answer,
                                                      const QString &interval) {
    nlohmann::json *list = &answer;
    if (intervalOf(interval) == Interval::Daily) {
        // A daily answer that is no object, or lacks the key, leaves list null and fails below. An
        // empty array is a valid answer and gives no rows.
        list = nullptr;
        if (answer.is_object()) {
            if (const auto it = answer.find("dailyPrices"); it != answer.end())
                list = &*it;
        }
    }
    if (!list || !list->is_array())
        return ServiceError::format(QStringLiteral("Invalid radar prices"));
    RadarRows rows;
    rows.reserve(list->size());
    for (nlohmann::json &element : *list) {
        if (element.is_object())
            rows.push_back(std::move(element));
    }
    return rows;
}

void PublicRadarService::prices(const QString &code, const QString &interval, QObject *context,
                                ServiceCallback<RadarRows> done) {
    // The callback keeps its own copy of interval, since the caller's string may be gone when the
    // answer arrives.
    const QString path = pricesPath(code, interval, clock::currentClock().now().toUTC());
    _get(
        path, context,
        [interval, done = std::move(done)](ServiceResult<nlohmann::json> answer) {
            if (!answer)
                return done(answer.error());
            done(rowsFrom(std::move(answer).value(), interval));
        },
        kRequestDeadline);
}

} // namespace velka::services
