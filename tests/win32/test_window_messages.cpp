/*
 * Sends colour scheme messages to a real window and records, from inside its window procedure,
 * what onWindowMessage answers. The answers collect in one shared list that is compared as a whole
 * at the end, so both the number and the order of the messages count.
 */
#include "platform/win32/window_messages.h"
#include "win32_test_harness.h"

using namespace velka::host::win32;

namespace {

// What onWindowMessage answered for each message the window procedure saw.
std::vector<std::string> seen;

// Only the two message types under test are recorded, since creating a window sends others too.
// Everything still goes to DefWindowProcW, without which window creation would fail.
LRESULT CALLBACK recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETTINGCHANGE || message == WM_DWMCOLORIZATIONCOLORCHANGED)
        seen.push_back(std::to_string(message) +
                       (onWindowMessage(window, message, wParam, lParam) ? " rethemed" : " kept"));
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

// A real top-level window gets the system's broadcasts; only a colour scheme change re-themes.
WIN32_TEST(colourSchemeChangeReachesTheWindow) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordingProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VelkaMessageTest";
    CHECK(RegisterClassW(&windowClass) != 0);
    // Top level and never shown: broadcasts reach invisible top-level windows too, but not child
    // windows.
    const HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"Velka", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                        nullptr, nullptr, windowClass.hInstance, nullptr);
    CHECK(window != nullptr);
    if (window == nullptr)
        return;

    static const wchar_t immersive[] = L"ImmersiveColorSet";
    static const wchar_t environment[] = L"Environment";
    DWORD_PTR answer = 0;
    // The window belongs to this thread, so its procedure is called directly and no message loop
    // is needed. The timeout keeps another program's hung window from blocking the broadcast.
    for (const wchar_t *area : {immersive, environment})
        CHECK(SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0,
                                  reinterpret_cast<LPARAM>(area), SMTO_ABORTIFHUNG, 5000,
                                  &answer) != 0);
    SendMessageW(window, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    const std::string change = std::to_string(WM_SETTINGCHANGE);
    CHECK_EQ(seen, (std::vector<std::string>{change + " rethemed", change + " kept",
                                             std::to_string(WM_DWMCOLORIZATIONCOLORCHANGED) +
                                                 " rethemed"}));
    DestroyWindow(window);
}
