// The terminal's description, read from the compiled terminfo database:
// both the legacy format and the one with 32-bit numbers, with the extended
// (user-defined) capabilities, and the parameterised strings expanded here.
#include "platform/terminal/terminfo.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/builtin_terminal.h"

namespace selfdoc::terminfo {

namespace {

// The predefined capabilities in the order a compiled entry stores them.
constexpr char BOOLEAN_NAMES[] =
    "bw\0am\0xsb\0xhp\0xenl\0eo\0gn\0hc\0km\0hs\0in\0da\0db\0mir\0msgr\0os\0eslok\0xt\0hz\0"
    "ul\0xon\0nxon\0mc5i\0chts\0nrrmc\0npc\0ndscr\0ccc\0bce\0hls\0xhpa\0crxm\0daisy\0xvpa\0"
    "sam\0cpix\0lpix\0OTbs\0OTns\0OTnc\0OTMT\0OTNL\0OTpt\0OTxr\0";
constexpr int BOOLEAN_COUNT = 44;
constexpr char NUMBER_NAMES[] =
    "cols\0it\0lines\0lm\0xmc\0pb\0vt\0wsl\0nlab\0lh\0lw\0ma\0wnum\0colors\0pairs\0ncv\0"
    "bufsz\0spinv\0spinh\0maddr\0mjump\0mcs\0mls\0npins\0orc\0orl\0orhi\0orvi\0cps\0widcs\0"
    "btns\0bitwin\0bitype\0OTug\0OTdC\0OTdN\0OTdB\0OTdT\0OTkn\0";
constexpr int NUMBER_COUNT = 39;
constexpr char STRING_NAMES[] =
    "cbt\0bel\0cr\0csr\0tbc\0clear\0el\0ed\0hpa\0cmdch\0cup\0cud1\0home\0civis\0cub1\0mrcup\0"
    "cnorm\0cuf1\0ll\0cuu1\0cvvis\0dch1\0dl1\0dsl\0hd\0smacs\0blink\0bold\0smcup\0smdc\0dim\0"
    "smir\0invis\0prot\0rev\0smso\0smul\0ech\0rmacs\0sgr0\0rmcup\0rmdc\0rmir\0rmso\0rmul\0"
    "flash\0ff\0fsl\0is1\0is2\0is3\0if\0ich1\0il1\0ip\0kbs\0ktbc\0kclr\0kctab\0kdch1\0kdl1\0"
    "kcud1\0krmir\0kel\0ked\0kf0\0kf1\0kf10\0kf2\0kf3\0kf4\0kf5\0kf6\0kf7\0kf8\0kf9\0khome\0"
    "kich1\0kil1\0kcub1\0kll\0knp\0kpp\0kcuf1\0kind\0kri\0khts\0kcuu1\0rmkx\0smkx\0lf0\0lf1\0"
    "lf10\0lf2\0lf3\0lf4\0lf5\0lf6\0lf7\0lf8\0lf9\0rmm\0smm\0nel\0pad\0dch\0dl\0cud\0ich\0"
    "indn\0il\0cub\0cuf\0rin\0cuu\0pfkey\0pfloc\0pfx\0mc0\0mc4\0mc5\0rep\0rs1\0rs2\0rs3\0rf\0"
    "rc\0vpa\0sc\0ind\0ri\0sgr\0hts\0wind\0ht\0tsl\0uc\0hu\0iprog\0ka1\0ka3\0kb2\0kc1\0kc3\0"
    "mc5p\0rmp\0acsc\0pln\0kcbt\0smxon\0rmxon\0smam\0rmam\0xonc\0xoffc\0enacs\0smln\0rmln\0"
    "kbeg\0kcan\0kclo\0kcmd\0kcpy\0kcrt\0kend\0kent\0kext\0kfnd\0khlp\0kmrk\0kmsg\0kmov\0"
    "knxt\0kopn\0kopt\0kprv\0kprt\0krdo\0kref\0krfr\0krpl\0krst\0kres\0ksav\0kspd\0kund\0"
    "kBEG\0kCAN\0kCMD\0kCPY\0kCRT\0kDC\0kDL\0kslt\0kEND\0kEOL\0kEXT\0kFND\0kHLP\0kHOM\0kIC\0"
    "kLFT\0kMSG\0kMOV\0kNXT\0kOPT\0kPRV\0kPRT\0kRDO\0kRPL\0kRIT\0kRES\0kSAV\0kSPD\0kUND\0"
    "rfi\0kf11\0kf12\0kf13\0kf14\0kf15\0kf16\0kf17\0kf18\0kf19\0kf20\0kf21\0kf22\0kf23\0"
    "kf24\0kf25\0kf26\0kf27\0kf28\0kf29\0kf30\0kf31\0kf32\0kf33\0kf34\0kf35\0kf36\0kf37\0"
    "kf38\0kf39\0kf40\0kf41\0kf42\0kf43\0kf44\0kf45\0kf46\0kf47\0kf48\0kf49\0kf50\0kf51\0"
    "kf52\0kf53\0kf54\0kf55\0kf56\0kf57\0kf58\0kf59\0kf60\0kf61\0kf62\0kf63\0el1\0mgc\0smgl\0"
    "smgr\0fln\0sclk\0dclk\0rmclk\0cwin\0wingo\0hup\0dial\0qdial\0tone\0pulse\0hook\0pause\0"
    "wait\0u0\0u1\0u2\0u3\0u4\0u5\0u6\0u7\0u8\0u9\0op\0oc\0initc\0initp\0scp\0setf\0setb\0"
    "cpi\0lpi\0chr\0cvr\0defc\0swidm\0sdrfq\0sitm\0slm\0smicm\0snlq\0snrmq\0sshm\0ssubm\0"
    "ssupm\0sum\0rwidm\0ritm\0rlm\0rmicm\0rshm\0rsubm\0rsupm\0rum\0mhpa\0mcud1\0mcub1\0"
    "mcuf1\0mvpa\0mcuu1\0porder\0mcud\0mcub\0mcuf\0mcuu\0scs\0smgb\0smgbp\0smglp\0smgrp\0"
    "smgt\0smgtp\0sbim\0scsd\0rbim\0rcsd\0subcs\0supcs\0docr\0zerom\0csnm\0kmous\0minfo\0"
    "reqmp\0getm\0setaf\0setab\0pfxl\0devt\0csin\0s0ds\0s1ds\0s2ds\0s3ds\0smglr\0smgtb\0"
    "birep\0binel\0bicr\0colornm\0defbi\0endbi\0setcolor\0slines\0dispc\0smpch\0rmpch\0smsc\0"
    "rmsc\0pctrm\0scesc\0scesa\0ehhlm\0elhlm\0elohlm\0erhlm\0ethlm\0evhlm\0sgr1\0slength\0"
    "OTi2\0OTrs\0OTnl\0OTbc\0OTko\0OTma\0OTG2\0OTG3\0OTG1\0OTG4\0OTGR\0OTGL\0OTGU\0OTGD\0"
    "OTGH\0OTGV\0OTGC\0meml\0memu\0box1\0";
constexpr int STRING_COUNT = 414;

constexpr int LEGACY_MAGIC = 0432;
constexpr int WIDE_NUMBERS_MAGIC = 01036;  // numbers of 32 bits
constexpr size_t MOST_BYTES = 32768;       // the largest entry the format allows

struct Table {
    const uint8_t* values = nullptr;  // booleans, numbers or string offsets
    int count = 0;
};

// The loaded entry: views into `file`.
struct Entry {
    bool loaded = false;
    int number_width = 2;
    Table booleans, numbers, strings;
    const char* text = nullptr;  // the string table
    int text_size = 0;
    // The extended capabilities: their values, then their names (booleans,
    // numbers, strings) in their own string table.
    Table extended_booleans, extended_numbers, extended_strings;
    const uint8_t* extended_names = nullptr;
    const char* extended_text = nullptr;
    int extended_text_size = 0;
    int names_at = 0;  // where the names begin in the extended table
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

// The NUL-terminated string at `offset` of a table, nullptr when it is
// absent, cancelled or runs past the table.
const char* string_in(const char* text, int size, int offset) {
    if (offset < 0 || offset >= size) return nullptr;
    if (std::memchr(text + offset, '\0', static_cast<size_t>(size - offset)) == nullptr)
        return nullptr;
    return text + offset;
}

// The predefined names of one kind by a hash of their text, built at the
// first look-up: the viewer asks for a hundred or so while it starts. (All
// zeros until then, so that it takes no room in the file.)
struct NameIndex {
    static constexpr unsigned BUCKETS = 256;
    bool built;
    uint16_t heads[BUCKETS];  // 1 + the first name of each hash, 0 for none
    uint16_t next[STRING_COUNT];
    uint16_t offsets[STRING_COUNT];
};
NameIndex boolean_names, number_names, string_names;

unsigned name_hash(const char* name) {
    unsigned value = 0;
    for (; *name != '\0'; ++name) value = value * 31u + static_cast<unsigned char>(*name);
    return value % NameIndex::BUCKETS;
}

// The index of `name` among the `count` NUL-separated `names`, -1 when
// absent.
int index_of(NameIndex& index, const char* names, int count, const char* name) {
    if (!index.built) {
        size_t offset = 0;
        for (int i = 0; i < count; ++i) {
            index.offsets[i] = static_cast<uint16_t>(offset);
            uint16_t& head = index.heads[name_hash(names + offset)];
            index.next[i] = head;
            head = static_cast<uint16_t>(i + 1);
            offset += std::strlen(names + offset) + 1;
        }
        index.built = true;
    }
    for (int at = index.heads[name_hash(name)]; at != 0; at = index.next[at - 1])
        if (std::strcmp(names + index.offsets[at - 1], name) == 0) return at - 1;
    return -1;
}

// Lays `count` items of `width` bytes out at `at`; false past `size`.
bool take(size_t& at, size_t size, int count, int width, Table& table) {
    if (count < 0 || at > size) return false;
    table.values = file + at;
    table.count = count;
    at += static_cast<size_t>(count) * static_cast<size_t>(width);
    return at <= size;
}

void parse_extended(size_t at, size_t size) {
    at += at & 1;
    if (size < at + 10) return;
    const uint8_t* header = file + at;
    // (The fourth count, of the table's items, leaves out absent strings.)
    const int booleans = short_at(header), numbers = short_at(header + 2),
              strings = short_at(header + 4), text_size = short_at(header + 8);
    if (booleans < 0 || numbers < 0 || strings < 0 || text_size < 0) return;
    at += 10;
    Entry& e = entry;
    Table names;
    const bool fits = [&] {
        if (!take(at, size, booleans, 1, e.extended_booleans)) return false;
        at += at & 1;
        return take(at, size, numbers, e.number_width, e.extended_numbers) &&
               take(at, size, strings, 2, e.extended_strings) &&
               take(at, size, booleans + numbers + strings, 2, names) &&
               at + static_cast<size_t>(text_size) <= size;
    }();
    if (!fits) {
        e.extended_booleans = e.extended_numbers = e.extended_strings = Table{};
        return;
    }
    e.extended_names = names.values;
    e.extended_text = reinterpret_cast<const char*>(file + at);
    e.extended_text_size = text_size;
    // The names follow the last of the strings' values.
    for (int i = 0; i < strings; ++i) {
        const char* value =
            string_in(e.extended_text, text_size, short_at(e.extended_strings.values + 2 * i));
        if (value != nullptr) {
            const int end = static_cast<int>(value - e.extended_text + std::strlen(value) + 1);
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
    const int names_size = short_at(file + 2), text_size = short_at(file + 10);
    if (names_size < 0 || text_size < 0) return false;
    size_t at = 12 + static_cast<size_t>(names_size);
    if (!take(at, size, short_at(file + 4), 1, e.booleans)) return false;
    at += at & 1;
    if (!take(at, size, short_at(file + 6), e.number_width, e.numbers) ||
        !take(at, size, short_at(file + 8), 2, e.strings) ||
        at + static_cast<size_t>(text_size) > size)
        return false;
    e.text = reinterpret_cast<const char*>(file + at);
    e.text_size = text_size;
    parse_extended(at + static_cast<size_t>(text_size), size);
    e.loaded = true;
    return true;
}

bool read_entry(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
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
    char path[4096];
    std::snprintf(path, sizeof path, "%.*s/%c/%s", static_cast<int>(length), directory, name[0],
                  name);
    if (read_entry(path)) return true;
    std::snprintf(path, sizeof path, "%.*s/%02x/%s", static_cast<int>(length), directory,
                  static_cast<unsigned char>(name[0]), name);
    return read_entry(path);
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

// An extended capability's index among those of its kind, -1 when absent.
int extended_index(int first_name, const Table& kind, const char* name) {
    const Entry& e = entry;
    if (e.extended_names == nullptr) return -1;
    for (int i = 0; i < kind.count; ++i) {
        const char* found = string_in(e.extended_text + e.names_at, e.extended_text_size - e.names_at,
                                      short_at(e.extended_names + 2 * (first_name + i)));
        if (found != nullptr && std::strcmp(found, name) == 0) return i;
    }
    return -1;
}

const char* find_string(const char* name) {
    const Entry& e = entry;
    if (!e.loaded) return nullptr;
    const int index = index_of(string_names, STRING_NAMES, STRING_COUNT, name);
    if (index >= 0)
        return index < e.strings.count
                   ? string_in(e.text, e.text_size, short_at(e.strings.values + 2 * index))
                   : nullptr;
    const int first_name = e.extended_booleans.count + e.extended_numbers.count;
    const int extended = extended_index(first_name, e.extended_strings, name);
    return extended >= 0 ? string_in(e.extended_text, e.extended_text_size,
                                     short_at(e.extended_strings.values + 2 * extended))
                         : nullptr;
}

std::string unpadded(const char* text) {
    std::string plain;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<') {
            const char* close = at + 2;
            while (*close != '\0' && *close != '>') ++close;
            if (*close == '>') {
                at = close;
                continue;
            }
        }
        plain += *at;
    }
    return plain;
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

std::string text(const char* name) {
    if (builtin_description) {
        const char* value = builtin::text(name);
        return value != nullptr ? value : "";
    }
    const char* value = find_string(name);
    return value != nullptr ? unpadded(value) : std::string();
}

bool flag(const char* name) {
    if (builtin_description) return builtin::flag(name);
    const Entry& e = entry;
    if (!e.loaded) return false;
    const int index = index_of(boolean_names, BOOLEAN_NAMES, BOOLEAN_COUNT, name);
    if (index >= 0) return index < e.booleans.count && e.booleans.values[index] == 1;
    const int extended = extended_index(0, e.extended_booleans, name);
    return extended >= 0 && e.extended_booleans.values[extended] == 1;
}

int number(const char* name) {
    if (builtin_description) return builtin::number(name);
    const Entry& e = entry;
    if (!e.loaded) return -1;
    // As the terminal library does, LINES and COLUMNS stand for the entry's
    // size.
    const bool lines = std::strcmp(name, "lines") == 0;
    if (lines || std::strcmp(name, "cols") == 0) {
        const char* given = std::getenv(lines ? "LINES" : "COLUMNS");
        const int value = given != nullptr ? std::atoi(given) : 0;
        if (value > 0) return value;
    }
    int value = -1;
    const int index = index_of(number_names, NUMBER_NAMES, NUMBER_COUNT, name);
    if (index >= 0) {
        if (index < e.numbers.count)
            value = number_at(e.numbers.values + e.number_width * index, e.number_width);
    } else {
        const int extended = extended_index(e.extended_booleans.count, e.extended_numbers, name);
        if (extended >= 0)
            value = number_at(e.extended_numbers.values + e.number_width * extended, e.number_width);
    }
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
size_t skip_part(const std::string& format, size_t at, bool to_else) {
    int level = 0;
    while (at < format.size()) {
        if (format[at++] != '%' || at >= format.size()) continue;
        const char code = format[at++];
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

}  // namespace

std::string expand(const std::string& format, int first, int second) {
    if (format.empty()) return {};
    int parameters[9] = {first, second};
    int variables[26] = {};
    Machine machine;
    std::string out;
    size_t at = 0;
    const size_t size = format.size();
    while (at < size) {
        const char c = format[at++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (at >= size) break;
        const char code = format[at++];
        switch (code) {
            case '%': out += '%'; break;
            case 'c': {
                const int value = machine.pop();
                out += static_cast<char>(value == 0 ? 0x80 : value);
                break;
            }
            case 'p':
                if (at < size && format[at] >= '1' && format[at] <= '9')
                    machine.push(parameters[format[at++] - '1']);
                break;
            case 'P':
            case 'g':
                if (at < size) {
                    const char name = format[at++];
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
                if (at + 1 < size) {
                    machine.push(static_cast<unsigned char>(format[at]));
                    at += 2;
                }
                break;
            case '{': {
                int value = 0;
                while (at < size && format[at] >= '0' && format[at] <= '9')
                    value = wrapped(static_cast<unsigned>(value) * 10u +
                                    static_cast<unsigned>(format[at++] - '0'));
                if (at < size && format[at] == '}') ++at;
                machine.push(value);
                break;
            }
            case 'l': machine.pop(); machine.push(0); break;
            case '!': machine.push(!machine.pop()); break;
            case '~': machine.push(~machine.pop()); break;
            case 'i':
                parameters[0] = wrapped(static_cast<unsigned>(parameters[0]) + 1u);
                parameters[1] = wrapped(static_cast<unsigned>(parameters[1]) + 1u);
                break;
            case '?':
            case ';': break;
            case 't':
                if (machine.pop() == 0) at = skip_part(format, at, true);
                break;
            case 'e': at = skip_part(format, at, false); break;
            case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
            case '=': case '<': case '>': case 'A': case 'O': {
                const int b = machine.pop();
                const int a = machine.pop();
                machine.push(binary(code, a, b));
                break;
            }
            default: {
                // %[[:]flags][width[.precision]][doxXs], printed as printf does.
                char spec[24] = "%";
                size_t length = 1;
                size_t from = at - 1;
                if (format[from] == ':') ++from;
                while (from < size && std::strchr("-+# ", format[from]) != nullptr && length < 6)
                    spec[length++] = format[from++];
                while (from < size && ((format[from] >= '0' && format[from] <= '9') ||
                                       format[from] == '.') &&
                       length < 16)
                    spec[length++] = format[from++];
                if (from >= size || std::strchr("doxXs", format[from]) == nullptr) break;
                const char conversion = format[from];
                at = from + 1;
                const int value = machine.pop();
                if (conversion == 's') break;  // no string parameters here
                if (conversion == 'd' && length == 1 && value >= 0) {
                    // The commonest case, without the C library's printf.
                    char digits[12];
                    int count = 0;
                    unsigned rest = static_cast<unsigned>(value);
                    do digits[count++] = static_cast<char>('0' + rest % 10);
                    while ((rest /= 10) != 0);
                    while (count > 0) out += digits[--count];
                    break;
                }
                spec[length++] = conversion;
                spec[length] = '\0';
                char printed[64];
                const int count = std::snprintf(printed, sizeof printed, spec, value);
                if (count > 0) out.append(printed, static_cast<size_t>(count) < sizeof printed
                                                       ? static_cast<size_t>(count)
                                                       : sizeof printed - 1);
                break;
            }
        }
    }
    return out.find("$<") == std::string::npos ? out : unpadded(out.c_str());
}

}  // namespace selfdoc::terminfo
