#include "platform/win32/dpapi_protection.h"
#include "win32_test_harness.h"

#include <algorithm>
#include <string>

using namespace velka::platform::win32;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes bytesOf(const std::string &text) {
    return {text.begin(), text.end()};
}

} // namespace

WIN32_TEST(dpapiProtectAndUnprotect) {
    const std::string token = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.c2lnbmF0dXJl";
    const auto sealed = protectForCurrentUser(bytesOf(token));
    CHECK(sealed.has_value());
    if (!sealed)
        return;
    // The sealed form does not carry the text in the clear.
    CHECK(std::search(sealed->begin(), sealed->end(), token.begin(), token.end()) == sealed->end());
    const auto opened = unprotectForCurrentUser(*sealed);
    CHECK(opened.has_value());
    if (opened)
        CHECK_EQ(*opened, bytesOf(token));

    // Nothing to seal: refused the same way on every system.
    CHECK(!protectForCurrentUser({}));
}

WIN32_TEST(dpapiRejectsTamperedBlobs) {
    const auto sealed = protectForCurrentUser(bytesOf("session-token"));
    CHECK(sealed.has_value());
    if (!sealed)
        return;
    // No one-byte change opens to anything but the original: a change to the sealed data or
    // its signature is refused; some header fields are not used by every implementation.
    const Bytes original = bytesOf("session-token");
    std::size_t refused = 0;
    for (std::size_t at = 0; at < sealed->size(); ++at) {
        Bytes tampered = *sealed;
        tampered[at] ^= 0x5A;
        const auto opened = unprotectForCurrentUser(tampered);
        if (!opened)
            ++refused;
        CHECK(!opened || *opened == original);
        if (at + 32 >= sealed->size())
            CHECK(!opened);
    }
    CHECK(refused >= sealed->size() / 2);
    CHECK(!unprotectForCurrentUser(Bytes(sealed->begin(), sealed->end() - 4)));
    CHECK(!unprotectForCurrentUser(bytesOf("not a protected blob")));
    CHECK(!unprotectForCurrentUser({}));
}
