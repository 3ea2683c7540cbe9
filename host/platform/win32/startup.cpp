#include "startup.h"

#include "command_line.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <objbase.h>

namespace velka::host::win32 {

PreparedProcess prepareProcess() {
    PreparedProcess prepared;
    prepared.console = attachOrCreateConsole();
    // Kept for the process's lifetime; S_FALSE means this thread was in it already.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    prepared.singleThreadedApartment = apartment == S_OK || apartment == S_FALSE;
    prepared.arguments = currentEntryPointArguments();
    return prepared;
}

} // namespace velka::host::win32
