#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <optional>

namespace velka::host::win32 {

// The user's "apps use light theme" choice; nothing when it cannot be read as a DWORD.
std::optional<DWORD> readAppsUseLightTheme();

// Dark title bar for the light-theme value 0, light for anything else.
constexpr bool wantsDarkTitleBar(DWORD appsUseLightTheme) {
    return appsUseLightTheme == 0;
}

// Sets the window's dark-mode attribute from the user's choice. Nothing changes (false) when
// the choice cannot be read or the desktop window manager refuses.
bool applyTitleBarTheme(HWND window);

// The messages after which the title bar is themed again: the desktop window manager's
// colourisation change and the system's light/dark switch.
bool isColourSchemeChange(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace velka::host::win32
