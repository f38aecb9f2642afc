/*
 * Sends the document byte by byte to the chosen printer after a Y at the prompt, and lets the user
 * step through the printers. Both commands work on the printer number in the settings block, which
 * counts from 0 while the screen counts from 1. Errors are gathered first and then worded in one
 * place on the status row.
 */
#include "commands/command_support.h"
#include "commands/commands.h"
#include "viewer.h"

namespace selfdoc {

namespace {

void show_printer_number(Viewer& viewer) {
    const uint8_t number = viewer.settings.printer_number();
    set_output_cell(viewer, STATUS_ROW, 0);
    put_cell(viewer, static_cast<uint8_t>(number < PRINTER_COUNT ? '1' + number : '1'));
}

}  // namespace

void print_document(Viewer& viewer) {
    show_prompt(viewer, memory_position(image_offset::PRINT_PROMPT),
                memory_position(image_offset::WRITE_PROMPT));

    uint8_t key = 0;
    if (!next_key(viewer, key)) return;
    // A key other than Y cancels and is used up here; Esc does not also quit the viewer.
    if (key != scan::Y) {
        end_prompt(viewer);
        return;
    }

    PrinterServices& printers = viewer.pc.printers;
    const uint8_t printer = viewer.settings.printer_number();
    PcError error = PcError::none;
    for (Position pos = viewer.index.doc_start; pos < viewer.index.doc_end && error == PcError::none;
         ++pos)
        error = printers.print_byte(printer, viewer.at(pos));
    // The job is ended even after a failed byte, and the earlier error is the one reported.
    const PcError ended = printers.end_print_job(printer);
    if (error == PcError::none) error = ended;
    if (error == PcError::none) {
        end_prompt(viewer);
        return;
    }

    const uint8_t shown = static_cast<uint8_t>(printer + 1);
    begin_failure(viewer);
    if (print_service_failed(error)) {
        add_failure_text(viewer, " Printing is not available: ");
        end_failure(viewer, error);
        return;
    }
    // " Printer 2 is not available", or the printer's own failure.
    const bool absent = error == PcError::no_printer;
    add_failure_text(viewer, absent ? " Printer " : " Could not print on printer ");
    add_failure_digit(viewer, shown);
    if (absent) {
        add_failure_text(viewer, " is not available");
        end_failure(viewer);
    } else {
        add_failure_text(viewer, ": ");
        end_failure(viewer, error);
    }
}

// The number swings between the ends instead of jumping back to the first. With a PRINTER_COUNT of
// 3, starting at number 0 and direction 0, the digits shown are 2, 3, 2, 1, 2. A direction other
// than 0 or 1 leaves the number as it is.
void cycle_printer(Viewer& viewer) {
    uint8_t& number = viewer.settings.printer_number();
    uint8_t& direction = viewer.settings.printer_direction();
    if (direction == 0) {
        if (number == PRINTER_COUNT - 1) {
            direction = 1;
            --number;
        } else {
            ++number;
        }
    } else if (direction == 1) {
        if (number == 0) {
            direction = 0;
            ++number;
        } else {
            --number;
        }
    }
    show_printer_number(viewer);
}

}  // namespace selfdoc
