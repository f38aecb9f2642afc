// The terminal's description, read from the compiled terminfo database:
// both the legacy format and the one with 32-bit numbers, with the extended
// (user-defined) capabilities, and the parameterised strings expanded here.
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/builtin_terminal.h"

namespace selfdoc::terminfo {

namespace {

enum Kind : uint8_t { BOOLEAN, NUMBER, STRING };

// The predefined capabilities that selfdoc asks for, with their places in a
// compiled entry (that of the terminal library's tables, which term(5)
// describes). Only these are read from the predefined part; every extended
// one is read by its name. A capability newly asked for joins this table.
constexpr char PREDEFINED_NAMES[] =
    "am\0xenl\0gn\0hc\0bce\0cols\0lines\0colors\0pairs\0bel\0cr\0csr\0clear\0el\0"
    "hpa\0cup\0cud1\0civis\0cnorm\0blink\0bold\0smcup\0rev\0sgr0\0rmcup\0kdch1\0"
    "kcud1\0kf1\0kf10\0kf2\0kf3\0kf4\0kf5\0kf6\0kf7\0kf8\0kf9\0khome\0kich1\0kcub1\0"
    "knp\0kpp\0kcuf1\0kcuu1\0rmkx\0smkx\0cud\0indn\0cuf\0rin\0vpa\0ind\0ri\0sgr\0"
    "ka1\0ka3\0kb2\0kc1\0kc3\0kcbt\0smam\0rmam\0kend\0kent\0kf11\0kf12\0setaf\0"
    "setab\0smacs\0rmacs\0acsc\0enacs\0";
// The kind of each, in the same order (in the top two bits), and its place.
constexpr uint16_t B(int index) { return static_cast<uint16_t>(BOOLEAN << 14 | index); }
constexpr uint16_t N(int index) { return static_cast<uint16_t>(NUMBER << 14 | index); }
constexpr uint16_t S(int index) { return static_cast<uint16_t>(STRING << 14 | index); }
constexpr uint16_t PREDEFINED_PLACES[] = {
    B(1), B(4), B(6), B(7), B(28), N(0), N(2), N(13), N(14), S(1), S(2), S(3), S(5), S(6),
    S(8), S(10), S(11), S(13), S(16), S(26), S(27), S(28), S(34), S(39), S(40), S(59),
    S(61), S(66), S(67), S(68), S(69), S(70), S(71), S(72), S(73), S(74), S(75), S(76),
    S(77), S(79), S(81), S(82), S(83), S(87), S(88), S(89), S(107), S(109), S(112), S(113),
    S(127), S(129), S(130), S(131), S(139), S(140), S(141), S(142), S(143), S(148), S(151),
    S(152), S(164), S(165), S(216), S(217), S(359), S(360), S(25), S(38), S(146), S(155),
};

constexpr size_t name_count(const char* names) {
    size_t count = 0;
    for (; *names != '\0'; ++count)
        while (*names++ != '\0') {
        }
    return count;
}
static_assert(name_count(PREDEFINED_NAMES) == sizeof PREDEFINED_PLACES / sizeof(uint16_t),
              "a place for every predefined name");

constexpr int LEGACY_MAGIC = 0432;
constexpr int WIDE_NUMBERS_MAGIC = 01036;  // numbers of 32 bits
constexpr size_t MOST_BYTES = 32768;       // the largest entry the format allows

// The capabilities of one part of an entry, the predefined or the extended:
// views into `file`.
struct Part {
    const uint8_t* values[3] = {};  // booleans, numbers, string offsets: by Kind
    int counts[3] = {};
    const char* text = nullptr;  // the string table
    int text_size = 0;
};

// The loaded entry.
struct Entry {
    bool loaded = false;
    int number_width = 0;  // 2 or 4
    Part predefined, extended;
    // The names of the extended capabilities (booleans, numbers, strings),
    // as offsets into their string table from `names_at` on.
    const uint8_t* extended_names = nullptr;
    int names_at = 0;
};

uint8_t file[MOST_BYTES];
Entry entry;

int short_at(const uint8_t* at) { return static_cast<int16_t>(at[0] | at[1] << 8); }

int number_at(const uint8_t* at, int width) {
    if (width == 2) return short_at(at);
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 |
                                static_cast<uint32_t>(at[3]) << 24);
}

int width_of(int kind) { return kind == BOOLEAN ? 1 : kind == NUMBER ? entry.number_width : 2; }

// The NUL-terminated string at `offset` of a table, nullptr when it is
// absent, cancelled or runs past the table.
const char* string_in(const char* text, int size, int offset) {
    if (offset < 0 || offset >= size) return nullptr;
    if (std::memchr(text + offset, '\0', static_cast<size_t>(size - offset)) == nullptr)
        return nullptr;
    return text + offset;
}

// The place of the predefined capability `name` of `kind`, -1 when it is
// none that selfdoc asks for.
int index_of(int kind, const char* name) {
    const int index = name_index(PREDEFINED_NAMES, name);
    return index >= 0 && PREDEFINED_PLACES[index] >> 14 == kind ? PREDEFINED_PLACES[index] & 0x3FFF
                                                                : -1;
}

// Lays `count` items of `width` bytes out at `at`; false past `size`.
bool take(size_t& at, size_t size, int count, int width, const uint8_t*& values) {
    if (count < 0 || at > size) return false;
    values = file + at;
    at += static_cast<size_t>(count) * static_cast<size_t>(width);
    return at <= size;
}

// Lays a part out from `at`: its booleans, numbers and strings, as many as
// the three counts at `counts` say, then (after `names` more offsets) its
// string table of `text_size` bytes; false past `size`.
bool take_part(size_t& at, size_t size, const uint8_t* counts, int names, int text_size,
               Part& part) {
    for (int kind = BOOLEAN; kind <= STRING; ++kind) {
        part.counts[kind] = short_at(counts + 2 * kind);
        if (!take(at, size, part.counts[kind], width_of(kind), part.values[kind])) return false;
        at += at & 1;  // (the numbers begin on an even byte)
    }
    const uint8_t* name_offsets;
    if (text_size < 0 || !take(at, size, names, 2, name_offsets) ||
        at + static_cast<size_t>(text_size) > size)
        return false;
    part.text = reinterpret_cast<const char*>(file + at);
    part.text_size = text_size;
    at += static_cast<size_t>(text_size);
    return true;
}

void parse_extended(size_t at, size_t size) {
    at += at & 1;
    if (size < at + 10) return;
    Entry& e = entry;
    const uint8_t* header = file + at;
    // (The fourth count, of the table's items, leaves out absent strings.)
    const int names = short_at(header) + short_at(header + 2) + short_at(header + 4);
    at += 10;
    Part& part = e.extended;
    if (!take_part(at, size, header, names, short_at(header + 8), part)) {
        part = Part{};
        return;
    }
    e.extended_names = reinterpret_cast<const uint8_t*>(part.text) - 2 * names;
    // The names follow the last of the strings' values.
    for (int i = 0; i < part.counts[STRING]; ++i) {
        const char* value =
            string_in(part.text, part.text_size, short_at(part.values[STRING] + 2 * i));
        if (value != nullptr) {
            const int end = static_cast<int>(value - part.text + std::strlen(value) + 1);
            if (end > e.names_at) e.names_at = end;
        }
    }
}

bool parse(size_t size) {
    entry = Entry{};
    if (size < 12) return false;
    const int magic = short_at(file);
    if (magic != LEGACY_MAGIC && magic != WIDE_NUMBERS_MAGIC) return false;
    Entry& e = entry;
    e.number_width = magic == WIDE_NUMBERS_MAGIC ? 4 : 2;
    const int names_size = short_at(file + 2);
    if (names_size < 0) return false;
    size_t at = 12 + static_cast<size_t>(names_size);
    if (!take_part(at, size, file + 4, 0, short_at(file + 10), e.predefined)) return false;
    parse_extended(at, size);
    e.loaded = true;
    return true;
}

bool read_entry(const char* path) {
    // Only a plain file is an entry: a FIFO or a device in its place is
    // never waited on.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    size_t size = 0;
    for (;;) {
        const ssize_t got = ::read(fd, file + size, sizeof file - size);
        if (got <= 0) break;
        size += static_cast<size_t>(got);
        if (size == sizeof file) break;
    }
    ::close(fd);
    return size < sizeof file && parse(size);
}

// Tries `directory`'s entry for `name`, filed under its first character or
// under that character in hexadecimal.
bool read_from(const char* directory, size_t length, const char* name) {
    if (length == 0 || length > 3000) return false;
    for (const char* form : {"%.*s/%c/%s", "%.*s/%02x/%s"}) {
        char path[4096];
        std::snprintf(path, sizeof path, form, static_cast<int>(length), directory,
                      static_cast<unsigned char>(name[0]), name);
        if (read_entry(path)) return true;
    }
    return false;
}

constexpr const char* SYSTEM_DIRECTORIES[] = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo", "/usr/lib/terminfo"};

bool read_from_system(const char* name) {
    for (const char* directory : SYSTEM_DIRECTORIES)
        if (read_from(directory, std::strlen(directory), name)) return true;
    return false;
}

// $TERMINFO or else ~/.terminfo, the list in $TERMINFO_DIRS (where an empty
// item stands for the system's directories), then the system's.
bool find(const char* name) {
    const char* own = std::getenv("TERMINFO");
    if (own != nullptr && *own != '\0') {
        if (read_from(own, std::strlen(own), name)) return true;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        char directory[4096];
        const int length = std::snprintf(directory, sizeof directory, "%s/.terminfo", home);
        if (length > 0 && read_from(directory, static_cast<size_t>(length), name)) return true;
    }
    if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr) {
        for (const char* item = list;; ++item) {
            const char* end = std::strchr(item, ':');
            const size_t length = end != nullptr ? static_cast<size_t>(end - item) : std::strlen(item);
            if (length == 0 ? read_from_system(name) : read_from(item, length, name)) return true;
            if (end == nullptr) break;
            item = end;
        }
    }
    return read_from_system(name);
}

// Where the value of capability `name` of `kind` lies in the loaded entry,
// and in which part; nullptr when the entry has none.
const uint8_t* value_of(int kind, const char* name, const Part*& part) {
    const Entry& e = entry;
    if (!e.loaded) return nullptr;
    const int width = width_of(kind);
    const int index = index_of(kind, name);
    part = &e.predefined;
    if (index >= 0)
        return index < part->counts[kind] ? part->values[kind] + width * index : nullptr;
    part = &e.extended;
    if (e.extended_names == nullptr) return nullptr;
    int first_name = 0;
    for (int before = BOOLEAN; before < kind; ++before) first_name += part->counts[before];
    for (int i = 0; i < part->counts[kind]; ++i) {
        const char* found = string_in(part->text + e.names_at, part->text_size - e.names_at,
                                      short_at(e.extended_names + 2 * (first_name + i)));
        if (found != nullptr && std::strcmp(found, name) == 0)
            return part->values[kind] + width * i;
    }
    return nullptr;
}

const char* find_string(const char* name) {
    const Part* part;
    const uint8_t* value = value_of(STRING, name, part);
    return value != nullptr ? string_in(part->text, part->text_size, short_at(value)) : nullptr;
}

// Removes the padding marks ("$<5>", "$<2*/>") from `text`, in place; its
// length then.
size_t unpad(char* text) {
    char* to = text;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            const char* close = std::strchr(at + 2, '>');
            if (close != nullptr) {
                at = close;
                continue;
            }
        }
        *to++ = *at;
    }
    *to = '\0';
    return static_cast<size_t>(to - text);
}

bool builtin_description = false;

}  // namespace

bool load(const char* term, int) {
    entry = Entry{};
    builtin_description = false;
    if (term == nullptr) term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || std::strchr(term, '/') != nullptr ||
        std::strcmp(term, ".") == 0 || std::strcmp(term, "..") == 0 || std::strlen(term) > 255)
        return false;
    if (!find(term)) return false;
    // A generic type or a printing terminal cannot show a screen.
    if (flag("gn") || flag("hc")) {
        entry = Entry{};
        return false;
    }
    return true;
}

void use_builtin() {
    entry = Entry{};
    builtin_description = true;
}

bool predefined(const char* name) { return name_index(PREDEFINED_NAMES, name) >= 0; }

std::string text(const char* name) {
    const char* found = builtin_description ? builtin::text(name) : find_string(name);
    // (The built-in strings have no padding.)
    std::string value = found != nullptr ? found : "";
    value.erase(unpad(value.data()));
    return value;
}

bool flag(const char* name) {
    if (builtin_description) return builtin::flag(name);
    const Part* part;
    const uint8_t* value = value_of(BOOLEAN, name, part);
    return value != nullptr && *value == 1;
}

int number(const char* name) {
    if (builtin_description) return builtin::number(name);
    if (!entry.loaded) return -1;
    // As the terminal library does, LINES and COLUMNS stand for the entry's
    // size.
    const bool lines = std::strcmp(name, "lines") == 0;
    if (lines || std::strcmp(name, "cols") == 0) {
        const char* given = std::getenv(lines ? "LINES" : "COLUMNS");
        const int value = given != nullptr ? std::atoi(given) : 0;
        if (value > 0) return value;
    }
    const Part* part;
    const uint8_t* at = value_of(NUMBER, name, part);
    const int value = at != nullptr ? number_at(at, entry.number_width) : -1;
    return value >= 0 ? value : -1;
}

// ---------------------------------------------------------------------------
// Parameterised strings: a stack machine over %-codes.

namespace {

constexpr int STACK_SIZE = 20;

struct Machine {
    int stack[STACK_SIZE];
    int depth = 0;
    void push(int value) {
        if (depth < STACK_SIZE) stack[depth++] = value;
    }
    int pop() { return depth > 0 ? stack[--depth] : 0; }
};

int static_variables[26];

// From just after a %t or %e, the position just after the %e or %; that
// ends its part at this level of nesting (%e only when `to_else`).
const char* skip_part(const char* at, bool to_else) {
    int level = 0;
    while (*at != '\0') {
        if (*at++ != '%' || *at == '\0') continue;
        const char code = *at++;
        if (code == '?') {
            ++level;
        } else if (code == ';') {
            if (level-- == 0) break;
        } else if (code == 'e' && to_else && level == 0) {
            break;
        }
    }
    return at;
}

// Arithmetic wraps around as the terminal's own would, rather than
// overflowing; a division by zero gives 0.
int wrapped(unsigned value) { return static_cast<int>(value); }

int binary(char code, int a, int b) {
    const unsigned ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
    switch (code) {
        case '+': return wrapped(ua + ub);
        case '-': return wrapped(ua - ub);
        case '*': return wrapped(ua * ub);
        case '/': return b == 0 ? 0 : (b == -1 ? wrapped(0u - ua) : a / b);
        case 'm': return b == 0 || b == -1 ? 0 : a % b;
        case '&': return a & b;
        case '|': return a | b;
        case '^': return a ^ b;
        case '=': return a == b;
        case '<': return a < b;
        case '>': return a > b;
        case 'A': return a && b;
        default: return a || b;  // 'O'
    }
}

bool is_one_of(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

std::string expand(const std::string& format, int first, int second) {
    int parameters[9] = {first, second};
    int variables[26] = {};
    Machine machine;
    // What a terminal is sent for one capability is short: longer output is
    // cut at the buffer's end.
    char out[512];
    size_t length = 0;
    auto put = [&out, &length](char c) {
        if (length < sizeof out - 1) out[length++] = c;
    };
    const char* at = format.c_str();
    while (*at != '\0') {
        const char c = *at++;
        if (c != '%') {
            put(c);
            continue;
        }
        if (*at == '\0') break;
        const char code = *at++;
        if (is_one_of(code, "+-*/m&|^=<>AO")) {
            const int b = machine.pop();
            const int a = machine.pop();
            machine.push(binary(code, a, b));
            continue;
        }
        switch (code) {
            case '%': put('%'); break;
            case 'c': {
                const int value = machine.pop();
                put(static_cast<char>(value == 0 ? 0x80 : value));
                break;
            }
            case 'p':
                if (*at >= '1' && *at <= '9') machine.push(parameters[*at++ - '1']);
                break;
            case 'P':
            case 'g':
                if (*at != '\0') {
                    const char name = *at++;
                    int* variable = name >= 'a' && name <= 'z'   ? &variables[name - 'a']
                                    : name >= 'A' && name <= 'Z' ? &static_variables[name - 'A']
                                                                 : nullptr;
                    if (variable == nullptr) break;
                    if (code == 'P')
                        *variable = machine.pop();
                    else
                        machine.push(*variable);
                }
                break;
            case '\'':
                if (at[0] != '\0' && at[1] != '\0') {
                    machine.push(static_cast<unsigned char>(at[0]));
                    at += 2;
                }
                break;
            case '{': {
                int value = 0;
                while (*at >= '0' && *at <= '9')
                    value = wrapped(static_cast<unsigned>(value) * 10u +
                                    static_cast<unsigned>(*at++ - '0'));
                if (*at == '}') ++at;
                machine.push(value);
                break;
            }
            case 'l': machine.pop(); machine.push(0); break;
            case '!':
            case '~': {
                const int value = machine.pop();
                machine.push(code == '!' ? !value : ~value);
                break;
            }
            case 'i':
                parameters[0] = wrapped(static_cast<unsigned>(parameters[0]) + 1u);
                parameters[1] = wrapped(static_cast<unsigned>(parameters[1]) + 1u);
                break;
            case 't':
                if (machine.pop() == 0) at = skip_part(at, true);
                break;
            case 'e': at = skip_part(at, false); break;
            default: {
                // %[[:]flags][width[.precision]][doxXs], printed as printf does;
                // anything else (%? and %; among them) does nothing.
                char printf_format[24] = "%";
                size_t format_length = 1;
                const char* from = at - 1;
                if (*from == ':') ++from;
                while (is_one_of(*from, "-+# ") && format_length < 6)
                    printf_format[format_length++] = *from++;
                while (((*from >= '0' && *from <= '9') || *from == '.') && format_length < 16)
                    printf_format[format_length++] = *from++;
                if (!is_one_of(*from, "doxXs")) break;
                const char conversion = *from;
                at = from + 1;
                const int value = machine.pop();
                if (conversion == 's') break;  // no string parameters here
                printf_format[format_length] = conversion;
                char printed[64];
                const int count = std::snprintf(printed, sizeof printed, printf_format, value);
                for (int i = 0; i < count && i < static_cast<int>(sizeof printed) - 1; ++i)
                    put(printed[i]);
                break;
            }
        }
    }
    out[length] = '\0';
    return std::string(out, unpad(out));
}

}  // namespace selfdoc::terminfo
