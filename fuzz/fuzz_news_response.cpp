// The theme news answer comes from the network: reading it must never crash or throw,
// whatever the bytes.
#include "services/news_api_service.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto result = velka::services::NewsApiService::readThemeNews(body);
    if (result) {
        qsizetype total = 0;
        for (const auto &item : result.value().data)
            total += item.title.size() + item.stocks.size() + item.relatedThemes.size();
        (void)total;
    }
    return 0;
}
