/*
 * Checks the settings from raw text to lookup. parseEnvText turns KEY=value lines into a hash, and
 * decodeEnvConstant does the same for text wrapped in base64. The DesktopEnv tests load one shared
 * static store and read it back: a missing key gives an empty optional, while reading before a
 * load throws.
 */
#include "config/desktop_env.h"

#include <QTest>

using velka::config::DesktopEnv;
using velka::config::EnvNotInitializedError;
using Pairs = QHash<QString, QString>;

class DesktopEnvTest : public QObject {
    Q_OBJECT
private slots:
    void readingBeforeLoadingFails() {
        // Another test may have filled the static store already, so the unloaded state is made
        // here.
        DesktopEnv::resetForTests();
        QVERIFY(!DesktopEnv::isLoaded());
        QVERIFY_THROWS_EXCEPTION(EnvNotInitializedError, DesktopEnv::value("API_KEY"));
    }

    void parsesLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Pairs>("expected");
        QTest::newRow("plain") << "A=1\nB=two" << Pairs{{"A", "1"}, {"B", "two"}};
        QTest::newRow("first occurrence wins") << "A=first\nA=second" << Pairs{{"A", "first"}};
        // The space before the trailing comment is trimmed as well, so "A=1 # note" gives "1".
        QTest::newRow("comment line and trailing comment")
            << "# title\nA=1 # note\n#B=2" << Pairs{{"A", "1"}};
        QTest::newRow("line without = is ignored") << "JUSTTEXT\nA=1" << Pairs{{"A", "1"}};
        QTest::newRow("empty key is ignored") << " =value\nA=1" << Pairs{{"A", "1"}};
        QTest::newRow("export prefix dropped") << "export A=1" << Pairs{{"A", "1"}};
        QTest::newRow("trimmed key and value")
            << "  A  =  spaced value  " << Pairs{{"A", "spaced value"}};
        // The line is split at its first =, and later ones belong to the value.
        QTest::newRow("value keeps later =")
            << "URL=http://h/?a=b" << Pairs{{"URL", "http://h/?a=b"}};
        // The key stays in the hash with an empty value, so a reader that wants empty to mean
        // absent must check for it.
        QTest::newRow("empty value kept") << "A=" << Pairs{{"A", ""}};
        // The last line ends in a bare \r without \n, which must not become part of "2".
        QTest::newRow("blank lines and CRLF")
            << "\r\nA=1\r\n\r\nB=2\r" << Pairs{{"A", "1"}, {"B", "2"}};
        QTest::newRow("hash empties line") << "#A=1" << Pairs{};
        QTest::newRow("Korean value") << "NAME=벨카" << Pairs{{"NAME", "벨카"}};
    }
    void parsesLines() {
        QFETCH(QString, text);
        QFETCH(Pairs, expected);
        QCOMPARE(velka::config::parseEnvText(text), expected);
    }

    void loadedStoreAnswersValuesAndAbsence() {
        // A stays "1" because its first line wins over A=3, and B is absent because its line is a
        // comment.
        DesktopEnv::loadFromText("A=1\n# B=2\nA=3");
        QCOMPARE(DesktopEnv::value("A"), std::optional<QString>("1"));
        QCOMPARE(DesktopEnv::value("B"), std::nullopt);
        QCOMPARE(DesktopEnv::value("ENVIRONMENT"), std::nullopt);
    }

    void embeddedSettingsDecode() {
        velka::config::loadDesktopEnv();
        QVERIFY(DesktopEnv::isLoaded());
        // The build embeds the chosen deployment file: its keys are there, no comment leaked.
        for (const char *key : {"API_KEY", "API_BASE_URL", "GOOGLE_DESKTOP_CLIENT_ID",
                                "GOOGLE_DESKTOP_CLIENT_SECRET"}) {
            const auto value = DesktopEnv::value(key);
            // Presence is tested before the value is read through the optional. On failure the
            // message names the key, not the setting's value.
            QVERIFY2(value && !value->isEmpty(), key);
            QVERIFY(!value->contains(u'#') && !value->contains(u'\n'));
        }
    }

    // A damaged constant throws as a whole, even where its first bytes would read as a proper "A="
    // line.
    void malformedConstantIsRejected_data() {
        QTest::addColumn<QByteArray>("constant");
        QTest::newRow("not base64") << QByteArray("@@@@");
        QTest::newRow("bad UTF-8") << QByteArray("QT3/"); // "A=" then 0xFF
        // "A=" then the first two of the three bytes of "값".
        QTest::newRow("ends inside a UTF-8 sequence") << QByteArray("QT3qsA==");
    }
    void malformedConstantIsRejected() {
        QFETCH(QByteArray, constant);
        QVERIFY_THROWS_EXCEPTION(velka::config::EnvDecodeError,
                                 velka::config::decodeEnvConstant(constant.constData()));
    }

    void decodesStandardBase64() {
        const QByteArray text = "# c\nexport KEY = 값 \nOTHER=x";
        // The temporary from toBase64() lives until the end of this statement, so its constData()
        // pointer stays valid during the call.
        const auto pairs = velka::config::decodeEnvConstant(text.toBase64().constData());
        // The extra parentheses stop the macro from splitting the braced list at its commas.
        QCOMPARE(pairs, (Pairs{{"KEY", "값"}, {"OTHER", "x"}}));
    }
};

QTEST_GUILESS_MAIN(DesktopEnvTest)
#include "test_desktop_env.moc"
