// Windows: the token sealed with DPAPI for the signed-in Windows user; no key of our own.
// The stored form is the DPAPI blob itself (base64 in the preferences).
#include "platform/win32/dpapi_protection.h"
#include "services/session_token_protector.h"

#include <algorithm>
#include <span>
#include <vector>

namespace velka::platform {

namespace {

std::span<const unsigned char> bytesOf(const QByteArray &data) {
    return {reinterpret_cast<const unsigned char *>(data.constData()),
            static_cast<std::size_t>(data.size())};
}

QByteArray toByteArray(const std::vector<unsigned char> &bytes) {
    return QByteArray(reinterpret_cast<const char *>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()));
}

class DpapiTokenProtector final : public services::TokenProtector {
public:
    Result protect(const QByteArray &plain) override {
        const auto sealed = win32::protectForCurrentUser(bytesOf(plain));
        if (!sealed)
            return {Status::Unavailable, {}};
        return {Status::Done, toByteArray(*sealed)};
    }

    Result unprotect(const QByteArray &sealed) override {
        auto plain = win32::unprotectForCurrentUser(bytesOf(sealed));
        if (!plain)
            return {Status::Rejected, {}};
        Result result{Status::Done, toByteArray(*plain)};
        std::fill(plain->begin(), plain->end(), static_cast<unsigned char>(0));
        return result;
    }
};

} // namespace

} // namespace velka::platform

namespace velka::services {

std::unique_ptr<TokenProtector> makePlatformTokenProtector() {
    return std::make_unique<platform::DpapiTokenProtector>();
}

} // namespace velka::services
