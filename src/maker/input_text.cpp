/*
 * Unpacks input text and recodes it to UTF-8, and guesses what kind of bytes unreadable input
 * holds. prepare_text drives the work: it inflates gzip data first, because a byte order mark may
 * only show in the inflated bytes, then settles the encoding and recodes through iconv. Each of
 * the two steps replaces the caller's vector only once it has succeeded, and otherwise returns
 * false with a message. guess_bytes stands apart and only inspects bytes, while known_encoding and
 * encoding_names ask iconv what it supports.
 */
#include "maker/input_text.h"

#include <iconv.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"

namespace selfdoc {

// The order of the tests matters: NULs are settled before control characters are counted, and what
// remains is named from byte counts alone. Empty input falls through to the last list.
ByteGuess guess_bytes(const uint8_t* bytes, size_t size) {
    ByteGuess guess;
    // A program file begins with its format's mark.
    if ((size >= 4 && std::memcmp(bytes, "\x7F" "ELF", 4) == 0) ||
        (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z' && size >= 64 &&
         std::memchr(bytes, 0, 64) != nullptr)) {
        guess.binary = true;
        return guess;
    }
    // UTF-16 without a byte order mark: text of the Latin script has a NUL
    // as every other byte.
    size_t nul_even = 0, nul_odd = 0;
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] == 0) ++(i % 2 == 0 ? nul_even : nul_odd);
    if (nul_even + nul_odd > 0) {
        // "Hi" in UTF-16LE is 48h 00h 69h 00h, so NULs at odd offsets mean the low byte comes
        // first. They must be at least a third of all bytes, and the even ones at most a twentieth
        // of them: beside 40 odd NULs, two even ones pass and three make the data binary.
        if (size >= 4 && nul_odd * 3 >= size && nul_even * 20 <= nul_odd)
            guess.likely_encodings = "utf-16le";
        else if (size >= 4 && nul_even * 3 >= size && nul_odd * 20 <= nul_even)
            guess.likely_encodings = "utf-16be";
        else
            guess.binary = true;
        return guess;
    }
    size_t high = 0, letters = 0, c1 = 0, controls = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t byte = bytes[i];
        if (byte >= 0x80) ++high;
        // 80h to 9Fh are control codes in the ISO 8859 encodings but mostly printable in
        // windows-1252, so a single one puts windows-1252 first when ASCII letters prevail.
        if (byte >= 0x80 && byte < 0xA0) ++c1;
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) ++letters;
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != 0x0C &&
            byte != 0x1B && byte != 0x08 && byte != 0x1A)
            ++controls;
    }
    // Text has few control characters; data has them everywhere.
    if (controls * 20 > size) {
        // More than one byte in twenty: 10 controls in 200 bytes still pass as text, 11 do not.
        guess.binary = true;
        return guess;
    }
    // Cyrillic text in an 8-bit code page is mostly bytes above 7Fh; Latin
    // text has a few of them between ASCII letters.
    if (high > letters)
        guess.likely_encodings = "windows-1251, koi8-r, iso-8859-5, latin-1, windows-1252 or iso-8859-2";
    else if (c1 > 0)
        guess.likely_encodings = "windows-1252, latin-1, iso-8859-2 or windows-1251";
    else
        guess.likely_encodings = "latin-1, windows-1252, iso-8859-2 or windows-1251";
    return guess;
}

bool is_gzip(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

// Output beyond `most` is no error here: inflating stops within one buffer of the limit, which
// bounds the memory used, and the result is cut to most + 1 bytes. That one extra byte tells
// prepare_text that the text is too long.
bool gunzip(std::vector<uint8_t>& bytes, size_t most, std::string& error) {
    std::vector<uint8_t> out;
    z_stream stream{};
    // 16 + the largest window: the gzip wrapper, not zlib's.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        error = "cannot read its gzip data";
        return false;
    }
    stream.next_in = bytes.data();
    stream.avail_in = static_cast<uInt>(bytes.size());
    uint8_t buffer[16384];
    int status = Z_OK;
    while (out.size() <= most) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (status == Z_STREAM_END) {
            // Another member may follow, as gzip writes for files joined.
            if (stream.avail_in == 0) break;
            if (stream.avail_in >= 2 && stream.next_in[0] == 0x1F && stream.next_in[1] == 0x8B) {
                // The reset keeps next_in and avail_in, so the next member is read from where this
                // one ended and its text is appended to `out`.
                inflateReset(&stream);
                continue;
            }
            break;  // trailing bytes after the data, which gzip ignores too
        }
        // inflate could make no progress and no input is left, so the data stopped before the
        // stream's end.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            status = Z_DATA_ERROR;
            error = "its gzip data is cut short";
            break;
        }
        if (status != Z_OK) {
            error = std::string("its gzip data is damaged") +
                    (stream.msg != nullptr ? std::string(" (") + stream.msg + ")" : "");
            break;
        }
    }
    inflateEnd(&stream);
    // Z_OK here means the loop stopped at the limit in mid-stream, which counts as success.
    if (status != Z_STREAM_END && status != Z_OK) return false;
    if (out.size() > most + 1) out.resize(most + 1);
    bytes = std::move(out);
    return true;
}

const char* byte_order_mark_encoding(const std::vector<uint8_t>& bytes) {
    auto starts = [&](const char* mark, size_t length) {
        return bytes.size() >= length && std::memcmp(bytes.data(), mark, length) == 0;
    };
    // The UTF-32LE mark begins with the UTF-16LE one, so the four-byte marks must be tested first.
    if (starts("\xFF\xFE\0\0", 4)) return "UTF-32LE";
    if (starts("\0\0\xFE\xFF", 4)) return "UTF-32BE";
    if (starts("\xFF\xFE", 2)) return "UTF-16LE";
    if (starts("\xFE\xFF", 2)) return "UTF-16BE";
    return nullptr;
}

bool known_encoding(const std::string& name) {
    const iconv_t descriptor = iconv_open("UTF-8", name.c_str());
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(descriptor);
    return true;
}

bool recode_to_utf8(std::vector<uint8_t>& bytes, const std::string& encoding, uint32_t& line,
                    uint32_t& column, std::string& error) {
    const iconv_t descriptor = iconv_open("UTF-8", encoding.c_str());
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
        error = "unknown input encoding '" + encoding + "'";
        return false;
    }
    std::vector<uint8_t> out(bytes.size() * 4 + 16);
    char* in = reinterpret_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* to = reinterpret_cast<char*>(out.data());
    size_t to_left = out.size();
    bool complete = true;
    while (in_left > 0) {
        if (iconv(descriptor, &in, &in_left, &to, &to_left) != static_cast<size_t>(-1)) continue;
        // iconv has already moved `in` and `to` past what it converted, so the next call resumes
        // there. `to` is computed anew because the resize can move the buffer.
        if (errno == E2BIG) {
            const size_t written = out.size() - to_left;
            out.resize(out.size() * 2);
            to = reinterpret_cast<char*>(out.data()) + written;
            to_left = out.size() - written;
            continue;
        }
        complete = false;
        error = errno == EINVAL ? "the text ends inside a character of " + encoding
                                : "bytes that are not " + encoding;
        break;
    }
    // A call without input writes out what a stateful encoding still holds back.
    if (complete) iconv(descriptor, nullptr, nullptr, &to, &to_left);
    iconv_close(descriptor);
    out.resize(out.size() - to_left);
    if (!complete) {
        // The place: lines and characters of the text recoded so far.
        line = 1;
        column = 1;
        for (size_t at = 0; at < out.size();) {
            const uint8_t byte = out[at];
            if (byte == '\n' || (byte == '\r' && (at + 1 >= out.size() || out[at + 1] != '\n'))) {
                ++line;
                column = 1;
                ++at;
                continue;
            }
            if (byte != '\r') ++column;
            char32_t code_point = 0;
            if (decode_utf8(out.data(), out.size(), at, code_point) != Utf8::complete) ++at;
        }
        return false;
    }
    bytes = std::move(out);
    return true;
}

bool prepare_text(std::vector<uint8_t>& bytes, const std::string& iconv_encoding,
                  bool encoding_given, size_t bound, std::string& error) {
    if (is_gzip(bytes)) {
        // Gzip data longer than the bound was read only in part.
        const bool whole = bytes.size() <= bound;
        if (whole && !gunzip(bytes, bound, error)) return false;
        if (!whole || bytes.size() > bound) {
            error = "the text inside the gzip data is more than " + std::to_string(bound) +
                    " bytes";
            return false;
        }
    }
    std::string encoding = iconv_encoding;
    // A mark overrides iconv_encoding only when the user named no encoding. With neither, the
    // bytes pass on unchanged.
    if (!encoding_given)
        if (const char* marked = byte_order_mark_encoding(bytes)) encoding = marked;
    if (encoding.empty()) return true;
    uint32_t line = 0, column = 0;
    if (recode_to_utf8(bytes, encoding, line, column, error)) return true;
    error = std::to_string(line) + ":" + std::to_string(column) + ": " + error +
            " (--input-encoding help lists the encodings)";
    return false;
}

std::string encoding_names() {
    std::string names =
        "utf-8\ncp437 (the bytes as they are, with their code page 437 glyphs)\nlatin-1\n";
    std::FILE* list = popen("iconv --list 2>/dev/null", "r");
    if (list == nullptr) return names;
    // The whole output is gathered before it is split, since a name can straddle two reads.
    std::string listed;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, list)) > 0) listed.append(buffer, got);
    pclose(list);
    // iconv writes "NAME//", by commas or one a line.
    std::string name;
    for (const char c : listed) {
        // "UTF-8//" ends the name at the first slash, and the empty piece after it is skipped.
        if (c == '/' || c == ',' || c == ' ' || c == '\n') {
            if (!name.empty()) names += name + "\n";
            name.clear();
        } else {
            name += c;
        }
    }
    if (!name.empty()) names += name + "\n";
    return names;
}

}  // namespace selfdoc
