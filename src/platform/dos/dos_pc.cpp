#include "platform/dos/dos_pc.h"

#include "platform/dos/bios.h"

namespace selfdoc::dos {

namespace {

constexpr uint16_t ENVIRONMENT_SEGMENT = 0x2C;  // in the program segment prefix
constexpr uint16_t ENVIRONMENT_LIMIT = 0x8000;  // DOS keeps the block under 32 KiB
constexpr uint8_t LAST_ROW = 24;
constexpr uint8_t LAST_COLUMN = 79;
constexpr uint8_t PRINTER_TIME_OUT = 0x01;
constexpr uint8_t PRINTER_IO_ERROR = 0x08;

constexpr uint8_t VIDEO = 0x10;
constexpr uint8_t EQUIPMENT = 0x11;
constexpr uint8_t KEYBOARD = 0x16;
constexpr uint8_t PRINTER = 0x17;
constexpr uint8_t DOS = 0x21;

PcError file_error(uint16_t code) {
    switch (code) {
        case 0x02:  // file not found
        case 0x03:  // path not found
        case 0x0F:  // invalid drive
            return PcError::not_found;
        case 0x04: return PcError::too_many_files;
        case 0x05: return PcError::access_denied;
        case 0x13: return PcError::read_only;  // write-protected disk
        default: return PcError::io_error;
    }
}

PcError file_status(CallResult result) {
    return result.carry() ? file_error(result.ax()) : PcError::none;
}

FileResult file_result(CallResult result) {
    if (result.carry()) return {file_error(result.ax()), 0};
    return {PcError::none, result.ax()};
}

// Offset of the program's full path in the environment block at `env`, or
// 0 when the block holds none: the path follows the block's closing empty
// string and a word that counts the strings behind it.
uint16_t path_in_environment(uint16_t env) {
    uint16_t offset = 0;
    for (uint8_t previous = 0, c; (c = peek(env, offset++)) != 0 || previous != 0; previous = c)
        if (offset >= ENVIRONMENT_LIMIT) return 0;
    if (peek_word(env, offset) == 0 || peek(env, static_cast<uint16_t>(offset + 2)) == 0) return 0;
    return static_cast<uint16_t>(offset + 2);
}

// DOS 3 and later: the full name (drive, directory, name; 128 bytes at
// most) of the file `name` into `full`. False when DOS refused the name.
bool full_name(const char* name, char* full) {
    return !call(DOS, 0x6000, near_offset(full), 0, near_offset(name)).carry();
}

char upper_case(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

}  // namespace

bool DosFiles::program_path(uint16_t& segment, uint16_t& offset) {
    const uint8_t version = static_cast<uint8_t>(call(DOS, 0x3000).ax());
    segment = static_cast<uint16_t>(memory_.bytes[ENVIRONMENT_SEGMENT] |
                                    memory_.bytes[ENVIRONMENT_SEGMENT + 1] << 8);
    offset = version >= 3 && segment != 0 ? path_in_environment(segment) : 0;
    return offset != 0;
}

uint16_t DosPc::equipment_list() { return call(EQUIPMENT, 0).ax(); }

void DosPc::write_cell(uint16_t segment, uint16_t offset, uint8_t character, uint8_t attribute) {
    poke_word(segment, offset, static_cast<uint16_t>(character | attribute << 8));
}

void DosPc::set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    call(VIDEO, 0x0100, 0, static_cast<uint16_t>(start_line << 8 | end_line));
}

void DosPc::set_cursor_position(uint8_t row, uint8_t column) {
    call(VIDEO, 0x0200, 0, 0, static_cast<uint16_t>(row << 8 | column));
}

void DosPc::blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                         uint8_t right) {
    if (bottom > LAST_ROW) bottom = LAST_ROW;
    if (right > LAST_COLUMN) right = LAST_COLUMN;
    call(VIDEO, 0x0700, static_cast<uint16_t>(attribute << 8),
         static_cast<uint16_t>(top << 8 | left), static_cast<uint16_t>(bottom << 8 | right));
}

bool DosPc::read_key(uint8_t& scan_code) {
    scan_code = static_cast<uint8_t>(call(KEYBOARD, 0x0000).ax() >> 8);
    return true;
}

bool DosPc::read_line(LineInput& entry) {
    call(DOS, 0x0A00, 0, 0, near_offset(&entry));
    return true;
}

PcError DosPrinters::print_byte(uint8_t printer, uint8_t byte) {
    const uint8_t status = static_cast<uint8_t>(call(PRINTER, byte, 0, 0, printer).ax() >> 8);
    if (status & PRINTER_TIME_OUT) return PcError::no_printer;
    if (status & PRINTER_IO_ERROR) return PcError::io_error;
    return PcError::none;
}

PcError DosPrinters::end_print_job(uint8_t) { return PcError::none; }

FileResult DosFiles::create_file(const char* name) {
    write_error_ = PcError::none;
    uint16_t env = 0, path = 0;
    if (!program_path(env, path) || !full_name(name, target_))
        return file_result(call(DOS, 0x3C00, 0, 0, near_offset(name)));
    // DOS's full name is in upper case; the path that DOS left in the
    // environment may not be.
    const char* mine = target_;
    while (*mine == upper_case(peek(env, path++)))
        if (*mine++ == 0) return {PcError::own_file, 0};

    // The directory of the full name, ending in its backslash.
    full_name(name, temp_);
    char* end = temp_;
    for (char* c = temp_; *c != 0; ++c)
        if (*c == '\\') end = c + 1;
    *end = 0;
    const FileResult created = file_result(call(DOS, 0x5A00, 0, 0, near_offset(temp_)));
    temp_handle_ = created.handle;
    return created;
}

FileResult DosFiles::open_program_file() {
    uint16_t env = 0, path = 0;
    if (!program_path(env, path)) {
        env = 0;
        path = memory_position(image_offset::OWN_FILE_NAME);
    }
    return file_result(call(DOS, 0x3D01, 0, 0, path, env));
}

PcError DosFiles::seek_file(FileHandle handle, uint32_t offset) {
    return file_status(call(DOS, 0x4200, handle, static_cast<uint16_t>(offset >> 16),
                            static_cast<uint16_t>(offset)));
}

PcError DosFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    if (count == 0) return PcError::none;  // a write of 0 bytes would cut the file
    const CallResult result = call(DOS, 0x4000, handle, count, near_offset(data));
    const PcError error = result.carry()       ? file_error(result.ax())
                          : result.ax() < count ? PcError::disk_full
                                              : PcError::none;
    if (error != PcError::none) write_error_ = error;
    return error;
}

PcError DosFiles::close_file(FileHandle handle) {
    PcError error = file_status(call(DOS, 0x3E00, handle));
    if (handle != temp_handle_) return error;
    temp_handle_ = 0;
    if (error == PcError::none) error = write_error_;
    if (error == PcError::none) {
        call(DOS, 0x4100, 0, 0, near_offset(target_));  // the old file, where there is one
        error = file_status(call(DOS, 0x5600, near_offset(target_), 0, near_offset(temp_)));
    }
    if (error != PcError::none) call(DOS, 0x4100, 0, 0, near_offset(temp_));
    return error;
}

void DosPc::terminate(uint8_t code) {
    call(DOS, static_cast<uint16_t>(0x4C00 | code));
}

}  // namespace selfdoc::dos
