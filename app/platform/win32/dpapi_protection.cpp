#include "dpapi_protection.h"

#include <windows.h>

#include <dpapi.h>

#include <climits>

namespace velka::platform::win32 {

namespace {

enum class Direction { Protect, Unprotect };

std::optional<std::vector<unsigned char>> run(Direction direction,
                                              std::span<const unsigned char> input) {
    // Empty input is refused everywhere, whatever a system's own rule for it.
    if (input.empty() || input.size() > static_cast<std::size_t>(ULONG_MAX))
        return std::nullopt;
    // The API takes a non-const pointer but does not write through it.
    DATA_BLOB in{static_cast<DWORD>(input.size()), const_cast<BYTE *>(input.data())};
    DATA_BLOB out{0, nullptr};
    // Never show a prompt: the caller runs without a user at the keyboard as well.
    const BOOL ok = direction == Direction::Protect
                        ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr,
                                           CRYPTPROTECT_UI_FORBIDDEN, &out)
                        : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                             CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        return std::nullopt;
    std::vector<unsigned char> result(out.pbData, out.pbData + out.cbData);
    if (direction == Direction::Unprotect && out.pbData != nullptr)
        SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

} // namespace

std::optional<std::vector<unsigned char>>
protectForCurrentUser(std::span<const unsigned char> plain) {
    return run(Direction::Protect, plain);
}

std::optional<std::vector<unsigned char>>
unprotectForCurrentUser(std::span<const unsigned char> sealed) {
    return run(Direction::Unprotect, sealed);
}

} // namespace velka::platform::win32
