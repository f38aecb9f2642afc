// The screen the core draws on the in-memory platform for the image of a
// document file (a web page among them), after a script of keys and typed
// lines: the reference the page's screens are compared with.
//
// Usage: core_screen FILE [--color HH] STEP...
//   k:HH    a key, by its scan code in hexadecimal
//   l:TEXT  a line typed at a prompt and ended with Enter
//   t:TEXT  the last step: characters typed at the prompt, no Enter yet
//   f:OP:E  the next file operation OP (create, open_program, seek, write,
//           close) fails with the error whose text is E
//   p:N:E   printer N fails with the error whose text is E
// Prints the 4000 bytes of the cells in hexadecimal on one line, then
// "cursor VISIBLE ROW COLUMN" and "ended 0|1".
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "commands/commands.h"
#include "image/document_image.h"
#include "platform/memory/memory_pc.h"
#include "platform/linux/program_loader.h"
#include "viewer.h"

using namespace selfdoc;

namespace {

constexpr std::pair<const char*, MemoryPc::FileOp> FILE_OPS[] = {
    {"create", MemoryPc::FileOp::create}, {"open_program", MemoryPc::FileOp::open_program},
    {"seek", MemoryPc::FileOp::seek},     {"write", MemoryPc::FileOp::write},
    {"close", MemoryPc::FileOp::close}};

// The error whose text is `text`; none for a text no error has.
PcError error_named(const std::string& text) {
    for (int n = 1; n < 256; ++n) {
        const auto error = static_cast<PcError>(n);
        if (text == pc_error_text(error)) return error;
    }
    std::fprintf(stderr, "core_screen: no error says '%s'\n", text.c_str());
    return PcError::none;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: core_screen FILE [--color HH] STEP...\n", stderr);
        return 2;
    }
    DocumentFile file;
    std::string error;
    if (!read_document_file(argv[1], false, file, error)) {
        std::fprintf(stderr, "core_screen: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    MemoryPc pc(file.image);
    std::string typing;
    int first_step = 2;
    if (argc > 3 && std::string(argv[2]) == "--color") {
        file.image[image_offset::DOC_COLOR] =
            static_cast<uint8_t>(std::strtoul(argv[3], nullptr, 16));
        first_step = 4;
    }
    for (int i = first_step; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.rfind("k:", 0) == 0)
            pc.key(static_cast<uint8_t>(std::strtoul(step.c_str() + 2, nullptr, 16)));
        else if (step.rfind("l:", 0) == 0)
            pc.line(step.substr(2));
        else if (step.rfind("t:", 0) == 0 && i == argc - 1)
            typing = step.substr(2);
        else if (step.rfind("f:", 0) == 0 && step.find(':', 2) != std::string::npos) {
            const size_t colon = step.find(':', 2);
            const std::string op = step.substr(2, colon - 2);
            const PcError error = error_named(step.substr(colon + 1));
            bool known = false;
            for (const auto& [name, file_op] : FILE_OPS)
                if (op == name) {
                    pc.fail_next(file_op, error);
                    known = true;
                }
            if (!known) {
                std::fprintf(stderr, "core_screen: unknown file operation %s\n", op.c_str());
                return 2;
            }
        } else if (step.rfind("p:", 0) == 0 && step.size() > 4) {
            pc.fail_printer(static_cast<uint8_t>(step[2] - '0'), error_named(step.substr(4)));
        }
        else {
            std::fprintf(stderr, "core_screen: unknown step %s\n", step.c_str());
            return 2;
        }
    }
    auto segment = std::make_unique<Segment>();
    Position image_end = 0;
    if (load_image(file.image.data(), static_cast<uint32_t>(file.image.size()), *segment,
                   image_end) != ImageError::none) {
        std::fprintf(stderr, "core_screen: %s: the image cannot be loaded\n", argv[1]);
        return 1;
    }
    Viewer viewer(pc, *segment, image_end);
    start_up(viewer);
    // The entry the script ran out in echoes what was typed so far.
    VideoBuffer::Cells cells = pc.cells();
    int column = pc.cursor_column();
    for (const char c : typing)
        cells[pc.cursor_row() * 80 + column++].character = static_cast<uint8_t>(c);
    for (const Cell& cell : cells) std::printf("%02x%02x", cell.character, cell.attribute);
    std::printf("\ncursor %d %d %d\nended %d\n", pc.cursor_visible() ? 1 : 0, pc.cursor_row(),
                column, pc.return_code().has_value() ? 1 : 0);
    return pc.script_mismatch() ? 3 : 0;
}
