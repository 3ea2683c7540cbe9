#pragma once

// Plain Win32, no Qt.

namespace velka::host::win32 {

enum class ConsoleAttachment {
    Attached, // the console of the program that started us (a command prompt)
    Created,  // a new console, only under a debugger
    None,     // started from the desktop: no console at all
};

// Gives diagnostic output a place to go before anything prints. Start-up goes on without a
// console when there is none.
ConsoleAttachment attachOrCreateConsole();

} // namespace velka::host::win32
