// The core's width on a machine without a 64 KiB segment: positions and
// line numbers are 32-bit, and a document holds up to 99,999 lines, as many
// as the five places of the Ln field show. The image keeps its layout up to
// the document; only the document area grows. The build picks this header
// or the narrow one.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace selfdoc {

// A memory offset: the image's file offset f lies at position f + 100h.
using Position = uint32_t;
// Counted from 1.
using LineNumber = uint32_t;

// The image's memory as the platform provides it (read, mapped or
// allocated, and writable): the image's first byte lies at position 100h.
// Nothing below 100h is read.
struct Segment {
    uint8_t* image = nullptr;
    uint32_t length = 0;
};

inline uint8_t* memory_at(Segment& segment, Position pos) { return segment.image + (pos - 0x100); }
inline const uint8_t* memory_at(const Segment& segment, Position pos) {
    return segment.image + (pos - 0x100);
}
// The memory to read by position: bytes[pos].
struct MemoryBytes {
    const uint8_t* image;
    uint8_t operator[](Position pos) const { return image[pos - 0x100]; }
};
inline MemoryBytes memory_bytes(const Segment& segment) { return {segment.image}; }

constexpr uint32_t MAX_DOCUMENT_LINES = 99999;
// Lines of 80 characters and their CR LF.
constexpr uint32_t MAX_DOCUMENT_BYTES = MAX_DOCUMENT_LINES * 82;
// The layout up to the document, the document and its 1Ah.
constexpr uint32_t MAX_IMAGE_SIZE = 0x7AF + MAX_DOCUMENT_BYTES + 1;
// The largest line number; a typed number beyond it becomes it.
constexpr uint32_t MAX_LINE_NUMBER = 0xFFFFFFFF;

// The most characters a typed line number has: four, or five for a
// document of more than 9,999 lines.
constexpr uint8_t line_number_digits(LineNumber line_count) { return line_count > 9999 ? 5 : 4; }

// Start-up walks only the first page's lines, so that it takes no longer
// for a long document; the rest of the line index is found before the first
// command runs.
constexpr bool SCAN_WHEN_NEEDED = true;

// The image stays where the platform put it.
inline void place_image(uint8_t* bytes, uint32_t length, Segment& segment) {
    segment.image = bytes;
    segment.length = length;
}

}  // namespace selfdoc
