#include "net/json_text.h"

namespace velka::net {

std::optional<nlohmann::json> parseJson(const QByteArray &utf8) {
    // The parser stops at a NUL and would accept whatever garbage follows it; JSON text never
    // holds a raw NUL.
    if (utf8.contains('\0'))
        return std::nullopt;
    auto value = nlohmann::json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

std::optional<nlohmann::json> parseJson(const QString &text) {
    return parseJson(text.toUtf8());
}

QByteArray jsonBody(const nlohmann::json &value) {
    // Replace rather than throw on text that is not valid UTF-8.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace velka::net
