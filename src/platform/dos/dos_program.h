// Making a DOS program file: the .COM memory image whose viewer code is the
// 16-bit build of the viewer, with the document behind it.
//
// Its layout is the image's: the jump at 000h to the start-up code at 1DDh,
// the settings block and fixed texts from 003h to 1DCh, the viewer code from
// 1DDh, then the document and its closing 1Ah; doc_start_complement points
// at the byte after the code. DOS loads it at 100h of one segment, whose top
// holds the viewer's work storage and stack.
#pragma once

#include <stdint.h>

#include "image/document_image.h"

namespace selfdoc {

// The DOS viewer code, file offset 1DDh on.
extern const uint8_t DOS_VIEWER_CODE[];
extern const uint16_t DOS_VIEWER_CODE_SIZE;

// File offset of the document in a DOS program file.
uint32_t dos_document_offset();

// The most document bytes (CR LF included, closing 1Ah not) a DOS program
// file holds: the image stays below the work storage at the segment's top.
uint32_t dos_max_document_length();

// Builds the .COM file around `document` (lines in CR LF, without the
// closing 1Ah, which is added) with the settings of `options`. Returns its
// size, or 0 when the document is longer than dos_max_document_length() or
// the file does not fit `capacity`.
uint32_t build_dos_program(const uint8_t* document, uint32_t length, const ImageOptions& options,
                           uint8_t* out, uint32_t capacity);

}  // namespace selfdoc
