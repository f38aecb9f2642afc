// The little of a C and C++ runtime that the viewer uses, of its own, where
// the C library's would cost the viewer more than it uses of them: memory
// (a small allocator of size classes), printf's formatting for the few
// formats the viewer writes (its messages and the terminal's parameters),
// the monotonic clock, and the C++ library's error paths. The viewer is
// built without exceptions, so each of those paths ends the program with a
// word on standard error, as an uncaught exception would. Everything else
// comes from the C library, which is linked statically.
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace {

using Size = decltype(sizeof 0);

[[noreturn]] void fail(const char* what) {
    static const char prefix[] = "selfdoc viewer: ";
    [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
    ignored = write(STDERR_FILENO, what, strlen(what));
    ignored = write(STDERR_FILENO, "\n", 1);
    abort();
}

// ---------------------------------------------------------------------------
// Memory. Blocks of 16 bytes times a power of two, up to 512 KiB, each with
// a header of 16 bytes that holds its class; a freed block goes on its
// class's list and serves the next request of that class. Fresh blocks are
// cut from areas mapped 256 KiB at a time; larger ones are mapped alone.
// The viewer is single-threaded.

constexpr Size HEADER = 16;
constexpr int CLASSES = 16;  // 16 B << 15 = 512 KiB
constexpr Size AREA = 256 * 1024;
constexpr Size MAPPED = ~Size{0};  // the class word of a block mapped alone

struct Free {
    Free* next;
};
Free* free_lists[CLASSES];
char* area_next = nullptr;
char* area_end = nullptr;

Size class_size(int size_class) { return Size{16} << size_class; }

void* map(Size bytes) {
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? nullptr : memory;
}

Size& class_word(void* block) { return *reinterpret_cast<Size*>(static_cast<char*>(block) - HEADER); }
Size& length_word(void* block) {
    return *reinterpret_cast<Size*>(static_cast<char*>(block) - HEADER + sizeof(Size));
}

void* allocate_block(Size size) {
    int size_class = 0;
    while (size_class < CLASSES && class_size(size_class) < size) ++size_class;
    if (size_class == CLASSES) {
        if (size > ~Size{0} - HEADER - 4096) return nullptr;
        const Size bytes = (size + HEADER + 4095) & ~Size{4095};
        char* memory = static_cast<char*>(map(bytes));
        if (memory == nullptr) return nullptr;
        void* block = memory + HEADER;
        class_word(block) = MAPPED;
        length_word(block) = bytes;
        return block;
    }
    if (Free* reused = free_lists[size_class]) {
        free_lists[size_class] = reused->next;
        return reused;
    }
    const Size bytes = HEADER + class_size(size_class);
    if (static_cast<Size>(area_end - area_next) < bytes) {
        const Size area = bytes > AREA ? bytes : AREA;
        area_next = static_cast<char*>(map(area));
        if (area_next == nullptr) return nullptr;
        area_end = area_next + area;
    }
    void* block = area_next + HEADER;
    area_next += bytes;
    class_word(block) = static_cast<Size>(size_class);
    return block;
}

Size usable(void* block) {
    const Size size_class = class_word(block);
    return size_class == MAPPED ? length_word(block) - HEADER : class_size(static_cast<int>(size_class));
}

void* allocate(Size size) {
    void* memory = allocate_block(size);
    if (memory == nullptr) fail("out of memory");
    return memory;
}

// ---------------------------------------------------------------------------
// Formatting: the conversions d, i, u, o, x, X, c, s and %, with the flags
// "-+ #0", a width and a precision (each may be *), and the length l.

struct Out {
    char* at;
    Size room;  // bytes that may still be stored, the final NUL aside
    int count = 0;

    void put(char c) {
        if (room > 0) {
            *at++ = c;
            --room;
        }
        ++count;
    }
    void repeat(char c, int times) {
        for (; times > 0; --times) put(c);
    }
};

void format(Out& out, const char* text, va_list arguments) {
    while (*text != '\0') {
        if (*text != '%') {
            out.put(*text++);
            continue;
        }
        ++text;
        bool left = false, plus = false, space = false, alternate = false, zero = false;
        for (;; ++text) {
            if (*text == '-') left = true;
            else if (*text == '+') plus = true;
            else if (*text == ' ') space = true;
            else if (*text == '#') alternate = true;
            else if (*text == '0') zero = true;
            else break;
        }
        int width = 0;
        if (*text == '*') {
            width = va_arg(arguments, int);
            if (width < 0) {
                left = true;
                width = -width;
            }
            ++text;
        }
        while (*text >= '0' && *text <= '9') width = width * 10 + (*text++ - '0');
        int precision = -1;
        if (*text == '.') {
            ++text;
            precision = 0;
            if (*text == '*') {
                precision = va_arg(arguments, int);
                ++text;
            }
            while (*text >= '0' && *text <= '9') precision = precision * 10 + (*text++ - '0');
        }
        bool wide = false;
        while (*text == 'l' || *text == 'z') {
            wide = true;
            ++text;
        }
        const char conversion = *text;
        if (conversion == '\0') break;
        ++text;
        if (conversion == '%') {
            out.put('%');
            continue;
        }
        if (conversion == 's' || conversion == 'c') {
            char single = 0;
            const char* string = &single;
            int length = 1;
            if (conversion == 'c') {
                single = static_cast<char>(va_arg(arguments, int));
            } else {
                string = va_arg(arguments, const char*);
                if (string == nullptr) string = "(null)";
                length = 0;
                while ((precision < 0 || length < precision) && string[length] != '\0') ++length;
            }
            if (!left) out.repeat(' ', width - length);
            for (int i = 0; i < length; ++i) out.put(string[i]);
            if (left) out.repeat(' ', width - length);
            continue;
        }
        unsigned base = 10;
        bool is_signed = false;
        const char* digits = "0123456789abcdef";
        if (conversion == 'd' || conversion == 'i') is_signed = true;
        else if (conversion == 'o') base = 8;
        else if (conversion == 'x') base = 16;
        else if (conversion == 'X') base = 16, digits = "0123456789ABCDEF";
        else if (conversion != 'u') continue;  // none that the viewer writes
        unsigned long magnitude;
        char sign = 0;
        if (is_signed) {
            const long value = wide ? va_arg(arguments, long) : va_arg(arguments, int);
            magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
            if (value < 0) sign = '-';
            else if (plus) sign = '+';
            else if (space) sign = ' ';
        } else {
            magnitude = wide ? va_arg(arguments, unsigned long) : va_arg(arguments, unsigned);
        }
        const bool nonzero = magnitude != 0;
        char reversed[24];
        int length = 0;
        if (nonzero || precision != 0)
            do reversed[length++] = digits[magnitude % base];
            while ((magnitude /= base) != 0);
        int zeros = precision > length ? precision - length : 0;
        if (alternate && base == 8 && zeros == 0 && (length == 0 || reversed[length - 1] != '0'))
            zeros = 1;
        const char* prefix =
            alternate && base == 16 && nonzero ? (conversion == 'x' ? "0x" : "0X") : "";
        const int prefix_length = static_cast<int>(strlen(prefix)) + (sign != 0 ? 1 : 0);
        int pad = width - prefix_length - zeros - length;
        if (zero && !left && precision < 0) {
            zeros += pad > 0 ? pad : 0;
            pad = 0;
        }
        if (!left) out.repeat(' ', pad);
        if (sign != 0) out.put(sign);
        for (const char* p = prefix; *p != '\0'; ++p) out.put(*p);
        out.repeat('0', zeros);
        while (length > 0) out.put(reversed[--length]);
        if (left) out.repeat(' ', pad);
    }
}

}  // namespace

extern "C" {

void* malloc(Size size) { return allocate_block(size); }

void free(void* block) {
    if (block == nullptr) return;
    const Size size_class = class_word(block);
    if (size_class == MAPPED) {
        munmap(static_cast<char*>(block) - HEADER, length_word(block));
        return;
    }
    Free* freed = static_cast<Free*>(block);
    freed->next = free_lists[size_class];
    free_lists[size_class] = freed;
}

void* calloc(Size count, Size size) {
    if (size != 0 && count > ~Size{0} / size) return nullptr;
    void* block = allocate_block(count * size);
    if (block != nullptr) memset(block, 0, count * size);
    return block;
}

void* realloc(void* block, Size size) {
    if (block == nullptr) return allocate_block(size);
    const Size had = usable(block);
    if (size <= had) return block;
    void* moved = allocate_block(size);
    if (moved == nullptr) return nullptr;
    memcpy(moved, block, had);
    free(block);
    return moved;
}

void* aligned_alloc(Size alignment, Size size) {
    return alignment <= HEADER ? allocate_block(size) : nullptr;
}

Size malloc_usable_size(void* block) { return block == nullptr ? 0 : usable(block); }

int vsnprintf(char* buffer, Size size, const char* text, va_list arguments) {
    Out out{buffer, size > 0 ? size - 1 : 0};
    format(out, text, arguments);
    if (size > 0) *out.at = '\0';
    return out.count;
}

int snprintf(char* buffer, Size size, const char* text, ...) {
    va_list arguments;
    va_start(arguments, text);
    const int count = vsnprintf(buffer, size, text, arguments);
    va_end(arguments);
    return count;
}

// Messages on standard error, the one stream the viewer writes with it.
int fprintf(FILE*, const char* text, ...) {
    char line[1024];
    va_list arguments;
    va_start(arguments, text);
    const int count = vsnprintf(line, sizeof line, text, arguments);
    va_end(arguments);
    const Size length = count < static_cast<int>(sizeof line) ? static_cast<Size>(count) : sizeof line - 1;
    return write(STDERR_FILENO, line, length) < 0 ? -1 : count;
}

}  // extern "C"

void* operator new(Size size) { return allocate(size != 0 ? size : 1); }
void* operator new[](Size size) { return allocate(size != 0 ? size : 1); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, Size) noexcept { free(memory); }
void operator delete[](void* memory, Size) noexcept { free(memory); }

// The monotonic clock.
std::chrono::steady_clock::time_point std::chrono::steady_clock::now() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

// The standard library's reports of misuse and exhaustion.
namespace std {
void __throw_bad_alloc() { fail("out of memory"); }
void __throw_bad_array_new_length() { fail("out of memory"); }
void __throw_length_error(const char* what) { fail(what); }
void __throw_logic_error(const char* what) { fail(what); }
void __throw_out_of_range(const char* what) { fail(what); }
void __throw_out_of_range_fmt(const char* what, ...) { fail(what); }
void __throw_invalid_argument(const char* what) { fail(what); }
void terminate() noexcept { fail("terminated"); }
}  // namespace std

extern "C" [[noreturn]] void __cxa_pure_virtual() { fail("pure virtual call"); }
