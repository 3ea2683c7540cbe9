#include "platform/win32/title_bar_theme.h"
#include "win32_test_harness.h"

using namespace velka::host::win32;

namespace {

constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void setLightTheme(DWORD type, const void *data, DWORD size) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    if (data != nullptr)
        CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", type, data,
                                 size),
                 LONG(ERROR_SUCCESS));
}

} // namespace

WIN32_TEST(titleBarValueReading) {
    setLightTheme(REG_DWORD, nullptr, 0);
    CHECK(!readAppsUseLightTheme());
    // Unreadable: the title bar is left as the system draws it.
    CHECK(!applyTitleBarTheme(GetDesktopWindow()));

    const DWORD dark = 0;
    setLightTheme(REG_DWORD, &dark, sizeof(dark));
    CHECK(readAppsUseLightTheme() == DWORD(0));
    CHECK(wantsDarkTitleBar(*readAppsUseLightTheme()));

    for (const DWORD light : {DWORD(1), DWORD(2)}) {
        setLightTheme(REG_DWORD, &light, sizeof(light));
        CHECK(readAppsUseLightTheme() == light);
        CHECK(!wantsDarkTitleBar(light));
    }

    const wchar_t text[] = L"0";
    setLightTheme(REG_SZ, text, sizeof(text));
    CHECK(!readAppsUseLightTheme());
    setLightTheme(REG_DWORD, nullptr, 0);
}

WIN32_TEST(colourSchemeChangeMessages) {
    static const wchar_t immersive[] = L"ImmersiveColorSet";
    static const wchar_t environment[] = L"Environment";
    CHECK(isColourSchemeChange(WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0));
    CHECK(isColourSchemeChange(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(immersive)));
    CHECK(!isColourSchemeChange(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(environment)));
    CHECK(!isColourSchemeChange(WM_SETTINGCHANGE, 0, 0));
    CHECK(!isColourSchemeChange(WM_SIZE, 0, reinterpret_cast<LPARAM>(immersive)));
}
