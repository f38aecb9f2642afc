// PcServices of a real PC under DOS: the firmware's equipment word, cursor,
// window blanking, keyboard and printer calls, the text video buffer written
// through a segment register, a line entry of our own over the keyboard
// firmware and the video buffer, and DOS's file and termination calls.
// Built as 16-bit code only. The methods are routines of dos_pc.S, all but
// the first of each class, which dos_pc.cpp defines so that the class's
// virtual table is emitted with it; the state lies in the work area at the
// segment's top (dos_layout.h).
#pragma once

#include "pc/pc_services.h"

namespace selfdoc::dos {

// DOS's file calls.
class DosFiles final : public FileServices {
public:
    // A file written in place of another replaces it when no write to it
    // failed, and is deleted when one did.
    PcError close_file(FileHandle handle) override;
    // Refuses the name of the program's own file (DOS 3 and later). The
    // document goes to a new file of a name DOS makes up in the directory
    // of `name`; closing it without a failure replaces the file `name` by
    // it, closing it after a failure deletes it. Before DOS 3, which has no
    // such call, `name` is created (or emptied) at once.
    FileResult create_file(const char* name) override;
    // The file DOS loaded the program from, by the full path that DOS 3 and
    // later leave behind the environment; `own_file_name` in the current
    // directory where there is none.
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
};

// The firmware's printer calls.
class DosPrinters final : public PrinterServices {
public:
    // Nothing to finish.
    PcError end_print_job(uint8_t printer) override;
    // A status with the time-out bit tells of a printer that is not there
    // (or not answering), the I/O error bit of one that failed.
    PcError print_byte(uint8_t printer, uint8_t byte) override;
};

class DosPc final : public PcServices {
public:
    constexpr DosPc() : PcServices(files_, printers_) {}

    // Restores DOS's Ctrl-C checking as the program found it, then ends;
    // DOS does not come back. It is not declared noreturn: like that, the
    // linker binds the core's calls through PcServices to it directly, and
    // the DOS program is smaller.
    void terminate(uint8_t code) override;
    uint16_t equipment_list() override;
    // Keeps `segment` for the line entry's echo.
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                    uint8_t attribute) override;
    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override;
    void set_cursor_position(uint8_t row, uint8_t column) override;
    void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override;
    bool read_key(uint8_t& scan_code) override;
    // Reads keys from the keyboard firmware and echoes at the firmware's
    // cursor in the colour already in the cells: Backspace takes the last
    // character back, Esc all of them and ends an empty entry, other control
    // keys do nothing, a character past the room or the row's end rings the
    // bell, Enter ends.
    // Nothing goes through DOS's console, so nothing ever scrolls the
    // screen.
    bool read_line(LineInput& entry) override;

private:
    DosFiles files_;
    DosPrinters printers_;
};

// The routines of dos_pc.S behind the methods that dos_pc.cpp defines.
extern "C" void dos_terminate(DosPc* pc, uint8_t code);
extern "C" PcError dos_close_file(DosFiles* files, FileHandle handle);

// The program: runs the viewer over its own segment and ends with return
// code 0. Called by the start-up code with a 16-bit stack pointer.
extern "C" [[noreturn]] void dos_main();

}  // namespace selfdoc::dos
