#include "services/json_answer.h"

#include "net/api_request.h"
#include "net/json_text.h"

namespace velka::services {

ServiceResult<nlohmann::json> jsonFromBody(const QByteArray &body) {
    auto value = net::parseJson(body);
    if (!value)
        return ServiceError::decoding(QStringLiteral("Response body is not valid JSON"));
    return std::move(*value);
}

ServiceResult<nlohmann::json> jsonFromAnswer(const net::ApiResponse &response) {
    if (!response.text)
        return ServiceError::decoding(QStringLiteral("Response body is not valid UTF-8"));
    // The text is known to be valid; parse the original bytes rather than converting back.
    return jsonFromBody(response.body);
}

} // namespace velka::services
