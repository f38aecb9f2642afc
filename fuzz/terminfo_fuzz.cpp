// Fuzzes the terminfo reader with arbitrary compiled entries, as the viewer
// uses it: load the entry, read the capabilities the terminal and the
// renderer ask for, and expand the parameterised ones with screen-sized
// parameters. The sanitizers catch any read outside the entry.
//
// Input: the bytes of a compiled entry, loaded as the terminal type "fuzz"
// from a private $TERMINFO.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/terminal/terminfo.h"

namespace {

std::string directory;

void set_up() {
    char pattern[] = "/tmp/selfdoc-terminfo-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    directory = pattern;
    if (mkdir((directory + "/f").c_str(), 0700) != 0) std::abort();
    setenv("TERMINFO", directory.c_str(), 1);
    unsetenv("TERMINFO_DIRS");
    setenv("HOME", directory.c_str(), 1);
    std::atexit([] {
        unlink((directory + "/f/fuzz").c_str());
        rmdir((directory + "/f").c_str());
        rmdir(directory.c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace selfdoc;
    if (directory.empty()) set_up();
    const std::string path = directory + "/f/fuzz";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fd);
    if (!terminfo::load("fuzz", -1)) return 0;
    const TerminalStrings strings = terminfo::renderer_strings(true);
    for (const char* name : {"cup", "csr", "hpa", "vpa", "cuf", "cud", "indn", "rin", "setaf",
                             "setab", "Ss", "kf12", "smcup", "sgr"}) {
        const std::string format = terminfo::text(name);
        terminfo::expand(format, 24, 79);
        terminfo::expand(format, 255, 0);
    }
    terminfo::number("colors");
    terminfo::number("Co");
    terminfo::flag("xenl");
    terminfo::flag("Tc");
    return 0;
}
