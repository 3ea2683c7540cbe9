#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <optional>
#include <string_view>

// Small pieces the record readers share. None of them throws, whatever the input.
namespace velka::models {

using Json = nlohmann::json;

// The value under key when object is a JSON object holding it with a non-null value.
const Json *member(const Json &object, std::string_view key);
// The first of keys whose value is present and not null.
const Json *firstMember(const Json &object, std::initializer_list<std::string_view> keys);

// A JSON string unchanged; a number or boolean as its literal text (12, 2.5, true); null as
// the empty text; an object or array as compact JSON.
QString textForm(const Json &value);
inline QString textForm(const Json *value) {
    return value ? textForm(*value) : QString();
}

// An optional sign and decimal digits, nothing else; none when malformed or out of range.
std::optional<qint64> parseDecimalInteger(std::string_view text);

// A decimal floating-point literal (sign, digits with an optional fraction, optional
// exponent); surrounding white space only when allowed. Out-of-range magnitudes give
// infinity or zero, as a double parser would.
std::optional<double> parseDecimalReal(std::string_view text, bool allowSurroundingSpace);

// Truncation toward zero that saturates instead of overflowing.
qint64 truncateToInt64(double value);

// The value of a JSON number as a double; none for any other kind.
std::optional<double> numberValue(const Json &value);

// A JSON integer that fits a signed 64-bit integer; none for anything else, reals included.
std::optional<qint64> integerValue(const Json &value);

} // namespace velka::models
