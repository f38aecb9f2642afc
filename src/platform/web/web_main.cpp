// The module's exports: the page's script puts the document image into
// `image_buffer`, calls `start`, and reads the screen through the others.
// The image lies at the end of the module's memory, which grows to hold it;
// the viewer works on it where it lies.
// `start` runs the viewer to its end; each time it waits for a key, the
// module unwinds to the script and is wound back in when a key comes.
#include "commands/commands.h"
#include "image/document_image.h"
#include "image/line_index.h"
#include "platform/web/web_pc.h"
#include "viewer.h"

namespace selfdoc::web {

namespace {

// The module's whole state: its memory has no loader and no heap.
struct Page {
    Segment segment;
    WebPc pc;
    // The end of the image in the segment, once loaded.
    uint16_t image_end = 0;
    // Room for the call stack while the module is unwound.
    uint32_t unwind_data[4096];
};

Page page;

// The first byte past the module's data and stack, where its memory may grow.
extern "C" uint8_t __heap_base;
uint8_t* const image = &__heap_base;
uint32_t image_room = 0;

constexpr uint32_t PAGE_SIZE = 65536;

}  // namespace

uint8_t* room_past_image(uint32_t size) {
    uint8_t* const room = image + image_room;
    const uintptr_t end = reinterpret_cast<uintptr_t>(room) + size;
    const uintptr_t have = __builtin_wasm_memory_size(0) * PAGE_SIZE;
    if (end > have && __builtin_wasm_memory_grow(0, (end - have + PAGE_SIZE - 1) / PAGE_SIZE) < 0)
        return nullptr;
    return room;
}

const Cell* screen_cells() { return page.pc.screen().cells().data(); }

extern "C" {

// Room for an image of `length` bytes; nullptr when the memory cannot grow
// to it. The memory's buffer changes as it grows: the script takes its view
// of the memory after this call.
__attribute__((export_name("image_buffer"))) uint8_t* image_buffer(uint32_t length) {
    if (length > MAX_IMAGE_SIZE) return nullptr;
    const uintptr_t end = reinterpret_cast<uintptr_t>(image) + length;
    const uintptr_t have = __builtin_wasm_memory_size(0) * PAGE_SIZE;
    if (end > have && __builtin_wasm_memory_grow(0, (end - have + PAGE_SIZE - 1) / PAGE_SIZE) < 0)
        return nullptr;
    image_room = length;
    return image;
}
__attribute__((export_name("image_capacity"))) uint32_t image_capacity() { return MAX_IMAGE_SIZE; }

// A key for the browser's storage: FNV-1a over the image, its colour byte
// taken as 0, so that the stored colour belongs to this text.
__attribute__((export_name("image_key"))) uint64_t image_key(uint32_t length) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint32_t i = 0; i < length && i < image_room; ++i) {
        hash ^= i == image_offset::DOC_COLOR ? 0 : image[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

// Loads the image of `length` bytes and runs the viewer; returns the
// ImageError of an image that cannot be shown (nothing is drawn then), 0
// once the viewer has ended.
__attribute__((export_name("start"))) uint32_t start(uint32_t length) {
    static bool loaded = false;
    static Position image_end = 0;
    if (!loaded) {
        if (length > image_room) return static_cast<uint32_t>(ImageError::too_large);
        const ImageError error = load_image(image, length, page.segment, image_end);
        if (error != ImageError::none) return static_cast<uint32_t>(error);
        loaded = true;
        page.image_end = image_end;
    }
    Viewer viewer(page.pc, page.segment, image_end);
    start_up(viewer);
    return 0;
}

// The document's bytes as W writes and P prints them, for the page's own
// views of the text; valid once `start` has loaded the image.
__attribute__((export_name("document_text"))) const uint8_t* document_text() {
    return memory_at(page.segment, doc_start(page.segment));
}
__attribute__((export_name("document_length"))) uint32_t document_length() {
    const LineIndex index = scan_document(page.segment, doc_start(page.segment), page.image_end);
    return index.doc_length;
}

// The 2000 cells, a character and its attribute each, as the PC keeps them.
static_assert(sizeof(Cell) == 2 && sizeof(VideoBuffer::Cells) == 4000);
__attribute__((export_name("cells"))) const uint8_t* cells() {
    return &page.pc.screen().cells().data()->character;
}

// Bit 16 set when the cursor shows; the row in bits 8 to 15, the column in
// bits 0 to 7.
__attribute__((export_name("cursor"))) uint32_t cursor() {
    const VideoBuffer& screen = page.pc.screen();
    return (screen.cursor_visible() ? 0x10000u : 0) | screen.cursor_row() << 8 |
           screen.cursor_column();
}

__attribute__((export_name("unwind_data"))) uint32_t* unwind_data() { return page.unwind_data; }
__attribute__((export_name("unwind_data_size"))) uint32_t unwind_data_size() {
    return sizeof page.unwind_data;
}

}  // extern "C"

}  // namespace selfdoc::web
