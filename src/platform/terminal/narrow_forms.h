// Characters beyond ASCII for a terminal whose locale is not UTF-8: they
// are sent as ASCII alone (a byte from 80h to 9Fh would be a C1 control
// code there), through the terminal's line-drawing set where terminfo gives
// one (acsc, smacs, rmacs) and as an ASCII form otherwise.
#pragma once

namespace selfdoc {

struct NarrowForm {
    char line_drawing;  // the VT100 line-drawing set's letter ('q' for ─), 0 for none
    char ascii;         // the ASCII form ('-' for ─, 'e' for é), printable
};

NarrowForm narrow_form(char32_t glyph);

}  // namespace selfdoc
