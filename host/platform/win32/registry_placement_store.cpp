/*
 * Keeps the saved window placement as one binary registry value of the current user. load() hands
 * back the stored bytes at whatever length they have, leaving that check to the record decoder,
 * and save() reports no failure to its caller.
 */
#include "registry_placement_store.h"

#include <windows.h>

namespace velka::host::win32 {

std::optional<std::vector<unsigned char>> RegistryPlacementStore::load() const {
    DWORD size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, RRF_RT_REG_BINARY, nullptr,
                     nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The first call asked only for the size; the second copies the data into a buffer of that
    // size.
    std::vector<unsigned char> bytes(size);
    if (size > 0 && RegGetValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue,
                                 RRF_RT_REG_BINARY, nullptr, bytes.data(), &size) != ERROR_SUCCESS)
        return std::nullopt;
    // The second call updates size to the bytes it copied, fewer if the value shrank in between.
    bytes.resize(size);
    return bytes;
}

void RegistryPlacementStore::save(const WindowPlacementBytes &bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPlacementKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, kPlacementValue, 0, REG_BINARY, bytes.data(),
                   static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
}

} // namespace velka::host::win32
