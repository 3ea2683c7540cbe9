/*
 * Turns a response body into text, or into nothing when the bytes are invalid for the chosen
 * encoding. decodeBody picks the encoding from the reading rule, then the charset parameter, then
 * the media type, and decodeStrict does the conversion. No state is kept between calls.
 */
#include "net/body_decoding.h"

#include <QList>
#include <QStringDecoder>
#include <QStringView>

namespace velka::net {

namespace {

enum class Encoding { Utf8, Utf16, Utf16LE, Utf16BE, Utf32, Utf32LE, Utf32BE, Latin1 };

// Compares exactly against lower-case names, which works because charsetOf has already lowered its
// result. An unlisted name gives none, and decodeBody then uses Latin-1.
std::optional<Encoding> knownEncoding(const QString &charset) {
    static const struct {
        const char *name;
        Encoding encoding;
    } table[] = {
        {"utf-8", Encoding::Utf8},        {"utf8", Encoding::Utf8},
        {"utf-16", Encoding::Utf16},      {"utf-16le", Encoding::Utf16LE},
        {"utf-16be", Encoding::Utf16BE},  {"utf-32", Encoding::Utf32},
        {"utf-32le", Encoding::Utf32LE},  {"utf-32be", Encoding::Utf32BE},
        {"iso-8859-1", Encoding::Latin1}, {"iso_8859-1", Encoding::Latin1},
        {"latin1", Encoding::Latin1},     {"l1", Encoding::Latin1},
        {"us-ascii", Encoding::Latin1},   {"ascii", Encoding::Latin1},
    };
    for (const auto &entry : table) {
        if (charset == QLatin1String(entry.name))
            return entry.encoding;
    }
    return std::nullopt;
}

QStringConverter::Encoding toQt(Encoding e) {
    switch (e) {
    case Encoding::Utf8:
        return QStringConverter::Utf8;
    case Encoding::Utf16:
        return QStringConverter::Utf16;
    case Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case Encoding::Utf32:
        return QStringConverter::Utf32;
    case Encoding::Utf32LE:
        return QStringConverter::Utf32LE;
    case Encoding::Utf32BE:
        return QStringConverter::Utf32BE;
    case Encoding::Latin1:
        return QStringConverter::Latin1;
    }
    return QStringConverter::Latin1;
}

// The size that a body's length must be a multiple of. A UTF-16 body of 5 bytes leaves 5 % 2 = 1
// and is refused by decodeStrict.
qsizetype codeUnitBytes(Encoding e) {
    switch (e) {
    case Encoding::Utf16:
    case Encoding::Utf16LE:
    case Encoding::Utf16BE:
        return 2;
    case Encoding::Utf32:
    case Encoding::Utf32LE:
    case Encoding::Utf32BE:
        return 4;
    case Encoding::Utf8:
    case Encoding::Latin1:
        break;
    }
    return 1;
}

std::optional<QString> decodeStrict(const QByteArray &body, Encoding encoding) {
    // Each byte maps to one character in Latin-1, so this branch cannot fail.
    if (encoding == Encoding::Latin1)
        return QString::fromLatin1(body);
    // Qt replaces a part of a UTF-16 or UTF-32 unit at the end without reporting an error.
    if (body.size() % codeUnitBytes(encoding) != 0)
        return std::nullopt;
    // Stateless: a stateful decoder keeps an unfinished sequence at the end for a next call
    // that never comes, and reports no error for it.
    QStringDecoder decoder(toQt(encoding), QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    // The UTF-16 decoder passes surrogates through unchecked, half a pair cut off at the end
    // included.
    if (decoder.hasError() || !QStringView(text).isValidUtf16())
        return std::nullopt;
    return text;
}

QString mediaTypeOf(const QByteArray &contentType) {
    const qsizetype semicolon = contentType.indexOf(';');
    return QString::fromLatin1(semicolon < 0 ? contentType : contentType.left(semicolon))
        .trimmed()
        .toLower();
}

} // namespace

QString charsetOf(const QByteArray &contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Starts at 1 because part 0 is the media type. The first charset parameter decides, and later
    // ones are not read.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // The size test keeps a lone quote, which both starts and ends the value, from giving a
        // negative length. From text/html; Charset="UTF-8" the result is utf-8.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return QString::fromLatin1(value).trimmed().toLower();
    }
    return {};
}

std::optional<QString> decodeBody(const QByteArray &body, const QByteArray &contentType,
                                  BodyReading reading) {
    // The content type is ignored under this rule, even when it names another charset.
    if (reading == BodyReading::Utf8Bytes)
        return decodeStrict(body, Encoding::Utf8);

    const QString charset = charsetOf(contentType);
    // A named charset outranks the media type, so application/json; charset=latin1 is read as
    // Latin-1.
    if (!charset.isEmpty()) {
        if (const auto encoding = knownEncoding(charset))
            return decodeStrict(body, *encoding);
        return decodeStrict(body, Encoding::Latin1);
    }
    // Without a charset, JSON is read as UTF-8 and can fail on invalid bytes. Other types, or a
    // missing header, fall to Latin-1 and always give text.
    if (mediaTypeOf(contentType) == QLatin1String("application/json"))
        return decodeStrict(body, Encoding::Utf8);
    return decodeStrict(body, Encoding::Latin1);
}

} // namespace velka::net
