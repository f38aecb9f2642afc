/*
 * Assembles a .COM file in the caller's buffer: the header of an image built without a document,
 * the viewer code, the document and its end mark. Both size checks and the header build come
 * before the first write to `out`, so a result of 0 leaves it untouched.
 */
#include "platform/dos/dos_program.h"

namespace selfdoc {

uint32_t dos_document_offset() { return image_offset::VIEWER_CODE + DOS_VIEWER_CODE_SIZE; }

// The 1 is the end mark's room.
uint32_t dos_max_document_length() { return SEGMENT_IMAGE_SIZE - dos_document_offset() - 1; }

uint32_t build_dos_program(const uint8_t* document, uint32_t length, const ImageOptions& options,
                           uint8_t* out, uint32_t capacity) {
    if (length > dos_max_document_length()) return 0;
    const uint32_t start = dos_document_offset();
    const uint32_t size = start + length + 1;
    if (size > capacity) return 0;

    // The jump, the settings block and the texts as every image has them.
    uint8_t header[image_offset::DOCUMENT + 1];
    if (build_image(nullptr, 0, options, header, sizeof header) == 0) return 0;
    for (uint32_t i = 0; i < image_offset::VIEWER_CODE; ++i) out[i] = header[i];
    for (uint32_t i = 0; i < DOS_VIEWER_CODE_SIZE; ++i)
        out[image_offset::VIEWER_CODE + i] = DOS_VIEWER_CODE[i];
    for (uint32_t i = 0; i < length; ++i) out[start + i] = document[i];
    out[start + length] = DOC_END_MARK;

    // Must follow the header copy, which would overwrite it.
    set_doc_start(out, memory_position(static_cast<uint16_t>(start)));
    return size;
}

}  // namespace selfdoc
