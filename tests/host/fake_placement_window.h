/*
 * Imitates a system window and a placement store with plain fields that a test can set beforehand
 * and read afterwards. The flags and the normal rectangle hold the state; the outer and client
 * rectangles are worked out from them on request, so the two stay in step. Calls that change the
 * window or save a value also raise a counter, which tells how often they were made, not whether
 * anything changed. The store keeps the last bytes saved and is empty until a value is set or
 * saved.
 */
#pragma once

#include "placement_window.h"

#include <optional>
#include <vector>

// A window made of rectangles, behaving the way the system's window does for the rules: a
// maximised window covers the work area and remembers its normal rectangle.
struct FakePlacementWindow final : velka::host::PlacementWindow {
    using ScreenRect = velka::host::ScreenRect;

    bool visible = true;
    bool maximized = false;
    bool minimized = false;
    bool minimizedFromMaximized = false;
    ScreenRect normal{100, 100, 1100, 800};
    // Outer minus client: two 8-pixel borders, a 31-pixel title bar and an 8-pixel border.
    int frameWidth = 16;
    int frameHeight = 39;
    // Empty means no work area is known: outerRect() then gives the normal rectangle even while
    // maximised.
    std::optional<ScreenRect> workArea = ScreenRect{0, 0, 1920, 1040};
    std::vector<ScreenRect> screens = std::vector<ScreenRect>(1, ScreenRect{0, 0, 1920, 1080});

    int setOuterCalls = 0;
    int moveCalls = 0;
    int restoreCalls = 0;
    int maximizeCalls = 0;
    int activateCalls = 0;

    bool isVisible() const override { return visible; }
    bool isMaximized() const override { return maximized && !minimized; }
    bool isMinimized() const override { return minimized; }
    bool restoresToMaximized() const override { return minimizedFromMaximized; }

    std::optional<ScreenRect> outerRect() const override {
        return isMaximized() && workArea ? *workArea : normal;
    }
    std::optional<ScreenRect> clientRect() const override {
        const ScreenRect outer = *outerRect();
        // With the default frame, an outer {100, 100, 1100, 800} gives the client {108, 131, 1092,
        // 792}: 16 less in width, 39 less in height.
        return ScreenRect{outer.left + 8, outer.top + 31, outer.right - (frameWidth - 8),
                          outer.bottom - (frameHeight - 31)};
    }
    std::optional<ScreenRect> normalOuterRect() const override { return normal; }
    std::optional<ScreenRect> nearestWorkArea() const override { return workArea; }
    std::vector<ScreenRect> monitors() const override { return screens; }

    // Ends the maximised state, since the rectangle becomes the normal one; moveOuterTo() leaves
    // that flag alone.
    void setOuterRect(const ScreenRect &rect) override {
        ++setOuterCalls;
        maximized = false;
        normal = rect;
    }
    void moveOuterTo(velka::host::ScreenPoint origin) override {
        ++moveCalls;
        normal = ScreenRect{origin.x, origin.y, origin.x + int(normal.width()),
                            origin.y + int(normal.height())};
    }
    void restore() override {
        ++restoreCalls;
        maximized = false;
        minimized = false;
    }
    void maximize() override {
        ++maximizeCalls;
        maximized = true;
    }
    // Leaves maximized set, so a window minimised while maximised comes back maximised; restore()
    // clears both flags.
    void activate() override {
        ++activateCalls;
        minimized = false;
    }
};

// The store as a byte string; saves are counted.
struct MemoryPlacementStore final : velka::host::PlacementStore {
    std::optional<std::vector<unsigned char>> value;
    int saves = 0;

    std::optional<std::vector<unsigned char>> load() const override { return value; }
    void save(const velka::host::WindowPlacementBytes &bytes) override {
        ++saves;
        value = std::vector<unsigned char>(bytes.begin(), bytes.end());
    }
};
