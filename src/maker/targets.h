// The machines that selfdoc makes program files for (`--target NAME`). Each
// MachineTarget has its name, a line that says what it runs on, and the way
// its program file is made from a document. A new target is one entry in the
// table of targets.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/document_image.h"

namespace selfdoc {

struct MachineTarget {
    const char* name;
    const char* runs_on;
    // The most document bytes (CR LF included, closing 1Ah not) its
    // program file holds.
    uint32_t (*max_document_length)();
    // The most lines, or 0 where the bytes alone set the limit.
    uint32_t max_lines;
    // Makes the program file of `document` (lines in CR LF, without the
    // closing 1Ah); on failure false, with the reason in `error`.
    bool (*make)(const std::vector<uint8_t>& document, const ImageOptions& options,
                 std::vector<uint8_t>& program, std::string& error);
    // Whether the file is written with execute permission.
    bool executable;
    // Whether this selfdoc can make it; nullptr for always. A Linux target
    // whose viewer was not built (no cross compiler) cannot.
    bool (*available)();
};

// The target of the machine selfdoc was built for.
const MachineTarget& default_machine_target();
// nullptr when there is no target of that name.
const MachineTarget* find_machine_target(std::string_view name);
bool available(const MachineTarget& target);

// The list that --targets shows: one line for each target with what it runs
// on, which one is the default, and the largest document of each.
std::string targets_text();

// The largest document of `target`: "99,999 lines" or "58,150 bytes".
std::string limit_text(const MachineTarget& target);

// Whether `target` holds a document of `bytes` bytes in `lines` lines.
bool holds(const MachineTarget& target, size_t bytes, size_t lines);

// Why a document of `bytes` bytes in `lines` lines (0 when not known) is too
// large for `target`, in one sentence that names the targets that would
// hold it: "the document is 62,289 bytes, more than the 58,150 bytes that
// the dos target holds; linux-x86_64, linux-arm64, windows and html hold
// 99,999 lines".
std::string too_large_text(const MachineTarget& target, size_t bytes, size_t lines);

// 1234567 as "1,234,567".
std::string grouped(size_t value);

}  // namespace selfdoc
