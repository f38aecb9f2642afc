// What the compiler's code calls besides the program, which links no C
// runtime, beyond the block copies and fills of block_functions.cpp: block
// compares, and the slot of a pure virtual function, which is never reached.
#include <stddef.h>

#include "platform/windows/win32.h"

extern "C" {

int memcmp(const void* a, const void* b, size_t count) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    for (; count != 0; --count, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

[[noreturn]] void __cxa_pure_virtual() { selfdoc::win32::ExitProcess(255); }

}
