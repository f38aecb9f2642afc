// The key table: the keys the viewer acts on and the command of each. The
// key loop tests them in this order; Esc ends the program.
#pragma once

#include <stdint.h>

#include "commands/commands.h"
#include "view/navigation.h"

namespace selfdoc {

// Packed: five bytes a key in the 16-bit build, not eight.
struct [[gnu::packed]] KeyCommand {
    void (*run)(Viewer&);
    uint8_t scan_code;
};

inline constexpr KeyCommand KEY_TABLE[] = {
    {quit, scan::ESC},
    {print_document, scan::P}, {write_document, scan::W},
    {color_mode, scan::C},     {save_color, scan::S},
    {cycle_printer, scan::INSERT},
    // The keys a reader of other viewers presses first.
    {prompt_find, scan::SLASH}, {prompt_find, scan::F},
    {find_next, scan::N},       {find_next, scan::F3},
    {quit, scan::Q},
    // From here on the keys do nothing in a document that fits the page.
    {prompt_go_to, scan::G},    {page_down, scan::PAGE_DOWN},
    {page_up, scan::PAGE_UP},   {go_end, scan::END},
    {line_down, scan::DOWN},    {line_up, scan::UP},
    {go_home, scan::HOME},
    {page_down, scan::SPACE},   {page_up, scan::B},
};
inline constexpr const KeyCommand* FIRST_SCROLLING_KEY = KEY_TABLE + 11;

}  // namespace selfdoc
