/*
 * Checks that argument lists come through a Windows command line unchanged. One test splits the
 * built line again in memory, and another hands the same lists to a real child process, which
 * writes what it received to a file that the test polls for and reads back. Both walk one shared
 * table of difficult arguments. Two smaller tests check that the system folder is the real one and
 * that starting a missing program gives an error code and no process id.
 */
#include "platform/win32/process_start.h"
#include "win32_test_harness.h"

#include <windows.h>

#include <shellapi.h>

#include <optional>

using namespace velka::platform::win32;
using WideArguments = std::vector<std::wstring>;

namespace {

// Arguments a path or a user's text may hold; each list must come back exactly.
const WideArguments kNastyArguments[] = {
    {L"plain", L"-NoProfile"},
    {L"", L"a b", L"\t", L"line\nbreak"},
    {L"C:\\Program Files\\Velka\\", L"C:\\trailing\\\\", L"\\\\server\\share\\"},
    {L"say \"hi\"", L"\"", L"a\\\"b", L"a\\\\\"b", L"\\\"\\"},
    {L"C:\\Users\\\uBCA8\uCE74\\[x]*?.zip", L"%PATH%", L"it's", L"&|<>^"},
};

// Anything outside ASCII becomes '?', which keeps failure messages printable but loses detail. Two
// different lists can look equal here, so callers compare the wide lists as well.
std::string narrow(const std::wstring &text) {
    std::string out;
    for (const wchar_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

std::vector<std::string> narrow(const WideArguments &list) {
    std::vector<std::string> out;
    for (const std::wstring &item : list)
        out.push_back(narrow(item));
    return out;
}

std::wstring besideThisProgram(const wchar_t *name) {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // Keeps the text up to and including the last backslash, so "C:\t\a.exe" gives "C:\t\" plus
    // the name.
    return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

// The file's NUL-ended items; nothing until it exists, for at most 30 s.
std::optional<WideArguments> awaitRecord(const std::wstring &path) {
    for (int waited = 0; waited < 300; ++waited) {
        // Share mode 0 makes the open fail while another process still has the file open for
        // writing, so a half-written record is not read; the loop just tries again.
        const HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::wstring text(GetFileSize(file, nullptr) / sizeof(wchar_t), L'\0');
            DWORD read = 0;
            ReadFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &read, nullptr);
            CloseHandle(file);
            WideArguments items;
            // Empty items survive: for "a", NUL, NUL the first pass takes "a" and moves to 2, the
            // second finds a NUL right there, adds "" and ends at 3.
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find(L'\0', at);
                items.push_back(text.substr(at, end - at));
                at = end + 1;
            }
            return items;
        }
        Sleep(100);
    }
    return std::nullopt;
}

} // namespace

WIN32_TEST(commandLineRoundTrip) {
    const std::wstring program = L"C:\\Program Files (x86)\\Velka PC\\velka.exe";
    for (const WideArguments &arguments : kNastyArguments) {
        // The program has to come first, because CommandLineToArgvW parses the first item by rules
        // of its own.
        WideArguments all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        int count = 0;
        wchar_t **split = CommandLineToArgvW(commandLineFor(all).c_str(), &count);
        CHECK(split != nullptr);
        if (split == nullptr)
            continue;
        CHECK_EQ(narrow(WideArguments(split, split + count)), narrow(all));
        CHECK(WideArguments(split, split + count) == all);
        // The pointer array and its strings are one block, so a single LocalFree releases both.
        LocalFree(split);
    }
}

WIN32_TEST(systemFolderHoldsTheSystem) {
    CHECK(GetFileAttributesW((systemFolder() + L"\\kernel32.dll").c_str()) !=
          INVALID_FILE_ATTRIBUTES);
}

// A real process receives each list through the C runtime's own splitting.
WIN32_TEST(detachedProcessGetsItsArguments) {
    const std::wstring echo = besideThisProgram(L"argument_echo.exe");
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    int run = 0;
    for (const WideArguments &arguments : kNastyArguments) {
        // The spaces in the name make the record path itself an argument that needs quoting.
        const std::wstring record =
            std::wstring(temporary) + L"velka echo " + std::to_wstring(++run) + L".bin";
        // A record left by an earlier run would otherwise be taken for this run's answer.
        DeleteFileW(record.c_str());
        WideArguments passed{record};
        passed.insert(passed.end(), arguments.begin(), arguments.end());
        const DetachedStart started = startDetached(echo, passed);
        CHECK_EQ(started.error, 0UL);
        CHECK(started.processId != 0);
        const std::optional<WideArguments> received = awaitRecord(record);
        CHECK(received.has_value());
        if (received) {
            // The record path is passed first but is not expected back, so the comparison is with
            // arguments and not with passed.
            CHECK_EQ(narrow(*received), narrow(arguments));
            CHECK(*received == arguments);
        }
        DeleteFileW(record.c_str());
    }
}

WIN32_TEST(missingProgramIsReported) {
    const DetachedStart started = startDetached(L"C:\\velka\\no such\\program.exe", {L"x"});
    CHECK(started.error == ERROR_FILE_NOT_FOUND || started.error == ERROR_PATH_NOT_FOUND);
    CHECK_EQ(started.processId, 0UL);
}
