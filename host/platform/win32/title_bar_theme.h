#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velka::host::win32 {

// Sets the window's dark-mode attribute from the user's "apps use light theme" choice: dark for
// the value 0, light for any other. Nothing changes (false) when the choice cannot be read or
// the desktop window manager refuses.
bool applyTitleBarTheme(HWND window);

// The messages after which the title bar is themed again: the desktop window manager's
// colourisation change and the system's light/dark switch.
bool isColourSchemeChange(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace velka::host::win32
