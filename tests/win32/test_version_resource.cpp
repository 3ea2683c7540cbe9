#include "config/build_info.h"
#include "win32_test_harness.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring widened(const char *text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

std::string narrowed(const std::wstring &text) {
    return std::string(text.begin(), text.end());
}

} // namespace

// This program carries the same resource script as velka.exe.
WIN32_TEST(versionResourceFromTheBuild) {
    wchar_t path[MAX_PATH] = {};
    CHECK(GetModuleFileNameW(nullptr, path, MAX_PATH) > 0);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    CHECK(size > 0);
    if (size == 0)
        return;
    std::vector<unsigned char> info(size);
    CHECK(GetFileVersionInfoW(path, 0, size, info.data()));

    const std::pair<const wchar_t *, std::wstring> strings[] = {
        {L"CompanyName", L"Velka"},
        {L"ProductName", L"Velka"},
        {L"FileDescription", L"Velka"},
        {L"InternalName", L"velka"},
        {L"OriginalFilename", L"velka.exe"},
        {L"FileVersion", widened(velka::config::kAppVersionWithBuild)},
        {L"ProductVersion", widened(velka::config::kAppVersionWithBuild)},
    };
    for (const auto &[name, expected] : strings) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        wchar_t *value = nullptr;
        UINT length = 0;
        const bool found = VerQueryValueW(info.data(), query.c_str(),
                                          reinterpret_cast<void **>(&value), &length) != 0;
        CHECK(found);
        if (found)
            CHECK_EQ(narrowed(value), narrowed(expected));
    }
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    unsigned major = 0, minor = 0, patch = 0;
    CHECK_EQ(std::sscanf(velka::config::kAppVersion, "%u.%u.%u", &major, &minor, &patch), 3);
    if (fixed != nullptr) {
        CHECK_EQ(fixed->dwFileVersionMS, DWORD((major << 16) | minor));
        CHECK_EQ(fixed->dwFileVersionLS,
                 DWORD((patch << 16) | unsigned(velka::config::kBuildNumber)));
        CHECK_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        CHECK_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    }
}

WIN32_TEST(manifestDeclaresPerMonitorV2) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    CHECK(found != nullptr);
    if (found == nullptr)
        return;
    const char *data = static_cast<const char *>(LockResource(LoadResource(nullptr, found)));
    const std::string manifest(data, SizeofResource(nullptr, found));
    for (const char *needle :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2</dpiAwareness>",
          "level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        CHECK(manifest.find(needle) != std::string::npos);
}
