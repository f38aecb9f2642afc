#include "platform/terminal/builtin_terminal.h"

#include <cstring>

namespace selfdoc::terminfo::builtin {

namespace {

struct Text {
    const char* name;
    const char* value;
};

// Only what every terminal of the xterm family does alike: no erase in the
// background colour (not all of them do it), 16 colours, autowrap with the
// wrap held back after the last column.
constexpr Text TEXTS[] = {
    {"cr", "\r"},
    {"cud1", "\n"},
    {"ind", "\n"},
    {"ri", "\033M"},
    {"el", "\033[K"},
    {"clear", "\033[H\033[2J"},
    {"sgr0", "\033[0m"},
    {"bold", "\033[1m"},
    {"blink", "\033[5m"},
    {"rev", "\033[7m"},
    {"civis", "\033[?25l"},
    {"cnorm", "\033[?25h"},
    {"cup", "\033[%i%p1%d;%p2%dH"},
    {"hpa", "\033[%i%p1%dG"},
    {"vpa", "\033[%i%p1%dd"},
    {"cuf", "\033[%p1%dC"},
    {"cud", "\033[%p1%dB"},
    {"csr", "\033[%i%p1%d;%p2%dr"},
    {"indn", "\033[%p1%dS"},
    {"rin", "\033[%p1%dT"},
    {"setaf", "\033[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m"},
    {"setab", "\033[%?%p1%{8}%<%t4%p1%d%e10%p1%{8}%-%d%;m"},
    {"rmam", "\033[?7l"},
    {"smam", "\033[?7h"},
    {"smcup", "\033[?1049h"},
    {"rmcup", "\033[?1049l"},
    {"smkx", "\033[?1h\033="},
    {"rmkx", "\033[?1l\033>"},
    {"bel", "\a"},
    {"Ss", "\033[%p1%d q"},
    {"Se", "\033[0 q"},
    // The keys in application mode, as smkx asks for them.
    {"kcuu1", "\033OA"},
    {"kcud1", "\033OB"},
    {"kcub1", "\033OD"},
    {"kcuf1", "\033OC"},
    {"khome", "\033OH"},
    {"kend", "\033OF"},
    {"kpp", "\033[5~"},
    {"knp", "\033[6~"},
    {"kich1", "\033[2~"},
    {"kdch1", "\033[3~"},
    {"ka1", "\033Ow"},
    {"ka3", "\033Oy"},
    {"kb2", "\033Ou"},
    {"kc1", "\033Oq"},
    {"kc3", "\033Os"},
    {"kent", "\033OM"},
    {"kcbt", "\033[Z"},
    {"kf1", "\033OP"},
    {"kf2", "\033OQ"},
    {"kf3", "\033OR"},
    {"kf4", "\033OS"},
    {"kf5", "\033[15~"},
    {"kf6", "\033[17~"},
    {"kf7", "\033[18~"},
    {"kf8", "\033[19~"},
    {"kf9", "\033[20~"},
    {"kf10", "\033[21~"},
    {"kf11", "\033[23~"},
    {"kf12", "\033[24~"},
};

struct Number {
    const char* name;
    int value;
};

constexpr Number NUMBERS[] = {{"colors", 16}, {"pairs", 256}, {"cols", 80}, {"lines", 24}};

constexpr const char* FLAGS[] = {"am", "xenl"};

}  // namespace

const char* text(const char* name) {
    for (const Text& entry : TEXTS)
        if (std::strcmp(entry.name, name) == 0) return entry.value;
    return nullptr;
}

int number(const char* name) {
    for (const Number& entry : NUMBERS)
        if (std::strcmp(entry.name, name) == 0) return entry.value;
    return -1;
}

bool flag(const char* name) {
    for (const char* entry : FLAGS)
        if (std::strcmp(entry, name) == 0) return true;
    return false;
}

}  // namespace selfdoc::terminfo::builtin
