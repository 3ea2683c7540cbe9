// Theme board answers (and the stock lists of one theme, which share the stock shape) come
// from the network: the strict readers must reject bad input without crashing or throwing.
#include "models/desktop_theme.h"
#include "net/json_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto json = velka::net::parseJson(body);
    if (!json)
        return 0;
    if (const auto board = velka::models::ThemeBoard::fromJson(*json)) {
        for (const auto &theme : board->themes) {
            for (const auto &stock : theme.stocks)
                (void)stock.themeLabel();
        }
    }
    if (json->is_object()) {
        if (const auto stocks = json->find("stocks"); stocks != json->end())
            (void)velka::models::DesktopStock::listFromJson(*stocks);
    }
    return 0;
}
