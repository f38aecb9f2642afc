// Small helpers for the NUL-terminated UTF-16 paths the Windows calls take,
// in fixed buffers: the viewer uses no heap for them.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace selfdoc::wide {

// Room for a path, in UTF-16 units with the closing NUL.
constexpr size_t PATH_SIZE = 1024;

size_t length(const char16_t* text);
// Appends `text` to the path in `to` (of PATH_SIZE units); false when it
// does not fit, and `to` is then as it was.
bool append(char16_t* to, const char16_t* text);
bool append_ascii(char16_t* to, const char* text);
// Appends `value` in hexadecimal, eight digits.
bool append_hex(char16_t* to, uint32_t value);
bool copy(char16_t* to, const char16_t* text);
// Equal, A to Z matching a to z as Windows names do.
bool same_name(const char16_t* a, const char16_t* b);
// Where the last path component of `path` begins.
const char16_t* base_name(const char16_t* path);

}  // namespace selfdoc::wide
