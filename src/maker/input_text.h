// What the bytes given to make are, before they are converted: gzip data
// read as the text inside, a byte order mark, another encoding recoded to
// UTF-8 through the C library's iconv, and a guess at bytes that are not
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc {

struct ByteGuess {
    bool binary = false;           // a program, NUL bytes or other binary data
    std::string likely_encodings;  // of 8-bit text: the likely names, the likeliest first
};

// What text that is not UTF-8 is likely to be.
ByteGuess guess_bytes(const uint8_t* bytes, size_t size);

bool is_gzip(const std::vector<uint8_t>& bytes);

// Replaces gzip data (one member or several) by the bytes inside, at most
// `most` of them and one more when there are more. False with the reason in
// `error` when the data is damaged or cut short.
bool gunzip(std::vector<uint8_t>& bytes, size_t most, std::string& error);

// The encoding a UTF-16 or UTF-32 byte order mark at the start names, or
// null (a UTF-8 one is the converter's).
const char* byte_order_mark_encoding(const std::vector<uint8_t>& bytes);

// Whether iconv can read `name`.
bool known_encoding(const std::string& name);

// Recodes `bytes` from `encoding` to UTF-8 (a byte order mark kept as
// U+FEFF at the start). False when a byte sequence is not of that encoding:
// `line` and `column` then say where, in characters of the text before it.
bool recode_to_utf8(std::vector<uint8_t>& bytes, const std::string& encoding, uint32_t& line,
                    uint32_t& column, std::string& error);

// Makes the bytes of a file UTF-8 text for the converter, as make reads
// them: gzip data becomes the text inside; unless `encoding_given`, a UTF-16
// or UTF-32 byte order mark names the encoding; an `iconv_encoding` (or the
// marked one) is recoded. At most `bound` bytes of text are taken. False
// with the reason in `error` (after the place "LINE:COLUMN: " where there is
// one).
bool prepare_text(std::vector<uint8_t>& bytes, const std::string& iconv_encoding,
                  bool encoding_given, size_t bound, std::string& error);

// The names --input-encoding takes, one a line: make's own, then those of
// the C library's iconv.
std::string encoding_names();

}  // namespace selfdoc
