/*
 * Turns one JSON row into a price candle, or into nothing when a check fails. The five numbers are
 * read first, then tested for presence, finiteness and their relations, and the candle is filled
 * only after the last test.
 */
#include "models/radar_candle.h"

#include <algorithm>
#include <cmath>

namespace velka::models {

namespace {

// A JSON number as is; a text as a decimal literal. The text of any other kind (true, an
// object, an array) never parses, so those give nothing.
std::optional<double> priceValue(const Json &row, std::string_view key) {
    const Json *value = member(row, key);
    if (!value)
        return std::nullopt;
    if (const auto number = numberValue(*value))
        return number;
    if (value->is_string())
        return parseDecimalReal(value->get_ref<const std::string &>(), true);
    return std::nullopt;
}

} // namespace

std::optional<RadarCandle> RadarCandle::fromJson(const Json &row) {
    const QString date = textForm(member(row, "date"));
    // The order here is fixed by the indexes 0 to 4 used below.
    const std::optional<double> values[] = {
        priceValue(row, "open"),  priceValue(row, "high"),   priceValue(row, "low"),
        priceValue(row, "close"), priceValue(row, "volume"),
    };

    if (date.size() < 10)
        return std::nullopt;
    for (const auto &value : values) {
        if (!value)
            return std::nullopt;
    }
    // This must precede the comparisons: each comparison with NaN is false, so NaN would pass them
    // all.
    for (const auto &value : values) {
        if (!std::isfinite(*value))
            return std::nullopt;
    }
    const double open = *values[0];
    const double high = *values[1];
    const double low = *values[2];
    const double close = *values[3];
    const double volume = *values[4];
    // Close and high need no test of their own, since the next two checks keep them at or above
    // low.
    if (open <= 0 || low <= 0)
        return std::nullopt;
    // With open 100, close 104 and high 103, the larger is 104 and the row is refused.
    if (high < std::max(open, close))
        return std::nullopt;
    if (low > std::min(open, close))
        return std::nullopt;
    if (volume < 0)
        return std::nullopt;

    RadarCandle candle;
    candle.date = date.left(10);
    candle.open = open;
    candle.high = high;
    candle.low = low;
    candle.close = close;
    candle.volume = volume;
    if (const Json *amount = member(row, "amount"))
        candle.amount = textForm(*amount);
    return candle;
}

} // namespace velka::models
