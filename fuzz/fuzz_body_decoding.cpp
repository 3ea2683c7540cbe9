// Answer bodies and Content-Type headers come from the network: decoding must never crash,
// and a body it accepts must survive JSON parsing without throwing.
#include "net/body_decoding.h"
#include "net/json_text.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    // First line: the Content-Type header; the rest: the body.
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? QByteArray() : input.left(newline);
    const QByteArray body = newline < 0 ? input : input.mid(newline + 1);
    for (auto reading :
         {velka::net::BodyReading::Utf8Bytes, velka::net::BodyReading::CharsetText}) {
        if (const auto text = velka::net::decodeBody(body, contentType, reading))
            (void)velka::net::parseJson(*text);
    }
    (void)velka::net::charsetOf(contentType);
    return 0;
}
