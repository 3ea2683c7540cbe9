/*
 * Checks how the bytes of a body become text under two BodyReading modes. Utf8Bytes ignores the
 * content type and demands UTF-8. CharsetText follows the charset parameter, and without one takes
 * UTF-8 for JSON and Latin-1 for other or missing types. Each row hands decodeBody one body and
 * one header, and an empty optional stands for bytes that are not complete, valid text.
 */
#include "net/body_decoding.h"

#include <QTest>

using velka::net::BodyReading;

// Columns made with addColumn need their types known to Qt's meta-type system.
Q_DECLARE_METATYPE(BodyReading)
Q_DECLARE_METATYPE(std::optional<QString>)

class BodyDecodingTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<BodyReading>("reading");
        QTest::addColumn<std::optional<QString>>("expected");

        const QByteArray korean = QStringLiteral("테마").toUtf8();
        // Latin-1 maps each byte to one character, so the six UTF-8 bytes of "테마" become six
        // characters. That text in a result proves which decoder ran.
        const QString latin1Korean = QString::fromLatin1(korean);
        // Gives each row the exact column type, since the table does not convert a plain QString
        // to an optional.
        const auto text = [](const QString &s) { return std::optional<QString>(s); };

        QTest::newRow("bytes: UTF-8 whatever the header says")
            << korean << QByteArray("text/plain; charset=iso-8859-1") << BodyReading::Utf8Bytes
            << text("테마");
        // 0xFF cannot occur anywhere in UTF-8.
        QTest::newRow("bytes: invalid UTF-8 fails")
            << QByteArray("\xff\xfe{") << QByteArray("application/json") << BodyReading::Utf8Bytes
            << std::optional<QString>();
        QTest::newRow("charset: json without charset is UTF-8")
            << korean << QByteArray("application/json") << BodyReading::CharsetText << text("테마");
        QTest::newRow("charset: named utf-8, quoted and upper case")
            << korean << QByteArray("text/html; Charset=\"UTF-8\"") << BodyReading::CharsetText
            << text("테마");
        QTest::newRow("charset: named latin-1 wins over json")
            << korean << QByteArray("application/json; charset=ISO-8859-1")
            << BodyReading::CharsetText << text(latin1Korean);
        // Latin-1 has a character for every byte, so an unknown charset still gives text instead
        // of a failure.
        QTest::newRow("charset: unknown charset reads as latin-1")
            << korean << QByteArray("application/json; charset=x-klingon")
            << BodyReading::CharsetText << text(latin1Korean);
        QTest::newRow("charset: other type without charset is latin-1")
            << korean << QByteArray("text/plain") << BodyReading::CharsetText << text(latin1Korean);
        QTest::newRow("charset: no content type is latin-1")
            << korean << QByteArray() << BodyReading::CharsetText << text(latin1Korean);
        QTest::newRow("charset: json type is case-insensitive")
            << korean << QByteArray("Application/JSON ; foo=bar") << BodyReading::CharsetText
            << text("테마");
        // 0xC3 opens a two-byte sequence, but 0x28 is "(" and no continuation byte.
        QTest::newRow("charset: declared UTF-8 but invalid bytes fails")
            << QByteArray("\xc3\x28") << QByteArray("application/json; charset=utf-8")
            << BodyReading::CharsetText << std::optional<QString>();

        // A body cut off inside a character is not valid, however the rest reads.
        const QByteArray cutKorean = korean.left(korean.size() - 1); // "테" and 2 of 3 bytes
        // The rocket takes four bytes in UTF-8, and only the first two are kept.
        const QByteArray cutEmoji = QByteArray("[\"") + QStringLiteral("🚀").toUtf8().left(2);
        const auto none = std::optional<QString>();
        QTest::newRow("bytes: ends inside a three-byte sequence")
            << cutKorean << QByteArray("application/json") << BodyReading::Utf8Bytes << none;
        // 0xED announces three bytes, and the body ends right after it.
        QTest::newRow("bytes: ends after one byte of a three-byte sequence")
            << QByteArray("{\"a\":\"\xed") << QByteArray() << BodyReading::Utf8Bytes << none;
        QTest::newRow("bytes: ends inside a four-byte sequence")
            << cutEmoji << QByteArray("application/json") << BodyReading::Utf8Bytes << none;
        QTest::newRow("charset: json without charset ends inside a sequence")
            << cutKorean << QByteArray("application/json") << BodyReading::CharsetText << none;
        QTest::newRow("charset: named utf-8 ends inside a sequence")
            << cutEmoji << QByteArray("text/plain; charset=utf-8") << BodyReading::CharsetText
            << none;
        // The length is given because the literal contains NUL bytes, where a plain C string would
        // end. Four bytes make "{" and "}", and the fifth is half a code unit.
        QTest::newRow("charset: utf-16le with an odd byte at the end")
            << QByteArray("{\0}\0\x5c", 5) << QByteArray("application/json; charset=utf-16le")
            << BodyReading::CharsetText << none;
        // Read as little-endian, 3D D8 is 0xD83D, a high surrogate whose low half never comes.
        QTest::newRow("charset: utf-16le ends inside a surrogate pair")
            << QByteArray("\x3d\xd8", 2) << QByteArray("application/json; charset=utf-16le")
            << BodyReading::CharsetText << none;
        // Four bytes make "{", then three of the next four follow.
        QTest::newRow("charset: utf-32be with three bytes of a character")
            << QByteArray("\0\0\0{\0\0\0", 7) << QByteArray("text/plain; charset=utf-32be")
            << BodyReading::CharsetText << none;
        // 0xD83D must be followed by a low surrogate, but the next unit is 0x007D, "}".
        QTest::newRow("charset: utf-16be with an unpaired surrogate")
            << QByteArray("\xd8\x3d\0}", 4) << QByteArray("text/plain; charset=utf-16be")
            << BodyReading::CharsetText << none;
        QTest::newRow("charset: complete utf-16le still reads")
            << QByteArray("{\0}\0", 4) << QByteArray("application/json; charset=utf-16le")
            << BodyReading::CharsetText << text("{}");
        // The units 0xD83D and 0xDE80 join into U+1F680, so the pair cut short above is accepted
        // once it is whole.
        QTest::newRow("charset: complete surrogate pair in utf-16le still reads")
            << QByteArray("\x3d\xd8\x80\xde", 4) << QByteArray("text/plain; charset=utf-16le")
            << BodyReading::CharsetText << text(QStringLiteral("🚀"));
    }
    void decodes() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(BodyReading, reading);
        QFETCH(std::optional<QString>, expected);
        // Comparing the optionals whole keeps a failed decode distinct from an empty text.
        QCOMPARE(velka::net::decodeBody(body, contentType, reading), expected);
    }
};

QTEST_GUILESS_MAIN(BodyDecodingTest)
#include "test_body_decoding.moc"
