#include "platform/win32/personalization.h"
#include "win32_test_harness.h"

#include <windows.h>

#include <cwchar>
#include <utility>

using namespace velka::platform::win32;

namespace {

// A registry value as the test sets it: no type means removed.
struct StoredValue {
    DWORD type;
    DWORD number;
    const wchar_t *text;
};

void store(const wchar_t *key, const wchar_t *name, const StoredValue &value) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
    LONG written = ERROR_SUCCESS;
    if (value.type == REG_DWORD)
        written = RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value.number,
                                  sizeof(value.number));
    else if (value.type == REG_SZ)
        written = RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.text,
                                  DWORD((wcslen(value.text) + 1) * sizeof(wchar_t)));
    CHECK_EQ(written, LONG(ERROR_SUCCESS));
}

constexpr wchar_t kPersonalize[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAccessibility[] = L"Software\\Microsoft\\Accessibility";

} // namespace

WIN32_TEST(lightThemeChoice) {
    const std::pair<StoredValue, std::optional<bool>> table[] = {
        {{REG_NONE, 0, nullptr}, std::nullopt},
        {{REG_DWORD, 0, nullptr}, false},
        {{REG_DWORD, 1, nullptr}, true},
        {{REG_DWORD, 2, nullptr}, true},
        // Windows writes a DWORD; text is not read as a number.
        {{REG_SZ, 0, L"0"}, std::nullopt},
    };
    for (const auto &[value, expected] : table) {
        store(kPersonalize, L"AppsUseLightTheme", value);
        CHECK(appsUseLightTheme() == expected);
    }
    store(kPersonalize, L"AppsUseLightTheme", {REG_NONE, 0, nullptr});
}

WIN32_TEST(textScaleSetting) {
    const std::pair<StoredValue, std::optional<int>> table[] = {
        {{REG_NONE, 0, nullptr}, std::nullopt},   {{REG_DWORD, 100, nullptr}, 100},
        {{REG_DWORD, 150, nullptr}, 150},         {{REG_DWORD, 225, nullptr}, 225},
        {{REG_DWORD, 99, nullptr}, std::nullopt}, {{REG_DWORD, 226, nullptr}, std::nullopt},
        {{REG_DWORD, 0, nullptr}, std::nullopt},  {{REG_DWORD, 0xFFFFFFFF, nullptr}, std::nullopt},
        {{REG_SZ, 0, L"150"}, std::nullopt},
    };
    for (const auto &[value, expected] : table) {
        store(kAccessibility, L"TextScaleFactor", value);
        CHECK_EQ(textScalePercent().value_or(-1), expected.value_or(-1));
    }
    store(kAccessibility, L"TextScaleFactor", {REG_NONE, 0, nullptr});
}
