#pragma once

#include "services/service_result.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <vector>

namespace velka::services {

// Rows of a price history, JSON objects in the order the service gave them.
using RadarRows = std::vector<nlohmann::json>;

struct RadarRequestOptions {
    std::chrono::milliseconds deadline{15000};
};

// A stock's daily, weekly or monthly price history from the service, anonymously.
class PublicRadarService {
public:
    // interval: "daily", "weekly" or "monthly"; anything else is asked for as daily. Fails
    // with "종목레이더 조회 실패 (<status>)" for a status other than 200 and with
    // "Invalid radar prices" when the answer holds no list of rows. done runs once, unless
    // context is destroyed first.
    static void prices(const QString &code, const QString &interval, QObject *context,
                       ServiceCallback<RadarRows> done, const RadarRequestOptions &options = {});

    // The request path for code and interval; the daily window ends on nowUtc's date.
    static QString pricesPath(const QString &code, const QString &interval,
                              const QDateTime &nowUtc);

    // The rows of a decoded answer: a daily answer holds them under "dailyPrices", the others
    // are the list itself. Elements that are not objects are dropped.
    static ServiceResult<RadarRows> rowsFrom(nlohmann::json &&answer, const QString &interval);

    // GETs path (starting with "/", may carry a query) and yields the decoded JSON.
    static void _get(const QString &path, QObject *context, ServiceCallback<nlohmann::json> done,
                     std::chrono::milliseconds deadline);
};

} // namespace velka::services
