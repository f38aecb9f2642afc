/*
 * Turns a captured terminal screen into a grid of cells by walking its bytes with a pen that holds
 * the current colours and attributes. A newline starts the next row, an SGR sequence changes the
 * pen, other escape sequences are skipped, and each remaining character is stored as a copy of the
 * pen with its own glyph. The pen outlives the newline, so a colour set on one row still holds on
 * the next.
 */
#include "support/screen_dump.h"

#include <cstdint>

#include "platform/cp437.h"

namespace selfdoc::testing {

namespace {

// Applies the parameters of one SGR sequence to `cell`.
void apply_sgr(const std::string& parameters, TerminalCell& cell) {
    std::vector<int> numbers;
    int number = 0;
    // The added ";" closes the last number. It also turns an empty parameter list into a single 0,
    // so that ESC [ m resets the cell as ESC [ 0 m does.
    for (char c : parameters + ";") {
        if (c == ';' || c == ':') {
            numbers.push_back(number);
            number = 0;
        } else if (c >= '0' && c <= '9') {
            // Further digits are ignored once the number reaches 100000, so it stays below 1000000
            // and cannot overflow an int.
            number = number < 100000 ? number * 10 + (c - '0') : number;
        }
    }
    for (size_t i = 0; i < numbers.size(); ++i) {
        const int n = numbers[i];
        // Reads the colour that follows a 38 or 48 and moves i past its operands, which would
        // otherwise be taken for codes of their own. In 38;5;200 the 5 would turn blinking on.
        // When operands are lacking, the colour stays as it was.
        const auto extended = [&](int& color) {
            // Capped at 255, so that one component cannot spill into the next or into the
            // DIRECT_COLOR bit.
            const auto byte = [&](size_t at) { return numbers[at] > 255 ? 255 : numbers[at]; };
            if (i + 2 < numbers.size() && numbers[i + 1] == 5) {
                color = byte(i + 2);
                i += 2;
            } else if (i + 4 < numbers.size() && numbers[i + 1] == 2) {
                // 38;2;1;2;3 gives 0x1010203.
                color = DIRECT_COLOR | byte(i + 2) << 16 | byte(i + 3) << 8 | byte(i + 4);
                i += 4;
            }
        };
        // Bright colours follow the eight plain ones: 97 becomes foreground 15 and 104 background
        // 12. A code without a branch changes nothing.
        if (n == 0) cell = TerminalCell{};
        else if (n == 1) cell.bold = true;
        else if (n == 5) cell.blink = true;
        else if (n == 7) cell.reverse = true;
        else if (n == 22) cell.bold = false;
        else if (n == 25) cell.blink = false;
        else if (n == 27) cell.reverse = false;
        else if (n >= 30 && n <= 37) cell.foreground = n - 30;
        else if (n == 38) extended(cell.foreground);
        else if (n == 39) cell.foreground = -1;
        else if (n >= 40 && n <= 47) cell.background = n - 40;
        else if (n == 48) extended(cell.background);
        else if (n == 49) cell.background = -1;
        else if (n >= 90 && n <= 97) cell.foreground = n - 90 + 8;
        else if (n >= 100 && n <= 107) cell.background = n - 100 + 8;
    }
}

// The end of the escape sequence at capture[at] (an ESC): a CSI ends with
// its final byte, an OSC (a hyperlink) with BEL or ESC \ or at the end of
// the row, any other with the byte after the ESC.
size_t sequence_end(const std::string& capture, size_t at) {
    size_t end = at + 1;
    if (end >= capture.size()) return end;
    if (capture[end] == '[') {
        ++end;
        while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
        // A CSI without its final byte gives capture.size() + 1, which the caller recognises as
        // unfinished.
        return end + 1;
    }
    if (capture[end] != ']') return end + 1;
    for (++end; end < capture.size(); ++end) {
        if (capture[end] == '\a') return end + 1;
        // The newline is not part of the sequence: it is left for the caller, which must still
        // move to the next row.
        if (capture[end] == '\n') return end;
        if (capture[end] == 0x1B && end + 1 < capture.size() && capture[end + 1] == '\\') return end + 2;
    }
    return end;
}

}  // namespace

std::string TerminalScreen::text(int row) const {
    std::string text;
    for (const TerminalCell& cell : cells[row]) {
        char utf8[4];
        text.append(utf8, encode_utf8(cell.glyph, utf8));
    }
    return text;
}

TerminalScreen parse_capture(const std::string& capture, int rows, int columns) {
    TerminalScreen screen;
    // Cells start as default blanks, so short or absent rows read as spaces.
    screen.cells.assign(rows, std::vector<TerminalCell>(columns));
    const auto* bytes = reinterpret_cast<const uint8_t*>(capture.data());
    TerminalCell pen;
    int row = 0, column = 0;
    for (size_t i = 0; i < capture.size() && row < rows;) {
        if (bytes[i] == '\n') {
            ++row;
            column = 0;
            ++i;
            continue;
        }
        if (bytes[i] == 0x1B) {
            const size_t end = sequence_end(capture, i);
            // The length leaves out ESC, "[" and "m": for ESC [31m at 0, end is 5 and the two
            // characters "31" remain.
            if (end <= capture.size() && capture[i + 1] == '[' && capture[end - 1] == 'm')
                apply_sgr(capture.substr(i + 2, end - i - 3), pen);
            i = end;
            continue;
        }
        char32_t glyph = 0;
        switch (decode_utf8(bytes, capture.size(), i, glyph)) {
        case Utf8::complete: break;
        case Utf8::invalid: glyph = U'\uFFFD'; break;
        // Moving i to the end lets a character cut short count once, as a single U+FFFD.
        case Utf8::incomplete: glyph = U'\uFFFD', i = capture.size(); break;
        }
        // The column keeps counting past the edge, so surplus text is dropped and does not wrap.
        if (column < columns) {
            TerminalCell cell = pen;
            cell.glyph = glyph;
            screen.cells[row][column] = cell;
        }
        ++column;
    }
    return screen;
}

}  // namespace selfdoc::testing
