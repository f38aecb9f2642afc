/*
 * Carries the core's key, file and print requests to the page's script and turns its answers into
 * the core's errors. Keys are waited for one at a time, and a line is built by feeding them to a
 * LineEditor over the shared screen. Written files and print jobs gather in the module's memory
 * and reach the page only when closed or ended. Both use the same room past the image, so one must
 * end before the other begins.
 */
#include "platform/web/web_pc.h"

#include "image/document_image.h"
#include "platform/video/line_editor.h"

namespace selfdoc::web {

namespace {

constexpr FileHandle DOWNLOAD_HANDLE = 5;
constexpr FileHandle PROGRAM_HANDLE = 6;

// The page's answer as the core's error; `unavailable` is what the request
// lacks when the browser has no way to do it.
PcError error_of(uint32_t result, PcError unavailable) {
    switch (static_cast<PageResult>(result)) {
        case PageResult::done: return PcError::none;
        case PageResult::refused: return PcError::access_denied;
        case PageResult::full: return PcError::disk_full;
        case PageResult::unavailable: return unavailable;
        // A value outside the enumeration ends as io_error too.
        case PageResult::failed: break;
    }
    return PcError::io_error;
}

}  // namespace

bool WebPc::read_key(uint8_t& scan_code) {
    const uint32_t key = page_wait_key();
    if (key == NO_MORE_KEYS) return false;
    // Key 1C0Dh gives scan code 1Ch; the character is dropped.
    scan_code = static_cast<uint8_t>(key >> 8);
    return true;
}

bool WebPc::read_line(LineInput& entry) {
    LineEditor editor(entry, screen_);
    for (;;) {
        const uint32_t key = page_wait_key();
        if (key == NO_MORE_KEYS) return false;
        // The cast keeps the character, bits 0 to 7. A key without one gives 0, which the editor
        // ignores, and the wait goes on.
        if (editor.key(static_cast<uint8_t>(key)) == LineEditor::Result::finished) return true;
    }
}

void WebPc::terminate(uint8_t code) { page_ended(code); }

PcError WebPrinters::print_byte(uint8_t printer, uint8_t byte) {
    if (printer >= PRINTER_COUNT) return PcError::no_printer;
    // The room starts at the same address on each call, so the bytes gathered before stay in place
    // as it grows.
    uint8_t* const text = length_ < FILE_CAPACITY ? room_past_image(length_ + 1) : nullptr;
    if (text == nullptr) return PcError::job_refused;
    text[length_++] = byte;
    return PcError::none;
}

PcError WebPrinters::end_print_job(uint8_t printer) {
    const uint32_t length = length_;
    // Reset before the printer is checked, so a job for a wrong number is dropped as well.
    length_ = 0;
    if (printer >= PRINTER_COUNT) return PcError::no_printer;
    return error_of(page_print_text(room_past_image(length), length, printer),
                    PcError::no_print_service);
}

bool WebFiles::is_open(FileHandle handle) const {
    return (open_ == OpenFile::download && handle == DOWNLOAD_HANDLE) ||
           (open_ == OpenFile::program && handle == PROGRAM_HANDLE);
}

FileResult WebFiles::create_file(const char* name) {
    if (open_ != OpenFile::none) return {PcError::too_many_files, 0};
    name_length_ = 0;
    // A name is cut at 16 bytes and gets no terminator; its length goes to the page with it.
    while (name[name_length_] != 0 && name_length_ < sizeof name_) {
        name_[name_length_] = static_cast<uint8_t>(name[name_length_]);
        ++name_length_;
    }
    open_ = OpenFile::download;
    position_ = length_ = 0;
    failure_ = PcError::none;
    return {PcError::none, DOWNLOAD_HANDLE};
}

FileResult WebFiles::open_program_file() {
    if (open_ != OpenFile::none) return {PcError::too_many_files, 0};
    open_ = OpenFile::program;
    position_ = 0;
    failure_ = PcError::none;
    color_ = -1;
    return {PcError::none, PROGRAM_HANDLE};
}

PcError WebFiles::seek_file(FileHandle handle, uint32_t offset) {
    if (!is_open(handle)) return PcError::io_error;
    position_ = offset;
    return PcError::none;
}

PcError WebFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    if (!is_open(handle)) return PcError::io_error;
    // Room for the whole block is found before its first byte is stored, so a block that does not
    // fit leaves the download's bytes unchanged.
    uint8_t* const file = open_ == OpenFile::download && position_ + count <= FILE_CAPACITY
                              ? room_past_image(position_ + count)
                              : nullptr;
    for (uint16_t i = 0; i < count; ++i, ++position_) {
        if (open_ == OpenFile::program) {
            // The browser keeps the colour byte of this document and no other.
            if (position_ != image_offset::DOC_COLOR) return failure_ = PcError::access_denied;
            color_ = data[i];
            continue;
        }
        if (file == nullptr) return failure_ = PcError::disk_full;
        file[position_] = data[i];
        // Rewriting earlier bytes after a seek keeps the length: a byte at 10 of 50 leaves 50.
        if (position_ + 1 > length_) length_ = position_ + 1;
    }
    return PcError::none;
}

PcError WebFiles::close_file(FileHandle handle) {
    if (!is_open(handle)) return PcError::io_error;
    const OpenFile closing = open_;
    // Freed before the outcome is known, so another file can be opened even after a failed close.
    open_ = OpenFile::none;
    // One failed write spoils the whole file: nothing is offered or stored.
    if (failure_ != PcError::none) return failure_;
    if (closing == OpenFile::download)
        return error_of(page_download(name_, name_length_, room_past_image(length_), length_),
                        PcError::io_error);
    if (color_ < 0) return PcError::none;
    return error_of(page_store_color(static_cast<uint32_t>(color_)), PcError::access_denied);
}

}  // namespace selfdoc::web
