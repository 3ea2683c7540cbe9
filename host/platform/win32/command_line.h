#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#include <string>
#include <string_view>
#include <vector>

namespace velka::host::win32 {

// UTF-8 of UTF-16 text; empty text when the input is not valid UTF-16 (a lone surrogate).
std::string utf16ToUtf8(std::wstring_view text);

// Splits a command line by the system's rules, drops the program path and converts the rest
// to UTF-8, in order. Empty when the line cannot be split.
std::vector<std::string> entryPointArguments(const wchar_t *commandLine);

// The same for this process's own command line.
std::vector<std::string> currentEntryPointArguments();

} // namespace velka::host::win32
