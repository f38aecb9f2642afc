// Prints a file through CupsPrinters as the viewer's print command does: each
// byte by print_byte (stopping at the first failure), then end_print_job.
// Says on standard output how it went: "none" or the name of the PcError.
//
//   cups_print PRINTER FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/linux/cups_printers.h"

namespace {

const char* error_name(selfdoc::PcError error) {
    using selfdoc::PcError;
    switch (error) {
        case PcError::none: return "none";
        case PcError::no_printer: return "no_printer";
        case PcError::no_print_service: return "no_print_service";
        case PcError::job_refused: return "job_refused";
        case PcError::no_answer: return "no_answer";
        case PcError::io_error: return "io_error";
        default: return "other";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PRINTER FILE\n", argv[0]);
        return 2;
    }
    const auto printer = static_cast<uint8_t>(std::atoi(argv[1]));
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 2;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};

    selfdoc::CupsPrinters printers("print test");
    selfdoc::PcError error = selfdoc::PcError::none;
    for (size_t i = 0; i < bytes.size() && error == selfdoc::PcError::none; ++i)
        error = printers.print_byte(printer, static_cast<uint8_t>(bytes[i]));
    const selfdoc::PcError ended = printers.end_print_job(printer);
    if (error == selfdoc::PcError::none) error = ended;
    std::puts(error_name(error));
    return 0;
}
