/*
 * Saves the document text, without the viewer in front of it, under a name typed on the prompt
 * row. The name stays in viewer.name_entry throughout, since both the file call and a failure
 * message read it from there. Create, write and close each yield a PcError, and the first one that
 * is not none is shown.
 */
#include "commands/command_support.h"
#include "commands/commands.h"
#include "viewer.h"

namespace selfdoc {

namespace {
constexpr uint8_t NAME_ENTRY_MAXIMUM = 13;  // twelve characters and the CR
}  // namespace

void write_document(Viewer& viewer) {
    show_prompt(viewer, memory_position(image_offset::WRITE_PROMPT),
                memory_position(image_offset::BLANK_CREDIT_LINE));

    LineInput& entry = viewer.name_entry;
    entry.maximum = NAME_ENTRY_MAXIMUM;
    if (!viewer.pc.read_line(entry)) {
        viewer.stopped = true;
        return;
    }
    if (entry.count == 0) {
        end_prompt(viewer);
        return;
    }

    // The name NUL-terminated in place of its CR for the file call, and the
    // CR back after it.
    const uint8_t length = entry.count < NAME_ENTRY_MAXIMUM ? entry.count : NAME_ENTRY_MAXIMUM - 1;
    // length is at most 12, so the terminator lands on chars[12] at the latest.
    entry.chars[length] = 0;
    FileServices& files = viewer.pc.files;
    const FileResult created = files.create_file(reinterpret_cast<const char*>(entry.chars));
    entry.chars[length] = CR;
    PcError error = created.error;
    if (error == PcError::none) {
        // With 16-bit positions the whole length fits the count of a single write.
        if constexpr (sizeof(Position) == sizeof(uint16_t)) {
            error = files.write_file(created.handle,
                                     memory_at(viewer.memory, viewer.index.doc_start),
                                     viewer.index.doc_length);
        } else {
            // The file call takes at most 65,535 bytes at a time.
            const uint8_t* text = memory_at(viewer.memory, viewer.index.doc_start);
            Position left = viewer.index.doc_length;
            do {
                // A document of 70,000 bytes goes out as 32,768, 32,768 and 4,464. The first
                // failed piece ends the loop.
                const uint16_t piece = left > 0x8000 ? 0x8000 : static_cast<uint16_t>(left);
                error = files.write_file(created.handle, text, piece);
                text += piece;
                left -= piece;
            } while (error == PcError::none && left != 0);
        }
        // Once created, the file is closed even if a write failed. A close error counts only when
        // the writing went well, so it cannot hide the first cause.
        const PcError closed = files.close_file(created.handle);
        if (error == PcError::none) error = closed;
    }
    if (error == PcError::none) {
        end_prompt(viewer);
        return;
    }
    begin_failure(viewer);
    add_failure_text(viewer, " Could not write ");
    add_failure_bytes(viewer, entry.chars, length);
    add_failure_text(viewer, ": ");
    end_failure(viewer, error);
}

}  // namespace selfdoc
