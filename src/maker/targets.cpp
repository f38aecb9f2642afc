/*
 * Turns a document into a program file for a chosen machine and words the messages about what each
 * machine can hold. Everything runs off the constant table TARGETS: callers look up an entry by
 * name, check that it is available, and call through its function pointers. The make functions for
 * Linux, Windows and HTML share build_image_of and differ in what they wrap around the image,
 * while the DOS one fills a memory segment directly. The text functions walk the same table, so
 * its order is also the order of names in their output.
 */
#include "maker/targets.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "maker/html_target.h"
#include "maker/program_maker.h"
#include "maker/windows_target.h"
#include "platform/dos/dos_program.h"

// The viewer executables of the Linux targets, built into this tool; a
// viewer that was not built is empty.
extern "C" const uint8_t selfdoc_linux_x86_64_viewer_start[];
extern "C" const uint8_t selfdoc_linux_x86_64_viewer_end[];
extern "C" const uint8_t selfdoc_linux_arm64_viewer_start[];
extern "C" const uint8_t selfdoc_linux_arm64_viewer_end[];

namespace selfdoc {

namespace {

uint32_t image_document_length() { return MAX_DOCUMENT_LENGTH; }

// The document image that Linux, Windows and web program files carry.
bool build_image_of(const std::vector<uint8_t>& document, const ImageOptions& options,
                    std::vector<uint8_t>& image, std::string& error) {
    // Sized for the most the image can need: the part before the document, the document itself and
    // one byte more. build_image is given this size as its bound and returns the length it used,
    // or 0 on failure.
    image.assign(image_offset::DOCUMENT + document.size() + 1, 0);
    const uint32_t length = build_image(document.data(), static_cast<uint32_t>(document.size()),
                                        options, image.data(), static_cast<uint32_t>(image.size()));
    if (length == 0) {
        error = "the document does not fit the image";
        return false;
    }
    image.resize(length);
    return true;
}

// A Linux program file: the viewer, the image, the trailer. The image and
// the trailer are the same for every processor.
template <const uint8_t* start, const uint8_t* end>
struct LinuxViewer {
    static size_t size() {
        // Subtracts integers because the two symbols are separate arrays to the language, where a
        // difference of pointers would be undefined.
        return reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(start);
    }
    static bool built() { return size() != 0; }

    static bool make(const std::vector<uint8_t>& document, const ImageOptions& options,
                     std::vector<uint8_t>& program, std::string& error) {
        std::vector<uint8_t> image;
        // On failure `error` is already set and `program` is left untouched.
        if (!build_image_of(document, options, image, error)) return false;
        program = make_program_file(start, size(), image);
        return true;
    }
};

using X86_64 = LinuxViewer<selfdoc_linux_x86_64_viewer_start, selfdoc_linux_x86_64_viewer_end>;
using Arm64 = LinuxViewer<selfdoc_linux_arm64_viewer_start, selfdoc_linux_arm64_viewer_end>;

bool make_windows(const std::vector<uint8_t>& document, const ImageOptions& options,
                  std::vector<uint8_t>& program, std::string& error) {
    std::vector<uint8_t> image;
    if (!build_image_of(document, options, image, error)) return false;
    program = make_windows_program(image);
    return true;
}

// A web page: the page, the image, the trailer.
bool make_html(const std::vector<uint8_t>& document, const ImageOptions& options,
               std::vector<uint8_t>& program, std::string& error) {
    std::vector<uint8_t> image;
    if (!build_image_of(document, options, image, error)) return false;
    program = make_html_page(image, options.own_file_name);
    return true;
}

// A DOS program is the memory image itself.
bool make_dos(const std::vector<uint8_t>& document, const ImageOptions& options,
              std::vector<uint8_t>& program, std::string& error) {
    // Starts from a whole zeroed segment, which is cut to the used size after the build. On
    // failure `program` keeps this full size, so only the return value tells whether it is usable.
    program.assign(SEGMENT_IMAGE_SIZE, 0);
    const uint32_t size = build_dos_program(document.data(), static_cast<uint32_t>(document.size()),
                                            options, program.data(), SEGMENT_IMAGE_SIZE);
    if (size == 0) {
        error = "the document does not fit the image";
        return false;
    }
    program.resize(size);
    return true;
}

uint32_t dos_document_length() { return dos_max_document_length(); }

// A max_lines of 0 makes limit_text and holds go by bytes alone, and a null last field means that
// the target can always be made.
constexpr MachineTarget TARGETS[] = {
    {"linux-x86_64", "64-bit PC Linux (x86-64)", image_document_length, MAX_DOCUMENT_LINES,
     X86_64::make, true, X86_64::built},
    {"linux-arm64", "64-bit ARM Linux (Raspberry Pi OS 64-bit, ARM laptops, servers)",
     image_document_length, MAX_DOCUMENT_LINES, Arm64::make, true, Arm64::built},
    {"windows", "64-bit Windows, in its console (a .exe file)", image_document_length,
     MAX_DOCUMENT_LINES, make_windows, true, windows_viewer_built},
    {"dos", "DOS, FreeDOS or DOSBox on a PC with a 386 or later (a .COM file)",
     dos_document_length, 0, make_dos, false, nullptr},
    {"html", "any web browser, on any system (one .html file)", image_document_length,
     MAX_DOCUMENT_LINES, make_html, false, nullptr},
};

}  // namespace

const MachineTarget& default_machine_target() {
    // SELFDOC_HOST_TARGET has to match a name in TARGETS exactly, since the result is dereferenced
    // directly.
    return *find_machine_target(SELFDOC_HOST_TARGET);
}

const MachineTarget* find_machine_target(std::string_view name) {
    for (const MachineTarget& target : TARGETS)
        if (name == target.name) return &target;
    return nullptr;
}

bool available(const MachineTarget& target) {
    return target.available == nullptr || target.available();
}

std::string grouped(size_t value) {
    std::string digits = std::to_string(value);
    // Works from the right, so the positions still to come do not shift: 1234567 becomes 1234,567
    // with `at` 7, then 1,234,567 with `at` 4, and `at` 1 ends the loop.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

std::string limit_text(const MachineTarget& target) {
    return target.max_lines != 0 ? grouped(target.max_lines) + " lines"
                                 : grouped(target.max_document_length()) + " bytes";
}

bool holds(const MachineTarget& target, size_t bytes, size_t lines) {
    // The byte limit applies even to a target whose limit is shown in lines.
    return bytes <= target.max_document_length() &&
           (target.max_lines == 0 || lines <= target.max_lines);
}

std::string too_large_text(const MachineTarget& target, size_t bytes, size_t lines) {
    const bool by_lines = target.max_lines != 0 && lines > target.max_lines;
    std::string text = "the document is " + (by_lines ? grouped(lines) + " lines"
                                                      : grouped(bytes) + " bytes") +
                       ", more than the " + limit_text(target) + " that the " + target.name +
                       " target holds";
    // With the line count unknown, holds would pass every line limit, so no other target is
    // suggested.
    if (lines == 0) return text;
    // The other targets that hold it, by their limit.
    std::vector<std::pair<std::string, std::vector<const char*>>> others;
    for (const MachineTarget& other : TARGETS) {
        // Compares addresses, which works because find_machine_target hands out pointers into
        // TARGETS itself.
        if (&other == &target || !holds(other, bytes, lines)) continue;
        const std::string limit = limit_text(other);
        auto group = std::find_if(others.begin(), others.end(),
                                  [&](const auto& entry) { return entry.first == limit; });
        // Inserting may move the vector's storage, so `group` is taken anew from the result.
        if (group == others.end()) group = others.insert(others.end(), {limit, {}});
        group->second.push_back(other.name);
    }
    for (const auto& [limit, names] : others) {
        text += "; ";
        // Joins three names as "a, b and c" and two as "a and b".
        for (size_t i = 0; i < names.size(); ++i)
            text += std::string(i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
        text += (names.size() == 1 ? " holds " : " hold ") + limit;
    }
    return text;
}

std::string targets_text() {
    size_t width = 0;
    for (const MachineTarget& target : TARGETS)
        width = std::max(width, std::string_view(target.name).size());
    std::string text = "Targets of make --target NAME (the default, " +
                       std::string(default_machine_target().name) + ", is this machine's):\n";
    for (const MachineTarget& target : TARGETS) {
        std::string line = "  " + std::string(target.name);
        // Two columns of indent, the longest name and a gap of two: with the 12 characters of
        // linux-x86_64, descriptions start at column 16, counted from 0.
        line.resize(width + 4, ' ');
        line += target.runs_on;
        if (!available(target)) line += " [not built into this selfdoc]";
        text += line + "\n";
    }
    // The limits, the largest first, each with its targets.
    std::vector<std::pair<std::string, std::string>> limits;
    // Nothing is sorted here: limits appear in the order TARGETS first gives them, so an entry
    // with the largest limit has to stay ahead in the table.
    for (const MachineTarget& target : TARGETS) {
        const std::string limit = limit_text(target);
        auto group = std::find_if(limits.begin(), limits.end(),
                                  [&](const auto& entry) { return entry.first == limit; });
        if (group == limits.end())
            limits.push_back({limit, target.name});
        else
            group->second += std::string(", ") + target.name;
    }
    text += "The largest document:\n";
    for (const auto& [limit, names] : limits) {
        std::string line = "  " + limit;
        // Pads "  99,999 lines", 14 characters, to 16. resize would also cut a longer line, so a
        // limit text must stay within 14 characters.
        line.resize(16, ' ');
        text += line + names + "\n";
    }
    return text;
}

}  // namespace selfdoc
