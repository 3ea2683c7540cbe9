/*
 * Themes the title bar again after a colour scheme change; the result tells the kind of message,
 * not whether theming worked.
 */
#include "window_messages.h"

#include "title_bar_theme.h"

namespace velka::host::win32 {

bool onWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!isColourSchemeChange(message, wParam, lParam))
        return false;
    applyTitleBarTheme(window);
    return true;
}

} // namespace velka::host::win32
