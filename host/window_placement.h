#pragma once

#include "placement_window.h"

#include <vector>

namespace velka::host {

inline constexpr int kMinimumRestoredWidth = 400;
inline constexpr int kMinimumRestoredHeight = 300;
// A window whose right edge is within this distance of the work area's right edge keeps that
// edge when it is fitted, so a window docked to the right grows to the left.
inline constexpr int kRightEdgeSnap = 16;

// The saved rectangle when it is large enough and lies at least partly on a monitor.
bool isUsableSavedRect(const ScreenRect &rect, const std::vector<ScreenRect> &monitors);

// The outer rectangle that gives a client area of width × height, kept inside the work area.
ScreenRect fittedOuterRect(const ScreenRect &outer, const ScreenRect &client,
                           const ScreenRect &workArea, int width, int height);

// Top-left corner that centres the window in the work area (divisions truncate toward zero).
ScreenPoint centredOrigin(const ScreenRect &window, const ScreenRect &workArea);

// The record that describes the window now.
std::optional<WindowPlacementRecord> placementRecordOf(const PlacementWindow &window);

// Remembers, restores and changes the top-level window's placement. compactMode is on while
// the window has the small sign-in size; nothing is saved then.
class WindowPlacement {
public:
    WindowPlacement(PlacementWindow &window, PlacementStore &store)
        : window_(window), store_(store) {}

    // Applies a usable saved rectangle; true when the saved record says maximised.
    bool restoreWindowPlacement();
    void saveWindowPlacement();
    void fitClientArea(int width, int height);

    bool compactMode() const { return compactMode_; }

    // The window channel's requests, once their sizes are known to be positive.
    void expand();
    void compact(int width, int height);
    void activate() { window_.activate(); }

private:
    PlacementWindow &window_;
    PlacementStore &store_;
    bool compactMode_ = false;
};

} // namespace velka::host
