// PcServices in memory, for tests: the video buffer and line entry that the
// platforms without firmware share, a script of keys and typed lines, files
// held in a map, bytes captured per printer, the return code, and faults that
// make any file or printer operation fail on purpose.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pc/pc_services.h"
#include "platform/video/video_pc.h"

namespace selfdoc {

class MemoryPc final : public VideoPc, public FileServices, public PrinterServices {
public:
    enum class FileOp { create, open_program, seek, write, close };

    // The program's own file is `program_name`, holding `image`.
    explicit MemoryPc(std::vector<uint8_t> image = {}, std::string program_name = "GUIDE");

    // The script. Once it runs out, read_key and read_line return false.
    MemoryPc& key(uint8_t scan_code);
    MemoryPc& keys(std::initializer_list<uint8_t> scan_codes);
    // A typed line: its characters in order ('\b' is Backspace, '\x1b' Esc),
    // each fed to the line entry as the key that types it; Enter ends, or
    // the character that ended the entry before (Esc on an empty entry).
    MemoryPc& line(const std::string& typed);

    // Lenient: a line entry that meets a key in the script ends at once, as
    // with Enter, and a key read that meets a typed line passes over it.
    void set_lenient(bool lenient) { lenient_ = lenient; }

    // Faults: the next `op` fails with `error` (once), or the printer fails
    // every call, or the disk holds only `bytes` more.
    void fail_next(FileOp op, PcError error) { faults_[op] = error; }
    void fail_printer(uint8_t printer, PcError error) { printer_faults_[printer] = error; }
    void limit_disk(size_t bytes) { disk_space_ = bytes; }
    void set_equipment(uint16_t word) { equipment_ = word; }

    // What happened.
    uint8_t character(int row, int column) const { return screen_.character(row, column); }
    uint8_t attribute(int row, int column) const { return screen_.attribute(row, column); }
    std::string row_text(int row) const;
    const VideoBuffer::Cells& cells() const { return screen_.cells(); }
    uint16_t video_segment_used() const { return segment_used_; }
    // Cells written so far, by write_cell or blank_window.
    size_t cell_writes() const { return cell_writes_; }
    bool cursor_visible() const { return screen_.cursor_visible(); }
    uint8_t cursor_start() const { return screen_.cursor_start(); }
    uint8_t cursor_end() const { return screen_.cursor_end(); }
    uint8_t cursor_row() const { return screen_.cursor_row(); }
    uint8_t cursor_column() const { return screen_.cursor_column(); }
    const std::vector<uint8_t>& printed(uint8_t printer) const { return printed_[printer]; }
    int print_jobs(uint8_t printer) const { return jobs_[printer]; }
    // Row 24 as it stood when the last print job was ended.
    const std::string& status_row_at_job_end() const { return row_at_job_end_; }
    std::optional<uint8_t> return_code() const { return return_code_; }
    int bells() const { return bells_; }
    size_t keys_left() const { return script_.size(); }
    // True once the viewer read a key where the script had a line or the
    // other way round.
    bool script_mismatch() const { return mismatch_; }

    // The files written, by name. (The core reaches this platform's file calls
    // through PcServices::files, which this map hides here.)
    std::map<std::string, std::vector<uint8_t>> files;
    std::vector<uint8_t> program_image;
    std::string program_name;

    // PcServices (the screen's as VideoPc has them, counted), FileServices,
    // PrinterServices
    uint16_t equipment_list() override { return equipment_; }
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                    uint8_t attribute) override;
    void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override;
    bool read_key(uint8_t& scan_code) override;
    bool read_line(LineInput& entry) override;
    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;
    FileResult create_file(const char* name) override;
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;
    void terminate(uint8_t code) override { return_code_ = code; }

private:
    struct Step {
        bool is_line;
        uint8_t scan_code;
        std::string typed;
    };
    struct OpenFile {
        bool program;
        std::string name;
        std::vector<uint8_t> contents;
        uint32_t position = 0;
        PcError failure = PcError::none;
    };

    PcError take_fault(FileOp op);
    OpenFile* find(FileHandle handle);

    uint16_t segment_used_ = 0;
    size_t cell_writes_ = 0;
    uint16_t equipment_ = 0x0020;  // 80 x 25 colour
    std::deque<Step> script_;
    bool mismatch_ = false;
    bool lenient_ = false;
    int bells_ = 0;
    std::array<std::vector<uint8_t>, PRINTER_COUNT> printed_;
    std::array<int, PRINTER_COUNT> jobs_{};
    std::array<bool, PRINTER_COUNT> job_open_{};
    std::string row_at_job_end_;
    std::array<PcError, PRINTER_COUNT> printer_faults_{};
    std::map<FileOp, PcError> faults_;
    std::optional<size_t> disk_space_;
    std::map<FileHandle, OpenFile> open_;
    FileHandle next_handle_ = 5;
    std::optional<uint8_t> return_code_;
};

}  // namespace selfdoc
