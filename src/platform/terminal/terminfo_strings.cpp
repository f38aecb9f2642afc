// Apart from terminfo.cpp: the terminfo header's names for capabilities
// would stand for the renderer's own here.
#include "platform/terminal/terminfo.h"

namespace selfdoc::terminfo {

TerminalStrings renderer_strings(bool utf8) {
    TerminalStrings strings;
    strings.carriage_return = text("cr");
    strings.cursor_down = text("cud1");
    strings.scroll_forward = text("ind");
    strings.scroll_reverse = text("ri");
    strings.clear_to_eol = text("el");
    strings.clear_screen = text("clear");
    strings.attributes_off = text("sgr0");
    strings.bold = text("bold");
    strings.blink = text("blink");
    strings.reverse = text("rev");
    strings.cursor_invisible = text("civis");
    strings.cursor_normal = text("cnorm");
    strings.cursor_address = text("cup");
    strings.column_address = text("hpa");
    strings.row_address = text("vpa");
    strings.cursor_right_n = text("cuf");
    strings.cursor_down_n = text("cud");
    strings.change_scroll_region = text("csr");
    strings.scroll_forward_n = text("indn");
    strings.scroll_reverse_n = text("rin");
    strings.set_foreground = text("setaf");
    strings.set_background = text("setab");
    strings.erase_in_background = flag("bce");
    // A terminal that holds the wrap back after the last column (xenl) can
    // have its bottom-right cell written with autowrap on too.
    strings.wraps_at_end = flag("am") && !flag("xenl") && text("rmam").empty();
    strings.utf8 = utf8;
    strings.expand = expand;
    const bool has_colors = !strings.set_foreground.empty() && !strings.set_background.empty();
    strings.scheme =
        has_colors ? color_scheme(number("colors")) : ColorScheme{false, false};
    return strings;
}

}  // namespace selfdoc::terminfo
