#pragma once

#include "services/service_result.h"

#include <QByteArray>

#include <nlohmann/json.hpp>

namespace velka::net {
struct ApiResponse;
}

namespace velka::services {

// The JSON value of an answer body, or a decoding error.
ServiceResult<nlohmann::json> jsonFromBody(const QByteArray &body);

// The same for a status 200 answer read as UTF-8 bytes: invalid UTF-8 is its own error.
ServiceResult<nlohmann::json> jsonFromAnswer(const net::ApiResponse &response);

} // namespace velka::services
