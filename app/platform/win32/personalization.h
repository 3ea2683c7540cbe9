#pragma once

// Plain Win32, no Qt: cross-compiled with mingw-w64 and tested under Wine. The host's title bar
// reads the same values.

#include <optional>

namespace velka::platform::win32 {

// The user's "apps use light theme" choice (Settings > Personalisation > Colours): false for
// the value 0, true for any other. Nothing when it is missing or not a DWORD.
std::optional<bool> appsUseLightTheme();

// Settings > Accessibility > Text size, in percent. Nothing when it is missing, not a DWORD or
// outside the 100 to 225 that the setting offers.
std::optional<int> textScalePercent();

} // namespace velka::platform::win32
