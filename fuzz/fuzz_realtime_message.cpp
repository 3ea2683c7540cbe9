// Realtime feed frames come from the network: the reader must reject bad input without
// crashing or throwing, whether it is handed the frame's bytes or its text.
#include "models/realtime_message.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    using velka::models::RealtimeMessage;
    if (const auto message = RealtimeMessage::fromUtf8(bytes)) {
        for (const auto &theme : message->themes) {
            for (const auto &stock : theme.stocks)
                (void)stock.themeLabel();
        }
    }
    // What a socket delivers: the bytes as text, invalid sequences replaced.
    (void)RealtimeMessage::fromText(QString::fromUtf8(bytes));
    return 0;
}
