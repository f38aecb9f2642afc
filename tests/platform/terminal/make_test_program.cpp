// make_test_program VIEWER DOCUMENT OUTPUT: makes a program file of the
// text file DOCUMENT (its lines may end in LF or CR LF) for trying the
// terminal viewer by hand.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "program_maker.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VIEWER DOCUMENT OUTPUT\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string document;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) document += '\r';
        document += text[i];
    }
    std::string error;
    if (!selfdoc::testing::make_program_file(argv[1], document, argv[3], error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    return 0;
}
