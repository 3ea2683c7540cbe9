#pragma once

#include <QByteArray>

#include <memory>

namespace velka::services {

// Seals the session token with the platform's per-user protection (a Secret Service key and
// libsodium on Linux, DPAPI on Windows). Calls may block on the keyring, so the session
// store makes them off the GUI thread, one at a time.
class TokenProtector {
public:
    enum class Status {
        Done,        // bytes holds the result
        Rejected,    // this value cannot be unprotected (tampered, or sealed with another key)
        Unavailable, // the platform's protection did not answer
    };
    struct Result {
        Status status = Status::Unavailable;
        QByteArray bytes;
    };

    virtual ~TokenProtector() = default;
    virtual Result protect(const QByteArray &plain) = 0;
    virtual Result unprotect(const QByteArray &sealed) = 0;
};

// The protection of the platform the program was built for.
std::unique_ptr<TokenProtector> makePlatformTokenProtector();

} // namespace velka::services
