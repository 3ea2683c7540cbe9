#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#include <string>
#include <vector>

namespace velka::platform::win32 {

// This machine's System32, where Windows PowerShell is; empty when the system cannot say.
std::wstring systemFolder();

// One command line that the system (CommandLineToArgvW) and the C runtime split back into
// exactly these arguments; the first is the program, which never holds a quotation mark.
std::wstring commandLineFor(const std::vector<std::wstring> &arguments);

struct DetachedStart {
    unsigned long error = 0; // the system's error code; 0 when the process started
    unsigned long processId = 0;
};

// Starts program with arguments as a process of its own that outlives this one, without a new
// console window: stdin is the null device, stdout and stderr are this process's own.
DetachedStart startDetached(const std::wstring &program,
                            const std::vector<std::wstring> &arguments);

} // namespace velka::platform::win32
