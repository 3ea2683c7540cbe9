/*
 * Reads the resources linked into the running test program and compares them with what the build
 * promises. The version strings and numbers must agree with build_info.h, the manifest must
 * contain certain declarations, and the icon group must offer each wanted size with an image that
 * really has it. A failed check does not stop a test, so lookups whose result is used later return
 * or skip on failure.
 */
#include "config/build_info.h"
#include "win32_test_harness.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// Widens char by char, which is right only for ASCII text such as a version number.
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
        // The language and code page block is part of the path, so strings stored under another
        // block are not found.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        // VerQueryValueW makes this point into info, so info must outlive its use.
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
    // Reads just the three leading numbers; text after them does not matter.
    CHECK_EQ(std::sscanf(velka::config::kAppVersion, "%u.%u.%u", &major, &minor, &patch), 3);
    if (fixed != nullptr) {
        // Each DWORD packs two 16-bit numbers. Version 1.2.3 with build 45 gives 0x00010002 here
        // and 0x0003002D in the low part.
        CHECK_EQ(fixed->dwFileVersionMS, DWORD((major << 16) | minor));
        CHECK_EQ(fixed->dwFileVersionLS,
                 DWORD((patch << 16) | unsigned(velka::config::kBuildNumber)));
        CHECK_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
        CHECK_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
    }
}

WIN32_TEST(manifestDeclaresPerMonitorV2) {
    // Type 24 is RT_MANIFEST, and name 1 is the manifest Windows applies to a program.
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    CHECK(found != nullptr);
    if (found == nullptr)
        return;
    const char *data = static_cast<const char *>(LockResource(LoadResource(nullptr, found)));
    // Resource data has no closing NUL, so the length must come from SizeofResource.
    const std::string manifest(data, SizeofResource(nullptr, found));
    for (const char *needle :
         {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
          "PerMonitorV2</dpiAwareness>",
          "level=\"asInvoker\"", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        CHECK(manifest.find(needle) != std::string::npos);
}

// Icon 101, rendered from our SVG: a group with the small sizes and the 256-pixel image
// (width 0 in the directory); the image Windows picks for each size has that size.
WIN32_TEST(iconResourceFromTheSvg) {
    HMODULE module = GetModuleHandleW(nullptr);
    // Type 14 is RT_GROUP_ICON, the directory; the images themselves are separate resources of
    // type 3, RT_ICON.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    CHECK(found != nullptr);
    if (found == nullptr)
        return;
    auto *group = static_cast<unsigned char *>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    // GRPICONDIR: reserved, type 1, count; then 14-byte entries starting with the width.
    CHECK(size >= 6);
    if (size < 6)
        return;
    // The count is a little-endian 16-bit number at offset 4.
    const unsigned count = unsigned(group[4] | (group[5] << 8));
    // With five images the group is 6 + 70 = 76 bytes long.
    CHECK_EQ(size, DWORD(6 + 14 * count));
    for (const int wanted : {16, 24, 32, 48, 256}) {
        bool listed = false;
        // The width is one byte, which cannot hold 256, so 0 stands for it. The size test in the
        // loop keeps the reads inside the resource even if the count is too large.
        for (unsigned i = 0; i < count && 6 + 14 * (i + 1) <= size; ++i)
            listed = listed || (group[6 + 14 * i] == 0 ? 256 : group[6 + 14 * i]) == wanted;
        CHECK(listed);
        // Windows returns the closest match, not necessarily an exact one, which is why the width
        // is read from the image below.
        const int id = LookupIconIdFromDirectoryEx(group, TRUE, wanted, wanted, LR_DEFAULTCOLOR);
        HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        CHECK(image != nullptr);
        if (image == nullptr)
            continue;
        auto *bytes = static_cast<unsigned char *>(LockResource(LoadResource(module, image)));
        const DWORD length = SizeofResource(module, image);
        // A PNG image states its width in IHDR (big-endian at 16), a bitmap at 4.
        const bool png = length > 24 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
        // The two formats differ in byte order: a width of 256 is 0, 1, 0 after a leading 0 in a
        // PNG, but 0, 1, 0, 0 in a bitmap header.
        const unsigned width =
            png ? unsigned(bytes[16] << 24 | bytes[17] << 16 | bytes[18] << 8 | bytes[19])
                : unsigned(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24);
        CHECK_EQ(width, unsigned(wanted));
        // A matching header is not enough: Windows must also be able to build an icon from the
        // data.
        HICON icon = CreateIconFromResourceEx(bytes, length, TRUE, 0x00030000, wanted, wanted,
                                              LR_DEFAULTCOLOR);
        CHECK(icon != nullptr);
        if (icon != nullptr)
            DestroyIcon(icon);
    }
}
