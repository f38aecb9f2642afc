// Start-up, the key loop, exit, and the commands that keys start.
#pragma once

#include <stdint.h>

namespace selfdoc {

struct Viewer;

// Scan codes of the keys the viewer knows.
namespace scan {
constexpr uint8_t ESC = 0x01;
constexpr uint8_t W = 0x11;
constexpr uint8_t Y = 0x15;
constexpr uint8_t P = 0x19;
constexpr uint8_t S = 0x1F;
constexpr uint8_t G = 0x22;
constexpr uint8_t C = 0x2E;
constexpr uint8_t HOME = 0x47;
constexpr uint8_t UP = 0x48;
constexpr uint8_t PAGE_UP = 0x49;
constexpr uint8_t END = 0x4F;
constexpr uint8_t DOWN = 0x50;
constexpr uint8_t PAGE_DOWN = 0x51;
constexpr uint8_t INSERT = 0x52;
}  // namespace scan

// The program: computes doc_start, draws the first screen and runs the key
// loop. Returns after quit, or at once when the platform says no key will
// come any more.
void start_up(Viewer& viewer);
void run_key_loop(Viewer& viewer);
// Blanks the screen in 07h, shows the cursor at the top left corner and
// terminates with return code 0.
void quit(Viewer& viewer);

// The commands of the key table.
void prompt_go_to(Viewer& viewer);
uint16_t parse_line_number(const Viewer& viewer);
void color_mode(Viewer& viewer);
void save_color(Viewer& viewer);
void write_document(Viewer& viewer);
void print_document(Viewer& viewer);
void cycle_printer(Viewer& viewer);
void show_printer_number(Viewer& viewer);

}  // namespace selfdoc
