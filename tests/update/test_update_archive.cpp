/*
 * Builds small zip archives from listing strings and checks how they are judged, unpacked and
 * compared with a folder. Most refusal tests take one archive through checkUpdateArchive in memory
 * and through unpackUpdateArchive from a file, expect the same kind of failure from both, and then
 * look at the temporary folder, where nothing but update.zip may be left. The other tests cover
 * the names in the central directory, the size ceiling, file modes under a strict umask, and a
 * tree changed after unpacking.
 */
#include "services/update_archive.h"
#include "services/update_zip_directory.h"

#include "zip_builder.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <string>

#include <sys/stat.h>

using velka::services::ArchiveFailure;
using velka::services::checkUpdateArchive;
using velka::services::compareUnpackedTree;
using velka::services::listUpdateArchive;
using velka::services::unpackUpdateArchive;
using velka::services::UpdateArchiveListing;
using velka::services::zipCentralDirectoryNames;
using Kind = ArchiveFailure::Kind;

Q_DECLARE_METATYPE(ArchiveFailure::Kind)

namespace {

// The letter gives the kind of entry: d a folder, f a file, l a link with its target behind ">". A
// file holds its own path as content, which the tests rely on when they read it back. Both links
// stay inside Velka: data/up climbs from data to Velka and ends at libx.so.1.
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
    // Hidden entries are listed too, and links are named but not entered, so a stray file cannot
    // go unnoticed. Sorting is needed because the iterator promises no order.
    QStringList paths;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

// The archive lies in the test's own folder under a fixed name, which is why the expected trees
// below contain "update.zip".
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

// Minus one stands for no failure, so a single comparison can expect either acceptance or a
// certain kind.
Kind kindOf(const std::optional<ArchiveFailure> &failure) {
    return failure ? failure->kind : static_cast<Kind>(-1);
}

void put(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The owner, group and other bits of a path, links not followed.
int modeOf(const QString &path) {
    // The mask keeps the set-id and sticky bits as well, which QFile's permissions leave out. A
    // missing path gives -1, which matches no mode.
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777)
                                                                      : -1;
}

// The process's umask for a scope: an update must not depend on it.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one in the same call. The destructor puts it
    // back even when a failed comparison leaves the test early; otherwise the mask would affect
    // the tests that follow, since it belongs to the whole process.
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

// The character type of the C library's locale for a scope, which libarchive reads names in.
class ScopedCtype {
public:
    // With a null name setlocale only reports the current locale. A later call may overwrite the
    // text it returns, so it is copied into previous_ before the body sets the new one.
    explicit ScopedCtype(const char *name) : previous_(std::setlocale(LC_CTYPE, nullptr)) {
        std::setlocale(LC_CTYPE, name);
    }
    ~ScopedCtype() { std::setlocale(LC_CTYPE, previous_.c_str()); }

private:
    std::string previous_;
};

std::optional<QStringList> centralNames(const QByteArray &zip) {
    QBuffer buffer;
    // The buffer lets the reader move about in the bytes as it would in a file. An empty result
    // means that the names could not be read.
    buffer.setData(zip);
    buffer.open(QIODevice::ReadOnly);
    return zipCentralDirectoryNames(buffer);
}

// The same archive with its end record in the Zip64 form: the sizes in the old record
// marked as too large, the real ones in a Zip64 record that a locator points to.
QByteArray asZip64(const QByteArray &zip) {
    // Writes a number with its lowest byte first, as zip records store them: u(44, 8) is the byte
    // 44 followed by seven zeros.
    const auto u = [](quint64 value, int width) {
        QByteArray bytes;
        for (int i = 0; i < width; ++i)
            bytes += char((value >> (8 * i)) & 0xff);
        return bytes;
    };
    // The end record stands last in the archive, so the search goes from the back. The same bytes
    // could also occur earlier in file data.
    const qsizetype end = zip.lastIndexOf("PK\x05\x06");
    const QByteArray record = zip.mid(end);
    // The reverse of u: starts at the highest byte and shifts it up, so the bytes 02 01 give
    // 0x0102, which is 258.
    const auto field = [&](int at, int width) {
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = value << 8 | quint8(record[at + i]);
        return value;
    };
    const quint64 entries = field(10, 2);
    // The 44 is the length of what follows that field: 2 + 2 + 4 + 4 + 8 + 8 + 8 + 8. From the old
    // record come the entry count at offset 10, the directory's size at 12 and its start at 16.
    // The start stays right, because the new records are put in after the directory.
    QByteArray end64 = "PK\x06\x06" + u(44, 8) + u(45, 2) + u(45, 2) + u(0, 4) + u(0, 4) +
                       u(entries, 8) + u(entries, 8) + u(field(12, 4), 8) + u(field(16, 4), 8);
    // Points to offset end, which is where the Zip64 record lands once the old end record has been
    // cut off.
    const QByteArray locator = "PK\x06\x07" + u(0, 4) + u(quint64(end), 8) + u(1, 4);
    // The fields filled with ones send the reader to the Zip64 record for the real values.
    const QByteArray marked = "PK\x05\x06" + u(0, 2) + u(0, 2) + u(0xffff, 2) + u(0xffff, 2) +
                              u(0xffffffff, 4) + u(0xffffffff, 4) + u(0, 2);
    // The order is fixed by the format: a reader finds the old end record first and looks for the
    // locator directly before it.
    return zip.left(end) + end64 + locator + marked;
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

        // Neither work nor files exists yet, so the unpacking has to create both.
        const QString target = dir.filePath("work/files");
        const auto failure = unpackUpdateArchive(saveArchive(dir, zip), target);
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");

        // Lists the whole result, so an extra entry would fail as well as a missing one. The links
        // appear under their own names.
        QCOMPARE(tree(target),
                 QStringList({"Velka", "Velka/data", "Velka/data/readme.txt", "Velka/data/up",
                              "Velka/libx.so", "Velka/libx.so.1", "Velka/velka"}));
        const QFileInfo program(target + "/Velka/velka");
        QVERIFY(program.isFile() && program.isExecutable());
        QCOMPARE(contentOf(program.filePath()), "Velka/velka");
        QCOMPARE(contentOf(target + "/Velka/data/readme.txt"), "Velka/data/readme.txt");
        QVERIFY(QFileInfo(target + "/Velka/libx.so").isSymLink());
        // Read through the links: both lead to libx.so.1, whose content is its own path.
        QCOMPARE(contentOf(target + "/Velka/libx.so"), "Velka/libx.so.1");
        QCOMPARE(contentOf(target + "/Velka/data/up"), "Velka/libx.so.1");
    }

    void targetMustBeEmpty() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString archive = saveArchive(dir, buildZip(kGoodListing));
        const QString target = dir.filePath("files");
        QVERIFY(QDir().mkpath(target));
        // A target that already exists is accepted as long as it is empty.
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
    // The entry Velka/notes comes before the conflict, so there can be something on disk to clear
    // away when the failure comes.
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
        // A folder that the caller made must still be there, but empty. One that the unpacking
        // created has to go.
        QCOMPARE(QFileInfo::exists(target), targetExists);
        QCOMPARE(tree(dir.path()),
                 targetExists ? QStringList({"files", "update.zip"}) : QStringList({"update.zip"}));
    }

    void refusesUnsafeEntries_data() {
        QTest::addColumn<QStringList>("listing");

        // "@" stands for the test's own temporary folder, so a fault writes nowhere else.
        QTest::newRow("absolute path") << QStringList{"f:Velka/velka", "f:@/escaped"};
        // The target is the folder "files" directly under the test's folder, so one step up would
        // land where the final listing sees it.
        QTest::newRow("dot-dot first") << QStringList{"f:../escaped", "f:Velka/velka"};
        // Velka/.. is the unpack folder itself, and the second step leads out of it.
        QTest::newRow("dot-dot in the middle")
            << QStringList{"f:Velka/velka", "f:Velka/../../escaped"};
        QTest::newRow("drive letter") << QStringList{"f:Velka/velka", "f:C:/escaped"};
        // Without a slash after the colon, Windows takes the path from the current folder of that
        // drive, so it is no more inside the target than an absolute path.
        QTest::newRow("drive-relative") << QStringList{"f:Velka/velka", "f:C:escaped"};
        // On NTFS a colon after a file name addresses a second stream of the same file.
        QTest::newRow("alternate data stream") << QStringList{"f:Velka/velka", "f:Velka/velka:s"};
        // On Linux a backslash is an ordinary character in a name, but Windows splits the path at
        // it. The check therefore has to refuse it on either system.
        QTest::newRow("backslash dot-dot") << QStringList{"f:Velka/velka", "f:..\\escaped"};
        QTest::newRow("backslash root") << QStringList{"f:Velka/velka", "f:\\escaped"};
        QTest::newRow("control character") << QStringList{"f:Velka/velka", "f:Velka/a\nb"};
        QTest::newRow("symlink to an absolute path")
            << QStringList{"f:Velka/velka", "l:Velka/etc>/etc"};
        // Starting from Velka, the first step up reaches the unpack folder and the second leaves
        // it.
        QTest::newRow("symlink leading up")
            << QStringList{"f:Velka/velka", "l:Velka/up>../../escaped"};
        // Read as text, here/.. comes back to Velka. Followed on disk, here leads to the unpack
        // folder and the step up from there leads out of it.
        QTest::newRow("symlink to the parent of a link")
            << QStringList{"f:Velka/velka", "l:Velka/here>..", "l:Velka/out>here/.."};
        // Once Velka/lib is a link, writing Velka/lib/x goes wherever that link leads.
        QTest::newRow("entry through a symlink")
            << QStringList{"l:Velka/lib>.", "f:Velka/lib/x", "f:Velka/velka"};
        // The same clash in the other order: the folder exists through its file before the link
        // claims its name.
        QTest::newRow("symlink named over a folder later")
            << QStringList{"f:Velka/velka", "f:Velka/a/x", "l:Velka/a>b"};
        QTest::newRow("device file") << QStringList{"f:Velka/velka", "c:Velka/tty"};
        // The second entry would put a link in the place of the program that has already been
        // listed.
        QTest::newRow("same path twice") << QStringList{"f:Velka/velka", "l:Velka/velka>../x"};
    }
    void refusesUnsafeEntries() {
        QFETCH(QStringList, listing);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        listing.replaceInStrings("@", dir.path());
        const QByteArray zip = buildZip(listing);

        // The check alone must already refuse, before anything is written.
        QCOMPARE(kindOf(checkUpdateArchive(zip)), Kind::UnsafeEntry);
        const QString target = dir.filePath("files");
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, zip), target)), Kind::UnsafeEntry);
        // Neither an escaped file nor a started target folder may be left.
        QCOMPARE(tree(dir.path()), QStringList({"update.zip"}));
    }

    void needsTheProgram_data() {
        QTest::addColumn<QStringList>("listing");
        QTest::newRow("other top folder") << QStringList{"f:Other/velka"};
        // The program has to be a regular file at exactly Velka/velka. These rows have the right
        // file name in the wrong folder, or the right path with another kind of entry.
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
        // A missing program is noticed without leaving a partly unpacked tree behind.
        QCOMPARE(tree(dir.path()), QStringList({"update.zip"}));
    }

    void refusesDamagedArchives_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = buildZip(kGoodListing);
        const QByteArray name = "Velka/data/readme.txt";
        QByteArray spoiled = good;
        // The first match is the name in the local header and the second the content of the file,
        // which holds its own path. Changing one byte there, the k to X, leaves the structure
        // whole, but the content no longer fits its stored checksum.
        spoiled[good.indexOf(name, good.indexOf(name) + 1) + 3] = 'X';

        QTest::newRow("empty file") << QByteArray();
        // Begins with the signature of a real local header, so looking at the first bytes is not
        // enough to find it out.
        QTest::newRow("garbage") << QByteArray("PK\x03\x04 this is no zip at all").repeated(40);
        QTest::newRow("cut in the middle") << good.left(good.size() / 2);
        // The end record has at least 22 bytes, so this cut leaves it incomplete while the entries
        // before it are whole.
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

    // Only the archive's own links count: a target reached through a link of the machine (a
    // home or /tmp that is a link) unpacks as any other.
    void unpacksIntoATargetReachedThroughALink_data() {
        // In the first row "work" does not exist yet and has to be created behind the link. In the
        // second the target itself is the link.
        QTest::addColumn<QString>("target"); // under the test's folder
        QTest::newRow("a parent is a link") << "linked/work/files";
        QTest::newRow("the target is a link to an empty folder") << "linked-files";
    }
    void unpacksIntoATargetReachedThroughALink() {
        QFETCH(QString, target);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Lays out one real folder with two ways into it: linked leads to real, and linked-files
        // to real/files.
        QVERIFY(QDir().mkpath(dir.filePath("real/files")));
        QVERIFY(QFile::link(dir.filePath("real"), dir.filePath("linked")));
        QVERIFY(QFile::link(dir.filePath("real/files"), dir.filePath("linked-files")));
        const QString archive = saveArchive(dir, buildZip(kGoodListing));

        const auto failure = unpackUpdateArchive(archive, dir.filePath(target));
        QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
        // Looks through the same link that was given as the target, so the files must have arrived
        // behind it.
        QVERIFY(QFileInfo(dir.filePath(target) + "/Velka/velka").isExecutable());
        QVERIFY(QFileInfo(dir.filePath(target) + "/Velka/libx.so").isSymLink());
    }

    // Links must stay inside the top folder, whose contents alone are installed: there a link
    // out of it would point beside the installation.
    void linksStayInTheTopFolder_data() {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("to a sibling") << QStringList{"f:Velka/velka", "l:Velka/v>velka"} << true;
        // From Velka/a the step up reaches Velka, so the target is Velka/velka and stays inside.
        QTest::newRow("up and back down inside")
            << QStringList{"f:Velka/velka", "d:Velka/a/", "l:Velka/a/v>../velka"} << true;
        QTest::newRow("to the top folder itself")
            << QStringList{"f:Velka/velka", "l:Velka/self>."} << true;
        // The target exists in the archive and lies inside the unpack folder, but not inside
        // Velka, so it is still refused.
        QTest::newRow("to a file beside the top folder")
            << QStringList{"f:Velka/velka", "f:other", "l:Velka/up>../other"} << false;
        // Ends at the right file while unpacked, but passes through the parent by the name Velka,
        // and the folder of an installation may be called something else.
        QTest::newRow("out and back in")
            << QStringList{"f:Velka/velka", "l:Velka/v>../Velka/velka"} << false;
        // Here the link itself lies outside, so it is refused although its target is inside.
        QTest::newRow("a link outside the top folder")
            << QStringList{"f:Velka/velka", "l:other>Velka/velka"} << false;
    }
    void linksStayInTheTopFolder() {
        QFETCH(QStringList, listing);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray zip = buildZip(listing);
        QCOMPARE(kindOf(checkUpdateArchive(zip)), accepted ? Kind(-1) : Kind::UnsafeEntry);
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, zip), dir.filePath("files"))),
                 accepted ? Kind(-1) : Kind::UnsafeEntry);
    }

    // Windows unpacks by the central directory's names and libarchive reads the local
    // headers': an archive whose two lists differ is refused, whichever side is hostile.
    void refusesNamesTheHeadersDisagreeOn_data() {
        // The enum travels through the test data as an int and is turned back where it is used.
        QTest::addColumn<int>("header");
        QTest::addColumn<QByteArray>("name");
        // The replacement names have the 12 bytes of "Velka/aaaaaa", so the lengths and offsets
        // stored in the archive stay true and the name is the one thing that differs.
        QTest::newRow("central directory climbing out")
            << int(ZipHeader::Central) << QByteArray("../../aaaaaa");
        QTest::newRow("central directory naming another file")
            << int(ZipHeader::Central) << QByteArray("Velka/bbbbbb");
        // With its closing slash this names the program's path as a folder in one list, while the
        // other list still has the ordinary file.
        QTest::newRow("central directory naming the program")
            << int(ZipHeader::Central) << QByteArray("Velka/velka/");
        QTest::newRow("local header naming another file")
            << int(ZipHeader::Local) << QByteArray("Velka/bbbbbb");
    }
    void refusesNamesTheHeadersDisagreeOn() {
        QFETCH(int, header);
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QByteArray zip = buildZip({"f:Velka/velka", "f:Velka/aaaaaa"});
        // Changes the name in one of the two places and leaves the other, so the two lists
        // disagree.
        renameInZip(zip, ZipHeader(header), "Velka/aaaaaa", name);

        QCOMPARE(kindOf(checkUpdateArchive(zip)), Kind::UnsafeEntry);
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, zip), dir.filePath("files"))),
                 Kind::UnsafeEntry);
        QCOMPARE(tree(dir.path()), QStringList({"update.zip"}));
    }

    // A warning from libarchive is a refusal: here a name it cannot read in the C locale.
    void refusesWhatReadsWithAWarning() {
        const QByteArray zip = buildZip({"f:Velka/velka", QString::fromUtf8("f:Velka/도움말.txt")});
        {
            // The inner block ends this locale before the next one is set, so the same bytes are
            // read first with UTF-8 names and then without. Acceptance in the first case shows
            // that the archive itself is in order.
            const ScopedCtype utf8("C.UTF-8");
            QCOMPARE(checkUpdateArchive(zip), std::nullopt);
        }
        const ScopedCtype plain("C");
        QCOMPARE(kindOf(checkUpdateArchive(zip)), Kind::Unreadable);
    }

    void centralDirectoryNames_data() {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<std::optional<QStringList>>("names");
        const QByteArray good = buildZip({"d:Velka/", "f:Velka/velka", "l:Velka/v>velka"});
        const QStringList goodNames{"Velka/", "Velka/velka", "Velka/v"};
        const QByteArray korean = buildZip({QString::fromUtf8("f:Velka/도움말")});
        // The last match is in the central directory, which follows the local headers and the file
        // data. Adding 6 steps over "Velka/" to the first byte of the Korean name.
        const qsizetype koreanName = korean.lastIndexOf("Velka/") + 6;
        // The flags stand 8 bytes into a central directory record, after the signature and two
        // version fields.
        const qsizetype flags = korean.lastIndexOf("PK\x01\x02") + 8;

        QTest::newRow("as libarchive writes it") << good << std::optional(goodNames);
        QByteArray commented = good;
        // The last two bytes of the end record give the length of the comment, lowest byte first.
        // This makes it 5, which "notes" fills exactly.
        commented[commented.size() - 2] = 5;
        QTest::newRow("with a comment") << commented + "notes" << std::optional(goodNames);
        QTest::newRow("zip64 end record") << asZip64(good) << std::optional(goodNames);
        QTest::newRow("UTF-8 name under the flag")
            << korean << std::optional(QStringList{QString::fromUtf8("Velka/도움말")});

        QByteArray broken = korean;
        // The byte 0xff does not occur in UTF-8, so the name contradicts the flag that announces
        // it.
        broken[koreanName] = char(0xff);
        QTest::newRow("not UTF-8 under the flag") << broken << std::optional<QStringList>();
        QByteArray unflagged = korean;
        // The UTF-8 flag is bit 11, which is 0x08 in the second byte. Without it nothing says how
        // bytes beyond ASCII are to be read, so the result is a refusal and not a guess.
        unflagged[flags + 1] = char(unflagged[flags + 1] & ~0x08);
        QTest::newRow("not ASCII without the flag") << unflagged << std::optional<QStringList>();
        // Three bytes follow where the end record announces five.
        QTest::newRow("comment shorter than said")
            << commented + "not" << std::optional<QStringList>();
        // Removes the last four bytes of the end record, so it is too short to be read.
        QTest::newRow("cut before the end record")
            << good.chopped(4) << std::optional<QStringList>();
        QByteArray fewer = good;
        // Sets the total number of entries to 2 while three records are there. The names must not
        // be cut down silently to the first two.
        fewer[fewer.lastIndexOf("PK\x05\x06") + 10] = 2;
        QTest::newRow("more records than counted") << fewer << std::optional<QStringList>();
        QTest::newRow("empty") << QByteArray() << std::optional<QStringList>();
    }
    void centralDirectoryNames() {
        QFETCH(QByteArray, zip);
        QFETCH(std::optional<QStringList>, names);
        QCOMPARE(centralNames(zip), names);
    }

    // What an update unpacks to is bounded by what it really holds, not by what it declares.
    void refusesWhatUnpacksTooLarge_data() {
        QTest::addColumn<QStringList>("listing");
        QTest::addColumn<qint64>("ceiling");
        QTest::addColumn<bool>("accepted");
        // Each file holds its own name: "Velka/velka" is 11 bytes, "Velka/readme.txt" 16.
        const QStringList two{"f:Velka/velka", "f:Velka/readme.txt"};
        QTest::newRow("one file past it") << QStringList{"f:Velka/velka"} << qint64(10) << false;
        // The two files have 11 and 16 bytes, 27 together. Neither is past 26 alone, so the
        // ceiling must apply to the sum, and 27 itself is still allowed.
        QTest::newRow("together past it") << two << qint64(26) << false;
        QTest::newRow("exactly at it") << two << qint64(27) << true;
    }
    void refusesWhatUnpacksTooLarge() {
        QFETCH(QStringList, listing);
        QFETCH(qint64, ceiling);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray zip = buildZip(listing);
        const Kind expected = accepted ? Kind(-1) : Kind::TooLarge;
        // The program path is written out only because the ceiling comes after it in the argument
        // list.
        QCOMPARE(kindOf(checkUpdateArchive(zip, "Velka/velka", ceiling)), expected);
        QCOMPARE(kindOf(unpackUpdateArchive(saveArchive(dir, zip), dir.filePath("files"),
                                            "Velka/velka", ceiling)),
                 expected);
        // A refusal leaves no target folder, although the size is counted from the real data.
        QCOMPARE(QFileInfo::exists(dir.filePath("files")), accepted);
    }

    // Files keep the archive's modes, made plain, whatever the umask: an update must leave a
    // shared installation usable by all who could use it before.
    void modesAreTheArchives_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("mode");
        // The empty entry adds nothing, as the listing in the test already contains the program.
        QTest::newRow("program") << ""
                                 << "Velka/velka" << 0755;
        QTest::newRow("plain file") << "f:Velka/readme.txt"
                                    << "Velka/readme.txt" << 0644;
        QTest::newRow("private file") << "f:Velka/key#0600"
                                      << "Velka/key" << 0600;
        // The modes written after "#" in these rows come out as (mode | 0600) & 0755. Here 6755
        // loses both set-id bits and becomes 0755.
        QTest::newRow("set-id bits dropped") << "f:Velka/tool#6755"
                                             << "Velka/tool" << 0755;
        // Group and others lose the right to write: 0666 becomes 0644.
        QTest::newRow("no writing for others") << "f:Velka/notes#0666"
                                               << "Velka/notes" << 0644;
        // The owner is given reading and writing back: 0044 becomes 0644.
        QTest::newRow("unreadable to its owner") << "f:Velka/odd#0044"
                                                 << "Velka/odd" << 0644;
        QTest::newRow("listed folder") << "d:Velka/lib/#0755"
                                       << "Velka/lib" << 0755;
        QTest::newRow("sticky folder") << "d:Velka/tmp/#1777"
                                       << "Velka/tmp" << 0755;
        // Velka/deep has no entry of its own and exists because of the file in it, so the archive
        // gives no mode for it.
        QTest::newRow("folder only implied") << "f:Velka/deep/x"
                                             << "Velka/deep" << 0755;
    }
    void modesAreTheArchives() {
        QFETCH(QString, entry);
        QFETCH(QString, path);
        QFETCH(int, mode);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QStringList listing{"f:Velka/velka"};
        if (!entry.isEmpty())
            listing << entry;
        const QString archive = saveArchive(dir, buildZip(listing));
        // Set after the archive has been saved, so it acts on the unpacking alone. A folder
        // created with 0755 under this mask would end up as 0700 unless the mode is set
        // afterwards.
        const ScopedUmask strict(077);
        QCOMPARE(unpackUpdateArchive(archive, dir.filePath("files")), std::nullopt);
        // Compared as octal text, so a failure shows the modes in their usual form.
        QCOMPARE(QString::number(modeOf(dir.filePath("files/") + path), 8),
                 QString::number(mode, 8));
    }

    // After another unpacker (Expand-Archive on Windows) the tree must be the listing that was
    // checked: anything more, less or other is refused.
    void comparesTheUnpackedTree_data() {
        // The first character says what to do and the rest is the path: "+" adds a file, "-"
        // removes, ">" and "=" rewrite, "~" puts a link in its place. An empty change leaves the
        // tree alone.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("agrees");
        QTest::newRow("as unpacked") << "" << true;
        // Accepted because an unpacker that makes no links leaves a small file with the target's
        // name in it.
        QTest::newRow("a link written as a file of its target") << "=Velka/libx.so" << true;
        QTest::newRow("a file added") << "+Velka/extra" << false;
        QTest::newRow("a hidden file added") << "+Velka/data/.hidden" << false;
        QTest::newRow("a file missing") << "-Velka/data/readme.txt" << false;
        QTest::newRow("a folder missing") << "-Velka/data" << false;
        QTest::newRow("a file of another size") << ">Velka/data/readme.txt" << false;
        QTest::newRow("a link written as a file of other text") << ">Velka/libx.so" << false;
        // The link leads to an existing file, so a comparison that followed links would still find
        // a file here.
        QTest::newRow("a link where a file was") << "~Velka/velka" << false;
        QTest::newRow("a link where a folder was") << "~Velka/data" << false;
    }
    void comparesTheUnpackedTree() {
        QFETCH(QString, change);
        QFETCH(bool, agrees);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString archive = saveArchive(dir, buildZip(kGoodListing));
        const QString files = dir.filePath("files");
        QCOMPARE(unpackUpdateArchive(archive, files), std::nullopt);
        // The listing is read from the archive and not from the folder, so changes made to the
        // tree below cannot get into it.
        const auto listed = listUpdateArchive(archive);
        QVERIFY(std::holds_alternative<UpdateArchiveListing>(listed));

        const QString path = files + u'/' + change.mid(1);
        // A null character matches none of the branches, so the first row goes straight to the
        // comparison.
        const QChar kind = change.isEmpty() ? QChar() : change.at(0);
        if (kind == u'+') {
            put(path, "more");
        } else if (kind == u'-') {
            // QFile::remove deals with files and links and fails on a folder, which then goes with
            // everything in it.
            QVERIFY(QFile::remove(path) || QDir(path).removeRecursively());
        } else if (kind == u'>' || kind == u'=') {
            // "=" writes a link's target text, as Expand-Archive does; ">" one byte more.
            const QByteArray written =
                kind == u'=' ? QByteArray("libx.so.1") : contentOf(path) + "!";
            // The old entry has to go first. For a link, put would otherwise write through it into
            // libx.so.1 and leave the link standing. The new content was read before this, also
            // through the link: for libx.so it is the library's text with "!" behind it, not the
            // target's name.
            QVERIFY(QFile::remove(path));
            put(path, written);
        } else if (kind == u'~') {
            // A link cannot be created over an existing path, so the file or the whole folder is
            // removed first.
            QVERIFY(QFile::remove(path) || QDir(path).removeRecursively());
            QVERIFY(QFile::link(files + "/Velka/libx.so.1", path));
        }
        const auto failure = compareUnpackedTree(files, std::get<UpdateArchiveListing>(listed));
        // Holds when there is a failure and none of agreement, or the reverse. On a mismatch the
        // message of an unexpected failure is shown.
        QVERIFY2(failure.has_value() != agrees, failure ? qPrintable(failure->message) : "");
    }
};

// Supplies main with a QCoreApplication, which is enough because these tests need no display.
QTEST_GUILESS_MAIN(UpdateArchiveTest)
#include "test_update_archive.moc"
