#include "pc/pc_error.h"

namespace selfdoc {

namespace {

// The texts of the errors that a PC's own file and printer calls give, in
// the order of PcError, one behind the other: a table of pointers would
// cost more than the texts' own bytes on a 16-bit PC.
constexpr char TEXTS[] =
    "no error\0"
    "no such directory\0"
    "no such file\0"
    "no such drive\0"
    "disk is write-protected\0"
    "drive not ready\0"
    "permission denied\0"
    "disk full\0"
    "input/output error\0"
    "that is this program's own file\0"
    "too many open files\0"
    "printer not available";

constexpr uint8_t LAST = static_cast<uint8_t>(PcError::no_printer);

constexpr int text_count() {
    int count = 0;
    for (const char c : TEXTS) count += c == 0;
    return count;
}
// A text for every one of them; the literal's own NUL ends the last.
static_assert(text_count() == LAST + 1);

}  // namespace

const char* pc_error_text(PcError error) {
    uint8_t number = static_cast<uint8_t>(error);
    if (number > LAST) return host_error_text(error);
    const char* text = TEXTS;
    for (; number != 0; --number)
        while (*text++ != 0) {
        }
    return text;
}

}  // namespace selfdoc
