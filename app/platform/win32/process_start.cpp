#include "process_start.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velka::platform::win32 {

namespace {

// The C runtime's rules: backslashes are literal unless a quotation mark follows them, so only
// those runs (and the run before the closing mark) are doubled.
void appendQuoted(std::wstring &line, const std::wstring &argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(2 * backslashes + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
}

// An inheritable copy of one of this process's standard handles; null when it has none.
HANDLE inheritableCopy(DWORD which) {
    const HANDLE own = GetStdHandle(which);
    HANDLE copy = nullptr;
    if (own == nullptr || own == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    return copy;
}

void closeIfOpen(HANDLE handle) {
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
}

} // namespace

std::wstring systemFolder() {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(folder, length);
}

std::wstring commandLineFor(const std::vector<std::wstring> &arguments) {
    std::wstring line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            // The program path is read up to the next quotation mark, without escapes.
            line = L'"' + arguments[0] + L'"';
            continue;
        }
        line += L' ';
        appendQuoted(line, arguments[i]);
    }
    return line;
}

DetachedStart startDetached(const std::wstring &program,
                            const std::vector<std::wstring> &arguments) {
    std::vector<std::wstring> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring line = commandLineFor(all);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inherited, OPEN_EXISTING, 0, nullptr);
    startup.hStdOutput = inheritableCopy(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritableCopy(STD_ERROR_HANDLE);

    DetachedStart result;
    if (startup.hStdInput == INVALID_HANDLE_VALUE) {
        result.error = GetLastError();
    } else {
        // The child shares this process's console; without one it gets none, not a window.
        const DWORD flags =
            CREATE_UNICODE_ENVIRONMENT | (GetConsoleWindow() != nullptr ? 0 : CREATE_NO_WINDOW);
        PROCESS_INFORMATION started{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                           nullptr, &startup, &started)) {
            result.processId = started.dwProcessId;
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        } else {
            result.error = GetLastError();
        }
    }
    closeIfOpen(startup.hStdInput);
    closeIfOpen(startup.hStdOutput);
    closeIfOpen(startup.hStdError);
    return result;
}

} // namespace velka::platform::win32
