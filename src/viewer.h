// The viewer's shared state: the segment with the image, the settings block
// in it, the line index, the view, the text screen and the line entries.
// Start-up creates one Viewer; every operation works on it.
#pragma once

#include <stdint.h>

#include "image/document_image.h"
#include "image/line_index.h"
#include "pc/pc_services.h"
#include "screen/text_screen.h"
#include "view/find_text.h"

namespace selfdoc {

struct Viewer {
    // `memory` holds a loaded image that ends at `image_end`.
    Viewer(PcServices& services, Segment& segment, Position end)
        : pc(services), memory(segment), settings(segment), image_end(end) {
        // The state starts as zeros but for the Ln field's 1: one fill
        // costs the 16-bit build less than a store for each field.
        auto* const state = reinterpret_cast<uint8_t*>(&index);
        __builtin_memset(state, 0, static_cast<size_t>(reinterpret_cast<uint8_t*>(this + 1) - state));
        view.top_line = 1;
    }

    PcServices& pc;
    Segment& memory;
    SettingsBlock settings;
    Position image_end;

    LineIndex index;
    ViewState view;
    TextScreen screen;

    // The key loop ends: the platform will give no more keys, or a command
    // has terminated the program.
    bool stopped = false;
    bool message_shown = false; // row 24 shows a failure until the next key

    FindState find;

    // The line entries last: the fields above lie within the first 128
    // bytes, which the 16-bit build reaches with one-byte offsets.
    LineInput name_entry{};    // the file name of write_document
    LineInput number_entry{};  // the line number of prompt_go_to
    LineInput find_entry{};    // the text of prompt_find

    uint8_t at(Position pos) const { return *memory_at(memory, pos); }
};

}  // namespace selfdoc
