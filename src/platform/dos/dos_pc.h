// PcServices of a real PC under DOS: the firmware's equipment word, cursor,
// window blanking, keyboard and printer calls, the text video buffer written
// through a segment register, and DOS's line entry, file and termination
// calls. Built as 16-bit code only.
#pragma once

#include "image/document_image.h"
#include "pc/pc_services.h"

namespace selfdoc::dos {

// DOS's file calls.
class DosFiles final : public FileServices {
public:
    explicit DosFiles(Segment& segment) : memory_(segment) {}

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
    PcError close_file(FileHandle handle) override;

private:
    // Where DOS 3 and later leave the program's full path: the environment
    // segment and the offset in it; false before DOS 3 or without a path.
    bool program_path(uint16_t& segment, uint16_t& offset);

    Segment& memory_;
    // The file being written in place of `target_`, 0 when there is none;
    // the failure of a write to it; the full names of both.
    FileHandle temp_handle_ = 0;
    PcError write_error_ = PcError::none;
    char target_[128];
    char temp_[128 + 13];
};

// The firmware's printer calls.
class DosPrinters final : public PrinterServices {
public:
    // A status with the time-out bit tells of a printer that is not there
    // (or not answering), the I/O error bit of one that failed.
    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;
};

class DosPc final : public PcServices {
public:
    // `segment` is the program's own segment: its program segment prefix at
    // 0, the image at 100h.
    explicit DosPc(Segment& segment) : PcServices(files_, printers_), files_(segment) {}

    uint16_t equipment_list() override;
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                    uint8_t attribute) override;
    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override;
    void set_cursor_position(uint8_t row, uint8_t column) override;
    void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override;
    bool read_key(uint8_t& scan_code) override;
    bool read_line(LineInput& entry) override;
    // DOS does not come back from it. It is not declared noreturn: like
    // that, the linker binds the core's calls through PcServices to it
    // directly, and the DOS program is smaller.
    void terminate(uint8_t code) override;

private:
    DosFiles files_;
    DosPrinters printers_;
};

// The program: runs the viewer over its own segment and ends with return
// code 0. Called by the start-up code with a 16-bit stack pointer.
extern "C" [[noreturn]] void dos_main();

}  // namespace selfdoc::dos
