#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velka::services {

// The text the publisher signs for one manifest, as UTF-8: "velka-pc-update\n", the version,
// "\n", the archive's SHA-256 digest in lower case. Tying the digest to the version keeps a
// signed archive from being offered under another version.
QByteArray updateSignatureMessage(const QString &version, const QString &sha256);

// True when publicKey is standard base64 of a 32-byte Ed25519 public key.
bool isUsableUpdatePublicKey(const QString &publicKey);

// True when signature (standard base64 of a 64-byte detached Ed25519 signature) signs the
// message of version and sha256 under publicKey. A malformed key verifies nothing.
bool verifyUpdateSignature(const QString &publicKey, const QString &version, const QString &sha256,
                           const QString &signature);

// The deployment's UPDATE_PUBLIC_KEY: none when the setting is absent (or the settings are
// not loaded), and manifests then need no signature. A key that is set but unusable is
// returned all the same, so that nothing verifies; the first such read of a run says so on
// the console.
std::optional<QString> updatePublicKeySetting();

} // namespace velka::services
