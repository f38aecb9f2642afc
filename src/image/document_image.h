// The document image: the program's memory image, its settings block and
// fixed texts, and the document text behind the viewer's code.
//
// File offset f of the image lies at memory offset f + 100h. On a PC the
// image shares one 64 KiB segment with the stack and every position is a
// 16-bit offset into it; elsewhere the document area may grow past it
// (core_width.h). 16-bit fields are little-endian.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "core_width.h"

namespace selfdoc {

// A PC's segment, which holds a DOS program's image, work storage and stack.
constexpr uint32_t SEGMENT_SIZE = 0x10000;
constexpr uint16_t IMAGE_BASE = 0x100;

// Room kept free at the top of the segment for the stack and work storage.
constexpr uint16_t STACK_RESERVE = 0x400;
// The largest image of one segment: a DOS program's.
constexpr uint32_t SEGMENT_IMAGE_SIZE = SEGMENT_SIZE - IMAGE_BASE - STACK_RESERVE;
static_assert(MAX_IMAGE_SIZE >= SEGMENT_IMAGE_SIZE);

// File offsets of the image's fields.
namespace image_offset {
constexpr uint16_t JUMP = 0x000;               // E9h and a 16-bit displacement
constexpr uint16_t DOC_COLOR = 0x003;          // the only byte save_color writes
constexpr uint16_t PRINTER_NUMBER = 0x004;     // 0, 1 or 2
constexpr uint16_t BAR_COLOR = 0x005;          // credit row, status row, Ln field
constexpr uint16_t PROMPT_COLOR = 0x006;       // prompt row
constexpr uint16_t CURRENT_COLOR = 0x007;      // work byte: the drawing colour
constexpr uint16_t PRINTER_DIRECTION = 0x008;  // work byte: 0 up, 1 down
constexpr uint16_t NOTICE_TEXT = 0x009;        // 84 bytes, never read by the core
constexpr uint16_t CODE_PAGE = 0x059;          // the notice's last 4 bytes: the code page
constexpr uint16_t CREDIT_LINE = 0x05D;        // 67 characters and a CR
constexpr uint16_t STATUS_LINE = 0x0A1;        // 80 characters and a CR
constexpr uint16_t PRINT_PROMPT = 0x0F2;       // 31 characters and a CR
constexpr uint16_t WRITE_PROMPT = 0x112;       // 31 characters and a CR
constexpr uint16_t BLANK_CREDIT_LINE = 0x132;  // 80 spaces and a CR
constexpr uint16_t ENTRY_STORAGE = 0x183;      // 20 bytes of line entry storage
constexpr uint16_t OWN_FILE_NAME = 0x197;      // 12 bytes, NUL-padded
constexpr uint16_t HEX_DIGITS = 0x1A3;         // 20 bytes, not read
constexpr uint16_t WORK_STORAGE = 0x1B7;       // 13 bytes
constexpr uint16_t DOC_START_COMPLEMENT = 0x1C4;  // 16-bit
constexpr uint16_t WORK_STORAGE_2 = 0x1C6;     // 6 bytes
constexpr uint16_t NO_CREDIT_FLAG = 0x1CC;     // 01h shows the blank credit line
constexpr uint16_t WORK_STORAGE_3 = 0x1CD;     // 16 bytes
constexpr uint16_t VIEWER_CODE = 0x1DD;        // the start-up code begins here
constexpr uint16_t DOCUMENT = 0x7AF;           // the document as delivered
}  // namespace image_offset

// Field sizes.
constexpr uint16_t NOTICE_TEXT_SIZE = 84;
constexpr uint16_t CODE_PAGE_SIZE = 4;
constexpr uint16_t CREDIT_TEXT_LENGTH = 67;
constexpr uint16_t OWN_FILE_NAME_SIZE = 12;

// doc_start = DOC_START_BASE - doc_start_complement.
constexpr uint16_t DOC_START_BASE = 0x1274;

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t DOC_END_MARK = 0x1A;

// The most document bytes (CR LF included, closing 1Ah not) an image built
// by build_image can hold.
constexpr uint32_t MAX_DOCUMENT_LENGTH = MAX_IMAGE_SIZE - image_offset::DOCUMENT - 1;
// The same in one segment.
constexpr uint32_t SEGMENT_DOCUMENT_LENGTH = SEGMENT_IMAGE_SIZE - image_offset::DOCUMENT - 1;

// The settings block as it lies in the segment: plain bytes at fixed places.
class SettingsBlock {
public:
    explicit SettingsBlock(Segment& segment) : memory_(memory_at(segment, IMAGE_BASE)) {}

    uint8_t& doc_color() { return memory_[image_offset::DOC_COLOR]; }
    uint8_t& printer_number() { return memory_[image_offset::PRINTER_NUMBER]; }
    uint8_t& bar_color() { return memory_[image_offset::BAR_COLOR]; }
    uint8_t& prompt_color() { return memory_[image_offset::PROMPT_COLOR]; }
    uint8_t& current_color() { return memory_[image_offset::CURRENT_COLOR]; }
    uint8_t& printer_direction() { return memory_[image_offset::PRINTER_DIRECTION]; }
    uint8_t& no_credit_flag() { return memory_[image_offset::NO_CREDIT_FLAG]; }

private:
    uint8_t* memory_;
};

// Memory position of a file offset of the image.
constexpr uint16_t memory_position(uint16_t file_offset) {
    return static_cast<uint16_t>(IMAGE_BASE + file_offset);
}

// A 16-bit little-endian field.
constexpr uint16_t read_le16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}
constexpr void write_le16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value & 0xFF);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

// The memory position of the document's first byte, from the image's
// doc_start_complement; `image` is the image's first byte (its jump).
constexpr uint16_t doc_start(const uint8_t* image) {
    return static_cast<uint16_t>(DOC_START_BASE - read_le16(image + image_offset::DOC_START_COMPLEMENT));
}
// The same of the image loaded in `segment`.
inline uint16_t doc_start(const Segment& segment) { return doc_start(memory_at(segment, IMAGE_BASE)); }
// Sets the image's doc_start_complement so that its document starts at
// memory position `start`.
constexpr void set_doc_start(uint8_t* image, uint16_t start) {
    write_le16(image + image_offset::DOC_START_COMPLEMENT, static_cast<uint16_t>(DOC_START_BASE - start));
}

// The code page of a document is named by the last four bytes of the notice
// text: four spaces for the PC's own, 437 (so a document of 437 is the
// image it always was), else a space and the number's three digits. Any
// other bytes name 437 too.
constexpr uint16_t DEFAULT_CODE_PAGE = 437;
constexpr uint16_t image_code_page(const uint8_t* image) {
    const uint8_t* field = image + image_offset::CODE_PAGE;
    if (field[0] != ' ') return DEFAULT_CODE_PAGE;
    uint16_t number = 0;
    for (int i = 1; i < CODE_PAGE_SIZE; ++i) {
        if (field[i] < '0' || field[i] > '9') return DEFAULT_CODE_PAGE;
        number = static_cast<uint16_t>(number * 10 + (field[i] - '0'));
    }
    return number >= 100 ? number : DEFAULT_CODE_PAGE;
}
// Names `code_page` (100 to 999) in the image.
constexpr void set_image_code_page(uint8_t* image, uint16_t code_page) {
    uint8_t* field = image + image_offset::CODE_PAGE;
    field[0] = field[1] = field[2] = field[3] = ' ';
    if (code_page == DEFAULT_CODE_PAGE || code_page < 100 || code_page > 999) return;
    field[1] = static_cast<uint8_t>('0' + code_page / 100);
    field[2] = static_cast<uint8_t>('0' + code_page / 10 % 10);
    field[3] = static_cast<uint8_t>('0' + code_page % 10);
}

// What the maker may choose in a new image.
struct ImageOptions {
    uint8_t doc_color = 0x30;
    bool no_credit = false;
    const char* own_file_name = "1.COM";  // at most 12 characters
    uint16_t code_page = DEFAULT_CODE_PAGE;  // of the document's bytes
    // The title row's text in place of the credit, at most 80 bytes of the
    // document's code page (no CR): kept in blank_credit_line, which the
    // title row then shows. A blank row when empty, as no_credit.
    const uint8_t* title = nullptr;
    uint16_t title_length = 0;
};

// Builds the image as delivered around `document` (lines in CR LF, without
// the closing 1Ah, which is added). Returns the image's size, or 0 when it
// does not fit `capacity` or the document is longer than
// MAX_DOCUMENT_LENGTH.
uint32_t build_image(const uint8_t* document, uint32_t length, const ImageOptions& options,
                     uint8_t* out, uint32_t capacity);

// The text the image's title row shows, without the spaces around it: the
// credit, or the title that blank_credit_line holds when no_credit_flag is
// 1 (empty for a blank row). `image` is the image's first byte, whose texts
// load_image has checked.
struct TitleText {
    uint16_t offset;  // file offset of its first byte
    uint16_t length;
};
TitleText title_text(const uint8_t* image);

enum class ImageError : uint8_t {
    none,
    too_small,          // the file ends inside the settings or texts
    too_large,          // the image does not fit the segment with its stack
    text_unterminated,  // a fixed text lacks its CR
    bad_document_start, // doc_start_complement points outside the image
};

const char* image_error_text(ImageError error);

// Loads the image bytes at 100h of `segment` after checking that they fit
// and that the settings and texts are complete: in one segment they are
// copied there (unless they are there already) and the rest is zeroed; in a
// wide memory they stay where they are and the viewer works on them, so
// they must last as long as it. `image_end` receives the memory position
// just past the image.
ImageError load_image(uint8_t* bytes, uint32_t length, Segment& segment, Position& image_end);

}  // namespace selfdoc
