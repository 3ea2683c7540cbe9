// Price history answers come from the network. The first byte picks the interval the answer
// is read for ("0" daily, "1" weekly, "2" monthly); the rest is the body. Unwrapping and every
// candle check must hold on any input, and the traded value (an integer of any size, as text)
// must always format.
#include "desktop/chart/radar_chart_rules.h"
#include "models/radar_candle.h"
#include "net/json_text.h"
#include "services/public_radar_service.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    static const QString intervals[] = {QStringLiteral("daily"), QStringLiteral("weekly"),
                                        QStringLiteral("monthly")};
    const QString &interval = intervals[data[0] % 3];
    const QByteArray body(reinterpret_cast<const char *>(data + 1),
                          static_cast<qsizetype>(size - 1));
    auto json = velka::net::parseJson(body);
    if (!json)
        return 0;
    auto rows = velka::services::PublicRadarService::rowsFrom(std::move(*json), interval);
    if (!rows)
        return 0;
    for (const auto &row : rows.value()) {
        if (const auto candle = velka::models::RadarCandle::fromJson(row)) {
            // What the chart relies on for every candle it is given.
            if (candle->date.size() != 10 || !(candle->open > 0) || !(candle->low > 0) ||
                candle->high < candle->open || candle->high < candle->close ||
                candle->low > candle->open || candle->low > candle->close || candle->volume < 0)
                std::abort();
            const QString amount = velka::desktop::chart::formatAmount(candle->amount);
            if (!amount.endsWith(QStringLiteral("억 원")) && amount != QStringLiteral("미제공"))
                std::abort();
        }
    }
    return 0;
}
