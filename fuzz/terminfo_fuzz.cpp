// Fuzzes our reader of the terminfo database, the outside input of every
// viewer built without libtinfo: any bytes as a compiled entry, and any
// parameterised string.
//
// Checks (with the sanitizers): nothing is read outside the entry or the
// string, a capability found lies inside the entry and ends there, and the
// parameters are filled in within bounded time and output.
//
// Input: byte 0 even: the rest is a compiled entry, whose strings the
// terminal layer asks for are then filled in with the parameters the viewer
// uses. Byte 0 odd: bytes 1 and 2 are two parameters (signed), the rest a
// parameterised string.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/terminfo_file.h"

namespace selfdoc::terminfo {
namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "terminfo_fuzz: %s\n", what);
    std::abort();
}

constexpr const char* STRINGS[] = {"cup", "csr", "setaf", "setab", "hpa", "vpa", "cuf", "cud",
                                   "indn", "rin", "sgr0", "kcuu1", "kf12", "Ss", "Se"};

void fill(const std::string& format, int first, int second) {
    const std::string out = fill_parameters(format, first, second);
    // Each byte of the format yields at most one conversion of 64 bytes.
    if (out.size() > 64 * (format.size() + 1)) fail("more output than the format allows");
}

}  // namespace
}  // namespace selfdoc::terminfo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace selfdoc::terminfo;
    if (size == 0) return 0;
    if ((data[0] & 1) == 0) {
        // A copy of exactly the entry's size, so a read past it is seen.
        const std::vector<uint8_t> entry(data + 1, data + size);
        Description description;
        if (!description.parse(entry.data(), entry.size())) return 0;
        for (const char* name : STRINGS) {
            const char* value = description.string(name);
            if (value == nullptr) continue;
            const std::string format(value);
            fill(format, 0, 79);
            fill(format, 23, 255);
        }
        description.flag("am");
        description.number("colors");
        return 0;
    }
    if (size < 3) return 0;
    const std::string format(reinterpret_cast<const char*>(data + 3), size - 3);
    fill(format, static_cast<int8_t>(data[1]), static_cast<int8_t>(data[2]));
    return 0;
}
