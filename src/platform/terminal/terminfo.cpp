#include "platform/terminal/terminfo.h"

#include <term.h>

#include "platform/terminal/builtin_terminal.h"

namespace selfdoc::terminfo {

namespace {

std::string unpadded(const char* text) {
    std::string plain;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            const char* close = at + 2;
            while (*close != '\0' && *close != '>') ++close;
            if (*close == '>') {
                at = close;
                continue;
            }
        }
        plain += *at;
    }
    return plain;
}

bool builtin_description = false;

}  // namespace

bool load(const char* term, int fd) {
    builtin_description = false;
    int status = 0;
    return setupterm(term, fd, &status) == 0 && status == 1;
}

void use_builtin() { builtin_description = true; }

std::string text(const char* name) {
    if (builtin_description) {
        const char* value = builtin::text(name);
        return value != nullptr ? value : "";
    }
    if (cur_term == nullptr) return {};
    const char* value = tigetstr(name);
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
    return unpadded(value);
}

bool flag(const char* name) {
    if (builtin_description) return builtin::flag(name);
    return cur_term != nullptr && tigetflag(name) > 0;
}

int number(const char* name) {
    if (builtin_description) return builtin::number(name);
    if (cur_term == nullptr) return -1;
    const int value = tigetnum(name);
    return value >= 0 ? value : -1;
}

std::string expand(const std::string& format, int first, int second) {
    if (format.empty()) return {};
    const char* value = tiparm(format.c_str(), first, second);
    return value != nullptr ? unpadded(value) : std::string();
}

}  // namespace selfdoc::terminfo
