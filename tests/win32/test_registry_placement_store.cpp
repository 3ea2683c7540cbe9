/*
 * Checks the stored window placement against the current user's real registry. A record saved
 * through the store must come back equal, while values of the wrong size or type must load as
 * nothing and leave the fake window untouched. The tests share one registry key, so they clear it
 * before each case to start from a known state.
 */
#include "fake_placement_window.h"
#include "platform/win32/registry_placement_store.h"
#include "win32_test_harness.h"
#include "window_placement.h"

#include <windows.h>

using velka::host::decodeWindowPlacementRecord;
using velka::host::encodeWindowPlacementRecord;
using velka::host::ScreenRect;
using velka::host::WindowPlacement;
using velka::host::WindowPlacementRecord;
using velka::host::win32::kPlacementKey;
using velka::host::win32::kPlacementValue;
using velka::host::win32::RegistryPlacementStore;

namespace {

// Removes the whole tree, not just the placement value. The result is not checked, since the tree
// may not exist yet.
void forgetEverything() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Velka");
}

// Writes past the store, so a test can plant values the store would not produce. RegSetKeyValueW
// creates the key when it is missing, which lets this follow forgetEverything directly.
void writeRaw(DWORD type, const void *data, DWORD size) {
    CHECK_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPlacementKey, kPlacementValue, type, data, size),
             LONG(ERROR_SUCCESS));
}

} // namespace

WIN32_TEST(registryRecordRoundTrip) {
    forgetEverything();
    RegistryPlacementStore store;
    CHECK(!store.load());

    // The key does not exist yet: saving creates it.
    const WindowPlacementRecord record{-8, -8, 1928, 1048, 1};
    store.save(encodeWindowPlacementRecord(record));

    DWORD type = 0;
    DWORD size = 0;
    // The key and value names are spelled out here instead of using the constants, so changing a
    // constant by accident fails the test.
    CHECK_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Velka\\PC", L"Window", RRF_RT_ANY, &type,
                          nullptr, &size),
             LONG(ERROR_SUCCESS));
    CHECK_EQ(type, DWORD(REG_BINARY));
    // Five fields of four bytes each.
    CHECK_EQ(size, DWORD(20));

    const auto loaded = store.load();
    CHECK(loaded && loaded->size() == 20);
    if (loaded) {
        const auto decoded = decodeWindowPlacementRecord(loaded->data(), loaded->size());
        CHECK(decoded && *decoded == record);
    }
}

WIN32_TEST(wrongSizedOrTypedValuesAreIgnored) {
    // Little-endian 32-bit fields: 50, 50, 0x03B6 = 950, 0x02EE = 750 and the flag 1, then four
    // spare bytes.
    const unsigned char twentyFour[24] = {50,   0, 0, 0, 50, 0, 0, 0, 0xB6, 3, 0, 0,
                                          0xEE, 2, 0, 0, 1,  0, 0, 0, 0,    0, 0, 0};
    // 16 bytes cut off the flag and 24 add a field. The rectangle is usable in both, so only the
    // size can be the reason to refuse.
    for (const DWORD size : {DWORD(16), DWORD(24)}) {
        forgetEverything();
        writeRaw(REG_BINARY, twentyFour, size);
        RegistryPlacementStore store;
        FakePlacementWindow window;
        const ScreenRect before = window.normal;
        WindowPlacement placement(window, store);
        // The maximised field would say 1 if the value were read at all.
        CHECK(!placement.restoreWindowPlacement());
        CHECK(window.normal == before);
        // The rectangle alone would not reveal a call that set the same values again.
        CHECK_EQ(window.setOuterCalls, 0);
    }

    forgetEverything();
    const DWORD number = 1;
    writeRaw(REG_DWORD, &number, sizeof(number));
    CHECK(!RegistryPlacementStore().load());

    // A usable 20-byte value is applied and its maximised flag read.
    forgetEverything();
    writeRaw(REG_BINARY, twentyFour, 20);
    RegistryPlacementStore store;
    FakePlacementWindow window;
    WindowPlacement placement(window, store);
    CHECK(placement.restoreWindowPlacement());
    CHECK(window.normal == (ScreenRect{50, 50, 950, 750}));
    forgetEverything();
}
