/*
 * Looks up members of parsed JSON and converts JSON values or plain text into QString, 64-bit
 * integers and doubles. The lookups return pointers into the caller's object, so those pointers
 * last only as long as that object stays alive and unchanged. Their results feed the conversions,
 * which signal unusable input with an empty text or an empty optional. No state is kept between
 * calls.
 */
#include "models/json_value_reading.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace velka::models {

namespace {

QString fromStdString(const std::string &text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Serialising recurses, so very deep values are not turned into text.
constexpr int kMaxTextFormDepth = 128;

// Uses its own stack instead of recursion, so measuring a very deep value cannot exhaust the call
// stack. The root counts as level 1 and scalars add none: [[1]] exceeds a limit of 1 but not a
// limit of 2.
bool nestsDeeperThan(const Json &root, int limit) {
    std::vector<std::pair<const Json *, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        // Copied out, because pop_back destroys the stored pair.
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        if (depth > limit)
            return true;
        for (const Json &child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

// Spelled out rather than using std::isspace, which depends on the locale and is undefined for
// negative char values.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

const Json *member(const Json &object, std::string_view key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A null does not end the search: for {"a": null, "b": 1} and the keys a, b the result is the 1.
const Json *firstMember(const Json &object, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) {
        if (const Json *value = member(object, key))
            return value;
    }
    return nullptr;
}

QString textForm(const Json &value) {
    switch (value.type()) {
    case Json::value_t::string:
        return fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return fromStdString(value.dump());
    case Json::value_t::object:
    case Json::value_t::array:
        // Depth 128 is still written out; from 129 on the text is empty.
        if (nestsDeeperThan(value, kMaxTextFormDepth))
            return {};
        // With the replace handler, invalid UTF-8 inside a string becomes U+FFFD; the default
        // handler would throw.
        return fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return {};
}

std::optional<qint64> parseDecimalInteger(std::string_view text) {
    std::size_t digitsStart = 0;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        digitsStart = 1;
    // Rejects the empty text and a lone sign, which also makes the later text.front() valid.
    if (digitsStart == text.size())
        return std::nullopt;
    // Needed although from_chars parses too: for "+-5" the plus is stepped over below, and
    // from_chars would then accept -5.
    for (std::size_t i = digitsStart; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
    }
    // from_chars takes a minus sign but no plus sign.
    const char *first = text.data() + (text.front() == '+' ? 1 : 0);
    const char *last = text.data() + text.size();
    qint64 value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Overflow ends here: "9223372036854775808" gives none, while "-9223372036854775808" still
    // fits.
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Works in two passes: a scan checks the shape and counts digits, then from_chars computes the
// value. The counts matter only when from_chars reports a result out of range.
std::optional<double> parseDecimalReal(std::string_view text, bool allowSurroundingSpace) {
    if (allowSurroundingSpace) {
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        while (!text.empty() && isSpace(text.back()))
            text.remove_suffix(1);
    }
    // Check the literal's shape ourselves: from_chars also takes inf, nan and hex forms.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t mantissaStart = i;
    std::size_t integerDigits = 0;
    std::size_t significantIntegerDigits = 0;
    // Leading zeros count as digits but not as significant ones: "007" has three integer digits,
    // one of them significant.
    while (i < text.size() && isDigit(text[i])) {
        if (significantIntegerDigits || text[i] != '0')
            ++significantIntegerDigits;
        ++integerDigits;
        ++i;
    }
    std::size_t fractionDigits = 0;
    std::size_t leadingFractionZeros = 0;
    bool fractionNonZero = false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            if (!fractionNonZero && text[i] == '0')
                ++leadingFractionZeros;
            else
                fractionNonZero = true;
            ++fractionDigits;
            ++i;
        }
    }
    // One digit on either side of the point is enough, so "1." and ".5" pass while "." does not.
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;
    qint64 exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        const std::size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i])) {
            // Stops growing once it reaches a billion, so it stays below ten billion and cannot
            // overflow; further digits are still consumed.
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (i == exponentStart)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    // Starts after the sign, since from_chars refuses a plus; a minus is applied to the result
    // instead.
    const char *first = text.data() + mantissaStart;
    const char *last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    if (error == std::errc() && end == last)
        return negative ? -value : value;
    if (error != std::errc::result_out_of_range)
        return std::nullopt;
    // Out of range: decide between overflow and underflow from the decimal magnitude.
    const qint64 magnitude = significantIntegerDigits > 0
                                 ? static_cast<qint64>(significantIntegerDigits) - 1 + exponent
                                 : -static_cast<qint64>(leadingFractionZeros) - 1 + exponent;
    // The magnitude is the power of ten of the first significant digit. "12e400" gives 2 - 1 + 400
    // = 401, hence infinity; "0.001e-400" gives -2 - 1 - 400 = -403, hence zero.
    const double limit = magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -limit : limit;
}

qint64 truncateToInt64(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    // The bound is 2^63 because a double holds it exactly, unlike the largest qint64. Casting a
    // value at or above it would be undefined.
    if (value >= kLimit)
        return std::numeric_limits<qint64>::max();
    if (value <= -kLimit)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
std::optional<double> numberValue(const Json &value) {
    switch (value.type()) {
    case Json::value_t::number_integer:
        return static_cast<double>(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return value.get<double>();
    default:
        return std::nullopt;
    }
}

std::optional<qint64> integerValue(const Json &value) {
    // Tested first because is_number_integer is also true for unsigned numbers, and reading a
    // large one as signed would change its value.
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(unsignedValue);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return std::nullopt;
}

} // namespace velka::models
