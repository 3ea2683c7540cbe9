// JSON text from outside: one complete value or nothing, whatever bytes come.
#include "net/json_text.h"

#include <QTest>

// Each row goes through the byte and the string form of parseJson, which must agree on whether the
// text is one complete JSON value. Only success or refusal is compared, not the content.
class JsonTextTest : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("parses");
        QTest::newRow("object") << QByteArray(R"({"a": 1})") << true;
        QTest::newRow("array with space around") << QByteArray(" [1, 2] \n") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("garbage after the value") << QByteArray(R"({"a": 1} x)") << false;
        QTest::newRow("two values") << QByteArray(R"({} {})") << false;
        QTest::newRow("cut short") << QByteArray(R"({"a": )") << false;
        // The explicit length carries the bytes past the NUL: 8 for the object, 1 for the NUL, 7
        // for "garbage" and 1 for the literal's own terminator.
        QTest::newRow("NUL after the value") << QByteArray(R"({"a": 1})"
                                                           "\0garbage",
                                                           17)
                                             << false;
        // 8 bytes of object and one NUL.
        QTest::newRow("NUL alone after the value") << QByteArray(R"({"a": 1})"
                                                                 "\0",
                                                                 9)
                                                   << false;
        // JSON forbids raw control characters inside strings.
        QTest::newRow("NUL inside a string") << QByteArray("{\"a\": \"x\0y\"}", 12) << false;
    }
    void parse() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, parses);
        QCOMPARE(velka::net::parseJson(bytes).has_value(), parses);
        QCOMPARE(velka::net::parseJson(QString::fromUtf8(bytes)).has_value(), parses);
    }
};

QTEST_GUILESS_MAIN(JsonTextTest)
#include "test_json_text.moc"
