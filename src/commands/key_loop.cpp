/*
 * Draws the first screen and then turns scan codes into commands through KEY_TABLE. start_up has
 * to fill viewer.index before the drawing, since draw_page begins at its doc_start. Commands end
 * the loop by setting viewer.stopped, directly or through terminate.
 */
#include "commands/command_support.h"
#include "commands/commands.h"
#include "commands/key_table.h"
#include "viewer.h"

namespace selfdoc {

void start_up(Viewer& viewer) {
    select_video_buffer(viewer);
    use_doc_color(viewer);
    hide_cursor(viewer);
    clear_screen(viewer);
    if constexpr (SCAN_WHEN_NEEDED)
        viewer.index = scan_first_page(viewer.memory, doc_start(viewer.memory), viewer.image_end);
    else
        scan_document(viewer.index, viewer.memory, doc_start(viewer.memory), viewer.image_end);
    draw_credit_row(viewer);
    clear_document_rows(viewer);
    draw_page(viewer, viewer.index.doc_start);
    draw_status_row(viewer);
    viewer.view.top_line = 1;
    draw_line_number(viewer);
    run_key_loop(viewer);
}

void run_key_loop(Viewer& viewer) {
    uint8_t key = 0;
    // stopped is tested first, so no further key is read after quit.
    while (!viewer.stopped && next_key(viewer, key)) {
        for (const KeyCommand& command : KEY_TABLE) {
            if (command.scan_code != key) continue;
            // The entry's address gives its place in the table: entries 0 to 10 run in any
            // document, those from 11 on need a scrollable one.
            if (&command < FIRST_SCROLLING_KEY || viewer.index.scrollable) {
                if constexpr (SCAN_WHEN_NEEDED)
                    complete_index(viewer.index, viewer.memory, viewer.image_end);
                command.run(viewer);
            }
            break;
        }
    }
}

void quit(Viewer& viewer) {
    clear_screen(viewer);
    show_cursor(viewer);
    set_cursor(viewer, 0, 0);
    terminate(viewer, 0);
}

}  // namespace selfdoc
