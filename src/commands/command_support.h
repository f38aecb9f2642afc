// Small pieces the commands share: reading a key as the key loop does,
// putting a failure on the status row, and ending the program.
#pragma once

#include <stdint.h>

#include "core_width.h"
#include "pc/pc_error.h"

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

// The same row drawn piece by piece: begin_failure, the pieces in order,
// end_failure. What passes the row's 80 cells is not shown.
void begin_failure(Viewer& viewer);
void add_failure_text(Viewer& viewer, const char* text);
void add_failure_bytes(Viewer& viewer, const uint8_t* text, uint16_t length);
// The digit `value` (0 to 9).
void add_failure_digit(Viewer& viewer, uint8_t value);
// Blanks to the row's end; the row stays until the next key.
void end_failure(Viewer& viewer);
// The text of `error`, then as end_failure.
void end_failure(Viewer& viewer, PcError error);

// Ends the program with `code`: on a platform that returns from it, the key
// loop ends.
void terminate(Viewer& viewer, uint8_t code);

}  // namespace selfdoc
