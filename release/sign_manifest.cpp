// velka-sign-manifest: the publisher's side of signed updates.
//   velka-sign-manifest MANIFEST SECRET_KEY_FILE   adds "signature" to the manifest (version.json)
//   velka-sign-manifest --new-key SECRET_KEY_FILE  makes a key pair; prints the public key for
//                                                  the deployment's UPDATE_PUBLIC_KEY
// The secret key file holds standard base64 of libsodium's 64-byte Ed25519 secret key and must
// be readable by its owner alone.
#include "update_site.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QString>

#include <sodium.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Prints the reason and gives 1, so a caller can report and end with one return; main() passes it
// on as the exit status.
int fail(const char *message) {
    std::fprintf(stderr, "velka-sign-manifest: %s\n", message);
    return 1;
}

// Creates the pair, stores the secret half in the file and prints the public half on standard
// output.
int newKey(const char *path) {
    if (sodium_init() < 0)
        return fail("libsodium cannot start");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const QByteArray secret =
        QByteArray(reinterpret_cast<const char *>(secretKey), sizeof secretKey).toBase64() + '\n';
    // The raw key is wiped as soon as its base64 form exists, before any of the returns below.
    sodium_memzero(secretKey, sizeof secretKey);
    // A new file only, private from the start: never over a key or through a link.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("cannot create the key file (does it exist already?)");
    // A short write counts as failure. The result is kept in a variable so that the descriptor is
    // closed either way, and an error from close() counts too.
    const bool written = ::write(fd, secret.constData(), size_t(secret.size())) == secret.size();
    if (::close(fd) != 0 || !written)
        return fail("cannot write the key file");
    // Printed last, so a public key appears only once its secret key has been written.
    std::printf("%s\n", QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey)
                            .toBase64()
                            .constData());
    return 0;
}

// Signs the manifest's version and sha256 and writes the signature into the same file; the other
// entries are carried over.
int sign(const char *manifestPath, const char *keyPath) {
    struct stat info {};
    // The mask 077 covers the group's and others' permissions: mode 0600 passes, 0640 leaves 040
    // and is refused.
    if (::stat(keyPath, &info) != 0 || (info.st_mode & 077) != 0)
        return fail("the key file must exist and be readable by its owner alone (chmod 600)");
    QFile keyFile(QFile::decodeName(keyPath));
    if (!keyFile.open(QIODevice::ReadOnly))
        return fail("cannot read the key file");
    // Trimming removes the newline that newKey() puts after the base64 text.
    const QString key = QString::fromLatin1(keyFile.readAll().trimmed());

    QFile manifestFile(QFile::decodeName(manifestPath));
    if (!manifestFile.open(QIODevice::ReadOnly))
        return fail("cannot read the manifest");
    // Text that is not a JSON object gives an empty object here, which the check for version and
    // sha256 then refuses.
    QJsonObject manifest = QJsonDocument::fromJson(manifestFile.readAll()).object();
    manifestFile.close();
    const QString version = manifest.value(QStringLiteral("version")).toString();
    const QString sha256 = manifest.value(QStringLiteral("sha256")).toString().toLower();
    if (version.isEmpty() || sha256.size() != 64)
        return fail("the manifest needs \"version\" and a 64-digit \"sha256\"");

    const QString signature = velka::sim::signUpdate(version, sha256, key);
    if (signature.isEmpty())
        return fail("the key file does not hold a 64-byte Ed25519 secret key in base64");
    // The lower-case digest is what was signed, so it replaces the manifest's own spelling.
    // Inserting also replaces an earlier signature, so a manifest can be signed again.
    manifest.insert(QStringLiteral("sha256"), sha256);
    manifest.insert(QStringLiteral("signature"), signature);

    // QSaveFile writes to a temporary file and commit() puts it in place, so a failed write leaves
    // the old manifest as it was.
    QSaveFile out(QFile::decodeName(manifestPath));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QJsonDocument(manifest).toJson(QJsonDocument::Compact) + '\n') < 0 ||
        !out.commit())
        return fail("cannot write the manifest");
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    // Tested before the general case, which also has two arguments and would take "--new-key" for
    // a manifest path.
    if (argc == 3 && QByteArray(argv[1]) == "--new-key")
        return newKey(argv[2]);
    if (argc == 3)
        return sign(argv[1], argv[2]);
    std::fputs("usage: velka-sign-manifest MANIFEST SECRET_KEY_FILE\n"
               "       velka-sign-manifest --new-key SECRET_KEY_FILE\n",
               stderr);
    // Wrong usage gives 2, apart from the 1 of a failed run.
    return 2;
}
