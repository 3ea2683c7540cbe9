#pragma once

// Plain C++: the placement rules run against this interface, so they can be tested without a
// window and the Windows registry store can implement its half without Qt.

#include "screen_rect.h"
#include "window_placement_record.h"

#include <optional>
#include <vector>

namespace velka::host {

// What the placement rules need of the top-level window. Everything is in physical screen
// pixels; an empty optional means the system could not tell.
class PlacementWindow {
public:
    virtual ~PlacementWindow() = default;

    virtual bool isVisible() const = 0;
    virtual bool isMaximized() const = 0;
    virtual bool isMinimized() const = 0;
    // A minimised window that comes back maximised when restored.
    virtual bool restoresToMaximized() const = 0;

    virtual std::optional<ScreenRect> outerRect() const = 0;
    virtual std::optional<ScreenRect> clientRect() const = 0;
    // The outer rectangle the window has when neither maximised nor minimised.
    virtual std::optional<ScreenRect> normalOuterRect() const = 0;
    // Work area of the monitor nearest to the window.
    virtual std::optional<ScreenRect> nearestWorkArea() const = 0;
    virtual std::vector<ScreenRect> monitors() const = 0;

    // Neither changes the z-order nor activates the window.
    virtual void setOuterRect(const ScreenRect &rect) = 0;
    virtual void moveOuterTo(ScreenPoint origin) = 0;

    // Leave the maximised state / enter it; a hidden window stays hidden.
    virtual void restore() = 0;
    virtual void maximize() = 0;

    // Brings a shown window to the front with the keyboard focus, out of the minimised state
    // (back to maximised when it was); a hidden window stays hidden.
    virtual void activate() = 0;
};

// Where the 20 placement bytes live between runs.
class PlacementStore {
public:
    virtual ~PlacementStore() = default;

    // The stored value's bytes, however many there are; nothing when no value is stored.
    virtual std::optional<std::vector<unsigned char>> load() const = 0;
    // A failing write is not reported: the next save tries again.
    virtual void save(const WindowPlacementBytes &bytes) = 0;
};

} // namespace velka::host
