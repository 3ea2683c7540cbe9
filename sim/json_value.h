#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <variant>

namespace velka::sim {

// A JSON value written exactly as built: object keys keep their order, and an integer is
// written as an integer while a real always carries a fraction or exponent (12.0, not 12),
// so the client's readers meet both forms as a real server sends them.
class Json {
public:
    using Array = QList<Json>;
    using Object = QList<QPair<QString, Json>>;

    Json() = default; // null
    Json(std::nullptr_t) {}
    Json(bool value) : value_(value) {}
    Json(int value) : value_(qint64(value)) {}
    Json(qint64 value) : value_(value) {}
    Json(double value) : value_(value) {}
    Json(const char *text) : value_(QString::fromUtf8(text)) {}
    Json(const QString &text) : value_(text) {}
    Json(Array items) : value_(std::make_shared<Array>(std::move(items))) {}
    Json(Object members) : value_(std::make_shared<Object>(std::move(members))) {}

    static Json array() { return Json(Array{}); }
    static Json object() { return Json(Object{}); }

    bool isObject() const { return std::holds_alternative<std::shared_ptr<Object>>(value_); }
    bool isArray() const { return std::holds_alternative<std::shared_ptr<Array>>(value_); }

    // Builders for objects and arrays; a member set twice keeps its first place.
    Json &set(const QString &key, Json value);
    Json &append(Json value);
    int size() const;

    QByteArray toText() const;

private:
    void write(QByteArray &out) const;

    std::variant<std::monostate, bool, qint64, double, QString, std::shared_ptr<Array>,
                 std::shared_ptr<Object>>
        value_;
};

// A real written with a fixed number of decimals (prices 362.45, rates 3.50), still as a real.
Json fixedReal(double value, int decimals);

} // namespace velka::sim
