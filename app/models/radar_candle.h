#pragma once

#include "models/json_value_reading.h"

#include <QString>

#include <optional>

namespace velka::models {

// One validated trading day, week or month of the radar price chart.
struct RadarCandle {
    QString date; // yyyy-MM-dd, so dates compare correctly as text
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
    std::optional<QString> amount; // traded value in won as sent; may exceed 64 bits

    // None when the row fails any check: a date shorter than 10 characters, a missing,
    // unparseable or non-finite price or volume, open or low not above 0, high below open or
    // close, low above open or close, a negative volume.
    static std::optional<RadarCandle> fromJson(const Json &row);
};

} // namespace velka::models
