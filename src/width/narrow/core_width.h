// The core's width on a PC: every position is a 16-bit offset into the one
// 64 KiB segment that holds the image, its work storage and its stack, and a
// line number is 16-bit, so a document of the largest size behaves to the
// bit as on a PC. The build picks this header or the wide one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace selfdoc {

// A memory offset into the segment; document bytes are addressed by it.
using Position = uint16_t;
// Counted from 1.
using LineNumber = uint16_t;

// The one segment: the image lies at 100h, the stack at the top.
struct Segment {
    uint8_t bytes[0x10000];
};

inline uint8_t* memory_at(Segment& segment, Position pos) { return segment.bytes + pos; }
inline const uint8_t* memory_at(const Segment& segment, Position pos) {
    return segment.bytes + pos;
}
// The memory to read by position: bytes[pos].
inline const uint8_t* memory_bytes(const Segment& segment) { return segment.bytes; }

// The largest image: the segment less the image's base and the room kept
// free at its top for the stack and work storage.
constexpr uint32_t MAX_IMAGE_SIZE = 0x10000 - 0x100 - 0x400;
// No document of the segment has more lines than a line number counts.
constexpr uint32_t MAX_DOCUMENT_LINES = 0xFFFF;
// The largest line number; a typed number beyond it becomes it.
constexpr uint32_t MAX_LINE_NUMBER = 0xFFFF;

// The most characters a typed line number has: four.
constexpr uint8_t line_number_digits(LineNumber /*line_count*/) { return 4; }

// Start-up walks the whole document, as it always did on a PC.
constexpr bool SCAN_WHEN_NEEDED = false;

// Copies the image (unless it is already there) to 100h of the segment and
// zeroes the rest.
inline void place_image(uint8_t* bytes, uint32_t length, Segment& segment) {
    if (bytes != segment.bytes + 0x100)
        for (uint32_t i = 0; i < length; ++i) segment.bytes[0x100 + i] = bytes[i];
    for (uint32_t i = 0; i < 0x100; ++i) segment.bytes[i] = 0;
    for (uint32_t i = 0x100 + length; i < sizeof segment.bytes; ++i) segment.bytes[i] = 0;
}

}  // namespace selfdoc
