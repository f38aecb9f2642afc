#include "platform/terminal/terminal_viewer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/commands.h"
#include "image/line_index.h"
#include "platform/code_page.h"
#include "platform/reader_text.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_pc.h"
#include "viewer.h"

namespace selfdoc {

namespace {

const char* program_name() { return program_invocation_short_name; }

// The document's text to standard output: as UTF-8 with LF line ends when
// the locale's characters are UTF-8, so that other tools read it; else the
// document's own bytes. Both are what W writes.
int write_document_text(const Segment& segment, Position image_end) {
    const LineIndex index = scan_document(segment, doc_start(segment), image_end);
    const uint8_t* text = memory_at(segment, index.doc_start);
    size_t left = index.doc_length;
    bool written = true;
    if (use_environment_locale()) {
        ReaderText reader(shown_code_page(), LineEnd::lf);
        // Room behind the piece for what the end of the text adds.
        uint8_t piece[4096 + ReaderText::MAX_BYTES_PER_BYTE];
        while (written && left > 0) {
            size_t size = reader.convert(text, left, piece, 4096);
            if (left == 0) size += reader.finish(piece + size);
            written = write_all(piece, size);
        }
    } else {
        written = write_all(text, left);
    }
    if (!written) {
        std::fprintf(stderr, "%s: cannot write the document: %s\n", program_name(),
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace

int run_terminal_viewer(Segment& segment, Position image_end, FileServices& files,
                        PrinterServices& printers) {
    if (!isatty(STDOUT_FILENO)) return write_document_text(segment, image_end);
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr,
                     "%s: standard input is not a terminal; run it in a terminal to read the "
                     "document, or redirect its output to get the text\n",
                     program_name());
        return 1;
    }
    // W writes the text as the reader's other tools read it where the
    // locale's characters are UTF-8, else the document's own bytes.
    const bool text_in_utf8 = use_environment_locale();
    ReaderTextFiles text_files(files, shown_code_page(), LineEnd::lf);

    Terminal terminal;
    std::string error;
    if (!terminal.open(error)) {
        std::fprintf(stderr, "%s: cannot show the document: %s\n", program_name(), error.c_str());
        return 1;
    }
    TerminalPc pc(terminal, text_in_utf8 ? static_cast<FileServices&>(text_files) : files,
                  printers);
    Viewer viewer(pc, segment, image_end);
    start_up(viewer);
    // quit left the screen blank in light grey with the cursor at the top
    // left; show that, then give the terminal back.
    if (pc.terminated()) terminal.present(pc.screen());
    terminal.restore();
    if (terminal.builtin_description()) {
        const char* type = terminal.unknown_type().c_str();
        const bool named = *type != '\0';
        std::fprintf(stderr,
                     "%s: %s%s%s; the document was shown as on a common xterm-like terminal\n",
                     program_name(), named ? "the terminal type \"" : "TERM is not set", type,
                     named ? "\" is not known here" : "");
    }
    if (const int signal = terminal.ending_signal(); signal != 0) end_by_signal(signal);
    return pc.exit_status();
}

}  // namespace selfdoc
