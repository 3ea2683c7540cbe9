#pragma once

#include "services/service_result.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

namespace velka::net {
struct ApiResponse;
}

namespace velka::services {

// The JSON value of an answer body, or a decoding error.
ServiceResult<nlohmann::json> jsonFromBody(const QByteArray &body);

// The same for a status 200 answer read as UTF-8 bytes: invalid UTF-8 is its own error.
ServiceResult<nlohmann::json> jsonFromAnswer(const net::ApiResponse &response);

// An anonymous GET to the service whose answer must be status 200 with a JSON body. Any other
// status fails with the message statusMessage gives for it.
void getServiceJson(const QString &path, const QList<QPair<QString, QString>> &query,
                    std::optional<std::chrono::milliseconds> deadline, QObject *context,
                    std::function<QString(const net::ApiResponse &)> statusMessage,
                    ServiceCallback<nlohmann::json> done);

} // namespace velka::services
