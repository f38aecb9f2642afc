// The program's own start: the segment DOS loaded it into is the Segment of
// the viewer (program segment prefix at 0, image at 100h), and the work
// storage lives on the stack at the segment's top, above any document.
#include "commands/commands.h"
#include "platform/dos/bios.h"
#include "platform/dos/dos_pc.h"
#include "viewer.h"

extern "C" void dos_critical_error();

namespace selfdoc::dos {

namespace {

// The segment lies at DS:0. The compiler is not told that the address is 0,
// so that it keeps every access to it.
Segment& own_segment() {
    uintptr_t address = 0;
    asm("" : "+r"(address));
    return *reinterpret_cast<Segment*>(address);
}

// A disk that is not ready or write-protected fails the call instead of
// asking "Abort, Retry, Fail" across the screen; DOS restores the handler
// when the program ends.
void fail_critical_errors() {
    const auto handler = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dos_critical_error));
    call(0x21, 0x2524, 0, 0, handler);
}

}  // namespace

extern "C" void dos_main() {
    fail_critical_errors();
    Segment& segment = own_segment();
    DosPc pc(segment);
    Viewer viewer(pc, segment, SEGMENT_SIZE - STACK_RESERVE);
    start_up(viewer);
    pc.terminate(0);
}

}  // namespace selfdoc::dos
