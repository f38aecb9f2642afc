// PcServices in a web page: the video buffer, cursor and line entry live in
// the WebAssembly module's memory, where the page's script reads them to
// draw; keys, downloads, the colour store and the print dialog are the
// page's, reached through the imports below.
//
// Freestanding like the core: no heap, no C++ library. The wait for a key
// and the print dialog are imports that the page's script answers later (the
// module is transformed so that it can suspend in them).
#pragma once

#include <stdint.h>

#include "image/document_image.h"
#include "pc/pc_services.h"
#include "platform/video/video_pc.h"

namespace selfdoc::web {

// What the page's script provides. A key is its scan code in bits 8 to 15
// and its code page 437 character (0 for none) in bits 0 to 7; NO_MORE_KEYS
// when no key will come. The other requests answer with a PageResult.
constexpr uint32_t NO_MORE_KEYS = 0xFFFFFFFF;

enum class PageResult : uint32_t {
    done,
    refused,      // the browser does not allow it (storage blocked)
    full,         // no room left (storage full)
    failed,       // it went wrong otherwise
    unavailable,  // the browser has no such thing (no print dialog)
};

extern "C" {
__attribute__((import_module("env"), import_name("wait_key"))) uint32_t page_wait_key();
__attribute__((import_module("env"), import_name("print_text")))
uint32_t page_print_text(const uint8_t* text, uint32_t length, uint32_t printer);
__attribute__((import_module("env"), import_name("download")))
uint32_t page_download(const uint8_t* name, uint32_t name_length, const uint8_t* data,
                       uint32_t length);
__attribute__((import_module("env"), import_name("store_color"))) uint32_t page_store_color(
    uint32_t color);
__attribute__((import_module("env"), import_name("ended"))) void page_ended(uint32_t code);
}

// A download or print job holds at most a document's text.
constexpr uint32_t FILE_CAPACITY = MAX_DOCUMENT_LENGTH;

// Room for `size` bytes past the image, the memory growing to hold them;
// nullptr when it cannot. The room of one download or print job at a time.
uint8_t* room_past_image(uint32_t size);

// Files as a browser has them: a file written is offered as a download when
// it is closed, and of the program's own file only the colour byte can be
// kept, in the browser's storage. One file is open at a time.
class WebFiles final : public FileServices {
public:
    FileResult create_file(const char* name) override;
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

private:
    enum class OpenFile : uint8_t { none, download, program };
    bool is_open(FileHandle handle) const;

    OpenFile open_ = OpenFile::none;
    uint8_t name_[16] = {};
    uint32_t name_length_ = 0;
    uint32_t position_ = 0;
    uint32_t length_ = 0;
    PcError failure_ = PcError::none;
    int32_t color_ = -1;  // the colour byte written to the program file
};

// The three printers are the browser's print dialog: the bytes of a job are
// gathered and handed to the page as one text at its end.
class WebPrinters final : public PrinterServices {
public:
    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;

private:
    uint32_t length_ = 0;
};

class WebPc final : public VideoPc {
public:
    WebPc() : VideoPc(files_, printers_) {}

    bool read_key(uint8_t& scan_code) override;
    bool read_line(LineInput& entry) override;
    void terminate(uint8_t code) override;

private:
    WebFiles files_;
    WebPrinters printers_;
};

}  // namespace selfdoc::web
