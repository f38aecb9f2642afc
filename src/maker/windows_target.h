// Windows console programs: the Windows viewer executable, built into this
// tool, then a document image and the trailer, as for native programs.
#pragma once

#include <cstdint>
#include <vector>

namespace selfdoc {

// The program file (a PE console program, NAME.exe) of `image`.
std::vector<uint8_t> make_windows_program(const std::vector<uint8_t>& image);

// Whether this tool carries the Windows viewer (a build without MinGW-w64
// does not).
bool windows_viewer_built();

}  // namespace selfdoc
