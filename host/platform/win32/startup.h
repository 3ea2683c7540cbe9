#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine.

#include "console_attach.h"

#include <string>
#include <vector>

namespace velka::host::win32 {

struct PreparedProcess {
    ConsoleAttachment console = ConsoleAttachment::None;
    // The main thread is in the single-threaded COM apartment that the toolkit's drag and drop
    // and the system's file dialogs need.
    bool singleThreadedApartment = false;
    // Every argument after the program path, in UTF-8, by the system's own splitting.
    std::vector<std::string> arguments;
};

// The Windows half of start-up, before the toolkit exists: a console for diagnostics, the
// main thread's COM apartment (taken first, so that no library loaded early can put the thread
// in the multithreaded one) and the arguments.
PreparedProcess prepareProcess();

} // namespace velka::host::win32
