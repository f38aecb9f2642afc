// Code page 437, the PC's own: the short forms of the code page functions
// for the places that show only it.
#pragma once

#include "platform/code_page.h"

namespace selfdoc {

inline char32_t cp437_to_unicode(uint8_t byte) { return glyph_of(code_page_437(), byte); }

inline bool unicode_to_cp437(char32_t code_point, uint8_t& byte) {
    return byte_of(code_page_437(), code_point, byte);
}

inline std::string document_as_utf8(const uint8_t* bytes, size_t count) {
    return document_as_utf8(code_page_437(), bytes, count);
}

}  // namespace selfdoc
