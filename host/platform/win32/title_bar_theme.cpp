#include "title_bar_theme.h"

#include <dwmapi.h>

#include <cwchar>

namespace velka::host::win32 {

namespace {

constexpr wchar_t kPersonalizeKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

} // namespace

std::optional<DWORD> readAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool applyTitleBarTheme(HWND window) {
    const std::optional<DWORD> light = readAppsUseLightTheme();
    if (!light || window == nullptr)
        return false;
    const BOOL dark = wantsDarkTitleBar(*light) ? TRUE : FALSE;
    return SUCCEEDED(
        DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark)));
}

bool isColourSchemeChange(UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    // Switching between light and dark app mode announces itself this way.
    const auto *area = reinterpret_cast<const wchar_t *>(lParam);
    return message == WM_SETTINGCHANGE && area != nullptr &&
           std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

} // namespace velka::host::win32
