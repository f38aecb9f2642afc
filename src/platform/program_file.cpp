/*
 * Builds and checks the 16 bytes that end a program file, shifting byte by byte so the order is
 * the same on any host.
 */
#include "platform/program_file.h"

namespace selfdoc {

namespace {

void put32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t get32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

void make_trailer(const ImageLocation& where, uint8_t out[TRAILER_SIZE]) {
    for (size_t i = 0; i < sizeof(TRAILER_MAGIC); ++i) out[i] = TRAILER_MAGIC[i];
    put32(out + 8, static_cast<uint32_t>(where.offset));
    put32(out + 12, where.length);
}

// `where` may be filled even when the result is false.
bool read_trailer(const uint8_t trailer[TRAILER_SIZE], uint64_t file_size, ImageLocation& where) {
    for (size_t i = 0; i < sizeof(TRAILER_MAGIC); ++i)
        if (trailer[i] != TRAILER_MAGIC[i]) return false;
    where.offset = get32(trailer + 8);
    where.length = get32(trailer + 12);
    if (file_size < TRAILER_SIZE) return false;
    // The sum is 64 bits wide and cannot wrap: offset 4000 and length 1000 fit a file of 5016
    // bytes, as 5016 - 16 = 5000.
    return where.offset + where.length == file_size - TRAILER_SIZE;
}

}  // namespace selfdoc
