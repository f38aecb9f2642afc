#include "platform/terminal/builtin_terminal.h"

#include <cstdint>
#include <cstring>

namespace selfdoc::terminfo {

int name_index(const char* names, const char* name) {
    for (int index = 0; *names != '\0'; ++index, names += std::strlen(names) + 1)
        if (std::strcmp(names, name) == 0) return index;
    return -1;
}

namespace builtin {

namespace {

// Only what every terminal of the xterm family does alike: no erase in the
// background colour (not all of them do it), 16 colours, autowrap with the
// wrap held back after the last column. Each name, then its value, each
// ended by a NUL; an empty name ends them.
constexpr char TEXTS[] =
    "cr\0" "\r\0"
    "cud1\0" "\n\0"
    "ind\0" "\n\0"
    "ri\0" "\033M\0"
    "el\0" "\033[K\0"
    "clear\0" "\033[H\033[2J\0"
    "sgr0\0" "\033[0m\0"
    "bold\0" "\033[1m\0"
    "blink\0" "\033[5m\0"
    "rev\0" "\033[7m\0"
    "civis\0" "\033[?25l\0"
    "cnorm\0" "\033[?25h\0"
    "cup\0" "\033[%i%p1%d;%p2%dH\0"
    "hpa\0" "\033[%i%p1%dG\0"
    "vpa\0" "\033[%i%p1%dd\0"
    "cuf\0" "\033[%p1%dC\0"
    "cud\0" "\033[%p1%dB\0"
    "csr\0" "\033[%i%p1%d;%p2%dr\0"
    "indn\0" "\033[%p1%dS\0"
    "rin\0" "\033[%p1%dT\0"
    "setaf\0" "\033[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m\0"
    "setab\0" "\033[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m\0"
    "rmam\0" "\033[?7l\0"
    "smam\0" "\033[?7h\0"
    "smcup\0" "\033[?1049h\0"
    "rmcup\0" "\033[?1049l\0"
    "smkx\0" "\033[?1h\033=\0"
    "rmkx\0" "\033[?1l\033>\0"
    "bel\0" "\a\0"
    "Ss\0" "\033[%p1%d q\0"
    "Se\0" "\033[0 q\0"
    // The keys in application mode, as smkx asks for them.
    "kcuu1\0" "\033OA\0"
    "kcud1\0" "\033OB\0"
    "kcub1\0" "\033OD\0"
    "kcuf1\0" "\033OC\0"
    "khome\0" "\033OH\0"
    "kend\0" "\033OF\0"
    "kpp\0" "\033[5~\0"
    "knp\0" "\033[6~\0"
    "kich1\0" "\033[2~\0"
    "kdch1\0" "\033[3~\0"
    "ka1\0" "\033Ow\0"
    "ka3\0" "\033Oy\0"
    "kb2\0" "\033Ou\0"
    "kc1\0" "\033Oq\0"
    "kc3\0" "\033Os\0"
    "kent\0" "\033OM\0"
    "kcbt\0" "\033[Z\0"
    "kf1\0" "\033OP\0"
    "kf2\0" "\033OQ\0"
    "kf3\0" "\033OR\0"
    "kf4\0" "\033OS\0"
    "kf5\0" "\033[15~\0"
    "kf6\0" "\033[17~\0"
    "kf7\0" "\033[18~\0"
    "kf8\0" "\033[19~\0"
    "kf9\0" "\033[20~\0"
    "kf10\0" "\033[21~\0"
    "kf11\0" "\033[23~\0"
    "kf12\0" "\033[24~\0";

constexpr char NUMBER_NAMES[] = "colors\0pairs\0cols\0lines\0";
constexpr int16_t NUMBERS[] = {16, 256, 80, 24};

constexpr char FLAGS[] = "am\0xenl\0";

}  // namespace

const char* text(const char* name) {
    for (const char* entry = TEXTS; *entry != '\0';) {
        const char* value = entry + std::strlen(entry) + 1;
        if (std::strcmp(entry, name) == 0) return value;
        entry = value + std::strlen(value) + 1;
    }
    return nullptr;
}

int number(const char* name) {
    const int index = name_index(NUMBER_NAMES, name);
    return index >= 0 ? NUMBERS[index] : -1;
}

bool flag(const char* name) { return name_index(FLAGS, name) >= 0; }

}  // namespace builtin
}  // namespace selfdoc::terminfo
