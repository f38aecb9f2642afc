// The screen's pixels, drawn in the module: a page's script would take
// longer for the first screen than the whole start-up, before its compiler
// has warmed up to the loop. The script lays out what to draw (the pixel
// maps and the glyphs of the size chosen) in scratch memory past the end of
// the module's own, and puts the pixels on its canvas.
#include <stdint.h>

#include "platform/video/video_buffer.h"

namespace selfdoc::web {

namespace {

constexpr uint32_t PAGE_SIZE = 0x10000;

uint8_t* scratch_start = nullptr;
uint32_t scratch_size = 0;

}  // namespace

// The cells the viewer drew (web_main.cpp).
const Cell* screen_cells();

extern "C" {

// Room for `bytes` bytes past the module's own memory, grown as needed; the
// same place each time. Null when the browser gives no more memory.
__attribute__((export_name("scratch"))) uint8_t* scratch(uint32_t bytes) {
    if (scratch_start == nullptr)
        scratch_start = reinterpret_cast<uint8_t*>(__builtin_wasm_memory_size(0) * PAGE_SIZE);
    if (bytes > scratch_size) {
        const uint32_t end = reinterpret_cast<uintptr_t>(scratch_start) + bytes;
        const uint32_t have = static_cast<uint32_t>(__builtin_wasm_memory_size(0)) * PAGE_SIZE;
        if (end > have &&
            __builtin_wasm_memory_grow(0, (end - have + PAGE_SIZE - 1) / PAGE_SIZE) < 0)
            return nullptr;
        scratch_size = bytes;
    }
    return scratch_start;
}

// Draws the cells into the scratch memory, laid out by the script as:
// the pixels (width x height, 0xAABBGGRR each), for each pixel across its
// cell's column and the glyph column it shows (a byte each), for each pixel
// down its row and glyph line, the 16 colours (0xAABBGGRR), and the glyphs
// (256 x glyph_height rows of 16 bits, the leftmost pixel in bit
// glyph_width - 1). `cursor` is the row in bits 8 to 15 and the column in
// bits 0 to 7, or 0xFFFF for none; bit 7 of an attribute hides the glyph
// unless `blink_on`.
__attribute__((export_name("render"))) void render(uint32_t width, uint32_t height,
                                                   uint32_t glyph_width, uint32_t glyph_height,
                                                   uint32_t cursor, uint32_t blink_on) {
    uint32_t* const pixels = reinterpret_cast<uint32_t*>(scratch_start);
    const uint8_t* const column_of = scratch_start + width * height * 4;
    const uint8_t* const glyph_x_of = column_of + width;
    const uint8_t* const row_of = glyph_x_of + width;
    const uint8_t* const glyph_y_of = row_of + height;
    const uint32_t* const palette = reinterpret_cast<const uint32_t*>(
        (reinterpret_cast<uintptr_t>(glyph_y_of + height) + 3) & ~uintptr_t{3});
    const uint16_t* const glyphs = reinterpret_cast<const uint16_t*>(palette + 16);
    const Cell* const cells = screen_cells();

    const uint32_t top = glyph_width - 1;
    const uint32_t cursor_row = cursor >> 8 & 0xFF, cursor_column = cursor & 0xFF;
    const uint32_t cursor_from = glyph_height * 13 / 16, cursor_to = glyph_height * 15 / 16;
    uint32_t ink[80], paper[80], glyph[80];
    uint32_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t row = row_of[y], line = glyph_y_of[y];
        if (y == 0 || row != row_of[y - 1]) {
            for (uint32_t column = 0; column < 80; ++column) {
                const Cell& cell = cells[row * 80 + column];
                paper[column] = palette[cell.attribute >> 4 & 7];
                ink[column] = (cell.attribute & 0x80) != 0 && blink_on == 0
                                  ? paper[column]
                                  : palette[cell.attribute & 15];
                glyph[column] = cell.character * glyph_height;
            }
        }
        const bool underline = cursor_row == row && line >= cursor_from && line < cursor_to;
        uint32_t column = 0xFF, bits = 0, on = 0, off = 0;
        for (uint32_t x = 0; x < width; ++x, ++at) {
            if (column_of[x] != column) {
                column = column_of[x];
                bits = glyphs[glyph[column] + line];
                on = ink[column];
                off = paper[column];
                if (underline && column == cursor_column) {
                    bits = 0xFFFF;
                    on = palette[cells[row * 80 + column].attribute & 15];
                }
            }
            pixels[at] = (bits >> (top - glyph_x_of[x]) & 1) != 0 ? on : off;
        }
    }
}

}  // extern "C"

}  // namespace selfdoc::web
