#pragma once

#include "services/session_token_protector.h"

#include <array>
#include <cstddef>

namespace velka::platform {

// A random 32-byte key kept in the user's Secret Service (libsecret) seals the token with
// libsodium's secretbox. The sealed form is a version byte, the nonce, then the box.
// A Secret Service that cannot be reached within a few seconds counts as unavailable; only the
// user's own unlock prompt may take longer.
class SecretServiceTokenProtector final : public services::TokenProtector {
public:
    SecretServiceTokenProtector();
    ~SecretServiceTokenProtector() override;
    SecretServiceTokenProtector(const SecretServiceTokenProtector &) = delete;
    SecretServiceTokenProtector &operator=(const SecretServiceTokenProtector &) = delete;

    Result protect(const QByteArray &plain) override;
    Result unprotect(const QByteArray &sealed) override;

    // The keyring item's attributes, so that tools (secret-tool) can find or clear it.
    static constexpr const char *applicationAttribute = "application";
    static constexpr const char *applicationValue = "velka-pc";
    static constexpr const char *purposeAttribute = "purpose";
    static constexpr const char *purposeValue = "session-token-key";

    static constexpr std::size_t keyBytes = 32;

private:
    enum class KeyLookup { Found, Missing, Unavailable };
    using Key = std::array<unsigned char, keyBytes>;

    KeyLookup lookupKey(Key &key);
    bool storeNewKey();
    void rememberKey(const Key &key);
    void forgetKey();

    bool sodiumReady_ = false;
    // The key as last read from the keyring, so that reading the token needs no round trip.
    bool haveKey_ = false;
    Key key_{};
};

} // namespace velka::platform
