#include "pc/pc_error.h"

namespace selfdoc {

namespace {

// The texts in the order of PcError, each ended by its NUL: one string
// instead of a table of pointers, which the 16-bit program has no room for.
constexpr char TEXTS[] =
    "no error\0"
    "no such directory\0"
    "permission denied\0"
    "file is read-only\0"
    "disk full\0"
    "input/output error\0"
    "not a valid file name\0"
    "that is this program's own file\0"
    "too many open files\0"
    "printer not available\0"
    "no print service\0"
    "the printer refused the job\0"
    "the print service does not answer\0"
    "a directory\0"
    "not a regular file\0"
    "another user's link\0"
    "file missing\0"
    "file replaced\0"
    "hard-linked\0"
    "owner would change\0";
constexpr uint8_t TEXT_COUNT = static_cast<uint8_t>(PcError::owner_not_kept) + 1;

constexpr uint8_t count_texts() {
    uint8_t count = 0;
    for (char c : TEXTS) count += c == 0;
    return count - 1;  // the literal's own closing NUL
}
static_assert(count_texts() == TEXT_COUNT, "one text for every PcError");

}  // namespace

const char* pc_error_text(PcError error) {
    uint8_t index = static_cast<uint8_t>(error);
    if (index >= TEXT_COUNT) return "unknown error";
    const char* text = TEXTS;
    while (index-- > 0)
        while (*text++ != 0) {
        }
    return text;
}

}  // namespace selfdoc
