/*
 * Table tests for two functions that work on text alone, with no network or file system.
 * downloadUrls() turns the manifest's location and the file it names into an ordered list of
 * addresses: the file as the manifest gives it, then its bare name at each built-in location, with
 * repeats left out. quote() makes a single-quoted PowerShell literal, doubling the quotes inside
 * it.
 */
#include "services/update_download_rules.h"

#include <QTest>

using velka::services::downloadUrls;
using velka::services::quote;

namespace {

const QString kFirst = QStringLiteral("https://dl.velka.example/pc/");
const QString kSecond = QStringLiteral("https://www.velka.example/pc/");

// Fully encoded, so that %20 and %2F stay visible in the comparison; the default form would show
// the %20 as a space.
QStringList texts(const QList<QUrl> &urls) {
    QStringList list;
    for (const QUrl &url : urls)
        list << url.toString(QUrl::FullyEncoded);
    return list;
}

} // namespace

class UpdateDownloadRulesTest : public QObject {
    Q_OBJECT
private slots:
    void candidates_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("locations");
        QTest::addColumn<QStringList>("expected");

        const QStringList both{kFirst, kSecond};
        QTest::newRow("full URL on another host first")
            << kFirst << "https://cdn.other.example/builds/velka-1.0.99.zip" << both
            << QStringList{"https://cdn.other.example/builds/velka-1.0.99.zip",
                           kFirst + "velka-1.0.99.zip", kSecond + "velka-1.0.99.zip"};
        // Resolving against the base already gives the second location's address, so that location
        // adds nothing later and kFirst follows it.
        QTest::newRow("plain name at the second location: two candidates")
            << kSecond << "velka-1.0.99.zip" << both
            << QStringList{kSecond + "velka-1.0.99.zip", kFirst + "velka-1.0.99.zip"};
        QTest::newRow("relative path, then the name alone")
            << kFirst << "builds/v.zip" << both
            << QStringList{kFirst + "builds/v.zip", kFirst + "v.zip", kSecond + "v.zip"};
        QTest::newRow("path above the manifest")
            << kFirst << "../archive/v.zip" << both
            << QStringList{"https://dl.velka.example/archive/v.zip", kFirst + "v.zip",
                           kSecond + "v.zip"};
        QTest::newRow("query is not part of the name")
            << kFirst << "https://cdn.other.example/get/v.zip?t=1" << both
            << QStringList{"https://cdn.other.example/get/v.zip?t=1", kFirst + "v.zip",
                           kSecond + "v.zip"};
        // Were the name decoded first, %2F would become a slash and leave 1.zip as the last part.
        QTest::newRow("encoded characters stay in one name")
            << kFirst << "Velka%20Setup%2F1.zip" << both
            << QStringList{kFirst + "Velka%20Setup%2F1.zip", kSecond + "Velka%20Setup%2F1.zip"};
        QTest::newRow("manifest outside the built-in locations")
            << "https://mirror.example/x/"
            << "v.zip" << both
            << QStringList{"https://mirror.example/x/v.zip", kFirst + "v.zip", kSecond + "v.zip"};
        QTest::newRow("no built-in locations")
            << kFirst << "v.zip" << QStringList{} << QStringList{kFirst + "v.zip"};
        // Only the address itself is dropped; its name is still tried at the built-in locations,
        // which use https.
        QTest::newRow("plain http is never fetched")
            << kFirst << "http://cdn.other.example/v.zip" << both
            << QStringList{kFirst + "v.zip", kSecond + "v.zip"};
        QTest::newRow("local file is never fetched")
            << kFirst << "file:///tmp/v.zip" << both
            << QStringList{kFirst + "v.zip", kSecond + "v.zip"};
        // A path ending in a slash has no file name, so there is neither an address to keep nor a
        // name to try elsewhere.
        QTest::newRow("a folder is no archive")
            << kFirst << "https://cdn.other.example/builds/" << both << QStringList{};
        QTest::newRow("empty file") << kFirst << "" << both << QStringList{};
    }
    void candidates() {
        QFETCH(QString, base);
        QFETCH(QString, file);
        QFETCH(QStringList, locations);
        QFETCH(QStringList, expected);
        // Comparing whole lists checks the order and the number of addresses too, so a repeated
        // candidate fails the row.
        QCOMPARE(texts(downloadUrls(base, file, locations)), expected);
    }

    void quoting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");

        QTest::newRow("empty") << ""
                               << "''";
        QTest::newRow("plain path") << R"(C:\Temp\velka_update_1\update.zip)"
                                    << R"('C:\Temp\velka_update_1\update.zip')";
        QTest::newRow("apostrophe") << "O'Neil"
                                    << "'O''Neil'";
        // Each of the two becomes two, and the enclosing pair makes six.
        QTest::newRow("apostrophes side by side") << "''"
                                                  << "''''''";
        QTest::newRow("spaces and apostrophe") << R"(C:\Users\Mary O'Neil\App Data)"
                                               << R"('C:\Users\Mary O''Neil\App Data')";
        // The four typographic single quotes are each doubled with themselves, not with the plain
        // apostrophe; the enclosing quotes stay plain.
        QTest::newRow("typographic quotes end a literal too")
            << QString::fromUtf8("O\u2019Neil \u2018x\u201A\u201B")
            << QString::fromUtf8("'O\u2019\u2019Neil \u2018\u2018x\u201A\u201A\u201B\u201B'");
        QTest::newRow("non-ASCII") << QString::fromUtf8(R"(C:\사용자\임시 폴더)")
                                   << QString::fromUtf8(R"('C:\사용자\임시 폴더')");
        // Variables, backticks and double quotes mean nothing inside single quotes, so they pass
        // through unchanged.
        QTest::newRow("no expansion inside") << "$env:TEMP `n \"x\""
                                             << "'$env:TEMP `n \"x\"'";
    }
    void quoting() {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(quote(text), quoted);
    }
};

QTEST_GUILESS_MAIN(UpdateDownloadRulesTest)
#include "test_update_download_rules.moc"
