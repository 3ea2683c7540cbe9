#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velka::net {

// How an endpoint turns its answer's bytes into text.
enum class BodyReading {
    Utf8Bytes,   // the bytes as UTF-8, whatever the Content-Type says
    CharsetText, // the charset the Content-Type names when known; UTF-8 for application/json
                 // without one; ISO-8859-1 otherwise
};

// The charset parameter of a Content-Type value, lower-cased and unquoted, or empty.
QString charsetOf(const QByteArray &contentType);

// The body as text, or none when its bytes are not valid in the chosen encoding, a sequence
// cut off at the end included.
std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType,
                                  BodyReading reading);

} // namespace velka::net
