/*
 * Checks that a manifest's version and digest were signed with the publisher's Ed25519 key, using
 * libsodium. Key and signature are decoded from base64 to their exact sizes, the signed text is
 * rebuilt from the manifest's values, and any failure on the way counts as not verified. The key
 * itself comes from the deployment's settings.
 */
#include "services/update_signature.h"

#include "config/desktop_env.h"
#include "console_log.h"

#include <sodium.h>

#include <array>
#include <atomic>

namespace velka::services {

namespace {

// sodium_init returns 0 the first time, 1 when already initialised and -1 on failure. The static
// runs it once, even with several threads calling.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict standard base64 (padding required, no whitespace) of exactly N bytes.
template <std::size_t N>
std::optional<std::array<unsigned char, N>> decodeExact(const QString &text) {
    // Characters outside Latin-1 become "?", which is not in the base64 alphabet, so such text is
    // rejected below.
    const QByteArray latin = text.toLatin1();
    std::array<unsigned char, N> bytes{};
    std::size_t length = 0;
    // Longer data does not fit the buffer and fails; shorter data decodes but misses N. A 32-byte
    // key thus takes 44 characters with its padding, a 64-byte signature 88.
    if (sodium_base642bin(bytes.data(), bytes.size(), latin.constData(), std::size_t(latin.size()),
                          nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != N)
        return std::nullopt;
    return bytes;
}

} // namespace

// The signer must produce these bytes exactly. Lowering the digest lets a manifest write it in
// either case.
QByteArray updateSignatureMessage(const QString &version, const QString &sha256) {
    return (QStringLiteral("velka-pc-update\n") + version + u'\n' + sha256.toLower()).toUtf8();
}

bool isUsableUpdatePublicKey(const QString &publicKey) {
    return decodeExact<crypto_sign_PUBLICKEYBYTES>(publicKey).has_value();
}

bool verifyUpdateSignature(const QString &publicKey, const QString &version, const QString &sha256,
                           const QString &signature) {
    if (!sodiumReady())
        return false;
    const auto key = decodeExact<crypto_sign_PUBLICKEYBYTES>(publicKey);
    const auto sig = decodeExact<crypto_sign_BYTES>(signature);
    if (!key || !sig)
        return false;
    const QByteArray message = updateSignatureMessage(version, sha256);
    return crypto_sign_verify_detached(sig->data(),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       std::size_t(message.size()), key->data()) == 0;
}

std::optional<QString> updatePublicKeySetting() {
    std::optional<QString> key;
    try {
        key = config::DesktopEnv::value(QStringLiteral("UPDATE_PUBLIC_KEY"));
    } catch (const config::EnvNotInitializedError &) {
        return std::nullopt;
    }
    static std::atomic<bool> told{false};
    // The flag is exchanged last, so only an unusable key uses up the single message.
    if (key && !isUsableUpdatePublicKey(*key) && !told.exchange(true))
        consoleLine(QStringLiteral("🔐 [Update] UPDATE_PUBLIC_KEY is not base64 of a 32-byte "
                                   "Ed25519 public key: no update will be accepted"));
    return key;
}

} // namespace velka::services
