#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#include "placement_window.h"

namespace velka::host::win32 {

inline constexpr wchar_t kPlacementKey[] = L"Software\\Velka\\PC";
inline constexpr wchar_t kPlacementValue[] = L"Window";

// The placement bytes as the REG_BINARY value "Window" under HKCU "Software\Velka\PC".
class RegistryPlacementStore final : public PlacementStore {
public:
    // A value of another type counts as no value.
    std::optional<std::vector<unsigned char>> load() const override;
    // Creates the key when it does not exist yet.
    void save(const WindowPlacementBytes &bytes) override;
};

} // namespace velka::host::win32
