#include "pc/pc_error.h"

namespace selfdoc {

namespace {

// The texts of the errors that only a host system's files and print
// service give, in the order of PcError from the one after no_printer on,
// and the unknown one.
constexpr char TEXTS[] =
    "file is read-only\0"
    "not a valid file name\0"
    "no print service\0"
    "the printer refused the job\0"
    "the print service does not answer\0"
    "a directory\0"
    "not a regular file\0"
    "another user's link\0"
    "file replaced\0"
    "hard-linked\0"
    "owner would change\0"
    "attributes would be lost\0"
    "unknown error";

constexpr uint8_t FIRST = static_cast<uint8_t>(PcError::no_printer) + 1;
constexpr uint8_t LAST = static_cast<uint8_t>(PcError::attributes_not_kept);

constexpr int text_count() {
    int count = 0;
    for (const char c : TEXTS) count += c == 0;
    return count;
}
// A text for every one of them and the unknown one; the literal's own NUL
// ends the last.
static_assert(text_count() == LAST - FIRST + 2);

}  // namespace

const char* host_error_text(PcError error) {
    uint8_t number = static_cast<uint8_t>(error);
    number = number > LAST ? LAST + 1 - FIRST : static_cast<uint8_t>(number - FIRST);
    const char* text = TEXTS;
    for (; number != 0; --number)
        while (*text++ != 0) {
        }
    return text;
}

bool print_service_failed(PcError error) {
    return error == PcError::no_print_service || error == PcError::no_answer;
}

}  // namespace selfdoc
