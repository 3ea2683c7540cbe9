/*
 * Reads two display settings of the current user from the registry on each call, caching nothing;
 * a failed read or unusable value becomes an empty result.
 */
#include "personalization.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velka::platform::win32 {

namespace {

std::optional<DWORD> readUserDword(const wchar_t *key, const wchar_t *name) {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type flag makes a value of any other registry type fail here.
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<bool> appsUseLightTheme() {
    const std::optional<DWORD> value = readUserDword(
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme");
    if (!value)
        return std::nullopt;
    return *value != 0;
}

std::optional<int> textScalePercent() {
    const std::optional<DWORD> value =
        readUserDword(L"Software\\Microsoft\\Accessibility", L"TextScaleFactor");
    // Both bounds are accepted, and checking before the cast keeps huge DWORDs out of int.
    if (!value || *value < 100 || *value > 225)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace velka::platform::win32
