// GLib's headers use "signals" as a name, so they come before anything from Qt.
#include <libsecret/secret.h>
#include <sodium.h>

#include <cstring>

#include "platform/linux/secret_service_token_protector.h"

namespace velka::platform {

namespace {

static_assert(SecretServiceTokenProtector::keyBytes == crypto_secretbox_KEYBYTES);

constexpr unsigned char sealedVersion = 1;
constexpr std::size_t sealedOverhead = 1 + crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
constexpr const char *keyLabel = "Velka PC session key";

const SecretSchema *keySchema() {
    // Built once and kept for the life of the process, as libsecret expects of a schema.
    static const SecretSchema *schema = secret_schema_new(
        "org.velka.pc.SessionKey", SECRET_SCHEMA_NONE,
        SecretServiceTokenProtector::applicationAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING,
        SecretServiceTokenProtector::purposeAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING, nullptr);
    return schema;
}

// Base64 text of the key, as the keyring holds it.
constexpr std::size_t keyTextBytes = 64;
static_assert(keyTextBytes >=
              sodium_base64_ENCODED_LEN(crypto_secretbox_KEYBYTES, sodium_base64_VARIANT_ORIGINAL));

} // namespace

SecretServiceTokenProtector::SecretServiceTokenProtector() : sodiumReady_(sodium_init() >= 0) {}

SecretServiceTokenProtector::~SecretServiceTokenProtector() {
    forgetKey();
}

void SecretServiceTokenProtector::rememberKey(const Key &key) {
    key_ = key;
    haveKey_ = true;
}

void SecretServiceTokenProtector::forgetKey() {
    sodium_memzero(key_.data(), key_.size());
    haveKey_ = false;
}

SecretServiceTokenProtector::KeyLookup SecretServiceTokenProtector::lookupKey(Key &key) {
    GError *error = nullptr;
    gchar *text = secret_password_lookup_nonpageable_sync(keySchema(), nullptr, &error,
                                                          applicationAttribute, applicationValue,
                                                          purposeAttribute, purposeValue, nullptr);
    if (error) {
        g_error_free(error);
        if (text)
            secret_password_free(text);
        return KeyLookup::Unavailable;
    }
    if (!text)
        return KeyLookup::Missing;
    std::size_t length = 0;
    const int decoded = sodium_base642bin(key.data(), key.size(), text, std::strlen(text), nullptr,
                                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    secret_password_free(text);
    // A damaged item is as good as none: a new key replaces it.
    if (decoded != 0 || length != key.size()) {
        sodium_memzero(key.data(), key.size());
        return KeyLookup::Missing;
    }
    return KeyLookup::Found;
}

bool SecretServiceTokenProtector::storeNewKey() {
    Key key;
    crypto_secretbox_keygen(key.data());
    char text[keyTextBytes];
    sodium_bin2base64(text, sizeof text, key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    sodium_memzero(key.data(), key.size());

    GError *error = nullptr;
    const gboolean stored = secret_password_store_sync(
        keySchema(), SECRET_COLLECTION_DEFAULT, keyLabel, text, nullptr, &error,
        applicationAttribute, applicationValue, purposeAttribute, purposeValue, nullptr);
    sodium_memzero(text, sizeof text);
    if (error)
        g_error_free(error);
    return stored && !error;
}

services::TokenProtector::Result SecretServiceTokenProtector::protect(const QByteArray &plain) {
    if (!sodiumReady_)
        return {Status::Unavailable, {}};

    // Always ask the keyring: sealing with a key that has since been removed from it would
    // leave a token that no later run can read.
    Key key;
    KeyLookup lookup = lookupKey(key);
    if (lookup == KeyLookup::Missing) {
        if (!storeNewKey())
            return {Status::Unavailable, {}};
        // Read back what the keyring kept, in case another instance stored its key at once.
        lookup = lookupKey(key);
    }
    if (lookup != KeyLookup::Found)
        return {Status::Unavailable, {}};
    rememberKey(key);
    sodium_memzero(key.data(), key.size());

    QByteArray sealed(static_cast<qsizetype>(sealedOverhead) + plain.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    out[0] = sealedVersion;
    unsigned char *nonce = out + 1;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key_.data());
    return {Status::Done, sealed};
}

services::TokenProtector::Result SecretServiceTokenProtector::unprotect(const QByteArray &sealed) {
    if (static_cast<std::size_t>(sealed.size()) < sealedOverhead ||
        static_cast<unsigned char>(sealed[0]) != sealedVersion)
        return {Status::Rejected, {}};
    if (!sodiumReady_)
        return {Status::Unavailable, {}};

    const auto *in = reinterpret_cast<const unsigned char *>(sealed.constData());
    const unsigned char *nonce = in + 1;
    const unsigned char *box = nonce + crypto_secretbox_NONCEBYTES;
    const auto boxLength =
        static_cast<unsigned long long>(sealed.size()) - 1 - crypto_secretbox_NONCEBYTES;
    QByteArray plain(sealed.size() - static_cast<qsizetype>(sealedOverhead), Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(plain.data());

    if (haveKey_ && crypto_secretbox_open_easy(out, box, boxLength, nonce, key_.data()) == 0)
        return {Status::Done, plain};

    // No key yet, or the keyring's key changed since it was read (another instance made a
    // new one): ask the keyring once.
    Key key;
    const KeyLookup lookup = lookupKey(key);
    if (lookup == KeyLookup::Unavailable)
        return {Status::Unavailable, {}};
    if (lookup == KeyLookup::Missing) {
        forgetKey();
        return {Status::Rejected, {}};
    }
    const bool changed = !haveKey_ || sodium_memcmp(key.data(), key_.data(), key.size()) != 0;
    rememberKey(key);
    sodium_memzero(key.data(), key.size());
    if (changed && crypto_secretbox_open_easy(out, box, boxLength, nonce, key_.data()) == 0)
        return {Status::Done, plain};
    return {Status::Rejected, {}};
}

} // namespace velka::platform

namespace velka::services {

std::unique_ptr<TokenProtector> makePlatformTokenProtector() {
    return std::make_unique<platform::SecretServiceTokenProtector>();
}

} // namespace velka::services
