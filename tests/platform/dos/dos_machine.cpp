/*
 * Runs a DOS program on an emulated 16-bit processor and answers its BIOS and DOS calls itself,
 * with keys taken from a script. DosMachine holds the settings, the files and the results; a
 * Session holds what belongs to a single run, such as the engine, the cursor and the open handles.
 * Session::run lays out the memory and starts the engine, and each INT comes back through
 * interrupt, which hands it to video_call, next_key or dos_call. Unexpected calls end the run with
 * a reason in the machine's failure, so a test should look at that first.
 */
#include "dos_machine.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

namespace selfdoc::testing {

namespace {

constexpr uint32_t LOW_MEMORY = 0x00000;
// One block of 64 KiB takes in both text buffers, the monochrome one at B0000h and the colour one
// at B8000h.
constexpr uint32_t VIDEO_MEMORY = 0xB0000;
constexpr uint32_t MEMORY_BLOCK = 0x10000;
// Fills the unused part of the program's segment before the run; where it is gone afterwards, the
// program has written.
constexpr uint8_t STACK_PATTERN = 0xA5;
constexpr uint32_t FLAG_CARRY = 0x0001;
// Where the critical error handler's IRET returns to: INT FEh, which hands
// the machine back the DOS call that met the error.
constexpr uint16_t CRITICAL_RETURN_SEGMENT = 0x0050;
constexpr uint8_t CRITICAL_RETURN = 0xFE;

// The real-mode address: 0050h:0000h is 00500h. The sum is not wrapped at 1 MiB.
uint32_t linear(uint16_t segment, uint16_t offset) {
    return static_cast<uint32_t>(segment) * 16 + offset;
}

// The directory part of a file key, with its closing backslash.
std::string directory_of(const std::string& key) {
    const size_t slash = key.rfind('\\');
    return slash == std::string::npos ? std::string() : key.substr(0, slash + 1);
}

// One run: the engine and the state that the service calls change.
class Session {
public:
    // Both are kept as references, so the machine and the script must outlive the session.
    Session(DosMachine& machine, const Script& script) : m_(machine), script_(script) {}
    ~Session() {
        if (uc_ != nullptr) uc_close(uc_);
    }

    void run(const std::vector<uint8_t>& program, const std::string& path);

private:
    uint32_t reg(int id) {
        uint32_t value = 0;
        uc_reg_read(uc_, id, &value);
        return value;
    }
    void set_reg(int id, uint32_t value) { uc_reg_write(uc_, id, &value); }
    uint16_t reg16(int id) { return static_cast<uint16_t>(reg(id)); }
    uint8_t high(int id) { return static_cast<uint8_t>(reg(id) >> 8); }
    uint8_t low(int id) { return static_cast<uint8_t>(reg(id)); }
    // Changes only the lower half, as a 16-bit instruction would, so the upper half keeps what the
    // program or trash_registers left there.
    void set16(int id, uint16_t value) { set_reg(id, (reg(id) & 0xFFFF0000u) | value); }
    void set_carry(bool carry) {
        const uint32_t flags = reg(UC_X86_REG_EFLAGS);
        set_reg(UC_X86_REG_EFLAGS, carry ? flags | FLAG_CARRY : flags & ~FLAG_CARRY);
    }
    // DOS reports an error with its code in AX and the carry flag set. dos_call clears the flag at
    // its start, so a call that does not come through here counts as a success.
    void fail_call(uint16_t error) {
        set16(UC_X86_REG_AX, error);
        set_carry(true);
    }

    uint8_t read8(uint32_t address) {
        uint8_t value = 0;
        uc_mem_read(uc_, address, &value, 1);
        return value;
    }
    void write8(uint32_t address, uint8_t value) { uc_mem_write(uc_, address, &value, 1); }
    std::string name_at_ds_dx() { return read_name(reg16(UC_X86_REG_DS), reg16(UC_X86_REG_DX)); }
    bool is_open(const std::string& key) const {
        for (const auto& [handle, file] : open_)
            if (file.name == key) return true;
        return false;
    }
    // Reads up to a NUL, but at most 128 characters, so a name without an end cannot run on. The
    // offset wraps within its segment, as it does on the processor.
    std::string read_name(uint16_t segment, uint16_t offset) {
        std::string name;
        for (uint16_t i = 0; i < 128; ++i) {
            const uint8_t c = read8(linear(segment, static_cast<uint16_t>(offset + i)));
            if (c == 0) break;
            name += static_cast<char>(c);
        }
        return name;
    }

    // Both bits 4 and 5 of the equipment word set mean a monochrome adapter; other values use the
    // colour buffer.
    uint32_t video_base() const { return (m_.equipment & 0x30) == 0x30 ? 0xB0000 : 0xB8000; }
    void snapshot() { m_.screens.push_back(screen()); }
    ScreenState screen() {
        ScreenState state;
        uc_mem_read(uc_, video_base(), state.cells.data(), sizeof state.cells);
        // Bit 5 of the cursor's first scan line switches the cursor off.
        state.cursor_visible = (cursor_start_ & 0x20) == 0;
        state.cursor_row = cursor_row_;
        state.cursor_column = cursor_column_;
        return state;
    }
    // Keeps the first reason, since later ones are mostly its consequences. The engine stops only
    // once the hook has returned, so callers have to return straight after this.
    void stop(const std::string& why) {
        if (m_.failure.empty()) m_.failure = why;
        uc_emu_stop(uc_);
    }

    // Spoils what a program must not count on after a call: the upper halves of EAX to EDX, the
    // whole of ESI, EDI and EBP, and after a video call DS too. The lower halves of EAX to EDX
    // stay, because the answers are in them.
    void trash_registers(bool video) {
        const int halves[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX};
        for (int id : halves) set_reg(id, next_garbage() << 16 | (reg(id) & 0xFFFF));
        const int whole[] = {UC_X86_REG_ESI, UC_X86_REG_EDI, UC_X86_REG_EBP};
        for (int id : whole) set_reg(id, next_garbage() << 16 | (next_garbage() & 0xFFFF));
        if (video) set_reg(UC_X86_REG_DS, 0x0040);
    }
    // The seed is fixed, so each run gets the same garbage and a failure can be repeated. Bits 8
    // to 23 are taken because the lowest bits of such a generator follow short cycles.
    uint32_t next_garbage() {
        garbage_ = garbage_ * 1103515245u + 12345u;
        return (garbage_ >> 8) & 0xFFFF;
    }

    static void on_interrupt(uc_engine*, uint32_t number, void* self) {
        static_cast<Session*>(self)->interrupt(number);
    }
    static bool on_bad_memory(uc_engine*, uc_mem_type, uint64_t address, int, int64_t,
                              void* self) {
        auto* session = static_cast<Session*>(self);
        char text[80];
        std::snprintf(text, sizeof text, "memory access outside the machine at %05llXh",
                      static_cast<unsigned long long>(address));
        session->m_.failure = text;
        // False leaves the access unhandled, and the engine stops with an error. run then finds
        // this text in place and does not put its general message over it.
        return false;
    }

    void interrupt(uint32_t number);
    void video_call();
    void dos_call();
    bool critical_error();
    void end_critical_error();
    void create_temporary_file();
    void delete_file();
    void rename_file();
    bool next_key();

    DosMachine& m_;
    const Script& script_;
    size_t next_step_ = 0;
    std::string typing_;  // the rest of a typed line, then its Enter
    // Tells a run that ended because the script was used up, which is no failure, from one that
    // stopped for no known reason.
    bool out_of_input_ = false;
    uc_engine* uc_ = nullptr;
    uint8_t cursor_start_ = 0x06, cursor_end_ = 0x07;
    uint8_t cursor_row_ = 0, cursor_column_ = 0;
    uint32_t garbage_ = 0x5EED;
    // Not empty exactly while the program's critical error handler is at work; interrupt goes by
    // that.
    std::vector<std::pair<int, uint32_t>> critical_context_;  // the DOS call's registers

    // Holds only the name and the position. The bytes are in the machine's files under that name,
    // so a test sees what was written even when the file was not closed.
    struct OpenFile {
        std::string name;
        uint32_t position = 0;
    };
    std::map<uint16_t, OpenFile> open_;
    // DOS gives 0 to 4 to the standard devices. Numbers are not used twice in a run, so a handle
    // used after its closing gets error 06h and does not reach another file.
    uint16_t next_handle_ = 5;
};

void Session::run(const std::vector<uint8_t>& program, const std::string& path) {
    if (uc_open(UC_ARCH_X86, UC_MODE_16, &uc_) != UC_ERR_OK) {
        m_.failure = "no emulator";
        return;
    }
    // Low memory with the environment, the program's 64 KiB segment, the
    // video buffers; nothing between, so that an address past the end of
    // the segment faults.
    uc_mem_map(uc_, LOW_MEMORY, MEMORY_BLOCK, UC_PROT_ALL);
    uc_mem_map(uc_, linear(DosMachine::PROGRAM_SEGMENT, 0), MEMORY_BLOCK, UC_PROT_ALL);
    uc_mem_map(uc_, VIDEO_MEMORY, MEMORY_BLOCK, UC_PROT_ALL);

    // The environment: two strings, then (DOS 3 on) a count and the
    // program's full path.
    std::string env = std::string("PATH=C:\\") + '\0' + "COMSPEC=C:\\COMMAND.COM" + '\0' + '\0';
    // DOS 2 has no path here, so FFh bytes stand in its place and a program that reads it without
    // asking for the version gets nonsense.
    if (m_.dos_version >= 3)
        env += std::string("\x01\x00", 2) + path + '\0';
    else
        env += std::string(16, '\xFF');
    uc_mem_write(uc_, linear(DosMachine::ENVIRONMENT_SEGMENT, 0), env.data(), env.size());
    // The two bytes of the instruction INT FEh.
    const uint8_t critical_return[2] = {0xCD, CRITICAL_RETURN};
    uc_mem_write(uc_, linear(CRITICAL_RETURN_SEGMENT, 0), critical_return, sizeof critical_return);

    // The segment: the program segment prefix, the image at 100h, garbage
    // up to the stack, whose first word is 0.
    std::vector<uint8_t> segment(MEMORY_BLOCK, STACK_PATTERN);
    std::fill(segment.begin(), segment.begin() + 0x100, 0);
    // The fields of the prefix that are filled in: INT 20h at 00h, the end of memory A000h at 02h,
    // the environment's segment at 2Ch, low byte first, and at 81h the Enter of an empty command
    // line, whose length at 80h stays 0.
    segment[0x00] = 0xCD;
    segment[0x01] = 0x20;
    segment[0x02] = 0x00;
    segment[0x03] = 0xA0;
    segment[0x2C] = DosMachine::ENVIRONMENT_SEGMENT & 0xFF;
    segment[0x2D] = DosMachine::ENVIRONMENT_SEGMENT >> 8;
    segment[0x81] = 0x0D;
    // The image must end before the stack's first word at FFFEh, so it can hold at most FEFEh
    // bytes, or 65,278.
    std::copy(program.begin(), program.end(), segment.begin() + 0x100);
    // With this 0 on the stack a plain RET goes to the INT 20h at offset 0. interrupt does not
    // accept that call, so a program has to end through DOS call 4Ch.
    segment[0xFFFE] = 0;
    segment[0xFFFF] = 0;
    uc_mem_write(uc_, linear(DosMachine::PROGRAM_SEGMENT, 0), segment.data(), segment.size());

    const int segments[] = {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS};
    for (int id : segments) set_reg(id, DosMachine::PROGRAM_SEGMENT);
    set_reg(UC_X86_REG_ESP, 0x7E3C0000u | 0xFFFE);  // the upper half as DOS may leave it
    // The upper halves are deliberately not 0, so that a program which uses a 32-bit register
    // without clearing it first goes wrong here.
    set_reg(UC_X86_REG_EAX, 0x12340000u);
    set_reg(UC_X86_REG_EBX, 0x56780000u);
    set_reg(UC_X86_REG_ECX, 0x9ABC00FFu);
    set_reg(UC_X86_REG_EDX, 0xDEF00000u | DosMachine::PROGRAM_SEGMENT);
    set_reg(UC_X86_REG_ESI, 0x13570100u);
    set_reg(UC_X86_REG_EDI, 0x2468FFFEu);
    set_reg(UC_X86_REG_EBP, 0x1122091Cu);

    uc_hook interrupts, bad_memory;
    // A range whose start, 1, is above its end, 0, makes the hook hold for all addresses. The
    // session goes along as user data, through which the static functions find their way back to
    // it.
    uc_hook_add(uc_, &interrupts, UC_HOOK_INTR, reinterpret_cast<void*>(&on_interrupt), this, 1, 0);
    uc_hook_add(uc_, &bad_memory, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&on_bad_memory),
                this, 1, 0);

    // A guard against a program that runs away, not a measure of speed.
    constexpr uint64_t GUARD_MICROSECONDS = 60ull * 1000 * 1000;
    // The last 0 sets no limit on the number of instructions, so the time is the only guard.
    // Running into it is not an error to the engine; it shows below as a program that stopped
    // without terminating.
    const uc_err error = uc_emu_start(uc_, linear(DosMachine::PROGRAM_SEGMENT, 0x100), 0xFFFFF,
                                      GUARD_MICROSECONDS, 0);
    if (error != UC_ERR_OK && m_.failure.empty())
        m_.failure = std::string("emulation stopped: ") + uc_strerror(error);
    if (m_.failure.empty() && !m_.return_code && !out_of_input_)
        m_.failure = "the program stopped without terminating";

    uc_mem_read(uc_, linear(DosMachine::PROGRAM_SEGMENT, 0), segment.data(), segment.size());
    const uint32_t image_end = 0x100 + static_cast<uint32_t>(program.size());
    // The stack grows down towards the image, so the first changed byte above the image is the
    // deepest the stack has been. A write of the program's own into this gap counts as well. When
    // nothing changed, lowest_stack_byte is left as it was.
    for (uint32_t offset = image_end; offset < 0xFFFE; ++offset)
        if (segment[offset] != STACK_PATTERN) {
            m_.lowest_stack_byte = static_cast<uint16_t>(offset);
            break;
        }
    m_.segment = std::move(segment);
    // Also keeps the buffer of the adapter that this machine does not have, so a test can see
    // whether the program wrote to the wrong one.
    const uint32_t other = video_base() == 0xB0000 ? 0xB8000 : 0xB0000;
    uc_mem_read(uc_, other, m_.other_buffer.data(), m_.other_buffer.size());
}

void Session::interrupt(uint32_t number) {
    switch (number) {
        case 0x10:
            video_call();
            break;
        case 0x11:
            set16(UC_X86_REG_AX, m_.equipment);
            break;
        case 0x16:
            if (high(UC_X86_REG_AX) != 0x00) return stop("unexpected keyboard call");
            // False means that the script is used up and the engine is stopping, so there is no
            // key to hand over.
            if (!next_key()) return;
            break;
        case 0x17: {
            const uint16_t printer = reg16(UC_X86_REG_DX);
            if (high(UC_X86_REG_AX) != 0x00 || printer > 2) return stop("unexpected printer call");
            m_.printed[printer].push_back(low(UC_X86_REG_AX));
            // The status goes into AH and the character stays in AL: status 90h after an A gives
            // 9041h.
            set16(UC_X86_REG_AX,
                  static_cast<uint16_t>(m_.printer_status[printer] << 8 | low(UC_X86_REG_AX)));
            break;
        }
        case 0x21:
            dos_call();
            break;
        case CRITICAL_RETURN:
            end_critical_error();
            break;
        default: {
            char text[40];
            std::snprintf(text, sizeof text, "unexpected INT %02Xh", number);
            return stop(text);
        }
    }
    // Registers are left alone after the end of the run, so they can still be looked at. They are
    // also left alone while a critical error is open: critical_error has just loaded them for the
    // handler, and garbage would spoil what it is to read.
    if (!m_.failure.empty() || m_.return_code || !critical_context_.empty()) return;
    trash_registers(number == 0x10);
}

void Session::video_call() {
    switch (high(UC_X86_REG_AX)) {
        case 0x01:
            cursor_start_ = high(UC_X86_REG_CX);
            cursor_end_ = low(UC_X86_REG_CX);
            break;
        case 0x02:
            if (high(UC_X86_REG_BX) != 0) return stop("cursor placed on another page");
            cursor_row_ = high(UC_X86_REG_DX);
            cursor_column_ = low(UC_X86_REG_DX);
            break;
        case 0x03:
            set16(UC_X86_REG_CX, static_cast<uint16_t>(cursor_start_ << 8 | cursor_end_));
            set16(UC_X86_REG_DX, static_cast<uint16_t>(cursor_row_ << 8 | cursor_column_));
            break;
        case 0x0E:
            // Only the bell may go this way; text has to be written to the video buffer directly.
            if (low(UC_X86_REG_AX) != 0x07) return stop("the screen was written through the teletype");
            ++m_.bells;
            break;
        case 0x07: {
            // A count of 0 lines blanks the whole window, the only form of this call that is
            // played here.
            if (low(UC_X86_REG_AX) != 0) return stop("the window was scrolled, not blanked");
            const uint8_t attribute = high(UC_X86_REG_BX);
            const int top = high(UC_X86_REG_CX), left = low(UC_X86_REG_CX);
            const int bottom = high(UC_X86_REG_DX), right = low(UC_X86_REG_DX);
            if (bottom > 24 || right > 79) return stop("window past the screen's edge");
            for (int row = top; row <= bottom; ++row)
                for (int column = left; column <= right; ++column) {
                    const uint8_t cell[2] = {' ', attribute};
                    // A row is 160 bytes and a cell 2, the character and then its attribute. Row
                    // 24, column 79 is at 24 * 160 + 158 = 3998, the last cell of the 4000 bytes.
                    uc_mem_write(uc_, video_base() + row * 160 + column * 2, cell, 2);
                }
            break;
        }
        default:
            stop("unexpected video call");
    }
}

// A key press from the script into AX: a key's scan code, or the next
// character of a typed line. The screen is kept at the start of each step.
bool Session::next_key() {
    if (typing_.empty()) {
        // Comes before the test for the end of the script, so the screen after the last step is
        // kept too.
        snapshot();
        if (m_.break_checking) ++m_.waits_with_break_checking;
        if (next_step_ >= script_.size()) {
            out_of_input_ = true;
            uc_emu_stop(uc_);
            return false;
        }
        const ScriptStep& step = script_[next_step_++];
        if (!step.is_line) {
            // The character in AL is 0, which tells a program that this is a key without one: scan
            // code 48h gives 4800h.
            set16(UC_X86_REG_AX, static_cast<uint16_t>(step.scan_code << 8));
            return true;
        }
        // A line is handed out one character at each call, so "ab" takes three calls, the last for
        // Enter. An empty line is Enter alone.
        typing_ = step.typed + '\r';
    }
    const uint8_t c = static_cast<uint8_t>(typing_.front());
    typing_.erase(0, 1);
    // Enter is the character being taken, so the program has shown all of the typed line and not
    // yet acted on it.
    if (typing_.empty()) m_.screens_at_enter.push_back(screen());
    uint8_t scan = 0x00;
    // These four keys get their scan codes, so Enter is 1C0Dh; other characters come with scan
    // code 0.
    switch (c) {
        case '\r': scan = 0x1C; break;
        case '\b': scan = 0x0E; break;
        case 0x1B: scan = 0x01; break;
        case 0x03: scan = 0x2E; break;
    }
    set16(UC_X86_REG_AX, static_cast<uint16_t>(scan << 8 | c));
    return true;
}

void Session::dos_call() {
    const uint8_t function = high(UC_X86_REG_AX);
    // The hook stands for the whole interrupt and no IRET brings back old flags, so the program
    // sees the carry flag just as it is left here.
    set_carry(false);
    switch (function) {
        case 0x33:
            if (low(UC_X86_REG_AX) == 0x00)
                set16(UC_X86_REG_DX, static_cast<uint16_t>((reg16(UC_X86_REG_DX) & 0xFF00) | m_.break_checking));
            else if (low(UC_X86_REG_AX) == 0x01)
                m_.break_checking = low(UC_X86_REG_DX) != 0;
            else
                return stop("unexpected Ctrl-C check call");
            return;
        case 0x25:
            if (low(UC_X86_REG_AX) != 0x23 && low(UC_X86_REG_AX) != 0x24)
                return stop("unexpected interrupt vector set");
            if (reg16(UC_X86_REG_DS) != DosMachine::PROGRAM_SEGMENT)
                return stop("a handler outside the program");
            // The offset is enough, as the segment has just been found to be the program's own.
            // critical_error takes its handler from here.
            m_.vectors[low(UC_X86_REG_AX)] = reg16(UC_X86_REG_DX);
            return;
        case 0x30:
            set16(UC_X86_REG_AX, m_.dos_version);
            set16(UC_X86_REG_BX, 0);
            set16(UC_X86_REG_CX, 0);
            return;
        case 0x3C: {
            if (reg16(UC_X86_REG_CX) != 0) return stop("file created with attributes");
            const std::string name = dos_file_key(name_at_ds_dx());
            // Device errors come before the other checks. After true the registers are the
            // handler's, or the run has stopped, so nothing more may be set here.
            if (critical_error()) return;
            if (m_.create_error != 0) return fail_call(m_.create_error);
            if (name.empty()) return fail_call(0x03);
            if (m_.read_only.count(name) != 0) return fail_call(0x05);
            if (is_open(name)) return stop("an open file created anew");
            // Makes the file when it is new and empties it when it is there.
            m_.files[name].clear();
            open_[next_handle_] = {name, 0};
            set16(UC_X86_REG_AX, next_handle_++);
            return;
        }
        case 0x5A:
            return create_temporary_file();
        case 0x41:
            return delete_file();
        case 0x56:
            return rename_file();
        case 0x3D: {
            const std::string name = dos_file_key(name_at_ds_dx());
            if ((low(UC_X86_REG_AX) & 0x07) > 2) return stop("unexpected open mode");
            if (m_.files.count(name) == 0) return fail_call(0x02);
            open_[next_handle_] = {name, 0};
            set16(UC_X86_REG_AX, next_handle_++);
            return;
        }
        case 0x3E:
            // The handle goes before the set error is reported, so a failed close still closes the
            // file and closing it again gives 06h.
            if (open_.erase(reg16(UC_X86_REG_BX)) == 0) return fail_call(0x06);
            if (m_.close_error != 0) return fail_call(m_.close_error);
            return;
        case 0x40: {
            const auto file = open_.find(reg16(UC_X86_REG_BX));
            if (file == open_.end()) return fail_call(0x06);
            size_t count = reg16(UC_X86_REG_CX);
            if (m_.disk_space) {
                // A full disk is no error to DOS: the carry flag stays clear and AX gives the
                // smaller count. With 10 bytes free and 16 asked for, 10 are written and AX is 10,
                // so the program has to compare the two.
                count = std::min(count, *m_.disk_space);
                *m_.disk_space -= count;
            }
            std::vector<uint8_t> data(count);
            uc_mem_read(uc_, linear(reg16(UC_X86_REG_DS), reg16(UC_X86_REG_DX)), data.data(), count);
            std::vector<uint8_t>& contents = m_.files[file->second.name];
            // The file grows only when the write goes past its end; a gap left by moving the
            // pointer beyond it is filled with zeros.
            if (contents.size() < file->second.position + count)
                contents.resize(file->second.position + count);
            std::copy(data.begin(), data.end(), contents.begin() + file->second.position);
            file->second.position += static_cast<uint32_t>(count);
            set16(UC_X86_REG_AX, static_cast<uint16_t>(count));
            return;
        }
        case 0x42: {
            const auto file = open_.find(reg16(UC_X86_REG_BX));
            if (file == open_.end()) return fail_call(0x06);
            if (low(UC_X86_REG_AX) != 0) return stop("file pointer moved from other than the start");
            file->second.position =
                static_cast<uint32_t>(reg16(UC_X86_REG_CX)) << 16 | reg16(UC_X86_REG_DX);
            // The new position goes back in DX:AX. AX has to be set first, while DX still holds
            // the lower half: CX 1 and DX 2 give position 10002h, then AX 2 and DX 1.
            set16(UC_X86_REG_AX, reg16(UC_X86_REG_DX));
            set16(UC_X86_REG_DX, reg16(UC_X86_REG_CX));
            return;
        }
        case 0x60: {
            if (m_.dos_version < 3) return stop("a DOS 3 call under DOS 2");
            const std::string name = dos_file_key(read_name(reg16(UC_X86_REG_DS), reg16(UC_X86_REG_SI)));
            if (name.empty()) return fail_call(0x03);
            const std::string full = "C:\\" + name;
            uc_mem_write(uc_, linear(reg16(UC_X86_REG_ES), reg16(UC_X86_REG_DI)), full.c_str(),
                         full.size() + 1);
            return;
        }
        case 0x66:
            if (low(UC_X86_REG_AX) != 0x01) return stop("unexpected code page call");
            if (m_.dos_version < 4) {  // DOS 3.3 knows it, and every major version after
                // The carry flag stays clear, so a program that looks only at it would take BX for
                // a code page though nothing was put there.
                set16(UC_X86_REG_AX, static_cast<uint16_t>(reg16(UC_X86_REG_AX) & 0xFF00));
                return;
            }
            set16(UC_X86_REG_BX, m_.code_page);
            set16(UC_X86_REG_DX, m_.code_page);
            return;
        case 0x4C:
            m_.return_code = low(UC_X86_REG_AX);
            // The screen the program leaves behind becomes the last one kept.
            snapshot();
            uc_emu_stop(uc_);
            return;
        default: {
            char text[40];
            std::snprintf(text, sizeof text, "unexpected DOS call %02Xh", function);
            stop(text);
        }
    }
}

// A device error in the DOS call under way: DOS calls INT 24h as an
// interrupt, with the error in DI, AH 1Ah (a write on a disk, with fail
// allowed) and AL the drive; the handler's IRET comes back to
// CRITICAL_RETURN. False when no device error is set.
bool Session::critical_error() {
    if (!m_.create_device_error) return false;
    const auto handler = m_.vectors.find(0x24);
    if (handler == m_.vectors.end()) {
        stop("a critical error without the program's handler");
        return true;
    }
    critical_context_.clear();
    // ESP, EIP and the flags are saved too, so that end_critical_error can go on right behind the
    // INT 21h whatever the handler did to the stack.
    for (int id : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                   UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS,
                   UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_FS})
        critical_context_.push_back({id, reg(id)});
    const uint16_t sp = static_cast<uint16_t>(reg16(UC_X86_REG_SP) - 6);
    // The three words that the handler's IRET takes off: IP, CS and the flags. They lead to
    // 0050h:0000h, where run has put the INT FEh.
    const uint16_t frame[3] = {0, CRITICAL_RETURN_SEGMENT, reg16(UC_X86_REG_EFLAGS)};
    uc_mem_write(uc_, linear(reg16(UC_X86_REG_SS), sp), frame, sizeof frame);
    set16(UC_X86_REG_SP, sp);
    set16(UC_X86_REG_DI, *m_.create_device_error);
    // In AL, 2 is drive C.
    set16(UC_X86_REG_AX, 0x1A02);
    set_reg(UC_X86_REG_DS, 0x0070);  // DOS's own segment
    set_reg(UC_X86_REG_CS, DosMachine::PROGRAM_SEGMENT);
    set_reg(UC_X86_REG_EIP, handler->second);
    return true;
}

// The handler's answer: AL 3 fails the DOS call with 53h.
void Session::end_critical_error() {
    // The answer has to be read before the program's registers come back over it.
    const uint8_t answer = low(UC_X86_REG_AX);
    for (const auto& [id, value] : critical_context_) set_reg(id, value);
    // From here on interrupt treats the call like the others and spoils its registers again.
    critical_context_.clear();
    if (answer != 3) return stop("the critical error handler did not fail the call");
    // Has to follow the restoring, which would otherwise bring back the old AX and a clear carry
    // flag.
    fail_call(0x53);
}

// DOS 3 and later: a new file of a made-up name in the directory DS:DX
// names, which must end in a backslash; the name is put behind it.
void Session::create_temporary_file() {
    if (m_.dos_version < 3) return stop("a DOS 3 call under DOS 2");
    if (reg16(UC_X86_REG_CX) != 0) return stop("file created with attributes");
    const std::string directory = name_at_ds_dx();
    if (directory.empty() || directory.back() != '\\')
        return stop("a temporary file in a directory not ending in a backslash: " + directory);
    if (critical_error()) return;
    if (m_.create_error != 0) return fail_call(m_.create_error);
    std::string made;
    // Takes the first free name, T0000001, then T0000002 and so on; made.empty() lets the first
    // round begin before there is a name to look for.
    for (unsigned n = 1; made.empty() || m_.files.count(dos_file_key(directory + made)) != 0; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, "T%07X", n);
        made = text;
    }
    const std::string key = dos_file_key(directory + made);
    m_.files[key].clear();
    m_.temporary_files.push_back(key);
    // This is the place of the NUL that ended the directory. The program's buffer needs room for 9
    // more bytes there, eight of the name and a new NUL.
    const auto behind = static_cast<uint16_t>(reg16(UC_X86_REG_DX) + directory.size());
    uc_mem_write(uc_, linear(reg16(UC_X86_REG_DS), behind), made.c_str(), made.size() + 1);
    open_[next_handle_] = {key, 0};
    set16(UC_X86_REG_AX, next_handle_++);
}

void Session::delete_file() {
    const std::string name = dos_file_key(name_at_ds_dx());
    if (m_.files.count(name) == 0) return fail_call(0x02);
    // DOS itself may let this pass, but here it ends the run, so that a program which forgets to
    // close a file first is found out.
    if (is_open(name)) return stop("an open file deleted");
    if (m_.read_only.count(name) != 0) return fail_call(0x05);
    m_.files.erase(name);
}

// DS:DX the old name, ES:DI the new one. The viewer renames a file only
// into its own directory.
void Session::rename_file() {
    const std::string from = dos_file_key(name_at_ds_dx());
    const std::string to = dos_file_key(read_name(reg16(UC_X86_REG_ES), reg16(UC_X86_REG_DI)));
    if (m_.files.count(from) == 0) return fail_call(0x02);
    if (is_open(from)) return stop("an open file renamed");
    if (directory_of(from) != directory_of(to)) return stop("a file moved to another directory");
    // A rename does not replace a file, so the program must delete or rename the one in the way
    // first.
    if (to.empty() || m_.files.count(to) != 0) return fail_call(0x05);
    m_.files[to] = std::move(m_.files[from]);
    m_.files.erase(from);
    // The read-only mark is kept by name and has to move along with the file.
    if (m_.read_only.erase(from) != 0) m_.read_only.insert(to);
}

}  // namespace

// Gives the different spellings of a path one key: "c:\docs\a.txt" and "DOCS\A.TXT" both become
// "DOCS\A.TXT". The drive letter is dropped, so drives are not told apart. "C:\" alone gives an
// empty key, which creating a file answers with error 03h.
std::string dos_file_key(const std::string& name) {
    std::string key = name;
    if (key.size() >= 2 && key[1] == ':') key.erase(0, 2);
    while (!key.empty() && key[0] == '\\') key.erase(0, 1);
    // toupper is defined for unsigned char values only, so characters from 80h up must not reach
    // it as negative numbers.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

DosMachine::DosMachine(std::vector<uint8_t> program, std::string path)
    : program_(std::move(program)), path_(std::move(path)) {
    // The program's own file is on the disk from the start, so it can open or rename itself by its
    // path.
    files[dos_file_key(path_)] = program_;
}

// Handles, cursor and typed input start anew with each session. The machine's own members are not
// reset here, so files and kept screens of an earlier run are still there in the next.
void DosMachine::run(const Script& script) {
    Session session(*this, script);
    session.run(program_, path_);
}

}  // namespace selfdoc::testing
