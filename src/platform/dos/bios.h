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

// Offset of an object in the program's segment. Every object lies in the
// segment, which starts at address 0, so the address is the offset and its
// upper half is 0: it goes into a register as it is, without cutting.
inline uint32_t near_offset(const void* object) { return reinterpret_cast<uintptr_t>(object); }

// pc_call runs INT number with AX, BX, CX, DX (and DS, unless 0) packed
// two to a 32-bit argument: the first argument is the number and AX, the
// second DS and DX, the third BX and CX; SI is set to DX and DI to BX. It
// gives back AX in the low half, and in the upper half FFFFh after a carry
// and 0 without.
extern "C" __attribute__((regparm(3))) uint32_t pc_call(uint32_t number_ax, uint32_t ds_dx,
                                                        uint32_t bx_cx);

// What pc_call gave back, kept as it came: passed on whole, it costs no
// unpacking.
struct CallResult {
    uint32_t value;

    uint16_t ax() const { return static_cast<uint16_t>(value); }
    bool carry() const { return value > 0xFFFF; }
};

// INT `number` with those registers (SI = DX, DI = BX), each a 16-bit
// value with its upper half 0; inlined, so that the packing of constant
// registers costs nothing.
__attribute__((always_inline)) inline CallResult call(uint8_t number, uint32_t ax,
                                                      uint32_t bx = 0, uint32_t cx = 0,
                                                      uint32_t dx = 0, uint32_t ds = 0) {
    return {pc_call(static_cast<uint32_t>(number) << 16 | ax, static_cast<uint32_t>(ds) << 16 | dx,
                    static_cast<uint32_t>(bx) << 16 | cx)};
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

// One 16-bit word at segment:offset.
inline uint16_t peek_word(uint16_t segment, uint16_t offset) {
    uint16_t value;
    asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %0"
                 : "=r"(value)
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
