// What the DOS tests compare: the screens of the DOS program, from the
// emulated PC or from DOSBox, with those the native core draws.
#include "dos_screens.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "image/document_image.h"
#include "platform/dos/dos_program.h"
#include "viewer.h"

namespace selfdoc::testing {

std::string hundred_lines() {
    std::string text;
    for (int n = 1; n <= 100; ++n) {
        std::string line = "Line " + std::to_string(n);
        if (n == 10) line = std::string(80, 'W');
        if (n == 11) line.clear();
        // The space after \xDB ends the hex escape; without it the e of "end" would be read as
        // another hex digit. The tab, \x09, stands inside the document as a plain byte.
        if (n == 12) line = "\xC9\xCD\xBB \x01\x02\x09 \xB0\xB1\xB2\xDB end";
        text += line + "\r\n";
    }
    return text;
}

std::vector<uint8_t> make_program(const std::string& document, ImageOptions options) {
    // The buffer is as large as a whole segment and is then cut to the size that was built.
    std::vector<uint8_t> out(SEGMENT_SIZE);
    const uint32_t size = build_dos_program(reinterpret_cast<const uint8_t*>(document.data()),
                                            static_cast<uint32_t>(document.size()), options,
                                            out.data(), static_cast<uint32_t>(out.size()));
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. On 0 the
    // failure is recorded and the caller gets an empty program.
    EXPECT_NE(size, 0u) << "the document does not fit";
    out.resize(size);
    return out;
}

namespace {

// Copies the state out of the platform, so that the screen outlives a MemoryPc that is dropped at
// the end of its run.
ScreenState screen_of(const MemoryPc& pc) {
    ScreenState state;
    state.cells = pc.cells();
    state.cursor_visible = pc.cursor_visible();
    state.cursor_row = pc.cursor_row();
    state.cursor_column = pc.cursor_column();
    return state;
}

}  // namespace

// One run for every prefix of the script: the screen as the core leaves it
// when the input runs out is the screen on which it waits for the next step.
NativeRun run_native(const std::vector<uint8_t>& program, const Script& script,
                     const std::function<void(MemoryPc&)>& setup) {
    NativeRun run;
    // The bound is inclusive: a script of 2 steps gives runs with 0, 1 and 2 steps, so 3 screens.
    for (size_t steps = 0; steps <= script.size(); ++steps) {
        auto pc = std::make_unique<MemoryPc>(program, PROGRAM_PATH);
        // Called once for each run, on a new platform and before any input is queued, so it must
        // give the same result every time.
        if (setup) setup(*pc);
        for (size_t i = 0; i < steps; ++i) {
            if (script[i].is_line)
                pc->line(script[i].typed);
            else
                pc->key(script[i].scan_code);
        }
        auto segment = std::make_unique<Segment>();
        // load_image gets a writable copy, so each run starts from the bytes the caller passed.
        std::vector<uint8_t> memory = program;
        Position end = 0;
        EXPECT_EQ(load_image(memory.data(), static_cast<uint32_t>(memory.size()), *segment, end),
                  ImageError::none);
        Viewer viewer(*pc, *segment, end);
        start_up(viewer);
        run.screens.push_back(screen_of(*pc));
        // Moves only the pointer, after the screen was read; the object stays where it is, so the
        // viewer's reference holds until the viewer goes out of scope.
        if (steps == script.size()) run.pc = std::move(pc);
    }
    return run;
}

namespace {

std::string describe(const ScriptStep& step) {
    if (step.is_line) return "the typed line \"" + step.typed + "\"";
    // "scan code 1Fh" takes 13 characters and the closing zero.
    char text[24];
    std::snprintf(text, sizeof text, "scan code %02Xh", step.scan_code);
    return text;
}

}  // namespace

std::string row_text(const ScreenState& screen, int row) {
    std::string text;
    for (int column = 0; column < 80; ++column) {
        // Cells lie row after row, 80 to a row: row 24, column 5 is cell 24 * 80 + 5 = 1925.
        const uint8_t c = screen.cells[row * 80 + column].character;
        // Different bytes can give the same '.', so expect_same_screens compares the cells
        // themselves and uses this text only in its message.
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    return text;
}

// Two digits for each cell, so the colour of column n starts at character 2 * n of the result.
std::string row_colors(const ScreenState& screen, int row) {
    std::string text;
    char hex[4];
    for (int column = 0; column < 80; ++column) {
        std::snprintf(hex, sizeof hex, "%02X", screen.cells[row * 80 + column].attribute);
        text += hex;
    }
    return text;
}

// Screen k is the one shown while waiting for step k; the last one, after
// the last step.
void expect_same_screens(const std::vector<ScreenState>& dos, const std::vector<ScreenState>& native,
                         const Script& script) {
    // ASSERT, since the loop indexes `native` by the size of `dos`. Nothing below runs when the
    // counts differ.
    ASSERT_EQ(dos.size(), native.size()) << "the DOS program waited for input a different number of times";
    for (size_t k = 0; k < dos.size(); ++k) {
        const std::string when =
            k == 0 ? std::string("the start screen")
                   : "the screen after " + describe(script[k - 1]) + " (step " + std::to_string(k) + ")";
        for (int row = 0; row < 25; ++row) {
            const bool same = std::equal(dos[k].cells.begin() + row * 80,
                                         dos[k].cells.begin() + row * 80 + 80,
                                         native[k].cells.begin() + row * 80);
            // Adds a failure and goes on, so that one run reports all the rows that differ.
            if (!same)
                ADD_FAILURE() << when << ", row " << row << ":\n  DOS:    " << row_text(dos[k], row)
                              << "\n  native: " << row_text(native[k], row)
                              << "\n  DOS colours:    " << row_colors(dos[k], row)
                              << "\n  native colours: " << row_colors(native[k], row);
        }
        EXPECT_EQ(dos[k].cursor_visible, native[k].cursor_visible) << when;
        // The position counts only where both cursors show; a difference in visibility is already
        // reported above.
        if (dos[k].cursor_visible && native[k].cursor_visible) {
            EXPECT_EQ(dos[k].cursor_row, native[k].cursor_row) << when;
            EXPECT_EQ(dos[k].cursor_column, native[k].cursor_column) << when;
        }
    }
}

void expect_entry_shown(const ScreenState& before, const ScreenState& entry, int column,
                        const std::string& typed) {
    // Starts from the old screen and changes characters only, so the typed text must also keep the
    // colours that were there.
    ScreenState expected = before;
    // `column` plus the length of `typed` must not pass 80, as row 24 is the last row of the
    // screen.
    for (size_t i = 0; i < typed.size(); ++i)
        expected.cells[24 * 80 + column + i].character = static_cast<uint8_t>(typed[i]);
    for (int row = 0; row < 25; ++row)
        EXPECT_EQ(row_text(entry, row) + row_colors(entry, row),
                  row_text(expected, row) + row_colors(expected, row))
            << "row " << row << " while \"" << typed << "\" is entered";
    EXPECT_EQ(entry.cursor_row, 24);
    // With "507" entered from column 6, the cursor belongs in column 9.
    EXPECT_EQ(entry.cursor_column, column + typed.size());
}

// The bells come from the 7 after 0050 and from the X and Y after ABCDEFGH.TXT. "12\x1b" and "5"
// are separate literals because the 5 would otherwise join the hex escape. In the third G entry
// Backspace first meets an empty field, then removes the 7 before the 6 is typed.
Script line_entry_script() {
    return {
        key(scan::G), typed_line("00507"),             // line 50
        key(scan::W), typed_line("ABCDEFGH.TXTXY"),    // ABCDEFGH.TXT
        key(scan::G), typed_line("12\x1b" "5"),        // line 5
        key(scan::G), typed_line("\b7\x03\b6"),        // line 6
        key(scan::W), typed_line("junk\x1bOUT.TXT"),   // OUT.TXT
        key(scan::W), typed_line("AB\x03\x1b"),        // nothing written
        key(scan::ESC)};
}

Script find_script() {
    return {
        key(scan::SLASH), typed_line("line 5"),   // line 5, and Line 50 to 59 marked
        key(scan::N), key(scan::F3),              // lines 50 and 51
        key(scan::SPACE), key(scan::B),           // a page down and up again
        key(scan::F), typed_line("\xB2\xDB END"), // line 12, from line 1 again
        key(scan::N),                             // line 12 again, from line 1
        key(scan::F), typed_line(""),             // the same once more
        key(scan::F), typed_line("nowhere"),      // not found
        key(scan::Q)};
}

}  // namespace selfdoc::testing
