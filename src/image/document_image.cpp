/*
 * Lays out a new document image in a caller's buffer, and checks a finished image before the
 * viewer uses it. build_image writes the settings, the fixed texts, a small stub and then the
 * document at the offsets of image_offset. load_image tests the sizes, the CRs of the drawn texts
 * and the document start, and only then places the image in the segment. title_text relies on
 * those CR checks when it looks for the end of the title row's text.
 */
#include "image/document_image.h"

namespace selfdoc {

namespace {

constexpr char CREDIT_TEXT[] = " selfdoc 1.0 - a plain text document that shows itself";
constexpr char NOTICE[] =
    "This file is a selfdoc document: run it to read it. Its text follows the viewer.";
constexpr char STATUS_TEXT[] =
    "<Esc> (W)rite (G)o (C)olor/(S) (P)rint, Home-End-ArUp-ArDn-PgUp-PgDn,  Ln =     ";
constexpr char PRINT_PROMPT_TEXT[] = " Is Line Printer READY [y/n] ->";
constexpr char WRITE_PROMPT_TEXT[] = " Enter filename to save as   ->";
constexpr char HEX_DIGITS_TEXT[] = "0123456789ABCDEF.COM";

static_assert(sizeof(CREDIT_TEXT) - 1 <= CREDIT_TEXT_LENGTH);
static_assert(sizeof(NOTICE) - 1 <= NOTICE_TEXT_SIZE - CODE_PAGE_SIZE);
// The code page field is the tail of the notice field, so the two must end at the same offset.
static_assert(image_offset::CODE_PAGE + CODE_PAGE_SIZE ==
              image_offset::NOTICE_TEXT + NOTICE_TEXT_SIZE);
// These texts fill their fields exactly, and build_image puts the CR right behind them.
static_assert(sizeof(STATUS_TEXT) - 1 == 80);
static_assert(sizeof(PRINT_PROMPT_TEXT) - 1 == 31);
static_assert(sizeof(WRITE_PROMPT_TEXT) - 1 == 31);
static_assert(sizeof(HEX_DIGITS_TEXT) - 1 == 20);

// The viewer-code area of an image built here holds no viewer: should DOS
// ever start it, the jump lands on "mov ax, 4C00h; int 21h" and it ends.
constexpr uint8_t END_PROGRAM_STUB[] = {0xB8, 0x00, 0x4C, 0xCD, 0x21};

// Copies up to the NUL or `length` bytes and fills what is left with `pad`. A text as long as the
// field gets neither padding nor a terminator; callers that need a CR write it themselves.
void put_text(uint8_t* out, const char* text, uint16_t length, uint8_t pad) {
    uint16_t i = 0;
    for (; text[i] != 0 && i < length; ++i) out[i] = static_cast<uint8_t>(text[i]);
    for (; i < length; ++i) out[i] = pad;
}

// Texts the viewer draws with draw_text_row: each must have its CR inside
// its field.
struct FixedText {
    uint16_t offset;
    uint16_t size;  // including the CR
};
// load_image goes through this list, so a further text drawn up to its CR needs an entry here.
constexpr FixedText DRAWN_TEXTS[] = {
    {image_offset::CREDIT_LINE, CREDIT_TEXT_LENGTH + 1},
    {image_offset::STATUS_LINE, 81},
    {image_offset::PRINT_PROMPT, 32},
    {image_offset::WRITE_PROMPT, 32},
    {image_offset::BLANK_CREDIT_LINE, 81},
};

}  // namespace

uint32_t build_image(const uint8_t* document, uint32_t length, const ImageOptions& options,
                     uint8_t* out, uint32_t capacity) {
    // Tested before the sum below, which a length near the 32-bit limit would wrap to a small
    // size.
    if (length > MAX_DOCUMENT_LENGTH) return 0;
    // The extra byte is the closing 1Ah: a document of 100 bytes gives 1967 + 100 + 1 = 2068.
    const uint32_t size = image_offset::DOCUMENT + length + 1;
    if (size > capacity) return 0;

    // Work storage and the gap between the stub and the document are not written later, so they
    // keep these zeros.
    for (uint32_t i = 0; i < image_offset::DOCUMENT; ++i) out[i] = 0;
    // A near jump counts from the byte after its three: 3 + 1DAh = 1DDh, which is VIEWER_CODE.
    // Moving that offset means changing the displacement here.
    out[image_offset::JUMP] = 0xE9;
    out[image_offset::JUMP + 1] = 0xDA;
    out[image_offset::JUMP + 2] = 0x01;
    out[image_offset::DOC_COLOR] = options.doc_color;
    out[image_offset::PRINTER_NUMBER] = 0x00;
    out[image_offset::BAR_COLOR] = 0x1F;
    out[image_offset::PROMPT_COLOR] = 0xA0;
    out[image_offset::CURRENT_COLOR] = options.doc_color;
    out[image_offset::PRINTER_DIRECTION] = 0x00;
    put_text(out + image_offset::NOTICE_TEXT, NOTICE, NOTICE_TEXT_SIZE, ' ');
    // Must follow the notice, whose padding covers these four bytes and would wipe out the number.
    set_image_code_page(out, options.code_page);
    put_text(out + image_offset::CREDIT_LINE, CREDIT_TEXT, CREDIT_TEXT_LENGTH, ' ');
    out[image_offset::CREDIT_LINE + CREDIT_TEXT_LENGTH] = CR;
    put_text(out + image_offset::STATUS_LINE, STATUS_TEXT, 80, ' ');
    out[image_offset::STATUS_LINE + 80] = CR;
    put_text(out + image_offset::PRINT_PROMPT, PRINT_PROMPT_TEXT, 31, ' ');
    out[image_offset::PRINT_PROMPT + 31] = CR;
    put_text(out + image_offset::WRITE_PROMPT, WRITE_PROMPT_TEXT, 31, ' ');
    out[image_offset::WRITE_PROMPT + 31] = CR;
    put_text(out + image_offset::BLANK_CREDIT_LINE, "", 80, ' ');
    if (options.title != nullptr) {
        // Centred on the row.
        const uint16_t length = options.title_length < 80 ? options.title_length : 80;
        // A title of 11 bytes gets (80 - 11) / 2 = 34 and fills columns 34 to 44; an odd blank
        // goes to the right.
        const uint16_t left = static_cast<uint16_t>((80 - length) / 2);
        for (uint16_t i = 0; i < length; ++i)
            out[image_offset::BLANK_CREDIT_LINE + left + i] = options.title[i];
    }
    out[image_offset::BLANK_CREDIT_LINE + 80] = CR;
    put_text(out + image_offset::OWN_FILE_NAME, options.own_file_name, OWN_FILE_NAME_SIZE, 0);
    put_text(out + image_offset::HEX_DIGITS, HEX_DIGITS_TEXT, 20, 0);
    // The position is 7AFh + 100h = 8AFh, stored as 1274h - 8AFh = 9C5h.
    set_doc_start(out, memory_position(image_offset::DOCUMENT));
    // A title sets the flag too, because it lies in the blank credit line and would not be shown
    // otherwise.
    out[image_offset::NO_CREDIT_FLAG] = options.no_credit || options.title != nullptr ? 0x01 : 0x00;
    for (uint16_t i = 0; i < sizeof(END_PROGRAM_STUB); ++i)
        out[image_offset::VIEWER_CODE + i] = END_PROGRAM_STUB[i];

    for (uint32_t i = 0; i < length; ++i) out[image_offset::DOCUMENT + i] = document[i];
    out[image_offset::DOCUMENT + length] = DOC_END_MARK;
    return size;
}

// Finds the CR first and then trims blanks from both ends. The built-in credit has one leading
// space, so it gives offset 5Eh and length 53. In a row of blanks start runs up to end, and the
// length is 0.
TitleText title_text(const uint8_t* image) {
    const bool blank = image[image_offset::NO_CREDIT_FLAG] == 1;
    uint16_t start = blank ? image_offset::BLANK_CREDIT_LINE : image_offset::CREDIT_LINE;
    const uint16_t field_end = blank ? image_offset::BLANK_CREDIT_LINE + 81 : image_offset::STATUS_LINE;
    uint16_t end = start;
    while (end < field_end && image[end] != CR) ++end;
    while (start < end && image[start] == ' ') ++start;
    while (end > start && image[end - 1] == ' ') --end;
    return TitleText{start, static_cast<uint16_t>(end - start)};
}

const char* image_error_text(ImageError error) {
    switch (error) {
        case ImageError::none: return "no error";
        case ImageError::too_small: return "the image ends inside its settings";
        case ImageError::too_large: return "the image is larger than the memory segment holds";
        case ImageError::text_unterminated: return "a fixed text of the image is damaged";
        case ImageError::bad_document_start: return "the document start lies outside the image";
    }
    // Reached only by a value outside the enumeration, as each enumerator returns above.
    return "unknown error";
}

ImageError load_image(uint8_t* bytes, uint32_t length, Segment& segment, Position& image_end) {
    // Has to come first: the drawn texts and the document start field read below all lie before
    // VIEWER_CODE.
    if (length < image_offset::VIEWER_CODE) return ImageError::too_small;
    if (length > MAX_IMAGE_SIZE) return ImageError::too_large;
    for (const FixedText& text : DRAWN_TEXTS) {
        bool terminated = false;
        for (uint16_t i = 0; i < text.size && !terminated; ++i)
            terminated = bytes[text.offset + i] == CR;
        if (!terminated) return ImageError::text_unterminated;
    }
    const uint32_t start = doc_start(bytes);
    const uint32_t end = IMAGE_BASE + length;
    // A start equal to `end` is accepted; one below 2DDh would lie in the settings or texts.
    if (start < memory_position(image_offset::VIEWER_CODE) || start > end)
        return ImageError::bad_document_start;

    // Nothing is changed before this point, so a refused image leaves segment and image_end as
    // they were.
    place_image(bytes, length, segment);
    image_end = static_cast<Position>(end);
    return ImageError::none;
}

}  // namespace selfdoc
