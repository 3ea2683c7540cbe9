#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#include <optional>
#include <span>
#include <vector>

namespace velka::platform::win32 {

// Seals bytes with the data protection of the signed-in Windows user (DPAPI): only the same
// user on the same machine can open them again. Nothing for empty input or when the system
// refuses.
std::optional<std::vector<unsigned char>>
protectForCurrentUser(std::span<const unsigned char> plain);

// Opens what protectForCurrentUser sealed. Nothing for a damaged, foreign or tampered blob.
std::optional<std::vector<unsigned char>>
unprotectForCurrentUser(std::span<const unsigned char> sealed);

} // namespace velka::platform::win32
