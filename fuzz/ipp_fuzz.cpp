// Fuzzes the reader of the print service's replies with any bytes, whole
// and cut: HTTP heads, lengths and chunks, and IPP messages malformed,
// truncated or too large. The sanitizers catch any read outside the bytes;
// the checks below hold whatever they are.
//
// Input: one byte of options (bit 0: the connection ended after the bytes;
// the rest: where a first read ends, in 64ths of the whole), then the bytes
// of the reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/linux/ipp.h"

using selfdoc::ipp::Read;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool ended = (data[0] & 1) != 0;
    const uint8_t* reply_bytes = data + 1;
    const size_t length = size - 1;

    selfdoc::ipp::Reply reply;
    const Read whole = selfdoc::ipp::read_reply(reply_bytes, length, ended, reply);
    if (whole == Read::complete) {
        // A name it gives is one a path may hold.
        if (reply.printer_name[0] != '\0' && !selfdoc::ipp::acceptable_name(reply.printer_name))
            std::abort();
    }
    if (ended && whole == Read::incomplete) std::abort();  // an ended reply is judged

    // A first read that ends earlier: a reply that is not over yet is never
    // taken for a complete one of other content.
    const size_t cut = length * (data[0] >> 1) / 128;
    selfdoc::ipp::Reply early;
    const Read first = selfdoc::ipp::read_reply(reply_bytes, cut, false, early);
    if (first == Read::complete && whole == Read::complete && !ended &&
        (early.status != reply.status || std::strcmp(early.printer_name, reply.printer_name) != 0))
        std::abort();
    return 0;
}
