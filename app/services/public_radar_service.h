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

// A stock's daily, weekly or monthly price history from the service, anonymously.
class PublicRadarService {
public:
    // interval: "daily", "weekly" or "monthly"; anything else is asked for as daily. Fails
    // with "종목레이더 조회 실패 (<status>)" for a status other than 200 and with
    // "Invalid radar prices" when the answer holds no list of rows. done runs once, unless
    // context is destroyed first.
    static void prices(const QString &code, const QString &interval, QObject *context,
                       ServiceCallback<RadarRows> done);

    // For the whole request; past it the operation fails as timed out.
    static constexpr std::chrono::seconds kRequestDeadline{15};

    // The request path for code and interval; the daily window ends on nowUtc's date.
    static QString pricesPath(const QString &code, const QString &interval,
                              const QDateTime &nowUtc);

    // The rows of a decoded answer: a daily answer holds them under "dailyPrices", the others
    // are the list itself. Elements that are not objects are dropped.
    static ServiceResult<RadarRows> rowsFrom(nlohmann::json &&answer, const QString &interval);
};

} // namespace velka::services
