#include "pc/pc_error.h"

namespace selfdoc {

const char* pc_error_text(PcError error) {
    switch (error) {
        case PcError::none: return "no error";
        case PcError::not_found: return "no such directory";
        case PcError::access_denied: return "permission denied";
        case PcError::read_only: return "file is read-only";
        case PcError::disk_full: return "disk full";
        case PcError::io_error: return "input/output error";
        case PcError::invalid_name: return "not a valid file name";
        case PcError::own_file: return "that is this program's own file";
        case PcError::too_many_files: return "too many open files";
        case PcError::no_printer: return "printer not available";
        case PcError::no_print_service: return "no print service";
        case PcError::job_refused: return "the printer refused the job";
        case PcError::no_answer: return "the print service does not answer";
    }
    return "unknown error";
}

}  // namespace selfdoc
