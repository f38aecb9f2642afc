/*
 * Joins the embedded viewer bytes and a document image through make_program_file. Equal start and
 * end symbols mean that no viewer was embedded, which windows_viewer_built reports.
 */
#include "maker/windows_target.h"

#include "maker/program_maker.h"

extern "C" const uint8_t selfdoc_windows_viewer_start[];
extern "C" const uint8_t selfdoc_windows_viewer_end[];

namespace selfdoc {

std::vector<uint8_t> make_windows_program(const std::vector<uint8_t>& image) {
    return make_program_file(
        selfdoc_windows_viewer_start,
        static_cast<size_t>(selfdoc_windows_viewer_end - selfdoc_windows_viewer_start), image);
}

bool windows_viewer_built() {
    return selfdoc_windows_viewer_end - selfdoc_windows_viewer_start != 0;
}

}  // namespace selfdoc
