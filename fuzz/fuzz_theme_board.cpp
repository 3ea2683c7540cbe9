// Theme board answers and the stock lists of one theme come from the network: the strict
// readers, and the time reader behind their "asOf", must reject bad input without crashing or
// throwing.
#include "net/iso_date_time.h"
#include "services/theme_board_service.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    using velka::services::ThemeBoardService;
    if (const auto board = ThemeBoardService::readBoard(body); board.ok()) {
        for (const auto &theme : board.value().themes) {
            for (const auto &stock : theme.stocks)
                (void)stock.themeLabel();
        }
    }
    (void)ThemeBoardService::readThemeStocks(body);
    (void)velka::net::parseIsoDateTime(QString::fromUtf8(body));
    return 0;
}
