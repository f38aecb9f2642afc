// The program's own start: the segment DOS loaded it into is the Segment of
// the viewer (program segment prefix at 0, image at 100h), and the work
// storage lives on the stack at the segment's top, above any document.
#include "commands/commands.h"
#include "platform/dos/dos_pc.h"
#include "viewer.h"

namespace selfdoc::dos {

namespace {

// The segment lies at DS:0. The compiler is not told that the address is 0,
// so that it keeps every access to it.
Segment& own_segment() {
    uintptr_t address = 0;
    asm("" : "+r"(address));
    return *reinterpret_cast<Segment*>(address);
}

// The platform's objects hold nothing but their virtual tables and the
// references between them: they lie in the image as they are.
constinit DosPc pc;

}  // namespace

extern "C" void dos_main() {
    Segment& segment = own_segment();
    Viewer viewer(pc, segment, SEGMENT_SIZE - STACK_RESERVE);
    start_up(viewer);
    pc.terminate(0);
    __builtin_unreachable();
}

}  // namespace selfdoc::dos
