#include "platform/terminal/terminal_viewer.h"

#include <cstdio>

namespace selfdoc {

int run_terminal_viewer(Segment&, uint16_t, FileServices&, PrinterServices&) {
    std::fputs("selfdoc: this build has no terminal support\n", stderr);
    return 1;
}

}  // namespace selfdoc
