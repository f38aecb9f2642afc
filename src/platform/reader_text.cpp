#include "platform/reader_text.h"

#include "platform/cp437.h"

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
    return static_cast<size_t>(encode_utf8(glyphs_(byte), reinterpret_cast<char*>(out)));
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
        if (cr_held_) {
            cr_held_ = false;
            if (byte == LF) {
                size += put_line_end(out + size);
                continue;
            }
            size += put_glyph(CR, out + size);
        }
        if (byte == CR) {
            cr_held_ = true;
        } else if (byte == LF) {
            size += put_line_end(out + size);
        } else {
            size += put_glyph(byte, out + size);
        }
    }
    return size;
}

size_t ReaderText::finish(uint8_t* out) {
    if (!cr_held_) return 0;
    cr_held_ = false;
    return put_glyph(CR, out);
}

ReaderTextFiles::Text* ReaderTextFiles::find(FileHandle handle) {
    for (Text& text : open_)
        if (text.used && text.handle == handle) return &text;
    return nullptr;
}

FileResult ReaderTextFiles::create_file(const char* name) {
    const FileResult created = files_.create_file(name);
    if (created.error != PcError::none) return created;
    for (Text& text : open_) {
        if (text.used) continue;
        text.used = true;
        text.handle = created.handle;
        text.failure = PcError::none;
        text.text = ReaderText(glyphs_, line_end_);
        return created;
    }
    // Never with one file at a time, as the viewer writes them.
    files_.close_file(created.handle);
    return {PcError::too_many_files, 0};
}

FileResult ReaderTextFiles::open_program_file() { return files_.open_program_file(); }

PcError ReaderTextFiles::seek_file(FileHandle handle, uint32_t offset) {
    return files_.seek_file(handle, offset);
}

PcError ReaderTextFiles::write_through(Text& text, const uint8_t* data, size_t count) {
    while (count > 0 && text.failure == PcError::none) {
        const uint16_t piece = static_cast<uint16_t>(count < 0xFFFF ? count : 0xFFFF);
        text.failure = files_.write_file(text.handle, data, piece);
        data += piece;
        count -= piece;
    }
    return text.failure;
}

PcError ReaderTextFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    Text* text = find(handle);
    if (text == nullptr) return files_.write_file(handle, data, count);
    uint8_t out[PIECE];
    size_t left = count;
    while (left > 0 && text->failure == PcError::none)
        write_through(*text, out, text->text.convert(data, left, out, sizeof out));
    return text->failure;
}

PcError ReaderTextFiles::close_file(FileHandle handle) {
    Text* text = find(handle);
    if (text == nullptr) return files_.close_file(handle);
    uint8_t out[ReaderText::MAX_BYTES_PER_BYTE];
    write_through(*text, out, text->text.finish(out));
    const PcError failure = text->failure;
    text->used = false;
    const PcError closed = files_.close_file(handle);
    return failure != PcError::none ? failure : closed;
}

}  // namespace selfdoc
