// The terminal's description through our own reader of the terminfo
// database, for builds without libtinfo: the same calls as terminfo.cpp.
#include <cstdlib>

#include "platform/terminal/builtin_terminal.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/terminfo_file.h"

namespace selfdoc::terminfo {

namespace {

Description loaded;
bool have_loaded = false;
bool builtin_description = false;

std::string unpadded(const std::string& text) {
    std::string plain;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '$' && at + 1 < text.size() && text[at + 1] == '<') {
            const size_t close = text.find('>', at + 2);
            if (close != std::string::npos) {
                at = close;
                continue;
            }
        }
        plain += text[at];
    }
    return plain;
}

}  // namespace

// A description of a generic type (gn) or of a printing terminal (hc) is
// refused, as libtinfo refuses it: neither places a cursor.
bool load(const char* term, int) {
    builtin_description = false;
    if (term == nullptr) term = std::getenv("TERM");
    have_loaded = read_description(term, loaded) && !loaded.flag("gn") && !loaded.flag("hc");
    return have_loaded;
}

void use_builtin() { builtin_description = true; }

std::string text(const char* name) {
    if (builtin_description) {
        const char* value = builtin::text(name);
        return value != nullptr ? value : "";
    }
    const char* value = have_loaded ? loaded.string(name) : nullptr;
    return value != nullptr ? unpadded(value) : std::string();
}

bool flag(const char* name) {
    if (builtin_description) return builtin::flag(name);
    return have_loaded && loaded.flag(name);
}

int number(const char* name) {
    if (builtin_description) return builtin::number(name);
    return have_loaded ? loaded.number(name) : -1;
}

std::string expand(const std::string& format, int first, int second) {
    return format.empty() ? std::string() : unpadded(fill_parameters(format, first, second));
}

}  // namespace selfdoc::terminfo
