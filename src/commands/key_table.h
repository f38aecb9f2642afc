// The key table: the keys the viewer acts on and the command of each. The
// key loop tests them in this order; Esc ends the program.
#pragma once

#include <stdint.h>

#include "commands/commands.h"
#include "view/navigation.h"

namespace selfdoc {

// Packed: six bytes a key in the 16-bit build, not eight.
struct [[gnu::packed]] KeyCommand {
    void (*run)(Viewer&);
    uint8_t scan_code;
    bool needs_scrollable;  // does nothing in a document that fits the page
};

inline constexpr KeyCommand KEY_TABLE[] = {
    {quit, scan::ESC, false},
    {print_document, scan::P, false}, {write_document, scan::W, false},
    {color_mode, scan::C, false},     {save_color, scan::S, false},
    {cycle_printer, scan::INSERT, false},
    {prompt_go_to, scan::G, true},    {page_down, scan::PAGE_DOWN, true},
    {page_up, scan::PAGE_UP, true},   {go_end, scan::END, true},
    {line_down, scan::DOWN, true},    {line_up, scan::UP, true},
    {go_home, scan::HOME, true},
    // The keys a reader of other viewers presses first.
    {prompt_find, scan::SLASH, false}, {prompt_find, scan::F, false},
    {find_next, scan::N, false},       {find_next, scan::F3, false},
    {quit, scan::Q, false},
    {page_down, scan::SPACE, true},    {page_up, scan::B, true},
};

}  // namespace selfdoc
