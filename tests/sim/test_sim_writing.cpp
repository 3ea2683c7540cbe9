// The simulator's own JSON writing and its command line.

#include "json_value.h"
#include "sim_server.h"

#include <QTest>

using namespace velka::sim;

// Checks two things the simulator does with text: writing JSON and reading its command line. Each
// test is a pair of slots: Qt Test runs the _data slot first to fill a table, then calls the slot
// of the same name once per row. The JSON rows carry finished bytes, so that test only compares
// them; the argument rows are parsed inside the test itself. No state passes from one row to the
// next, as options and message are made afresh each time.
class TestSimWriting : public QObject {
    Q_OBJECT

private slots:
    void jsonNumbersKeepTheirKind_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("real without fraction") << Json(12.0).toText() << QByteArray("12.0");
        QTest::newRow("integer") << Json(12).toText() << QByteArray("12");
        // Too large for 32 bits, so it must go in as qint64 and come out with every digit and no
        // exponent.
        QTest::newRow("big integer")
            << Json(qint64(5740997036915)).toText() << QByteArray("5740997036915");
        QTest::newRow("fixed real") << fixedReal(3.14159, 2).toText() << QByteArray("3.14");
        // Two is the most decimals kept, not a width to fill: -0.5 stays "-0.5", not "-0.50".
        QTest::newRow("negative real") << fixedReal(-0.5, 2).toText() << QByteArray("-0.5");
        // Quote, backslash and control characters are escaped, while 한 goes out as plain UTF-8
        // bytes.
        QTest::newRow("text escapes") << Json(QStringLiteral("a\"b\\c\n\x01한")).toText()
                                      << QByteArray("\"a\\\"b\\\\c\\n\\u0001한\"");
        // Keys keep the order they were first set in, and setting z again replaces its value in
        // place: z stays ahead of a and holds 2. A default Json writes null.
        QTest::newRow("ordered object")
            << Json::object().set("z", 1).set("a", Json()).set("z", 2).toText()
            << QByteArray("{\"z\":2,\"a\":null}");
        QTest::newRow("array") << Json::array().append(true).append("x").toText()
                               << QByteArray("[true,\"x\"]");
    }
    void jsonNumbersKeepTheirKind() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(text, expected);
    }

    void arguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("ok");
        QTest::newRow("none") << QStringList{} << true;
        QTest::newRow("all") << QStringList{"--port",
                                            "0",
                                            "--seed",
                                            "7",
                                            "--auto-approve",
                                            "--offer-version",
                                            "1.0.99+131",
                                            "--market",
                                            "closed",
                                            "--night-futures",
                                            "empty",
                                            "--fault",
                                            "news=delay:10",
                                            "--token-lifetime",
                                            "60",
                                            "--no-realtime",
                                            "--update-archive",
                                            "evil.zip",
                                            "--update-signing-key",
                                            "c2VjcmV0",
                                            "--quiet",
                                            "--themes",
                                            "40",
                                            "--freeze"}
                             << true;
        // One past 65535 would already be too big for the quint16 port.
        QTest::newRow("bad port") << QStringList{"--port", "70000"} << false;
        QTest::newRow("missing value") << QStringList{"--seed"} << false;
        QTest::newRow("bad market") << QStringList{"--market", "sometimes"} << false;
        QTest::newRow("unknown") << QStringList{"--verbose"} << false;
        // Zero is what boardThemes holds when the option is absent, yet it is refused as a given
        // value; 40 passes above and 41 fails below.
        QTest::newRow("no themes") << QStringList{"--themes", "0"} << false;
        QTest::newRow("more themes than there are") << QStringList{"--themes", "41"} << false;
    }
    void arguments() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, ok);
        SimOptions options;
        QString message;
        QCOMPARE(parseSimArguments(arguments, &options, &message), ok);
        // A message must come with each refusal and with no success.
        QCOMPARE(message.isEmpty(), ok);
        if (arguments.isEmpty())
            QCOMPARE(options.port, quint16(47600)); // the demo settings' port
        // Only the "all" row is this long; another row with more than ten arguments would be held
        // to these same values.
        if (arguments.size() > 10) {
            QCOMPARE(options.port, quint16(0));
            QCOMPARE(options.seed, 7u);
            QVERIFY(options.autoApprove && !options.realtimeByDefault && !options.logRequests);
            QCOMPARE(options.offerVersion, "1.0.99+131");
            QCOMPARE(options.market, MarketMode::Closed);
            QCOMPARE(options.nightFutures, NightFuturesMode::Empty);
            // The fault stays one whole entry, not split at its signs.
            QCOMPARE(options.faults, QStringList{"news=delay:10"});
            QCOMPARE(options.tokenLifetimeSeconds, 60);
            QCOMPARE(options.updateArchiveFile, "evil.zip");
            QCOMPARE(options.updateSigningKey, "c2VjcmV0");
            QCOMPARE(options.boardThemes, 40);
            QVERIFY(options.frozen);
        }
        if (arguments.isEmpty())
            QVERIFY(options.boardThemes == 0 && !options.frozen);
    }
};

QTEST_GUILESS_MAIN(TestSimWriting)
#include "test_sim_writing.moc"
