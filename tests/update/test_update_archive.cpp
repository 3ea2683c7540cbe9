#include "services/update_archive.h"

#include "zip_builder.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using velka::services::ArchiveFailure;
using velka::services::checkUpdateArchive;
using velka::services::unpackUpdateArchive;
using Kind = ArchiveFailure::Kind;

Q_DECLARE_METATYPE(ArchiveFailure::Kind)

namespace {

const QStringList kGoodListing{
    "d:Velka/",
    "f:Velka/velka",
    "d:Velka/data/",
    "f:Velka/data/readme.txt",
    "f:Velka/libx.so.1",
    "l:Velka/libx.so>libx.so.1",
    "l:Velka/data/up>../libx.so.1",
};

// Every path under folder, relative to it.
QStringList tree(const QString &folder) {
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

QString saveArchive(const QTemporaryDir &dir, const QByteArray &bytes) {
    const QString path = dir.filePath("update.zip");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test archive");
    return path;
}

QByteArray contentOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

Kind kindOf(const std::optional<ArchiveFailure> &failure) {
    return failure ? failure->kind : static_cast<Kind>(-1);
}

} // namespace

class UpdateArchiveTest : public QObject {
    Q_OBJECT
private slots:
    void unpacksAGoodArchive() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray zip = buildZip(kGoodListing);
        QCOMPARE(checkUpdateArchive(zip), std::nullopt);

        const QString target = dir.filePath("work/files");
        const auto failure = unpackUpdateArchive(saveArchive(dir, zip), target);
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");

        QCOMPARE(tree(target),
                 QStringList({"Velka", "Velka/data", "Velka/data/readme.txt", "Velka/data/up",
                              "Velka/libx.so", "Velka/libx.so.1", "Velka/velka"}));
        const QFileInfo program(target + "/Velka/velka");
        QVERIFY(program.isFile() && program.isExecutable());
        QCOMPARE(contentOf(program.filePath()), "Velka/velka");
        QCOMPARE(contentOf(target + "/Velka/data/readme.txt"), "Velka/data/readme.txt");
        QVERIFY(QFileInfo(target + "/Velka/libx.so").isSymLink());
        QCOMPARE(contentOf(target + "/Velka/libx.so"), "Velka/libx.so.1");
        QCOMPARE(contentOf(target + "/Velka/data/up"), "Velka/libx.so.1");
    }

    void targetMustBeEmpty() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString archive = saveArchive(dir, buildZip(kGoodListing));
        const QString target = dir.filePath("files");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(!unpackUpdateArchive(archive, target));
        QVERIFY(QFileInfo(target + "/Velka/velka").isFile());

        // A second unpack into the filled folder neither mixes in nor removes anything.
        QCOMPARE(kindOf(unpackUpdateArchive(archive, target)), Kind::WriteFailed);
        QVERIFY(QFileInfo(target + "/Velka/velka").isFile());
    }

    void failedWriteLeavesNothing_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::newRow("target created by the unpack") << false;
        QTest::newRow("empty target given") << true;
    }
    void failedWriteLeavesNothing() {
        QFETCH(bool, targetExists);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("files");
        if (targetExists)
            QVERIFY(QDir().mkpath(target));
        // Passes every check, but a file stands where a folder has to be created.
        const QString archive = saveArchive(
            dir, buildZip({"f:Velka/notes", "f:Velka/data", "f:Velka/data/x", "f:Velka/velka"}));
        QCOMPARE(kindOf(unpackUpdateArchive(archive, target)), Kind::WriteFailed);
        QCOMPARE(QFileInfo::exists(target), targetExists);
        QCOMPARE(tree(dir.path()),
                 targetExists ? QStringList({"files", "update.zip"}) : QStringList({"update.zip"}));
    }

    void refusesUnsafeEntries_data() {
        QTest::addColumn<QStringList>("listing");

        // "@" stands for the test's own temporary folder, so a fault writes nowhere else.
        QTest::newRow("absolute path") << QStringList{"f:Velka/velka", "f:@/escaped"};
        QTest::newRow("dot-dot first") << QStringList{"f:../escaped", "f:Velka/velka"};
        QTest::newRow("dot-dot in the middle")
            << QStringList{"f:Velka/velka", "f:Velka/../../escaped"};
        QTest::newRow("drive letter") << QStringList{"f:Velka/velka", "f:C:/escaped"};
        QTest::newRow("drive-relative") << QStringList{"f:Velka/velka", "f:C:escaped"};
        QTest::newRow("alternate data stream") << QStringList{"f:Velka/velka", "f:Velka/velka:s"};
        QTest::newRow("backslash dot-dot") << QStringList{"f:Velka/velka", "f:..\\escaped"};
        QTest::newRow("backslash root") << QStringList{"f:Velka/velka", "f:\\escaped"};
        QTest::newRow("control character") << QStringList{"f:Velka/velka", "f:Velka/a\nb"};
        QTest::newRow("symlink to an absolute path")
            << QStringList{"f:Velka/velka", "l:Velka/etc>/etc"};
        QTest::newRow("symlink leading up")
            << QStringList{"f:Velka/velka", "l:Velka/up>../../escaped"};
        QTest::newRow("symlink to the parent of a link")
            << QStringList{"f:Velka/velka", "l:Velka/here>..", "l:Velka/out>here/.."};
        QTest::newRow("entry through a symlink")
            << QStringList{"l:Velka/lib>.", "f:Velka/lib/x", "f:Velka/velka"};
        QTest::newRow("symlink named over a folder later")
            << QStringList{"f:Velka/velka", "f:Velka/a/x", "l:Velka/a>b"};
        QTest::newRow("device file") << QStringList{"f:Velka/velka", "c:Velka/tty"};
        QTest::newRow("same path twice") << QStringList{"f:Velka/velka", "l:Velka/velka>../x"};
    }
    void refusesUnsafeEntries() {
        QFETCH(QStringList, listing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        listing.replaceInStrings("@", dir.path());
        const QByteArray zip = buildZip(listing);

        QCOMPARE(kindOf(checkUpdateArchive(zip)), Kind::UnsafeEntry);
        const QString target = dir.filePath("files");
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, zip), target)), Kind::UnsafeEntry);
        QCOMPARE(tree(dir.path()), QStringList({"update.zip"}));
    }

    void needsTheProgram_data() {
        QTest::addColumn<QStringList>("listing");
        QTest::newRow("other top folder") << QStringList{"f:Other/velka"};
        QTest::newRow("program at the root") << QStringList{"f:velka"};
        QTest::newRow("program is a folder") << QStringList{"d:Velka/velka/", "f:Velka/velka/x"};
        QTest::newRow("program is a link") << QStringList{"f:Velka/real", "l:Velka/velka>real"};
    }
    void needsTheProgram() {
        QFETCH(QStringList, listing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray zip = buildZip(listing);
        QCOMPARE(kindOf(checkUpdateArchive(zip)), Kind::MissingProgram);
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, zip), dir.filePath("files"))),
                 Kind::MissingProgram);
        QCOMPARE(tree(dir.path()), QStringList({"update.zip"}));
    }

    void refusesDamagedArchives_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = buildZip(kGoodListing);
        const QByteArray name = "Velka/data/readme.txt";
        QByteArray spoiled = good;
        spoiled[good.indexOf(name, good.indexOf(name) + 1) + 3] = 'X';

        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbage") << QByteArray("PK\x03\x04 this is no zip at all").repeated(40);
        QTest::newRow("cut in the middle") << good.left(good.size() / 2);
        QTest::newRow("cut near the end") << good.chopped(10);
        QTest::newRow("file bytes spoiled") << spoiled;
    }
    void refusesDamagedArchives() {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(kindOf(checkUpdateArchive(bytes)), Kind::Unreadable);
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, bytes), dir.filePath("files"))),
                 Kind::Unreadable);
        QCOMPARE(tree(dir.path()), QStringList({"update.zip"}));
    }
};

QTEST_GUILESS_MAIN(UpdateArchiveTest)
#include "test_update_archive.moc"
