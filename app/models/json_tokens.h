#pragma once

#include <QString>
#include <QtGlobal>

#include <limits>
#include <optional>
#include <string_view>

// The tokens the record readers pull, whether from JSON text or from an already parsed value.
namespace velka::models {

enum class JsonToken : quint8 {
    ObjectStart,
    ObjectEnd,
    ArrayStart,
    ArrayEnd,
    Key,
    String,
    Number,
    True,
    False,
    Null,
    End,   // the whole value has been read
    Error, // not JSON; every later token is Error too
};

// A JSON number in the three kinds a parsed value keeps: an integer literal that fits 64 bits
// signed (negative) or unsigned (not negative); anything else as a double.
struct JsonNumber {
    enum class Kind : quint8 { Integer, Unsigned, Real };
    Kind kind = Kind::Integer;
    qint64 integer = 0;
    quint64 unsignedValue = 0;
    double real = 0;

    double toDouble() const {
        switch (kind) {
        case Kind::Integer:
            return static_cast<double>(integer);
        case Kind::Unsigned:
            return static_cast<double>(unsignedValue);
        case Kind::Real:
            break;
        }
        return real;
    }

    // Only an integer literal that fits a signed 64-bit integer; reals never.
    std::optional<qint64> toInt64() const {
        if (kind == Kind::Integer)
            return integer;
        if (kind == Kind::Unsigned && unsignedValue <= quint64(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(unsignedValue);
        return std::nullopt;
    }
};

// What a token reader tells of the token just read.
class JsonTokenValue {
public:
    // The Key or String, unescaped.
    std::string_view text() const { return text_; }
    // The Number.
    const JsonNumber &number() const { return number_; }
    // text() as a QString.
    QString string() const {
        return QString::fromUtf8(text_.data(), static_cast<qsizetype>(text_.size()));
    }

protected:
    std::string_view text_;
    JsonNumber number_;
};

} // namespace velka::models
