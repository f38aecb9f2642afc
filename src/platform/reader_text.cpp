#include "platform/reader_text.h"


namespace selfdoc {

namespace {
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
// What a file's text is converted in, piece by piece.
constexpr size_t PIECE = 512;
}  // namespace

size_t ReaderText::put_glyph(uint8_t byte, uint8_t* out) const {
    if (byte == 0) {
        out[0] = 0;
        return 1;
    }
    return static_cast<size_t>(encode_utf8(glyph_of(*page_, byte), reinterpret_cast<char*>(out)));
}

size_t ReaderText::put_line_end(uint8_t* out) const {
    if (line_end_ == LineEnd::lf) {
        out[0] = LF;
        return 1;
    }
    out[0] = CR;
    out[1] = LF;
    return 2;
}

size_t ReaderText::convert(const uint8_t*& in, size_t& count, uint8_t* out, size_t room) {
    size_t size = 0;
    while (count > 0 && room - size >= 2 * MAX_BYTES_PER_BYTE) {
        const uint8_t byte = *in++;
        --count;
        // A CR held back is the line end's when an LF follows it, else a
        // glyph; a CR now waits for the next byte.
        const bool held = cr_held_;
        cr_held_ = byte == CR;
        if (byte == LF) {
            size += put_line_end(out + size);
            continue;
        }
        if (held) size += put_glyph(CR, out + size);
        if (!cr_held_) size += put_glyph(byte, out + size);
    }
    return size;
}

size_t ReaderText::finish(uint8_t* out) {
    if (!cr_held_) return 0;
    cr_held_ = false;
    return put_glyph(CR, out);
}

FileResult ReaderTextFiles::create_file(const char* name) {
    if (text_open_) return {PcError::too_many_files, 0};
    const FileResult created = files_.create_file(name);
    if (created.error != PcError::none) return created;
    text_open_ = true;
    text_handle_ = created.handle;
    text_.restart();
    return created;
}

FileResult ReaderTextFiles::open_program_file() { return files_.open_program_file(); }

PcError ReaderTextFiles::seek_file(FileHandle handle, uint32_t offset) {
    return files_.seek_file(handle, offset);
}

// The files below keep the first failure of a handle and report it again
// at close.
PcError ReaderTextFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    if (!is_text(handle)) return files_.write_file(handle, data, count);
    uint8_t out[PIECE];
    for (size_t left = count; left > 0;) {
        const size_t size = text_.convert(data, left, out, sizeof out);
        const PcError error = files_.write_file(handle, out, static_cast<uint16_t>(size));
        if (error != PcError::none) return error;
    }
    return PcError::none;
}

PcError ReaderTextFiles::close_file(FileHandle handle) {
    if (is_text(handle)) {
        text_open_ = false;
        uint8_t out[ReaderText::MAX_BYTES_PER_BYTE];
        const size_t size = text_.finish(out);
        if (size > 0) files_.write_file(handle, out, static_cast<uint16_t>(size));
    }
    return files_.close_file(handle);
}

}  // namespace selfdoc
