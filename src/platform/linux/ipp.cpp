#include "platform/linux/ipp.h"

#include <cstring>
#include <string_view>

namespace selfdoc::ipp {

namespace {

// The delimiter tags that open a group of attributes, and the one that ends
// the message.
constexpr uint8_t OPERATION_ATTRIBUTES = 0x01;
constexpr uint8_t PRINTER_ATTRIBUTES = 0x04;
constexpr uint8_t END_OF_ATTRIBUTES = 0x03;
constexpr uint8_t FIRST_VALUE_TAG = 0x10;
// The value tags written or read here.
constexpr uint8_t INTEGER = 0x21;
constexpr uint8_t BOOLEAN = 0x22;
constexpr uint8_t ENUM = 0x23;
constexpr uint8_t NAME_WITH_LANGUAGE = 0x36;
constexpr uint8_t NAME_WITHOUT_LANGUAGE = 0x42;
constexpr uint8_t KEYWORD = 0x44;
constexpr uint8_t URI = 0x45;
constexpr uint8_t CHARSET = 0x47;
constexpr uint8_t NATURAL_LANGUAGE = 0x48;
constexpr uint8_t MIME_MEDIA_TYPE = 0x49;

void put16(std::string& out, size_t value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

unsigned get16(const uint8_t* at) { return static_cast<unsigned>(at[0] << 8 | at[1]); }

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// Whether the header line `line` names `field` (in any case) and, if so,
// its value without the blanks around it.
bool field_value(std::string_view line, std::string_view field, std::string_view& value) {
    if (line.size() <= field.size() || line[field.size()] != ':') return false;
    for (size_t i = 0; i < field.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != field[i]) return false;
    }
    value = line.substr(field.size() + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return true;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// A decimal of at most seven digits (no reply comes near).
bool decimal(std::string_view text, size_t& value) {
    if (text.empty() || text.size() > 7) return false;
    value = 0;
    for (const char c : text) {
        if (!is_digit(static_cast<uint8_t>(c))) return false;
        value = value * 10 + static_cast<size_t>(c - '0');
    }
    return true;
}

// Reads the IPP message `body`.
Read read_message(const uint8_t* body, size_t size, Reply& reply) {
    if (size < 8 || (body[0] != 1 && body[0] != 2)) return Read::malformed;
    reply.status = static_cast<uint16_t>(get16(body + 2));
    reply.printer_name.clear();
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
        std::string_view name;
        if (tag == NAME_WITHOUT_LANGUAGE) {
            name = std::string_view(reinterpret_cast<const char*>(value), value_length);
        } else if (tag == NAME_WITH_LANGUAGE) {
            // The language's length and name, then the text's.
            if (value_length < 2) return Read::malformed;
            const size_t language = get16(value);
            if (value_length - 2 < language + 2) return Read::malformed;
            const size_t text = get16(value + 2 + language);
            if (value_length - 4 - language != text) return Read::malformed;
            name = std::string_view(reinterpret_cast<const char*>(value + 4 + language), text);
        } else {
            return Read::malformed;
        }
        if (!acceptable_name(name)) return Read::malformed;
        reply.printer_name.assign(name);
    }
    return Read::malformed;  // no end of the attributes
}

// Joins the chunks of a chunked body from `at`. Incomplete while the last
// chunk and the end of the trailer have not come.
Read join_chunks(const uint8_t* bytes, size_t size, size_t at, std::string& body) {
    body.clear();
    for (;;) {
        const void* line_end_at = std::memchr(bytes + at, '\n', size - at);
        if (line_end_at == nullptr) return size - at > 64 ? Read::malformed : Read::incomplete;
        const size_t line_end = static_cast<size_t>(static_cast<const uint8_t*>(line_end_at) - bytes);
        size_t chunk = 0;
        size_t digits = 0;
        for (size_t i = at; i < line_end; ++i, ++digits) {
            const uint8_t c = bytes[i];
            int digit = -1;
            if (is_digit(c)) digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            if (digit < 0) break;  // an extension or the CR
            if (digits >= 5) return Read::malformed;
            chunk = chunk * 16 + static_cast<size_t>(digit);
        }
        if (digits == 0 || line_end == at || bytes[line_end - 1] != '\r') return Read::malformed;
        at = line_end + 1;
        if (chunk == 0) {
            // The trailer: header lines, then an empty one.
            for (;;) {
                const void* end_at = std::memchr(bytes + at, '\n', size - at);
                if (end_at == nullptr)
                    return size - at > MOST_HEAD_BYTES ? Read::malformed : Read::incomplete;
                const size_t end = static_cast<size_t>(static_cast<const uint8_t*>(end_at) - bytes);
                if (end == at || bytes[end - 1] != '\r') return Read::malformed;
                const bool empty = end == at + 1;
                at = end + 1;
                if (empty) return Read::complete;
            }
        }
        if (body.size() + chunk > MOST_REPLY_BYTES) return Read::malformed;
        if (size - at < chunk + 2) return Read::incomplete;
        body.append(reinterpret_cast<const char*>(bytes + at), chunk);
        at += chunk;
        if (bytes[at] != '\r' || bytes[at + 1] != '\n') return Read::malformed;
        at += 2;
    }
}

}  // namespace

bool acceptable_name(std::string_view name) {
    if (name.empty() || name.size() > MOST_NAME_BYTES) return false;
    for (const char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte <= ' ' || byte == 0x7F || c == '/') return false;
    }
    return true;
}

Request::Request(Operation operation, uint32_t id) {
    message_ += '\x01';  // version 1.1, which every IPP service speaks
    message_ += '\x01';
    put16(message_, operation);
    put16(message_, id >> 16);
    put16(message_, id & 0xFFFF);
    message_ += static_cast<char>(OPERATION_ATTRIBUTES);
    add(CHARSET, "attributes-charset", "utf-8");
    add(NATURAL_LANGUAGE, "attributes-natural-language", "en");
}

void Request::add(uint8_t tag, const char* name, const std::string& value) {
    message_ += static_cast<char>(tag);
    const size_t name_length = std::strlen(name);
    put16(message_, name_length);
    message_.append(name, name_length);
    const size_t length = value.size() < 0xFFFF ? value.size() : 0xFFFF;
    put16(message_, length);
    message_.append(value, 0, length);
}

void Request::add_uri(const char* name, const std::string& value) { add(URI, name, value); }
void Request::add_name(const char* name, const std::string& value) {
    add(NAME_WITHOUT_LANGUAGE, name, value);
}
void Request::add_keyword(const char* name, const char* value) { add(KEYWORD, name, value); }
void Request::add_mime_type(const char* name, const char* value) {
    add(MIME_MEDIA_TYPE, name, value);
}

std::string Request::http(const std::string& host, const std::string& path,
                          const std::string& document) const {
    const size_t length = message_.size() + 1 + document.size();
    std::string out = "POST " + path + " HTTP/1.0\r\nHost: " + host +
                      "\r\nContent-Type: application/ipp\r\nContent-Length: " +
                      std::to_string(length) + "\r\n\r\n";
    out += message_;
    out += static_cast<char>(END_OF_ATTRIBUTES);
    out += document;
    return out;
}

Read read_reply(const uint8_t* bytes, size_t size, bool ended, Reply& reply) {
    // The head: the status line and the header lines, up to an empty line.
    const std::string_view all(reinterpret_cast<const char*>(bytes), size);
    const size_t head_end = all.substr(0, MOST_HEAD_BYTES).find("\r\n\r\n");
    if (head_end == std::string_view::npos)
        return size >= MOST_HEAD_BYTES || ended ? Read::malformed : Read::incomplete;
    const std::string_view head = all.substr(0, head_end + 2);
    // "HTTP/1.x NNN reason"
    if (head.size() < 14 || head.substr(0, 7) != "HTTP/1." || !is_digit(head[7]) ||
        head[8] != ' ' || !is_digit(head[9]) || !is_digit(head[10]) || !is_digit(head[11]) ||
        (head[12] != ' ' && head[12] != '\r'))
        return Read::malformed;
    const int status = (head[9] - '0') * 100 + (head[10] - '0') * 10 + (head[11] - '0');
    size_t line_start = head.find("\r\n") + 2;
    bool has_length = false, chunked = false;
    size_t length = 0;
    while (line_start < head.size()) {
        const size_t line_end = head.find("\r\n", line_start);
        const std::string_view line = head.substr(line_start, line_end - line_start);
        for (const char c : line)
            if (c == '\n' || c == '\r' || c == '\0') return Read::malformed;
        std::string_view value;
        if (field_value(line, "content-length", value)) {
            size_t given = 0;
            if (!decimal(value, given) || given > MOST_REPLY_BYTES || (has_length && given != length))
                return Read::malformed;
            has_length = true;
            length = given;
        } else if (field_value(line, "transfer-encoding", value)) {
            if (!same_ignoring_case(value, "chunked")) return Read::malformed;
            chunked = true;
        }
        line_start = line_end + 2;
    }
    if (has_length && chunked) return Read::malformed;
    if (status != 200) return Read::refused;

    const size_t body_at = head_end + 4;
    const uint8_t* body = bytes + body_at;
    const size_t got = size - body_at;
    if (chunked) {
        std::string joined;
        const Read chunks = join_chunks(bytes, size, body_at, joined);
        if (chunks == Read::incomplete && ended) return Read::malformed;
        if (chunks != Read::complete) return chunks;
        return read_message(reinterpret_cast<const uint8_t*>(joined.data()), joined.size(), reply);
    }
    if (has_length) {
        if (got < length) return ended ? Read::malformed : Read::incomplete;
        return read_message(body, length, reply);
    }
    if (got > MOST_REPLY_BYTES) return Read::malformed;
    if (!ended) return Read::incomplete;
    return read_message(body, got, reply);
}

}  // namespace selfdoc::ipp
