/*
 * Converts the placement record to and from its 20 stored bytes. Both directions use the same
 * fixed offsets, four bytes per field, so a change to one needs the same change in the other or
 * saved placements are misread.
 */
#include "window_placement_record.h"

namespace velka::host {

namespace {

// Shifts an unsigned copy, lowest byte first, so the result does not depend on the machine's byte
// order: 258 becomes 02 01 00 00 and -2 becomes FE FF FF FF.
void putLittleEndian(unsigned char *out, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>((bits >> (8 * i)) & 0xFFu);
}

std::int32_t getLittleEndian(const unsigned char *in) {
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return static_cast<std::int32_t>(bits);
}

} // namespace

WindowPlacementBytes encodeWindowPlacementRecord(const WindowPlacementRecord &record) {
    WindowPlacementBytes bytes{};
    putLittleEndian(bytes.data() + 0, record.left);
    putLittleEndian(bytes.data() + 4, record.top);
    putLittleEndian(bytes.data() + 8, record.right);
    putLittleEndian(bytes.data() + 12, record.bottom);
    putLittleEndian(bytes.data() + 16, record.maximized);
    return bytes;
}

std::optional<WindowPlacementRecord> decodeWindowPlacementRecord(const unsigned char *data,
                                                                 std::size_t size) {
    if (data == nullptr || size != kWindowPlacementRecordSize)
        return std::nullopt;
    // Only the length has been checked; the field values pass through as stored, and judging the
    // rectangle is the caller's job.
    WindowPlacementRecord record;
    record.left = getLittleEndian(data + 0);
    record.top = getLittleEndian(data + 4);
    record.right = getLittleEndian(data + 8);
    record.bottom = getLittleEndian(data + 12);
    record.maximized = getLittleEndian(data + 16);
    return record;
}

} // namespace velka::host
