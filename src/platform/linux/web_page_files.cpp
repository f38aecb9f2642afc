/*
 * Passes file calls on to PosixFiles, and doubles offsets and bytes for one handle, that of the
 * program file while it is open. Opening records the handle, seeking and writing compare against
 * it, and closing forgets it; other files pass unchanged.
 */
#include "platform/linux/web_page_files.h"

#include <utility>

#include "platform/linux/cups_printers.h"
#include "platform/terminal/terminal_viewer.h"

namespace selfdoc {

WebPageFiles::WebPageFiles(std::string path, uint64_t digits_offset,
                           std::vector<uint8_t> as_loaded)
    : files_(std::move(path), digits_offset, std::move(as_loaded)) {}

FileResult WebPageFiles::create_file(const char* name) { return files_.create_file(name); }

FileResult WebPageFiles::open_program_file() {
    const FileResult opened = files_.open_program_file();
    // A failed open leaves the recorded handle as it was.
    if (opened.error == PcError::none) {
        program_open_ = true;
        program_ = opened.handle;
    }
    return opened;
}

PcError WebPageFiles::seek_file(FileHandle handle, uint32_t offset) {
    const bool program = program_open_ && handle == program_;
    // Each image byte takes two digits, so byte 5 starts at digit 10.
    return files_.seek_file(handle, program ? offset * 2 : offset);
}

PcError WebPageFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    if (!program_open_ || handle != program_) return files_.write_file(handle, data, count);
    static const char HEX[] = "0123456789abcdef";
    for (uint16_t i = 0; i < count; ++i) {
        // The high half goes first: 0x3A is written as "3a".
        const uint8_t digits[2] = {static_cast<uint8_t>(HEX[data[i] >> 4]),
                                   static_cast<uint8_t>(HEX[data[i] & 15])};
        const PcError error = files_.write_file(handle, digits, 2);
        // Bytes before the failing one have already been passed on.
        if (error != PcError::none) return error;
    }
    return PcError::none;
}

PcError WebPageFiles::close_file(FileHandle handle) {
    // Forgotten so that a later file given the same handle number is not written as digits.
    if (program_open_ && handle == program_) program_open_ = false;
    return files_.close_file(handle);
}

int run_web_page_viewer(const std::string& path, uint64_t digits_offset,
                        std::vector<uint8_t> as_loaded, Segment& segment, uint16_t image_end) {
    WebPageFiles files(path, digits_offset, std::move(as_loaded));
    CupsPrinters printers;
    return run_terminal_viewer(segment, image_end, files, printers);
}

}  // namespace selfdoc
