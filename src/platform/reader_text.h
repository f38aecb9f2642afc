// The document as the reader's own text: each byte as the glyph the screen
// shows for it, in UTF-8, with the line ends of the system's text files.
// This is what W writes on a system whose text files are UTF-8 (a Linux
// terminal in a UTF-8 locale, the Windows console) and what such a viewer
// writes into a pipe or a file; a PC, or a locale of another character set,
// keeps the document's own bytes.
//
// Streaming, in pieces of any size: a document of any length converts in a
// fixed buffer. Freestanding, like the core: the Windows viewer builds it
// without a C++ library.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "pc/file_services.h"
#include "platform/code_page.h"

namespace selfdoc {

enum class LineEnd : uint8_t { lf, cr_lf };

// Converts document bytes of code page `page` to UTF-8: CR LF, and an LF
// alone, become the line end; 00h stays 00h; every other byte, a CR alone
// among them, becomes its glyph. A CR at the end of one piece waits for the next to tell whether an
// LF follows it.
class ReaderText {
public:
    // The most bytes one input byte becomes.
    static constexpr size_t MAX_BYTES_PER_BYTE = 4;

    ReaderText(const CodePage& page, LineEnd line_end) : page_(&page), line_end_(line_end) {}

    // Converts from `in` (`count` bytes) as much as fits in `room` bytes of
    // `out` (room of at least 2 * MAX_BYTES_PER_BYTE); moves `in` and
    // `count` past what was taken and returns the bytes written.
    size_t convert(const uint8_t*& in, size_t& count, uint8_t* out, size_t room);
    // The end of the text: what a CR held back becomes. Returns the bytes
    // written (at most MAX_BYTES_PER_BYTE).
    size_t finish(uint8_t* out);
    // A new text: no CR held back.
    void restart() { cr_held_ = false; }

private:
    size_t put_glyph(uint8_t byte, uint8_t* out) const;
    size_t put_line_end(uint8_t* out) const;

    const CodePage* page_;
    LineEnd line_end_;
    bool cr_held_ = false;
};

// FileServices that write each created file (the document W writes) as the
// reader's text, and hand everything else (the program's own file, seeks)
// to `files` as it is. One created file is open at a time, as the viewer
// writes them.
class ReaderTextFiles final : public FileServices {
public:
    ReaderTextFiles(FileServices& files, const CodePage& page, LineEnd line_end)
        : files_(files), text_(page, line_end) {}

    FileResult create_file(const char* name) override;
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

private:
    bool is_text(FileHandle handle) const { return text_open_ && handle == text_handle_; }

    FileServices& files_;
    bool text_open_ = false;
    FileHandle text_handle_ = 0;
    ReaderText text_;
};

}  // namespace selfdoc
