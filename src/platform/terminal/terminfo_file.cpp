/*
 * Finds a terminal's compiled description, decodes it and expands its parameterised strings.
 * read_description tries the directories in order and passes each entry it can read to
 * Description::parse, which checks the string offsets before it replaces the object's contents.
 * The lookups then go by name: a name in the fixed tables is read at its place in the standard
 * sections, and any other is searched for among the extended capabilities. fill_parameters uses
 * none of that state; it runs the % codes of one string on a stack that lives for a single call.
 */
#include "platform/terminal/terminfo_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace selfdoc::terminfo {

namespace {

constexpr int MAGIC_16 = 0432;   // numbers of 16 bits
constexpr int MAGIC_32 = 01036;  // numbers of 32 bits
// Marks both a missing number and a string offset with nothing behind it. It is negative, so it
// can never be mistaken for a real offset.
constexpr int ABSENT = -1;
constexpr size_t LARGEST_ENTRY = 65536;

// The standard capabilities the terminal layer asks for, at their places in
// a compiled entry's boolean, number and string sections.
struct Standard {
    const char* name;
    // The place is fixed by the compiled format, not by the order of the tables below, so a wrong
    // index silently reads a different capability.
    int index;
};
constexpr Standard FLAGS[] = {{"bw", 0}, {"am", 1}, {"xenl", 4}, {"gn", 6}, {"hc", 7}, {"bce", 28}};
constexpr Standard NUMBERS[] = {{"cols", 0}, {"lines", 2}, {"colors", 13}, {"pairs", 14}};
constexpr Standard STRINGS[] = {
    {"bel", 1},     {"cr", 2},      {"csr", 3},     {"clear", 5},   {"el", 6},
    {"hpa", 8},     {"cup", 10},    {"cud1", 11},   {"civis", 13},  {"cnorm", 16},
    {"blink", 26},  {"bold", 27},   {"smcup", 28},  {"rev", 34},    {"sgr0", 39},
    {"rmcup", 40},  {"kdch1", 59},  {"kcud1", 61},  {"kf1", 66},    {"kf10", 67},
    {"kf2", 68},    {"kf3", 69},    {"kf4", 70},    {"kf5", 71},    {"kf6", 72},
    {"kf7", 73},    {"kf8", 74},    {"kf9", 75},    {"khome", 76},  {"kich1", 77},
    {"kcub1", 79},  {"knp", 81},    {"kpp", 82},    {"kcuf1", 83},  {"kcuu1", 87},
    {"rmkx", 88},   {"smkx", 89},   {"cud", 107},   {"indn", 109},  {"cuf", 112},
    {"rin", 113},   {"vpa", 127},   {"ind", 129},   {"ri", 130},    {"ka1", 139},
    {"ka3", 140},   {"kb2", 141},   {"kc1", 142},   {"kc3", 143},   {"kcbt", 148},
    {"smam", 151},  {"rmam", 152},  {"kend", 164},  {"kent", 165},  {"kf11", 216},
    {"kf12", 217},  {"setaf", 359}, {"setab", 360}};

template <size_t N>
int index_of(const Standard (&table)[N], const char* name) {
    // The tables are searched from front to back, so their rows may stand in any order. The
    // callers take -1 to mean that the name must be looked up among the extended capabilities.
    for (const Standard& entry : table)
        if (std::strcmp(entry.name, name) == 0) return entry.index;
    return -1;
}

// Reads the little-endian fields of an entry, refusing to pass its end.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // The cast to int16_t restores the sign: the bytes FF FF give -1, not 65535, which is how
    // absent numbers and offsets come out negative. On failure neither the value nor the position
    // changes.
    bool short_at(int& value) {
        if (at_ + 2 > size_) return false;
        value = static_cast<int16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
        at_ += 2;
        return true;
    }
    bool int_at(int& value) {
        if (at_ + 4 > size_) return false;
        // Each byte is widened to unsigned before the shift, because a byte of 0x80 or more
        // shifted left by 24 does not fit a signed int.
        value = static_cast<int32_t>(static_cast<uint32_t>(bytes_[at_]) |
                                     static_cast<uint32_t>(bytes_[at_ + 1]) << 8 |
                                     static_cast<uint32_t>(bytes_[at_ + 2]) << 16 |
                                     static_cast<uint32_t>(bytes_[at_ + 3]) << 24);
        at_ += 4;
        return true;
    }
    bool number_at(bool wide, int& value) { return wide ? int_at(value) : short_at(value); }
    bool bytes(size_t count, const uint8_t*& start) {
        // The subtraction cannot wrap because at_ never passes size_; adding count to at_ instead
        // could overflow for a huge count.
        if (count > size_ - at_) return false;
        start = bytes_ + at_;
        at_ += count;
        return true;
    }
    // Numbers and offsets start at even positions counted from the start of the entry. At the very
    // end there is no filler byte to skip, and stepping over it would break the rule that at_
    // stays within size_.
    void align() {
        if (at_ % 2 != 0 && at_ < size_) ++at_;
    }
    bool at_end() const { return at_ >= size_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

// A string offset that points inside a table of `size` bytes at a string
// ended there, else ABSENT (absent, cancelled or damaged).
int checked_offset(int offset, const std::vector<char>& table) {
    if (offset < 0 || static_cast<size_t>(offset) >= table.size()) return ABSENT;
    // An offset within the table is not enough: a zero byte must follow it, since the lookups hand
    // out a plain C string that starts there.
    return std::memchr(table.data() + offset, '\0', table.size() - static_cast<size_t>(offset)) !=
                   nullptr
               ? offset
               : ABSENT;
}

}  // namespace

// Clears the object first and fills a separate one, which is moved in only at the end. A false
// return therefore leaves an empty description, not the previous one or a half-read one.
bool Description::parse(const uint8_t* bytes, size_t size) {
    *this = Description();
    Reader in(bytes, size);
    int magic = 0, name_size = 0, flag_count = 0, number_count = 0, string_count = 0,
        table_size = 0;
    if (!in.short_at(magic) || (magic != MAGIC_16 && magic != MAGIC_32)) return false;
    // Only the numbers grow to 32 bits in the wide format; the counts and string offsets are 16
    // bits in both.
    const bool wide = magic == MAGIC_32;
    if (!in.short_at(name_size) || !in.short_at(flag_count) || !in.short_at(number_count) ||
        !in.short_at(string_count) || !in.short_at(table_size))
        return false;
    // The counts are read as signed values, so a damaged field can be negative. It has to be
    // refused before the casts to size_t below turn it into a huge length.
    if (name_size < 0 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0)
        return false;

    Description parsed;
    const uint8_t* names = nullptr;
    const uint8_t* flags = nullptr;
    if (!in.bytes(static_cast<size_t>(name_size), names) ||
        !in.bytes(static_cast<size_t>(flag_count), flags))
        return false;
    parsed.flags_.assign(flags, flags + flag_count);
    // For example, the 12-byte header, 5 bytes of names and 30 flags end at byte 47, so one filler
    // byte is skipped and the numbers start at 48.
    in.align();
    for (int i = 0; i < number_count; ++i) {
        int value = 0;
        if (!in.number_at(wide, value)) return false;
        // Every negative number becomes ABSENT, so an absent and a cancelled number look the same
        // to callers.
        parsed.numbers_.push_back(value < 0 ? ABSENT : value);
    }
    for (int i = 0; i < string_count; ++i) {
        int offset = 0;
        if (!in.short_at(offset)) return false;
        parsed.strings_.push_back(offset);
    }
    const uint8_t* table = nullptr;
    if (!in.bytes(static_cast<size_t>(table_size), table)) return false;
    parsed.table_.assign(table, table + table_size);
    // The offsets come before the table they point into, so they can be checked only now. A bad
    // one makes just that capability absent and does not reject the entry.
    for (int& offset : parsed.strings_) offset = checked_offset(offset, parsed.table_);

    // The extended part: its flags, numbers and strings, then a table of
    // the strings' values followed by every extended capability's name.
    in.align();
    // An entry that ends here is complete and simply has no extended capabilities.
    if (!in.at_end()) {
        int ext_flags = 0, ext_numbers = 0, ext_strings = 0, items = 0, ext_table_size = 0;
        if (!in.short_at(ext_flags) || !in.short_at(ext_numbers) || !in.short_at(ext_strings) ||
            !in.short_at(items) || !in.short_at(ext_table_size))
            return false;
        if (ext_flags < 0 || ext_numbers < 0 || ext_strings < 0 || ext_table_size < 0)
            return false;
        const uint8_t* values = nullptr;
        if (!in.bytes(static_cast<size_t>(ext_flags), values)) return false;
        // The names are not known yet. Flags, numbers and strings are appended in this order
        // because the name offsets are stored in the same order and are matched by position
        // further down.
        for (int i = 0; i < ext_flags; ++i) parsed.extended_.push_back({{}, 'b', values[i]});
        // The extended flags can be odd in number too, so the position has to be made even again.
        in.align();
        for (int i = 0; i < ext_numbers; ++i) {
            int value = 0;
            if (!in.number_at(wide, value)) return false;
            parsed.extended_.push_back({{}, 'n', value < 0 ? ABSENT : value});
        }
        for (int i = 0; i < ext_strings; ++i) {
            int offset = 0;
            if (!in.short_at(offset)) return false;
            parsed.extended_.push_back({{}, 's', offset});
        }
        // One name offset for each extended capability, whatever its kind.
        std::vector<int> name_offsets(parsed.extended_.size());
        for (int& offset : name_offsets)
            if (!in.short_at(offset)) return false;
        const uint8_t* ext_table = nullptr;
        if (!in.bytes(static_cast<size_t>(ext_table_size), ext_table)) return false;
        parsed.extended_table_.assign(ext_table, ext_table + ext_table_size);

        // The names follow the values that are there, one after the other.
        size_t names_start = 0;
        // Finds the end of the last value. With the values "ab" at 0 and "c" at 3, each ended by a
        // zero byte, the ends are 3 and 5, so the names start at 5. Absent values take no room and
        // are passed over.
        for (Extended& capability : parsed.extended_) {
            if (capability.kind != 's' || capability.value < 0) continue;
            capability.value = checked_offset(capability.value, parsed.extended_table_);
            if (capability.value == ABSENT) continue;
            const size_t end = static_cast<size_t>(capability.value) +
                               std::strlen(parsed.extended_table_.data() + capability.value) + 1;
            if (end > names_start) names_start = end;
        }
        if (names_start > parsed.extended_table_.size()) return false;
        // Name offsets count from the first name, not from the start of the whole table. With its
        // own copy of that part, checked_offset can measure them directly.
        const std::vector<char> name_table(parsed.extended_table_.begin() +
                                               static_cast<long>(names_start),
                                           parsed.extended_table_.end());
        for (size_t i = 0; i < parsed.extended_.size(); ++i) {
            const int offset = checked_offset(name_offsets[i], name_table);
            // Unlike a bad value, a bad name rejects the whole entry.
            if (offset == ABSENT) return false;
            parsed.extended_[i].name = name_table.data() + offset;
        }
    }
    *this = std::move(parsed);
    return true;
}

// The result points into this object's own tables, so it must not be used after the next parse or
// after the object is gone. Null means that the terminal lacks the capability.
const char* Description::string(const char* name) const {
    const int index = index_of(STRINGS, name);
    // A name from the fixed table is settled here even when it is absent; it never falls through
    // to an extended capability of the same name. An entry may also hold fewer strings than the
    // index asks for, hence the size check.
    if (index >= 0) {
        if (static_cast<size_t>(index) >= strings_.size() || strings_[index] < 0) return nullptr;
        return table_.data() + strings_[index];
    }
    for (const Extended& capability : extended_)
        if (capability.kind == 's' && capability.name == name)
            return capability.value < 0 ? nullptr : extended_table_.data() + capability.value;
    return nullptr;
}

bool Description::flag(const char* name) const {
    const int index = index_of(FLAGS, name);
    // Only the value 1 counts as set, so other marks in the flag byte read as false, as does a
    // flag beyond the end of a short section.
    if (index >= 0) return static_cast<size_t>(index) < flags_.size() && flags_[index] == 1;
    for (const Extended& capability : extended_)
        if (capability.kind == 'b' && capability.name == name) return capability.value == 1;
    return false;
}

int Description::number(const char* name) const {
    const int index = index_of(NUMBERS, name);
    if (index >= 0)
        return static_cast<size_t>(index) < numbers_.size() ? numbers_[index] : ABSENT;
    for (const Extended& capability : extended_)
        if (capability.kind == 'n' && capability.name == name) return capability.value;
    return ABSENT;
}

// ---------------------------------------------------------------------------
// Parameters

namespace {

// Operand stack for the % codes. A push onto a full stack is dropped and a pop from an empty one
// gives 0, so a malformed string yields odd output but no error.
class Stack {
public:
    void push(int value) {
        if (depth_ < SIZE) values_[depth_++] = value;
    }
    int pop() { return depth_ > 0 ? values_[--depth_] : 0; }

private:
    static constexpr int SIZE = 20;
    int values_[SIZE] = {};
    int depth_ = 0;
};

// Skips from `at` (just past a %t that was false, or a %e reached from
// the then-part) to the part that runs next: past the matching %e when
// `to_else`, else past the matching %;.
size_t skip_condition(const std::string& format, size_t at, bool to_else) {
    // Counts the conditions opened inside the skipped part, so that their %e and %; are not taken
    // for those of the outer one.
    int depth = 0;
    while (at + 1 < format.size()) {
        if (format[at] != '%') {
            ++at;
            continue;
        }
        const char code = format[at + 1];
        // Both bytes are consumed together, so the second % of "%%" cannot begin a code: in "%%;"
        // the semicolon is plain text and closes nothing.
        at += 2;
        if (code == '?') {
            ++depth;
        } else if (code == ';') {
            // This also ends a search for %e: a condition without an else-part continues after its
            // %;.
            if (depth == 0) return at;
            --depth;
        } else if (code == 'e' && depth == 0 && to_else) {
            return at;
        }
    }
    // An unclosed condition swallows the rest of the string.
    return format.size();
}

// Reads %[[:]flags][width[.precision]][doxX] from `at` (the byte after the
// %) and appends the value it pops off `stack` so formatted, as printf
// would; returns the place after the conversion, or 0 (and pops nothing)
// when there is none there. Widths and
// precisions above MAX_FIELD are taken as MAX_FIELD.
constexpr int MAX_FIELD = 60;

size_t formatted(const std::string& format, size_t at, Stack& stack, std::string& out) {
    // The colon lets a flag follow that would otherwise be an operator: "%-" subtracts, while
    // "%:-5d" aligns to the left.
    if (at < format.size() && format[at] == ':') ++at;
    bool left = false, plus = false, space = false, alternate = false, zeros = false;
    for (; at < format.size(); ++at) {
        const char flag = format[at];
        if (flag == '-') left = true;
        else if (flag == '+') plus = true;
        else if (flag == ' ') space = true;
        else if (flag == '#') alternate = true;
        else if (flag == '0') zeros = true;
        else break;
    }
    // The limit is applied at every digit, so a long run of digits cannot overflow: "705" goes 7,
    // 60, 60.
    const auto field = [&](int& number) {
        number = 0;
        while (at < format.size() && format[at] >= '0' && format[at] <= '9')
            number = std::min(number * 10 + (format[at++] - '0'), MAX_FIELD);
    };
    // A precision of -1 means that none was given, which differs from 0: a lone "." sets 0, and
    // then the value 0 prints no digits.
    int width = 0, precision = -1;
    field(width);
    if (at < format.size() && format[at] == '.') {
        ++at;
        field(precision);
    }
    // strchr also finds the terminating zero of its list, so a zero byte in the format has to be
    // excluded separately. Returning 0 is unambiguous because a place after a conversion is always
    // greater.
    if (at >= format.size() || std::strchr("doxX", format[at]) == nullptr || format[at] == '\0')
        return 0;
    const char conversion = format[at++];
    const int value = stack.pop();

    const bool is_signed = conversion == 'd';
    const bool negative = is_signed && value < 0;
    unsigned magnitude = static_cast<unsigned>(value);
    // Negating as unsigned also works for INT_MIN, whose magnitude does not fit an int.
    if (negative) magnitude = 0u - magnitude;
    const unsigned base = conversion == 'o' ? 8 : conversion == 'd' ? 10 : 16;
    const char* digit_chars = conversion == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string digits;
    for (unsigned rest = magnitude; rest != 0; rest /= base) digits.insert(digits.begin(), digit_chars[rest % base]);
    if (precision < 0 && digits.empty()) digits = "0";
    if (static_cast<int>(digits.size()) < precision)
        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
    std::string prefix;
    if (is_signed) prefix = negative ? "-" : plus ? "+" : space ? " " : "";
    if (alternate && conversion == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
    if (alternate && base == 16 && magnitude != 0) prefix = conversion == 'X' ? "0X" : "0x";

    const int length = static_cast<int>(prefix.size() + digits.size());
    const size_t padding = width > length ? static_cast<size_t>(width - length) : 0;
    if (left) {
        out += prefix + digits;
        out.append(padding, ' ');
    } else if (zeros && precision < 0) {
        out += prefix;
        out.append(padding, '0');
        out += digits;
    } else {
        out.append(padding, ' ');
        out += prefix + digits;
    }
    return at;
}

}  // namespace

// Plain bytes are copied and % codes are run from left to right. With 4 and 9, "[%i%p1%d;%p2%dH"
// raises both parameters, then pushes and prints 5 and 10, giving "[5;10H". Padding marks are not
// handled here and pass through as text.
std::string fill_parameters(const std::string& format, int first, int second) {
    int parameters[9] = {first, second};
    // Slots 0 to 25 belong to a to z and 26 to 51 to A to Z. All of them start at 0 on every call,
    // so nothing stored with %P carries over to the next string.
    int variables[52] = {};
    Stack stack;
    std::string out;
    size_t at = 0;
    while (at < format.size()) {
        const char c = format[at++];
        // A lone % at the end of the string has no code after it and is copied as it is.
        if (c != '%' || at >= format.size()) {
            out += c;
            continue;
        }
        const char code = format[at++];
        switch (code) {
            case '%': out += '%'; break;
            case 'c': out += static_cast<char>(stack.pop()); break;
            // Parameters are integers only, so %s prints the decimal value.
            case 's': out += std::to_string(stack.pop()); break;
            case 'p':
                if (at < format.size() && format[at] >= '1' && format[at] <= '9')
                    stack.push(parameters[format[at++] - '1']);
                break;
            case 'P':
            case 'g':
                if (at < format.size()) {
                    const char v = format[at++];
                    const int slot = v >= 'a' && v <= 'z'   ? v - 'a'
                                     : v >= 'A' && v <= 'Z' ? 26 + v - 'A'
                                                            : -1;
                    if (slot >= 0 && code == 'P') variables[slot] = stack.pop();
                    if (slot >= 0 && code == 'g') stack.push(variables[slot]);
                }
                break;
            case '\'':
                // The byte is pushed as 0 to 255; as a plain char, one above 127 could become
                // negative.
                if (at < format.size()) stack.push(static_cast<unsigned char>(format[at++]));
                if (at < format.size() && format[at] == '\'') ++at;
                break;
            case '{': {
                unsigned value = 0;
                while (at < format.size() && format[at] >= '0' && format[at] <= '9')
                    value = value * 10 + static_cast<unsigned>(format[at++] - '0');
                if (at < format.size() && format[at] == '}') ++at;
                stack.push(static_cast<int>(value));
                break;
            }
            // Pushes the length of the value's decimal text: 120 gives 3, and a minus sign counts
            // as well.
            case 'l': stack.push(static_cast<int>(std::to_string(stack.pop()).size())); break;
            case 'i':
                // This changes the parameters themselves, not the stack, so it affects only the %p
                // codes that come after it.
                for (int p = 0; p < 2; ++p)
                    parameters[p] = static_cast<int>(static_cast<unsigned>(parameters[p]) + 1);
                break;
            case '+': case '-': case '*': case '/': case 'm': case '&': case '|': case '^':
            case '=': case '<': case '>': case 'A': case 'O': {
                // The right operand was pushed last and so comes off first: "%p1%{8}%-" with 12
                // gives 12 - 8 = 4.
                const int b = stack.pop();
                const int a = stack.pop();
                const unsigned ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
                // Sums and products wrap around; a division by 0 gives 0.
                const bool divides = b != 0 && !(a == INT_MIN && b == -1);
                int value = 0;
                switch (code) {
                    case '+': value = static_cast<int>(ua + ub); break;
                    case '-': value = static_cast<int>(ua - ub); break;
                    case '*': value = static_cast<int>(ua * ub); break;
                    case '/': value = divides ? a / b : (b == -1 ? a : 0); break;
                    case 'm': value = divides ? a % b : 0; break;
                    case '&': value = a & b; break;
                    case '|': value = a | b; break;
                    case '^': value = a ^ b; break;
                    case '=': value = a == b; break;
                    case '<': value = a < b; break;
                    case '>': value = a > b; break;
                    case 'A': value = a && b; break;
                    case 'O': value = a || b; break;
                }
                stack.push(value);
                break;
            }
            case '!': stack.push(!stack.pop()); break;
            case '~': stack.push(~stack.pop()); break;
            // These only mark the bounds of a condition for skip_condition and do nothing when
            // run.
            case '?': case ';': break;
            case 't':
                // In "%?%p1%{8}%<%t3%p1%d%e9%;" the value 3 passes the test and prints "33"; 9
                // fails it, so the text resumes after %e and prints "9".
                if (stack.pop() == 0) at = skip_condition(format, at, true);
                break;
            // Reached only when the then-part has run to its end, since a failed %t lands behind
            // its %e. Skipping to %; also passes over the later branches of an else-if chain.
            case 'e': at = skip_condition(format, at, false); break;
            default: {
                // The code itself may be a flag, a digit or the conversion letter, so formatting
                // starts again from that byte.
                const size_t end = formatted(format, at - 1, stack, out);
                if (end == 0) {
                    // Not a conversion: kept as it is.
                    out += '%';
                    out += code;
                } else {
                    at = end;
                }
                break;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The database

namespace {

bool read_entry(const std::string& directory, const char* name, Description& description) {
    // An empty directory would turn the path into one from the root.
    if (directory.empty()) return false;
    // Entries are filed under their first character, so "xterm" is looked up as "x/xterm".
    const std::string path = directory + "/" + name[0] + "/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    std::vector<uint8_t> bytes(LARGEST_ENTRY);
    size_t size = 0;
    ssize_t got = 0;
    // One read may return less than was asked for, so this repeats until the end of the file or a
    // full buffer. An error leaves got negative, and the entry is then refused even if some bytes
    // had arrived.
    while (size < bytes.size() && (got = read(fd, bytes.data() + size, bytes.size() - size)) > 0)
        size += static_cast<size_t>(got);
    close(fd);
    return got >= 0 && description.parse(bytes.data(), size);
}

constexpr const char* SYSTEM_DIRECTORIES[] = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo"};

}  // namespace

// The first entry that parses wins, and a damaged one does not stop the search. After a false
// return the description may have been emptied by a failed parse.
bool read_description(const char* name, Description& description) {
    // The name becomes the last part of a path, so it must be a single ordinary file name.
    if (name == nullptr || *name == '\0' || std::strchr(name, '/') != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    if (const char* own = std::getenv("TERMINFO"); own != nullptr && read_entry(own, name, description))
        return true;
    if (const char* home = std::getenv("HOME");
        home != nullptr && *home != '\0' && read_entry(std::string(home) + "/.terminfo", name, description))
        return true;
    if (const char* dirs = std::getenv("TERMINFO_DIRS"); dirs != nullptr) {
        std::string list = dirs;
        size_t start = 0;
        // The comparison includes the end of the list, so a trailing colon yields a last, empty
        // entry: "/a:" gives "/a" and then "". An empty variable likewise counts as one empty
        // entry.
        while (start <= list.size()) {
            size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            const std::string directory = list.substr(start, colon - start);
            // An empty entry stands for the system's databases.
            if (directory.empty()) {
                for (const char* system : SYSTEM_DIRECTORIES)
                    if (read_entry(system, name, description)) return true;
            } else if (read_entry(directory, name, description)) {
                return true;
            }
            start = colon + 1;
        }
    }
    // The system's directories are tried last in any case, even when $TERMINFO_DIRS is set and
    // does not mention them.
    for (const char* system : SYSTEM_DIRECTORIES)
        if (read_entry(system, name, description)) return true;
    return false;
}

}  // namespace selfdoc::terminfo
