// Calls into the PC firmware and DOS from 16-bit code, and far memory
// access through FS.
//
// The compiler's code keeps 32-bit values in the full registers, while the
// firmware and DOS promise only their 16-bit halves: `pc_call` saves every
// 32-bit register the compiler keeps values in around the call, and hands
// over and takes back only 16-bit values. ES is never changed: the compiler's string instructions
// rely on it.
#pragma once

#include <stdint.h>

namespace selfdoc::dos {

// 16-bit offset of an object in the program's segment.
inline uint16_t near_offset(const void* object) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(object));
}

// pc_call runs INT number with AX, BX, CX, DX (and DS, unless 0) packed
// two to a 32-bit argument: the first argument is the number and AX, the
// second DS and DX, the third BX and CX. It gives back AX in the low half
// and the carry flag in bit 16.
extern "C" __attribute__((regparm(3))) uint32_t pc_call(uint32_t number_ax, uint32_t ds_dx,
                                                        uint32_t bx_cx);

struct CallResult {
    uint16_t ax;
    bool carry;
};

// INT `number` with those registers; inlined, so that the packing of
// constant registers costs nothing.
__attribute__((always_inline)) inline CallResult call(uint8_t number, uint16_t ax,
                                                      uint16_t bx = 0, uint16_t cx = 0,
                                                      uint16_t dx = 0, uint16_t ds = 0) {
    const uint32_t result = pc_call(static_cast<uint32_t>(number) << 16 | ax,
                                    static_cast<uint32_t>(ds) << 16 | dx,
                                    static_cast<uint32_t>(bx) << 16 | cx);
    return {static_cast<uint16_t>(result), (result >> 16) != 0};
}

// DOS 3 and later: the full name (drive, directory, name) of the file
// `name` into `full`, 128 bytes. False when DOS refused the name.
extern "C" __attribute__((regparm(3))) int32_t pc_truename(uint32_t name, uint32_t full);

inline bool full_name(const char* name, char (&full)[128]) {
    return pc_truename(near_offset(name), near_offset(full)) == 0;
}

// One byte at segment:offset.
inline uint8_t peek(uint16_t segment, uint16_t offset) {
    uint8_t value;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %0"
                 : "=q"(value)
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(offset))
                 : "memory");
    return value;
}

// One 16-bit word to segment:offset.
inline void poke_word(uint16_t segment, uint16_t offset, uint16_t value) {
    asm volatile("movw %w0, %%fs\n\tmovw %w1, %%fs:(%2)"
                 :
                 : "r"(static_cast<uint32_t>(segment)), "r"(static_cast<uint32_t>(value)),
                   "r"(static_cast<uint32_t>(offset))
                 : "memory");
}

}  // namespace selfdoc::dos
