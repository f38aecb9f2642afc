// The renderer's strings from the loaded description.
#include "platform/terminal/terminfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace selfdoc::terminfo {

TerminalStrings renderer_strings(bool utf8) {
    // The names of TerminalStrings::Name, in its order.
    static constexpr char NAMES[] =
        "cr\0cud1\0ind\0ri\0el\0clear\0sgr0\0bold\0blink\0rev\0civis\0cnorm\0cup\0hpa\0vpa\0"
        "cuf\0cud\0csr\0indn\0rin\0setaf\0setab\0smacs\0rmacs\0acsc";
    static_assert(std::count(NAMES, NAMES + sizeof NAMES, '\0') == TerminalStrings::COUNT);
    TerminalStrings strings;
    const char* name = NAMES;
    for (std::string& value : strings.text) {
        // Made in its place rather than moved there (a move costs more code
        // than this); the empty string it replaces holds nothing.
        std::destroy_at(&value);
        ::new (&value) std::string(text(name));
        name += std::strlen(name) + 1;
    }
    strings.erase_in_background = flag("bce");
    // A terminal that holds the wrap back after the last column (xenl) can
    // have its bottom-right cell written with autowrap on too.
    strings.wraps_at_end = flag("am") && !flag("xenl") && text("rmam").empty();
    strings.utf8 = utf8;
    strings.expand = expand;
    const bool has_colors =
        !strings[TerminalStrings::SETAF].empty() && !strings[TerminalStrings::SETAB].empty();
    strings.scheme = has_colors ? color_scheme(number("colors")) : ColorScheme{false, false};
    return strings;
}

}  // namespace selfdoc::terminfo
