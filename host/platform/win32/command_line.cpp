/*
 * Turns the process's UTF-16 command line into UTF-8 arguments without the program path: Windows
 * splits the line, then each piece is converted on its own.
 */
#include "command_line.h"

#include <windows.h>

#include <shellapi.h>

#include <climits>

namespace velka::host::win32 {

std::string utf16ToUtf8(std::wstring_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int length = static_cast<int>(text.size());
    // Measures first: the explicit length leaves out a terminator, so L"é" needs 2 bytes. An
    // unpaired surrogate fails here and gives an empty string.
    const int needed = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                                           nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length, utf8.data(), needed,
                            nullptr, nullptr) != needed)
        return {};
    return utf8;
}

std::vector<std::string> entryPointArguments(const wchar_t *commandLine) {
    std::vector<std::string> arguments;
    if (commandLine == nullptr)
        return arguments;
    int count = 0;
    wchar_t **split = CommandLineToArgvW(commandLine, &count);
    if (split == nullptr)
        return arguments;
    // Starts past the program path. An argument that cannot be converted stays as an empty string,
    // so later ones keep their positions.
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf16ToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

std::vector<std::string> currentEntryPointArguments() {
    return entryPointArguments(GetCommandLineW());
}

} // namespace velka::host::win32
