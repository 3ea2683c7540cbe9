/*
 * Works out where the top-level window goes and moves it there, through a window interface and a
 * store passed in by reference. The free functions only calculate or read; the class applies their
 * results and holds the compact mode flag. compact() saves the normal placement before it shrinks
 * the window, and expand() later reads it back from the store, so the store is what links the two.
 */
#include "window_placement.h"

#include <algorithm>
#include <cstdint>

namespace velka::host {

namespace {

// Saturates instead of wrapping: 2147483648 becomes 2147483647.
std::int32_t toInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

} // namespace

bool isUsableSavedRect(const ScreenRect &rect, const std::vector<ScreenRect> &monitors) {
    // Also refuses reversed edges, since their width or height is negative.
    if (rect.width() < kMinimumRestoredWidth || rect.height() < kMinimumRestoredHeight)
        return false;
    return std::any_of(monitors.begin(), monitors.end(),
                       [&](const ScreenRect &monitor) { return rect.intersects(monitor); });
}

ScreenRect fittedOuterRect(const ScreenRect &outer, const ScreenRect &client,
                           const ScreenRect &workArea, int width, int height) {
    // The frame is outer minus client size: an 816 wide window with an 800 wide client has 16, so
    // a request for 1000 gives 1016, or the work area's width if that is less.
    const std::int64_t outerWidth = std::min<std::int64_t>(
        std::int64_t{width} + (outer.width() - client.width()), workArea.width());
    const std::int64_t outerHeight = std::min<std::int64_t>(
        std::int64_t{height} + (outer.height() - client.height()), workArea.height());

    std::int64_t x = 0;
    // With a work area ending at 1920, a right edge of 1903 keeps the left edge where it fits;
    // from 1904 on the right edge is kept, so 1910 and a new width of 1016 give a left edge of
    // 894.
    if (std::int64_t{outer.right} < std::int64_t{workArea.right} - kRightEdgeSnap)
        x = std::max<std::int64_t>(workArea.left,
                                   std::min<std::int64_t>(outer.left, workArea.right - outerWidth));
    else
        x = std::max<std::int64_t>(workArea.left, outer.right - outerWidth);
    // The outer max lets the top edge win. The height was already cut to the work area, so the
    // bottom fits too.
    const std::int64_t y = std::max<std::int64_t>(
        workArea.top, std::min<std::int64_t>(outer.top, workArea.bottom - outerHeight));

    return {toInt32(x), toInt32(y), toInt32(x + outerWidth), toInt32(y + outerHeight)};
}

ScreenPoint centredOrigin(const ScreenRect &window, const ScreenRect &workArea) {
    // C++ integer division truncates toward zero, also for a window larger than the area.
    return {toInt32(workArea.left + (workArea.width() - window.width()) / 2),
            toInt32(workArea.top + (workArea.height() - window.height()) / 2)};
}

std::optional<WindowPlacementRecord> placementRecordOf(const PlacementWindow &window) {
    const bool maximized = window.isMaximized();
    const bool minimized = window.isMinimized();
    // A maximised or minimised window's current rectangle is not the one it returns to, so the
    // normal one is recorded.
    const std::optional<ScreenRect> rect =
        maximized || minimized ? window.normalOuterRect() : window.outerRect();
    if (!rect)
        return std::nullopt;
    WindowPlacementRecord record;
    record.left = rect->left;
    record.top = rect->top;
    record.right = rect->right;
    record.bottom = rect->bottom;
    // A window minimised from the maximised state still counts as maximised.
    record.maximized = maximized || (minimized && window.restoresToMaximized()) ? 1 : 0;
    return record;
}

bool WindowPlacement::restoreWindowPlacement() {
    const std::optional<std::vector<unsigned char>> bytes = store_.load();
    if (!bytes)
        return false;
    const std::optional<WindowPlacementRecord> record =
        decodeWindowPlacementRecord(bytes->data(), bytes->size());
    if (!record)
        return false;
    const ScreenRect rect{record->left, record->top, record->right, record->bottom};
    if (isUsableSavedRect(rect, window_.monitors())) {
        // Moving onto a monitor of another scale may resize the window on the way; the second
        // call settles the size on the new monitor.
        window_.setOuterRect(rect);
        window_.setOuterRect(rect);
    }
    // The flag is returned even when the rectangle was refused, and maximising is left to the
    // caller.
    return record->maximized != 0;
}

void WindowPlacement::saveWindowPlacement() {
    // The compact size must not overwrite the placement that expand() goes back to.
    if (compactMode_)
        return;
    if (const std::optional<WindowPlacementRecord> record = placementRecordOf(window_))
        store_.save(encodeWindowPlacementRecord(*record));
}

void WindowPlacement::fitClientArea(int width, int height) {
    if (window_.isMaximized())
        window_.restore();
    const std::optional<ScreenRect> outer = window_.outerRect();
    const std::optional<ScreenRect> client = window_.clientRect();
    const std::optional<ScreenRect> workArea = window_.nearestWorkArea();
    if (!outer || !client || !workArea)
        return;
    window_.setOuterRect(fittedOuterRect(*outer, *client, *workArea, width, height));
}

void WindowPlacement::expand() {
    if (!compactMode_)
        return;
    compactMode_ = false;
    // The saved rectangle is applied to a window in its normal state, and only afterwards is the
    // window maximised if the record says so.
    if (window_.isMaximized())
        window_.restore();
    if (restoreWindowPlacement())
        window_.maximize();
}

void WindowPlacement::compact(int width, int height) {
    if (!compactMode_) {
        // A hidden window that already has a saved placement keeps it: the window has not been
        // shown since it was restored from it.
        if (window_.isVisible() || !store_.load())
            saveWindowPlacement();
        // Set after saving, because saveWindowPlacement() does nothing once the flag is on. A
        // repeated compact() skips this block and only resizes and centres.
        compactMode_ = true;
    }
    fitClientArea(width, height);
    // Read again, since the fit has just changed the size that centring depends on.
    const std::optional<ScreenRect> outer = window_.outerRect();
    const std::optional<ScreenRect> workArea = window_.nearestWorkArea();
    if (outer && workArea)
        window_.moveOuterTo(centredOrigin(*outer, *workArea));
}

} // namespace velka::host
