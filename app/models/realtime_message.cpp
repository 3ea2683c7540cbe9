#include "models/realtime_message.h"

#include "models/json_record_reading.h"
#include "models/json_text_tokens.h"
#include "net/iso_date_time.h"

namespace velka::models {

namespace {

std::optional<RealtimeMessage> readMessage(JsonTextTokens &in) {
    RealtimeMessage message;
    std::optional<QList<DesktopTheme>> themes;
    std::optional<QString> asOfText;
    const bool object = reading::members(in, in.next(), [&](std::string_view key, JsonToken value) {
        if (key == "themes") {
            themes = DesktopTheme::listFromTokens(in, value);
        } else if (key == "marketOpen") {
            message.marketOpen = reading::literalTrue(in, value);
        } else if (key == "source") {
            message.live = value == JsonToken::String && in.text() == "live";
            in.skip(value);
        } else if (key == "asOf") {
            asOfText = reading::textFormOrNone(in, value);
        } else {
            in.skip(value);
        }
    });
    if (!object || !themes)
        return std::nullopt;
    message.themes = std::move(*themes);
    // As the board reads it: through its text form, so a number or a stray value gives none.
    if (asOfText)
        message.asOf = net::parseIsoDateTime(*asOfText);
    return message;
}

} // namespace

std::optional<RealtimeMessage> RealtimeMessage::fromUtf8(QByteArrayView utf8) {
    // Not throwing: a bad frame is dropped, never allowed to end the connection's handler.
    return readWholeText<RealtimeMessage>(utf8, readMessage).record;
}

std::optional<RealtimeMessage> RealtimeMessage::fromText(const QString &text) {
    return fromUtf8(text.toUtf8());
}

} // namespace velka::models
