// selfdoc-screen-dump COLUMNS ROWS < CAPTURE
//
// Reads a screen as `tmux capture-pane -p -e -N` prints it and writes its
// cells, for the screenshot's renderer: a first line "COLUMNS ROWS", then
// one line per cell, row by row, of six decimal numbers:
//
//     GLYPH FOREGROUND BACKGROUND BOLD BLINK REVERSE
//
// the glyph's code point, the colours as the tests see them (an ANSI
// number, -1 for the default, or 16777216 + 0xRRGGBB for a direct colour)
// and 1 or 0 for each attribute.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "support/screen_dump.h"

namespace {

int size_argument(const char* text) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' && value > 0 && value <= 1000 ? static_cast<int>(value) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int columns = argc == 3 ? size_argument(argv[1]) : 0;
    const int rows = argc == 3 ? size_argument(argv[2]) : 0;
    if (columns == 0 || rows == 0) {
        std::fputs("usage: selfdoc-screen-dump COLUMNS ROWS < CAPTURE\n", stderr);
        return 2;
    }
    const std::string capture((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    const selfdoc::testing::TerminalScreen screen = selfdoc::testing::parse_capture(capture, rows, columns);
    std::printf("%d %d\n", columns, rows);
    for (const auto& row : screen.cells)
        for (const selfdoc::testing::TerminalCell& cell : row)
            std::printf("%u %d %d %d %d %d\n", static_cast<unsigned>(cell.glyph), cell.foreground,
                        cell.background, cell.bold, cell.blink, cell.reverse);
    return std::ferror(stdout) || std::fflush(stdout) != 0 ? 1 : 0;
}
