// What the DOS tests compare: the screens of the DOS program, from the
// emulated PC or from DOSBox, with those the native core draws on the
// in-memory platform for the same document and keys.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "dos_machine.h"
#include "image/document_image.h"
#include "platform/memory/memory_pc.h"

namespace selfdoc::testing {

inline const char* const PROGRAM_PATH = "C:\\DOC.COM";

// 100 lines, among them one of 80 characters, an empty one and one of box
// drawing and control characters.
std::string hundred_lines();

// The .COM file of `document` (lines in CR LF).
std::vector<uint8_t> make_program(const std::string& document, ImageOptions options = {});

// The native core over the same program file on the in-memory platform:
// the screen on which it waits for each step of the script, and the last
// one; `pc` is the platform after the whole script.
struct NativeRun {
    std::unique_ptr<MemoryPc> pc;
    std::vector<ScreenState> screens;
};
NativeRun run_native(const std::vector<uint8_t>& program, const Script& script,
                     const std::function<void(MemoryPc&)>& setup = {});

// A row's characters (others than printable ASCII as '.') and its colours
// in hexadecimal.
std::string row_text(const ScreenState& screen, int row);
std::string row_colors(const ScreenState& screen, int row);

// Every cell of every row and the cursor of the DOS program's screens, the
// one waiting for each step and the last one, against the native core's.
void expect_same_screens(const std::vector<ScreenState>& dos, const std::vector<ScreenState>& native,
                         const Script& script);

// Row 24 of `entry` holds `typed` from `column` on, the cursor stands
// behind it, and every other cell is as on `before`, where the entry began.
void expect_entry_shown(const ScreenState& before, const ScreenState& entry, int column,
                        const std::string& typed);

// G and W entries that fill up, that Esc and Backspace empty and that meet
// Ctrl-C, over a document of hundred_lines(); three characters ring the
// bell, ABCDEFGH.TXT and OUT.TXT are written, and the program ends with Esc.
Script line_entry_script();

// Find with / and F, again with N and F3 and an empty entry, past the end
// and not found, Space, b, and q to end, over hundred_lines().
Script find_script();

}  // namespace selfdoc::testing
