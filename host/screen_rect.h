#pragma once

// Plain C++: shared with the Windows code, which is built without Qt.

#include <cstdint>

namespace velka::host {

// A rectangle in screen pixels with exclusive right and bottom edges, as Windows gives them.
// Sizes are computed in 64 bits: stored rectangles come from outside and may be anything.
struct ScreenRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int64_t width() const { return std::int64_t{right} - left; }
    std::int64_t height() const { return std::int64_t{bottom} - top; }
    bool isEmpty() const { return width() <= 0 || height() <= 0; }
    // Sharing at least one pixel; touching edges do not count.
    bool intersects(const ScreenRect &other) const {
        return !isEmpty() && !other.isEmpty() && left < other.right && other.left < right &&
               top < other.bottom && other.top < bottom;
    }

    bool operator==(const ScreenRect &) const = default;
};

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const ScreenPoint &) const = default;
};

} // namespace velka::host
