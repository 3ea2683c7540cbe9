/*
 * Builds JSON values and writes them as compact text without spaces. set() and append() grow a
 * value in place, and toText() walks the tree depth first, with each nested value adding to the
 * same buffer. Arrays and objects sit behind shared pointers, so a copied Json shares its items
 * with the original and a change through one shows in the other.
 */
#include "json_value.h"

#include <charconv>
#include <cmath>

namespace velka::sim {

namespace {

// Works on UTF-8 bytes. The bytes of a non-ASCII character are all 0x80 or above, so they match no
// case and go out unescaped.
void writeString(QByteArray &out, const QString &text) {
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void writeReal(QByteArray &out, double value) {
    if (!std::isfinite(value)) { // JSON has no infinity; a server would send null
        out += "null";
        return;
    }
    char buffer[64];
    // Gives the shortest digits that read back as the same double, without a terminating zero, so
    // the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray text(buffer, result.ptr - buffer);
    // 12.0 comes out of to_chars as "12" and needs the ".0" to stay a real; 1e21 comes out as
    // "1e+21" and is left alone.
    if (!text.contains('.') && !text.contains('e') && !text.contains('E'))
        text += ".0";
    out += text;
}

} // namespace

// A value that is not an object yet becomes an empty one first, and what it held is lost. The
// search for the key is linear, which suits small objects.
Json &Json::set(const QString &key, Json value) {
    if (!isObject())
        value_ = std::make_shared<Object>();
    auto &members = *std::get<std::shared_ptr<Object>>(value_);
    for (auto &member : members) {
        if (member.first == key) {
            member.second = std::move(value);
            return *this;
        }
    }
    members.append({key, std::move(value)});
    return *this;
}

// As with set(), anything other than an array is replaced by an empty array before the item goes
// in.
Json &Json::append(Json value) {
    if (!isArray())
        value_ = std::make_shared<Array>();
    std::get<std::shared_ptr<Array>>(value_)->append(std::move(value));
    return *this;
}

// Counts items or members; null and plain values, strings included, give 0.
int Json::size() const {
    if (isArray())
        return int(std::get<std::shared_ptr<Array>>(value_)->size());
    if (isObject())
        return int(std::get<std::shared_ptr<Object>>(value_)->size());
    return 0;
}

QByteArray Json::toText() const {
    QByteArray out;
    write(out);
    return out;
}

void Json::write(QByteArray &out) const {
    if (std::holds_alternative<std::monostate>(value_)) {
        out += "null";
    } else if (const bool *b = std::get_if<bool>(&value_)) {
        out += *b ? "true" : "false";
    } else if (const qint64 *i = std::get_if<qint64>(&value_)) {
        out += QByteArray::number(*i);
    } else if (const double *d = std::get_if<double>(&value_)) {
        writeReal(out, *d);
    } else if (const QString *s = std::get_if<QString>(&value_)) {
        writeString(out, *s);
    } else if (const auto *a = std::get_if<std::shared_ptr<Array>>(&value_)) {
        out += '[';
        bool first = true;
        for (const Json &item : **a) {
            if (!first)
                out += ',';
            first = false;
            item.write(out);
        }
        out += ']';
    } else if (const auto *o = std::get_if<std::shared_ptr<Object>>(&value_)) {
        out += '{';
        bool first = true;
        for (const auto &[key, value] : **o) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            value.write(out);
        }
        out += '}';
    }
}

// Rounds the value but does not pad its text: 362.449 with two decimals goes through 36244.9 and
// 36245 to 362.45, while 3.50 is written as 3.5. Halves round away from zero.
Json fixedReal(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return Json(std::round(value * scale) / scale);
}

} // namespace velka::sim
