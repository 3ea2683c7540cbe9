/*
 * Prepares a simulated update: the archive bytes and the manifest that describes them. build()
 * takes the zip from a ready file, a payload folder or placeholder entries, hashes it, and signs
 * version and hash when a key is set. The members are assigned after the last step that can fail,
 * so a failed build leaves the previous values in place. manifest() reads those members and
 * therefore belongs after a successful build().
 */
#include "update_site.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

namespace velka::sim {

namespace {

// The paths already contain the top folder, because writeZip() stores them unchanged. The list is
// never empty, which build() relies on when it takes an empty list for a failure.
QList<ArchiveEntry> placeholderInstall(const QString &version) {
    const QByteArray launcher = "#!/bin/sh\n"
                                "# Placeholder program of a simulated Velka PC update.\n"
                                "echo \"Velka PC " +
                                version.toUtf8() + " (velka-sim placeholder)\"\n";
    return {
        {"Velka/velka", launcher, true},
        {"Velka/data/version.txt", version.toUtf8() + "\n", false},
        {"Velka/README.txt",
         "Velka PC " + version.toUtf8() +
             "\n\n이 압축 파일은 velka-sim이 만든 업데이트 예시입니다.\n",
         false},
    };
}

// Reads every file into memory. An empty result always comes with *error set, whether the folder
// is absent, a file is unreadable or no file was found.
QList<ArchiveEntry> folderInstall(const QString &folder, QString *error) {
    QList<ArchiveEntry> entries;
    const QDir root(folder);
    if (!root.exists()) {
        *error = QStringLiteral("update payload folder not found: %1").arg(folder);
        return {};
    }
    // Hidden files are included. Only files are listed, so an empty subfolder leaves no trace in
    // the archive.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(path);
            return {};
        }
        // With folder "/tmp/p", the file "/tmp/p/data/a.txt" becomes "Velka/data/a.txt". The
        // executable bit is carried over and later selects the entry's mode.
        entries.append({"Velka/" + root.relativeFilePath(path), file.readAll(),
                        QFileInfo(path).isExecutable()});
    }
    if (entries.isEmpty())
        *error = QStringLiteral("update payload folder is empty: %1").arg(folder);
    return entries;
}

} // namespace

// Streams the archive into a byte array through a libarchive callback, with no temporary file. On
// failure it returns an empty array and sets *error; each exit frees the handle.
QByteArray writeZip(const QList<ArchiveEntry> &entries, QString *error) {
    QByteArray out;
    struct archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_set_options(zip, "zip:compression=deflate");
    archive_write_set_bytes_in_last_block(zip, 1); // no block padding after the directory
    const auto writeCallback = [](struct archive *, void *target, const void *buffer,
                                  size_t length) -> la_ssize_t {
        static_cast<QByteArray *>(target)->append(static_cast<const char *>(buffer),
                                                  qsizetype(length));
        // libarchive expects the number of bytes consumed; reporting the full length tells it that
        // nothing is left to resend.
        return la_ssize_t(length);
    };
    if (archive_write_open(zip, &out, nullptr, writeCallback, nullptr) != ARCHIVE_OK) {
        *error = QString::fromUtf8(archive_error_string(zip));
        archive_write_free(zip);
        return {};
    }
    // One time serves all entries. It comes from the system clock, so the same files zipped at
    // another time can give different bytes and another SHA-256.
    const time_t stamp = time_t(QDateTime::currentSecsSinceEpoch());
    // Shared by all entries, so a folder used by several files is written once.
    QStringList folders;
    for (const ArchiveEntry &entry : entries) {
        // Folders first, as archivers write them.
        QStringList parts = entry.path.split('/');
        // Dropping the file name leaves the folders: "Velka/data/version.txt" yields "Velka/" and
        // then "Velka/data/", parents before children.
        parts.removeLast();
        QString prefix;
        for (const QString &part : parts) {
            prefix += part + '/';
            if (folders.contains(prefix))
                continue;
            folders << prefix;
            struct archive_entry *folder = archive_entry_new();
            archive_entry_set_pathname_utf8(folder, prefix.toUtf8().constData());
            archive_entry_set_filetype(folder, AE_IFDIR);
            archive_entry_set_perm(folder, 0755);
            archive_entry_set_mtime(folder, stamp, 0);
            archive_write_header(zip, folder);
            archive_entry_free(folder);
        }
        struct archive_entry *file = archive_entry_new();
        archive_entry_set_pathname_utf8(file, entry.path.toUtf8().constData());
        archive_entry_set_filetype(file, AE_IFREG);
        archive_entry_set_perm(file, entry.executable ? 0755 : 0644);
        // The header states the size, so it must be set before archive_write_header().
        archive_entry_set_size(file, entry.data.size());
        archive_entry_set_mtime(file, stamp, 0);
        // A short write counts as a failure as well, since the entry would then hold less than its
        // header announced.
        if (archive_write_header(zip, file) != ARCHIVE_OK ||
            archive_write_data(zip, entry.data.constData(), size_t(entry.data.size())) !=
                la_ssize_t(entry.data.size())) {
            *error = QString::fromUtf8(archive_error_string(zip));
            archive_entry_free(file);
            archive_write_free(zip);
            return {};
        }
        archive_entry_free(file);
    }
    // Closing writes the zip's central directory through the callback, so it has to happen before
    // out is returned.
    archive_write_close(zip);
    archive_write_free(zip);
    return out;
}

// Signs the digest as hex text, not as raw bytes, so the letter case of sha256 matters. Ed25519
// signing is deterministic: the same version, digest and key give the same signature.
QString signUpdate(const QString &version, const QString &sha256, const QString &secretKey) {
    // A return of 1 means the library was already initialised, so only negative values are
    // failures.
    if (sodium_init() < 0)
        return {};
    const QByteArray text = secretKey.toLatin1();
    unsigned char key[crypto_sign_SECRETKEYBYTES];
    std::size_t length = 0;
    // The buffer size caps the decoded length, which makes longer keys fail in the decoder; the
    // comparison with length catches shorter ones.
    if (sodium_base642bin(key, sizeof key, text.constData(), std::size_t(text.size()), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != sizeof key) {
        // A failed decode may already have written part of the key into the buffer.
        sodium_memzero(key, sizeof key);
        return {};
    }
    // Written out here rather than shared with the client, so a misreading is not mirrored.
    const QByteArray message = "velka-pc-update\n" + version.toUtf8() + '\n' + sha256.toUtf8();
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr,
                         reinterpret_cast<const unsigned char *>(message.data()),
                         std::size_t(message.size()), key);
    sodium_memzero(key, sizeof key);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(signature), sizeof signature).toBase64());
}

bool UpdateSite::build(const UpdateSiteSettings &settings, QString *error) {
    QString message;
    QByteArray zip;
    // A ready archive takes precedence over payloadDir. Its bytes are not checked to be a zip, so
    // a damaged or even empty file is accepted and hashed as it is.
    if (!settings.archiveFile.isEmpty()) {
        QFile file(settings.archiveFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the update archive %1").arg(settings.archiveFile);
            return false;
        }
        zip = file.readAll();
    } else {
        const QList<ArchiveEntry> entries = settings.payloadDir.isEmpty()
                                                ? placeholderInstall(settings.version)
                                                : folderInstall(settings.payloadDir, &message);
        // Only folderInstall() can return an empty list, and it has then filled message.
        if (entries.isEmpty()) {
            *error = message;
            return false;
        }
        zip = writeZip(entries, &message);
        if (zip.isEmpty()) {
            *error = QStringLiteral("cannot write the update archive: %1").arg(message);
            return false;
        }
    }
    // Hashed from the final bytes, whichever branch supplied them, so the manifest always matches
    // the archive.
    const QString sha256 =
        QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex());
    QString signature;
    if (!settings.signingKey.isEmpty()) {
        signature = signUpdate(settings.version, sha256, settings.signingKey);
        // An empty result stops the build, so a bad key does not quietly lead to an unsigned
        // manifest.
        if (signature.isEmpty()) {
            *error = QStringLiteral(
                "the update signing key is not base64 of a 64-byte Ed25519 secret key");
            return false;
        }
    }
    version_ = settings.version;
    QString safe = settings.version;
    // Only the file name changes: version "1.4.0+12" gives "VelkaPC-1.4.0-12.zip", while the
    // manifest and the signed message keep the plus sign.
    safe.replace('+', '-');
    archiveName_ = QStringLiteral("VelkaPC-%1.zip").arg(safe);
    archive_ = zip;
    sha256_ = sha256;
    signature_ = signature;
    return true;
}

Json UpdateSite::manifest() const {
    Json json = Json::object();
    json.set("version", version_)
        .set("file", archiveName_)
        .set("sha256", sha256_)
        .set("size", qint64(archive_.size()))
        .set("notes", "안정성 개선 및 버그 수정");
    // Unsigned manifests lack the key altogether instead of carrying an empty string.
    if (!signature_.isEmpty())
        json.set("signature", signature_);
    return json;
}

} // namespace velka::sim
