#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace velka::net {

// Parses JSON text without throwing; none for anything that is not one complete JSON value.
std::optional<nlohmann::json> parseJson(const QString &text);
std::optional<nlohmann::json> parseJson(const QByteArray &utf8);

// JSON text for a request body.
QByteArray jsonBody(const nlohmann::json &value);

} // namespace velka::net
