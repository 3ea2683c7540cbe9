#include "platform/win32/startup.h"
#include "win32_test_harness.h"

#include <windows.h>

#include <objbase.h>

using namespace velka::host::win32;

// The harness starts this program with: first "second arg" 벨카
WIN32_TEST(processPreparedBeforeTheToolkit) {
    const PreparedProcess prepared = prepareProcess();
    CHECK_EQ(prepared.arguments,
             (std::vector<std::string>{"first", "second arg", "\xEB\xB2\xA8\xEC\xB9\xB4"}));
    CHECK(prepared.singleThreadedApartment);
    // A library that asks for the multithreaded apartment later cannot move the thread.
    const HRESULT later = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CHECK_EQ(later, RPC_E_CHANGED_MODE);
    if (SUCCEEDED(later))
        CoUninitialize();
}
