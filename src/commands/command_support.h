// Small pieces the commands share: reading a key as the key loop does,
// putting a failure on the status row, and ending the program.
#pragma once

#include <stdint.h>

#include "core_width.h"

namespace selfdoc {

struct Viewer;

// Reads a key. When the status row shows a failure, it is replaced by the
// status row and the Ln field first. False when no key will come any more.
bool next_key(Viewer& viewer, uint8_t& scan_code);

// Shows the cursor and the CR-terminated prompt text at `text` (ending
// before `end`) on row 24 in prompt_color, and puts the cursor at the
// entry column after it; the drawing colour is bar_color then.
void show_prompt(Viewer& viewer, Position text, Position end);

// The end of a prompt: the status row and the Ln field again, cursor hidden.
void end_prompt(Viewer& viewer);

// Shows `text` on row 24 in prompt_color until the next key; the cursor is
// hidden.
void show_failure(Viewer& viewer, const char* text);

// Ends the program with `code`: on a platform that returns from it, the key
// loop ends.
void terminate(Viewer& viewer, uint8_t code);

// Builds a message of at most 80 characters from its pieces, in order.
class Message {
public:
    Message() { text_[0] = 0; }
    Message& add(const char* text);
    Message& add(const uint8_t* text, uint16_t length);
    Message& add_digit(uint8_t value);
    const char* text() const { return text_; }

private:
    char text_[81];  // NUL-terminated
    uint8_t length_ = 0;
};

}  // namespace selfdoc
