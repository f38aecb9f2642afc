// The PC keyboard's scan codes of the keys the viewer knows, and the
// characters that the line entry acts on.
#pragma once

#include <stdint.h>

namespace selfdoc {

namespace scan {
constexpr uint8_t ESC = 0x01;
constexpr uint8_t Q = 0x10;
constexpr uint8_t W = 0x11;
constexpr uint8_t Y = 0x15;
constexpr uint8_t P = 0x19;
constexpr uint8_t S = 0x1F;
constexpr uint8_t F = 0x21;
constexpr uint8_t G = 0x22;
constexpr uint8_t C = 0x2E;
constexpr uint8_t B = 0x30;
constexpr uint8_t N = 0x31;
constexpr uint8_t SLASH = 0x35;
constexpr uint8_t SPACE = 0x39;
constexpr uint8_t F3 = 0x3D;
constexpr uint8_t HOME = 0x47;
constexpr uint8_t UP = 0x48;
constexpr uint8_t PAGE_UP = 0x49;
constexpr uint8_t END = 0x4F;
constexpr uint8_t DOWN = 0x50;
constexpr uint8_t PAGE_DOWN = 0x51;
constexpr uint8_t INSERT = 0x52;
}  // namespace scan

// Characters of the line entry: Enter ends it, Backspace takes back the last
// character, Esc takes back all of them, and ends an entry that holds none.
namespace key_char {
constexpr uint8_t BACKSPACE = 0x08;
constexpr uint8_t ENTER = 0x0D;
constexpr uint8_t ESC = 0x1B;
}  // namespace key_char

}  // namespace selfdoc
