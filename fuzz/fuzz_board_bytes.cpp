// The board, a theme's stocks and the feed frame are read straight from their bytes by a token
// reader of our own. It must accept exactly the text the JSON parser accepts and give the same
// records as the reader of a parsed document, or a malformed answer would be read differently
// on the two paths the service keeps.
#include "models/desktop_theme.h"
#include "models/realtime_message.h"
#include "net/json_text.h"

#include <cstdint>
#include <cstdlib>

namespace {

using velka::models::ThemeBoard;
using velka::models::ThemeStocks;

bool sameRecord(const std::optional<ThemeBoard> &a, const std::optional<ThemeBoard> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->themes == b->themes && a->asOfText == b->asOfText);
}

bool sameRecord(const std::optional<ThemeStocks> &a, const std::optional<ThemeStocks> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->stocks == b->stocks && a->asOfText == b->asOfText);
}

template <typename Record> void compare(const QByteArray &bytes) {
    const auto parsed = velka::net::parseJson(bytes);
    const auto reading = Record::fromUtf8(bytes);
    if (reading.wellFormed != parsed.has_value())
        std::abort();
    if (parsed && !sameRecord(reading.record, Record::fromJson(*parsed)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    compare<ThemeBoard>(bytes);
    compare<ThemeStocks>(bytes);
    // The feed frame has no document reader left; it may read only what the parser accepts.
    if (velka::models::RealtimeMessage::fromUtf8(bytes) && !velka::net::parseJson(bytes))
        std::abort();
    return 0;
}
