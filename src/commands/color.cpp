/*
 * Changes the document colour byte in the viewer's settings key by key, redrawing the page each
 * time, and separately writes that byte into the program file.
 */
#include "commands/command_support.h"
#include "commands/commands.h"
#include "viewer.h"

namespace selfdoc {

void color_mode(Viewer& viewer) {
    uint8_t key = 0;
    while (next_key(viewer, key)) {
        // A reference, so each change takes effect at once and Esc keeps it.
        uint8_t& color = viewer.settings.doc_color();
        switch (key) {
            case scan::ESC: return;
            // Steps wrap modulo 256 and carry between the digits: 1Fh becomes 20h, FFh becomes
            // 00h.
            case scan::UP: color = static_cast<uint8_t>(color + 1); break;
            case scan::DOWN: color = static_cast<uint8_t>(color - 1); break;
            // Steps of 16 leave the low four bits alone: 1Fh becomes 0Fh.
            case scan::PAGE_UP: color = static_cast<uint8_t>(color - 16); break;
            case scan::PAGE_DOWN: color = static_cast<uint8_t>(color + 16); break;
            default: continue;
        }
        // The page on the screen, so that the Ln field stays true.
        use_doc_color(viewer);
        draw_page(viewer, viewer.view.top_pos);
    }
}

void save_color(Viewer& viewer) {
    FileServices& files = viewer.pc.files;
    const FileResult opened = files.open_program_file();
    PcError error = opened.error;
    if (error == PcError::none) {
        error = files.seek_file(opened.handle, image_offset::DOC_COLOR);
        if (error == PcError::none)
            error = files.write_file(opened.handle, &viewer.settings.doc_color(), 1);
        // Closes even after a failed seek or write; the earliest error is the one reported.
        const PcError closed = files.close_file(opened.handle);
        if (error == PcError::none) error = closed;
    }
    if (error != PcError::none) {
        begin_failure(viewer);
        add_failure_text(viewer, " Could not save the colour: ");
        end_failure(viewer, error);
    }
}

}  // namespace selfdoc
