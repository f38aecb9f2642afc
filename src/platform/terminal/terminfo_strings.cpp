// The renderer's strings from the loaded description.
#include "platform/terminal/terminfo.h"

namespace selfdoc::terminfo {

TerminalStrings renderer_strings(bool utf8) {
    struct Named {
        const char* name;
        std::string TerminalStrings::*field;
    };
    static constexpr Named NAMED[] = {
        {"cr", &TerminalStrings::carriage_return},
        {"cud1", &TerminalStrings::cursor_down},
        {"ind", &TerminalStrings::scroll_forward},
        {"ri", &TerminalStrings::scroll_reverse},
        {"el", &TerminalStrings::clear_to_eol},
        {"clear", &TerminalStrings::clear_screen},
        {"sgr0", &TerminalStrings::attributes_off},
        {"bold", &TerminalStrings::bold},
        {"blink", &TerminalStrings::blink},
        {"rev", &TerminalStrings::reverse},
        {"civis", &TerminalStrings::cursor_invisible},
        {"cnorm", &TerminalStrings::cursor_normal},
        {"cup", &TerminalStrings::cursor_address},
        {"hpa", &TerminalStrings::column_address},
        {"vpa", &TerminalStrings::row_address},
        {"cuf", &TerminalStrings::cursor_right_n},
        {"cud", &TerminalStrings::cursor_down_n},
        {"csr", &TerminalStrings::change_scroll_region},
        {"indn", &TerminalStrings::scroll_forward_n},
        {"rin", &TerminalStrings::scroll_reverse_n},
        {"setaf", &TerminalStrings::set_foreground},
        {"setab", &TerminalStrings::set_background},
    };
    TerminalStrings strings;
    for (const Named& named : NAMED) strings.*named.field = text(named.name);
    strings.erase_in_background = flag("bce");
    // A terminal that holds the wrap back after the last column (xenl) can
    // have its bottom-right cell written with autowrap on too.
    strings.wraps_at_end = flag("am") && !flag("xenl") && text("rmam").empty();
    strings.utf8 = utf8;
    strings.expand = expand;
    strings.text = text;
    const bool has_colors = !strings.set_foreground.empty() && !strings.set_background.empty();
    strings.scheme =
        has_colors ? color_scheme(number("colors")) : ColorScheme{false, false};
    return strings;
}

}  // namespace selfdoc::terminfo
