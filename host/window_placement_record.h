#pragma once

// Plain C++ on purpose: the Windows registry code shares this record and is built without Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velka::host {

inline constexpr std::size_t kWindowPlacementRecordSize = 20;
using WindowPlacementBytes = std::array<unsigned char, kWindowPlacementRecordSize>;

// The saved placement: the outer rectangle (right and bottom exclusive) in screen pixels and
// whether the window was maximised. Stored as five signed 32-bit little-endian integers.
struct WindowPlacementRecord {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t maximized = 0;

    bool operator==(const WindowPlacementRecord &) const = default;
};

WindowPlacementBytes encodeWindowPlacementRecord(const WindowPlacementRecord &record);

// Anything but exactly 20 bytes is not a record.
std::optional<WindowPlacementRecord> decodeWindowPlacementRecord(const unsigned char *data,
                                                                 std::size_t size);

} // namespace velka::host
