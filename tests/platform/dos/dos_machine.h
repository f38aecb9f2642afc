// A PC with DOS, just enough of one to run a .COM file unmodified: a 16-bit
// x86 emulator with the firmware and DOS services that the viewer calls
// answered here. Keys and typed lines come from a script, files live in a
// map, printer bytes are captured, and after every service call the upper
// halves of the 32-bit registers (and all of SI, DI, BP and, after a video
// call, DS) hold garbage, as careless firmware may leave them.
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
    std::string typed;  // a typed line: '\b' for Backspace, '\x03' for Ctrl-C; Enter ends it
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
    std::map<std::string, std::vector<uint8_t>> files;  // upper-case names, no drive
    std::set<std::string> read_only;                     // names of read-only files
    std::optional<size_t> disk_space;                    // bytes that still fit
    uint16_t create_error = 0;                           // a DOS error code for creating
    uint16_t close_error = 0;                            // a DOS error code for closing
    std::array<uint8_t, 3> printer_status{0x90, 0x90, 0x90};

    // Runs the program until it terminates, fails, or waits for input that
    // the script no longer holds.
    void run(const Script& script);

    // What happened. `screens` holds the screen at every wait for input and,
    // once the program has ended, the screen it left.
    std::vector<ScreenState> screens;
    std::optional<uint8_t> return_code;
    std::array<std::vector<uint8_t>, 3> printed;
    std::string failure;          // an unexpected call or memory access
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
