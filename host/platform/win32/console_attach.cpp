#include "console_attach.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace velka::host::win32 {

namespace {

bool hasUsableHandle(FILE *stream) {
    const int descriptor = _fileno(stream);
    return descriptor >= 0 && _get_osfhandle(descriptor) != -1 && _get_osfhandle(descriptor) != -2;
}

// A program of the windows subsystem starts with no standard streams; point them at the
// console unless the caller redirected them already.
void reopenOnConsole(FILE *stream, int descriptor) {
    if (hasUsableHandle(stream))
        return;
    if (std::freopen("CONOUT$", "w", stream) == nullptr)
        _dup2(_fileno(stdout), descriptor);
}

} // namespace

ConsoleAttachment attachOrCreateConsole() {
    ConsoleAttachment attachment = ConsoleAttachment::None;
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        attachment = ConsoleAttachment::Attached;
    else if (IsDebuggerPresent() && AllocConsole())
        attachment = ConsoleAttachment::Created;
    if (attachment == ConsoleAttachment::None)
        return attachment;
    reopenOnConsole(stdout, 1);
    reopenOnConsole(stderr, 2);
    std::ios::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
    return attachment;
}

} // namespace velka::host::win32
