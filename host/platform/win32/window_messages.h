#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velka::host::win32 {

// What the host window does with a native message before the toolkit sees it: after a colour
// scheme change the title bar follows the user's light or dark choice again. True when the
// message was such a change. The toolkit handles every message as well.
bool onWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace velka::host::win32
