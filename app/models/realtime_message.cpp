#include "models/realtime_message.h"

#include "net/iso_date_time.h"

namespace velka::models {

std::optional<RealtimeMessage> RealtimeMessage::fromUtf8(QByteArrayView utf8) {
    // The parser takes a NUL for the end of the input and would accept whatever follows it;
    // JSON text never holds a raw NUL.
    if (utf8.contains('\0'))
        return std::nullopt;
    // Not throwing: a bad frame is dropped, never allowed to end the connection's handler.
    const Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    const auto themes = value.find("themes");
    if (themes == value.end())
        return std::nullopt;
    auto list = DesktopTheme::listFromJson(*themes);
    if (!list)
        return std::nullopt;

    RealtimeMessage message;
    message.themes = std::move(*list);
    const auto open = value.find("marketOpen");
    message.marketOpen = open != value.end() && open->is_boolean() && open->get<bool>();
    const auto source = value.find("source");
    message.live = source != value.end() && source->is_string() &&
                   source->get_ref<const std::string &>() == "live";
    // As the board reads it: through its text form, so a number or a stray value gives none.
    if (const Json *asOf = member(value, "asOf"))
        message.asOf = net::parseIsoDateTime(textForm(*asOf));
    return message;
}

std::optional<RealtimeMessage> RealtimeMessage::fromText(const QString &text) {
    return fromUtf8(text.toUtf8());
}

} // namespace velka::models
