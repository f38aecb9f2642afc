// Start-up, the key loop, exit, and the commands that keys start.
#pragma once

#include <stdint.h>

#include "pc/scan_codes.h"

namespace selfdoc {

struct Viewer;

// The program: finds the document, draws the first screen and runs the key
// loop. Returns once a command has terminated the program, or at once when
// the platform says no key will come any more.
void start_up(Viewer& viewer);
void run_key_loop(Viewer& viewer);
// Blanks the screen in 07h, shows the cursor at the top left corner and
// terminates with return code 0.
void quit(Viewer& viewer);

// The commands of the key table.
void prompt_go_to(Viewer& viewer);
void color_mode(Viewer& viewer);
void save_color(Viewer& viewer);
void write_document(Viewer& viewer);
void print_document(Viewer& viewer);
void cycle_printer(Viewer& viewer);
// Find: a text typed on the prompt row, searched from the top row's line on;
// find_next searches it again from the line after the one last found.
void prompt_find(Viewer& viewer);
void find_next(Viewer& viewer);

}  // namespace selfdoc
