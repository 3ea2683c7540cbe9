#include "title_bar_theme.h"

// The application reads the same choice for its colours; one reader serves both.
#include "../../../app/platform/win32/personalization.h"

#include <dwmapi.h>

#include <cwchar>

namespace velka::host::win32 {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

} // namespace

bool applyTitleBarTheme(HWND window) {
    const std::optional<bool> light = platform::win32::appsUseLightTheme();
    if (!light || window == nullptr)
        return false;
    const BOOL dark = *light ? FALSE : TRUE;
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
