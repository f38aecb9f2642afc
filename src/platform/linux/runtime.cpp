// The little of a C++ runtime that the viewer uses, of its own, so that a
// made program carries no C++ library: allocation over the C library's
// malloc, the monotonic clock, and the standard library's error paths. The
// viewer is built without exceptions, so each of those paths ends the
// program with a word on standard error, as an uncaught exception would.
#include <stdlib.h>
#include <string.h>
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

void* allocate(Size size) {
    void* memory = malloc(size != 0 ? size : 1);
    if (memory == nullptr) fail("out of memory");
    return memory;
}

}  // namespace

void* operator new(Size size) { return allocate(size); }
void* operator new[](Size size) { return allocate(size); }
void operator delete(void* memory) noexcept { free(memory); }
void operator delete[](void* memory) noexcept { free(memory); }
void operator delete(void* memory, Size) noexcept { free(memory); }
void operator delete[](void* memory, Size) noexcept { free(memory); }

// The monotonic clock, for the print service's time-outs.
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
