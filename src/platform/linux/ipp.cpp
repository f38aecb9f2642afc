#include "platform/linux/ipp.h"

#include <cstdio>
#include <cstring>

namespace selfdoc::ipp {

namespace {

// The delimiter tags: the one that ends the message, and one that opens a
// group of attributes.
constexpr uint8_t END_OF_ATTRIBUTES = 0x03;
constexpr uint8_t PRINTER_ATTRIBUTES = 0x04;
constexpr uint8_t FIRST_VALUE_TAG = 0x10;
// The value tags read here.
constexpr uint8_t INTEGER = 0x21;
constexpr uint8_t BOOLEAN = 0x22;
constexpr uint8_t ENUM = 0x23;
constexpr uint8_t NAME_WITH_LANGUAGE = 0x36;

unsigned get16(const uint8_t* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); }

char* put16(char* at, size_t value) {
    *at++ = static_cast<char>(value >> 8);
    *at++ = static_cast<char>(value);
    return at;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The value of a decimal of at most seven digits (no reply comes near), or
// -1 where `text` is none.
long decimal(std::string_view text) {
    if (text.empty() || text.size() > 7) return -1;
    long value = 0;
    for (const char c : text) {
        if (!is_digit(static_cast<uint8_t>(c))) return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The name of a destination in a reply, once validated, until the next.
bool take_name(std::string_view name, Reply& reply) {
    if (!acceptable_name(name)) return false;
    std::memcpy(reply.printer_name, name.data(), name.size());
    reply.printer_name[name.size()] = '\0';
    return true;
}

// Reads the IPP message `body`.
Read read_message(const uint8_t* body, size_t size, Reply& reply) {
    if (size < 8 || (body[0] != 1 && body[0] != 2)) return Read::malformed;
    reply.status = static_cast<uint16_t>(get16(body + 2));
    reply.printer_name[0] = '\0';
    reply.accepting = true;
    size_t at = 8;
    uint8_t group = 0;
    bool in_attribute = false;
    std::string_view attribute;
    while (at < size) {
        const uint8_t tag = body[at++];
        if (tag == END_OF_ATTRIBUTES) return Read::complete;
        if (tag < FIRST_VALUE_TAG) {
            if (tag == 0) return Read::malformed;
            group = tag;
            in_attribute = false;
            continue;
        }
        if (group == 0 || size - at < 2) return Read::malformed;
        const size_t name_length = get16(body + at);
        at += 2;
        if (size - at < name_length + 2) return Read::malformed;
        if (name_length == 0) {
            // Another value of the attribute before.
            if (!in_attribute) return Read::malformed;
        } else {
            attribute = std::string_view(reinterpret_cast<const char*>(body + at), name_length);
            in_attribute = true;
        }
        at += name_length;
        const size_t value_length = get16(body + at);
        at += 2;
        if (size - at < value_length) return Read::malformed;
        const uint8_t* value = body + at;
        at += value_length;
        if ((tag == INTEGER || tag == ENUM) && value_length != 4) return Read::malformed;
        if (tag == BOOLEAN && (value_length != 1 || value[0] > 1)) return Read::malformed;
        if (group != PRINTER_ATTRIBUTES || name_length == 0) continue;
        if (attribute == "printer-is-accepting-jobs") {
            if (tag != BOOLEAN) return Read::malformed;
            reply.accepting = value[0] == 1;
            continue;
        }
        if (attribute != "printer-name") continue;
        const char* text = reinterpret_cast<const char*>(value);
        size_t text_length = value_length;
        if (tag == NAME_WITH_LANGUAGE) {
            // The language's length and name, then the text's.
            if (value_length < 2) return Read::malformed;
            const size_t language = get16(value);
            if (value_length - 2 < language + 2) return Read::malformed;
            text_length = get16(value + 2 + language);
            if (value_length - 4 - language != text_length) return Read::malformed;
            text += 4 + language;
        } else if (tag != NAME) {
            return Read::malformed;
        }
        if (!take_name(std::string_view(text, text_length), reply)) return Read::malformed;
    }
    return Read::malformed;  // no end of the attributes
}

// The chunks of a chunked body, joined (the largest body the reader takes).
uint8_t joined[MOST_REPLY_BYTES];

// Joins the chunks of a chunked body from `at` into `joined`, their bytes
// into `length`. Incomplete while the last chunk and the end of the trailer
// have not come.
Read join_chunks(const uint8_t* bytes, size_t size, size_t at, size_t& length) {
    length = 0;
    for (;;) {
        const auto* line_end = static_cast<const uint8_t*>(std::memchr(bytes + at, '\n', size - at));
        if (line_end == nullptr) return size - at > 64 ? Read::malformed : Read::incomplete;
        size_t chunk = 0;
        size_t digits = 0;
        for (const uint8_t* c = bytes + at; c < line_end; ++c, ++digits) {
            const unsigned letter = (*c | 0x20u) - 'a';
            unsigned digit = *c - '0';
            if (digit > 9) digit = letter < 6 ? letter + 10 : 16;
            if (digit > 15) break;  // an extension or the CR
            if (digits >= 5) return Read::malformed;
            chunk = chunk * 16 + digit;
        }
        if (digits == 0 || line_end[-1] != '\r') return Read::malformed;
        at = static_cast<size_t>(line_end - bytes) + 1;
        if (chunk == 0) {
            // The trailer: header lines, then an empty one.
            for (;;) {
                const auto* end = static_cast<const uint8_t*>(std::memchr(bytes + at, '\n', size - at));
                if (end == nullptr) return size - at > MOST_HEAD_BYTES ? Read::malformed : Read::incomplete;
                const size_t line = static_cast<size_t>(end - bytes) - at;
                if (line == 0 || end[-1] != '\r') return Read::malformed;
                at += line + 1;
                if (line == 1) return Read::complete;
            }
        }
        if (length + chunk > MOST_REPLY_BYTES) return Read::malformed;
        if (size - at < chunk + 2) return Read::incomplete;
        std::memcpy(joined + length, bytes + at, chunk);
        length += chunk;
        at += chunk;
        if (bytes[at] != '\r' || bytes[at + 1] != '\n') return Read::malformed;
        at += 2;
    }
}

}  // namespace

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool acceptable_name(std::string_view name) {
    if (name.empty() || name.size() > MOST_NAME_BYTES) return false;
    for (const char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte <= ' ' || byte == 0x7F || c == '/') return false;
    }
    return true;
}

Request::Request(Operation operation, uint32_t id) {
    // Version 1.1, which every IPP service speaks, the operation and the
    // request's number (put in below), then the operation attributes: the
    // character set and the language; the end of the attributes after them.
    static constexpr char START[] =
        "\1\1OPIDID\1"
        "\x47\0\x12" "attributes-charset" "\0\5" "utf-8"
        "\x48\0\x1b" "attributes-natural-language" "\0\2" "en" "\3";
    std::memcpy(bytes_, START, sizeof START - 1);
    put16(put16(put16(bytes_ + 2, operation), id >> 16), id & 0xFFFF);
    size_ = sizeof START - 2;
}

void Request::add(Tag tag, const char* name, std::string_view value) {
    const size_t name_length = std::strlen(name);
    const size_t length = value.size() < MOST_VALUE_BYTES ? value.size() : MOST_VALUE_BYTES;
    // Room for the end of the attributes after it (never short for the
    // printers' requests).
    if (sizeof bytes_ - size_ < 6 + name_length + length) return;
    char* at = bytes_ + size_;
    *at++ = static_cast<char>(tag);
    at = put16(at, name_length);
    std::memcpy(at, name, name_length);
    at = put16(at + name_length, length);
    std::memcpy(at, value.data(), length);
    at += length;
    *at = END_OF_ATTRIBUTES;
    size_ = static_cast<size_t>(at - bytes_);
}

std::string_view Request::message() const { return std::string_view(bytes_, size_ + 1); }

std::string_view Request::head(char* out, size_t room, std::string_view host, std::string_view path,
                               size_t document_size) const {
    const int length = std::snprintf(
        out, room, "POST %.*s HTTP/1.0\r\nHost: %.*s\r\nContent-Type: application/ipp\r\nContent-Length: %zu\r\n\r\n",
        static_cast<int>(path.size()), path.data(), static_cast<int>(host.size()), host.data(),
        size_ + 1 + document_size);
    return std::string_view(out, length < static_cast<int>(room) ? static_cast<size_t>(length) : room - 1);
}

Read read_reply(const uint8_t* bytes, size_t size, bool ended, Reply& reply) {
    const char* text = reinterpret_cast<const char*>(bytes);
    // The head: the status line and the header lines, up to an empty line.
    const size_t limit = size < MOST_HEAD_BYTES ? size : MOST_HEAD_BYTES;
    size_t body_at = 0;
    for (size_t i = 3; i < limit && body_at == 0; ++i)
        if (std::memcmp(text + i - 3, "\r\n\r\n", 4) == 0) body_at = i + 1;
    if (body_at == 0) return size >= MOST_HEAD_BYTES || ended ? Read::malformed : Read::incomplete;
    // "HTTP/1.x NNN reason", where # is a digit.
    static constexpr char STATUS_LINE[] = "HTTP/1.# ###";
    if (body_at < 16 || (text[12] != ' ' && text[12] != '\r')) return Read::malformed;
    for (size_t i = 0; i < sizeof STATUS_LINE - 1; ++i)
        if (STATUS_LINE[i] == '#' ? !is_digit(bytes[i]) : text[i] != STATUS_LINE[i]) return Read::malformed;
    const bool ok = std::memcmp(text + 9, "200", 3) == 0;
    size_t at = 0;
    while (text[at] != '\r' || text[at + 1] != '\n') ++at;
    at += 2;
    long length = -1;
    bool chunked = false;
    // Each header line up to its CR LF, with no other CR, LF or NUL in it:
    // a field's name, a colon, and its value within blanks.
    while (at < body_at - 2) {
        const char* line = text + at;
        size_t end = 0;
        while (line[end] != '\r' && line[end] != '\n' && line[end] != '\0') ++end;
        if (line[end] != '\r' || line[end + 1] != '\n') return Read::malformed;
        at += end + 2;
        size_t colon = 0;
        while (colon < end && line[colon] != ':') ++colon;
        if (colon == end) continue;
        size_t from = colon + 1;
        while (from < end && is_blank(line[from])) ++from;
        while (end > from && is_blank(line[end - 1])) --end;
        const std::string_view field(line, colon);
        const std::string_view value(line + from, end - from);
        if (same_ignoring_case(field, "content-length")) {
            const long given = decimal(value);
            if (given < 0 || given > static_cast<long>(MOST_REPLY_BYTES) || (length >= 0 && given != length))
                return Read::malformed;
            length = given;
        } else if (same_ignoring_case(field, "transfer-encoding")) {
            if (!same_ignoring_case(value, "chunked")) return Read::malformed;
            chunked = true;
        }
    }
    if (length >= 0 && chunked) return Read::malformed;
    if (!ok) return Read::refused;

    const uint8_t* body = bytes + body_at;
    size_t got = size - body_at;
    if (chunked) {
        const Read chunks = join_chunks(bytes, size, body_at, got);
        if (chunks == Read::incomplete && ended) return Read::malformed;
        if (chunks != Read::complete) return chunks;
        body = joined;
    } else if (length >= 0) {
        if (got < static_cast<size_t>(length)) return ended ? Read::malformed : Read::incomplete;
        got = static_cast<size_t>(length);
    } else {
        if (got > MOST_REPLY_BYTES) return Read::malformed;
        if (!ended) return Read::incomplete;
    }
    return read_message(body, got, reply);
}

}  // namespace selfdoc::ipp
