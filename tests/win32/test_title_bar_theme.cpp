/*
 * Checks the title bar's link to the system colour scheme: without a stored light or dark choice
 * nothing is applied, and only particular messages count as a scheme change.
 */
#include "platform/win32/title_bar_theme.h"
#include "win32_test_harness.h"

using namespace velka::host::win32;

WIN32_TEST(titleBarLeftAloneWithoutAChoice) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER,
                       L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme");
    // Unreadable: the title bar is left as the system draws it.
    CHECK(!applyTitleBarTheme(GetDesktopWindow()));
}

WIN32_TEST(colourSchemeChangeMessages) {
    static const wchar_t immersive[] = L"ImmersiveColorSet";
    static const wchar_t environment[] = L"Environment";
    CHECK(isColourSchemeChange(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0));
    CHECK(isColourSchemeChange(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(immersive)));
    CHECK(!isColourSchemeChange(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(environment)));
    // A settings message may carry no area name, so a null lParam has to be handled.
    CHECK(!isColourSchemeChange(WM_SETTINGCHANGE, 0, 0));
    // The right text under another message must not count.
    CHECK(!isColourSchemeChange(WM_SIZE, 0, reinterpret_cast<LPARAM>(immersive)));
}
