#include "platform/web/web_pc.h"

#include "image/document_image.h"

namespace selfdoc::web {

namespace {
constexpr FileHandle DOWNLOAD_HANDLE = 5;
constexpr FileHandle PROGRAM_HANDLE = 6;
}  // namespace

void WebPc::write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                       uint8_t attribute) {
    screen_.write_cell(segment, offset, character, attribute);
}

void WebPc::set_cursor_shape(uint8_t start_line, uint8_t) { screen_.set_cursor_shape(start_line); }

void WebPc::set_cursor_position(uint8_t row, uint8_t column) {
    screen_.set_cursor_position(row, column);
}

void WebPc::blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                         uint8_t right) {
    screen_.blank(attribute, top, left, bottom, right);
}

bool WebPc::read_key(uint8_t& scan_code) {
    const uint32_t key = page_wait_key();
    if (key == NO_MORE_KEYS) return false;
    scan_code = static_cast<uint8_t>(key >> 8);
    return true;
}

bool WebPc::read_line(LineInput& entry) {
    LineEditor editor(entry, screen_);
    for (;;) {
        const uint32_t key = page_wait_key();
        if (key == NO_MORE_KEYS) return false;
        if (editor.key(static_cast<uint8_t>(key)) == LineEditor::Result::finished) return true;
    }
}

// The bytes of one print job are gathered and handed to the page as one
// text at the job's end.
PcError WebPc::print_byte(uint8_t printer, uint8_t byte) {
    if (printer >= 3) return PcError::no_printer;
    if (printed_ >= sizeof print_) return PcError::job_refused;
    print_[printed_++] = byte;
    return PcError::none;
}

PcError WebPc::end_print_job(uint8_t printer) {
    const uint32_t length = printed_;
    printed_ = 0;
    if (printer >= 3) return PcError::no_printer;
    return static_cast<PcError>(page_print_text(print_, length, printer));
}

FileResult WebPc::create_file(const char* name) {
    if (open_ != OpenFile::none) return {PcError::too_many_files, 0};
    name_length_ = 0;
    while (name[name_length_] != 0 && name_length_ < sizeof name_) {
        name_[name_length_] = static_cast<uint8_t>(name[name_length_]);
        ++name_length_;
    }
    open_ = OpenFile::download;
    position_ = length_ = 0;
    failure_ = PcError::none;
    return {PcError::none, DOWNLOAD_HANDLE};
}

FileResult WebPc::open_program_file() {
    if (open_ != OpenFile::none) return {PcError::too_many_files, 0};
    open_ = OpenFile::program;
    position_ = 0;
    failure_ = PcError::none;
    color_ = -1;
    return {PcError::none, PROGRAM_HANDLE};
}

PcError WebPc::seek_file(FileHandle handle, uint32_t offset) {
    if (open_ == OpenFile::none || handle != (open_ == OpenFile::download ? DOWNLOAD_HANDLE
                                                                          : PROGRAM_HANDLE))
        return PcError::io_error;
    position_ = offset;
    return PcError::none;
}

PcError WebPc::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    if (open_ == OpenFile::download && handle == DOWNLOAD_HANDLE) {
        for (uint16_t i = 0; i < count; ++i) {
            if (position_ >= sizeof file_) return failure_ = PcError::disk_full;
            file_[position_++] = data[i];
            if (position_ > length_) length_ = position_;
        }
        return PcError::none;
    }
    if (open_ == OpenFile::program && handle == PROGRAM_HANDLE) {
        // The browser keeps the colour byte of this document and nothing else.
        for (uint16_t i = 0; i < count; ++i, ++position_) {
            if (position_ != image_offset::DOC_COLOR) return failure_ = PcError::access_denied;
            color_ = data[i];
        }
        return PcError::none;
    }
    return PcError::io_error;
}

PcError WebPc::close_file(FileHandle handle) {
    const OpenFile closing = open_;
    open_ = OpenFile::none;
    if (closing == OpenFile::download && handle == DOWNLOAD_HANDLE) {
        if (failure_ != PcError::none) return failure_;
        return static_cast<PcError>(page_download(name_, name_length_, file_, length_));
    }
    if (closing == OpenFile::program && handle == PROGRAM_HANDLE) {
        if (failure_ != PcError::none) return failure_;
        if (color_ < 0) return PcError::none;
        return static_cast<PcError>(page_store_color(static_cast<uint32_t>(color_)));
    }
    open_ = closing;
    return PcError::io_error;
}

void WebPc::terminate(uint8_t code) {
    terminated_ = true;
    page_ended(code);
}

}  // namespace selfdoc::web
