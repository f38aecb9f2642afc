// A PC with DOS, just enough of one to run a .COM file unmodified: a 16-bit
// x86 emulator with the firmware and DOS services that the viewer calls
// answered here. Keys and typed lines come from a script through the
// keyboard firmware, files live in a map, printer bytes are captured, and
// after every service call the upper halves of the 32-bit registers (and
// all of SI, DI, BP and, after a video call, DS) hold garbage, as careless
// firmware may leave them. DOS's buffered line entry and console output are
// not there: the program must not need them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/video/video_buffer.h"

namespace selfdoc::testing {

struct ScriptStep {
    bool is_line = false;
    uint8_t scan_code = 0;
    // A typed line: its characters, each a key press ('\b' Backspace, '\x1b'
    // Esc, '\x03' Ctrl-C); Enter follows them.
    std::string typed;
};
using Script = std::vector<ScriptStep>;

inline ScriptStep key(uint8_t scan_code) { return {false, scan_code, {}}; }
inline ScriptStep typed_line(std::string text) { return {true, 0, std::move(text)}; }

// What the user sees: the cells of the text screen and the cursor.
struct ScreenState {
    VideoBuffer::Cells cells{};
    bool cursor_visible = false;
    uint8_t cursor_row = 0, cursor_column = 0;
};

class DosMachine {
public:
    static constexpr uint16_t PROGRAM_SEGMENT = 0x1000;
    static constexpr uint16_t ENVIRONMENT_SEGMENT = 0x0800;

    // `program` is the .COM file's bytes, started as `path` (drive C:, whose
    // current directory is the root).
    explicit DosMachine(std::vector<uint8_t> program, std::string path = "C:\\DOC.COM");

    // The machine.
    uint16_t equipment = 0x0020;  // 80 x 25 colour
    uint8_t dos_version = 5;
    // The code page DOS has loaded (the answer to INT 21h AX=6601h, from DOS
    // 3.3 on; a DOS before it does not know the call and leaves BX alone).
    uint16_t code_page = 437;
    std::map<std::string, std::vector<uint8_t>> files;  // upper-case names, no drive
    std::set<std::string> read_only;                     // names of read-only files
    std::optional<size_t> disk_space;                    // bytes that still fit
    uint16_t create_error = 0;                           // a DOS error code for creating
    // A device error (the code DOS hands the critical error handler in DI)
    // that creating meets: the program's handler is called as DOS calls it,
    // and the call fails with 53h when the handler says to fail it.
    std::optional<uint8_t> create_device_error;
    uint16_t close_error = 0;                            // a DOS error code for closing
    std::array<uint8_t, 3> printer_status{0x90, 0x90, 0x90};
    bool break_checking = true;  // DOS's Ctrl-C checking (BREAK ON)

    // Runs the program until it terminates, fails, or waits for input that
    // the script no longer holds.
    void run(const Script& script);

    // What happened. `screens` holds the screen at every wait for input and,
    // once the program has ended, the screen it left.
    std::vector<ScreenState> screens;
    // The screen as each typed line's Enter is read: the entry in full.
    std::vector<ScreenState> screens_at_enter;
    std::optional<uint8_t> return_code;
    std::array<std::vector<uint8_t>, 3> printed;
    std::string failure;          // an unexpected call or memory access
    int bells = 0;                // the firmware's teletype rang the bell
    int waits_with_break_checking = 0;  // key reads while BREAK was on
    std::vector<std::string> temporary_files;  // names that INT 21h AH 5Ah made up
    std::map<uint8_t, uint16_t> vectors;  // interrupt handlers the program set: offsets
    uint16_t lowest_stack_byte = 0xFFFF;  // lowest offset the stack or work storage touched
    std::vector<uint8_t> segment;         // the program's 64 KiB segment at the end
    std::array<uint8_t, 4000> other_buffer{};  // the video buffer not in use, at the end

private:
    std::vector<uint8_t> program_;
    std::string path_;
};

// File name as the in-memory file system keys it: upper case, no drive, no
// leading backslash.
std::string dos_file_key(const std::string& name);

}  // namespace selfdoc::testing
