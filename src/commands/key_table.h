// The key table: the keys the viewer acts on and the command of each. The
// key loop tests them in this order; Esc ends the program.
#pragma once

#include <stdint.h>

#include "commands/commands.h"
#include "view/navigation.h"

namespace selfdoc {

// The pointer first: the table packs without padding between the bytes.
struct KeyCommand {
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
};

}  // namespace selfdoc
