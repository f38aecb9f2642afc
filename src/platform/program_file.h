// The native program file: the viewer executable, then the document image
// byte for byte, then a fixed trailer that tells the viewer where the image
// lies. The image's doc_color is so one byte at a fixed offset of the file.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace selfdoc {

constexpr size_t TRAILER_SIZE = 16;
// "SDOCIMG" and a format version byte.
constexpr uint8_t TRAILER_MAGIC[8] = {'S', 'D', 'O', 'C', 'I', 'M', 'G', 1};

struct ImageLocation {
    uint64_t offset;  // of the image's first byte in the file
    uint32_t length;
};

// The trailer that ends a program file whose image is at `where`:
// the magic, then the offset and the length, each 32-bit little-endian.
void make_trailer(const ImageLocation& where, uint8_t out[TRAILER_SIZE]);

// Finds the image of a program file of `file_size` bytes from its last
// TRAILER_SIZE bytes. False when there is no trailer or it points outside
// the file.
bool read_trailer(const uint8_t trailer[TRAILER_SIZE], uint64_t file_size, ImageLocation& where);

}  // namespace selfdoc
