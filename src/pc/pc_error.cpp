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
        case PcError::is_directory: return "a directory";
        case PcError::not_regular: return "not a plain file";
        case PcError::unsafe_link: return "another user's link";
        case PcError::program_missing: return "program file missing";
        case PcError::program_changed: return "program file replaced";
        case PcError::hard_linked: return "file has hard links";
        case PcError::owner_not_kept: return "owner can't be kept";
    }
    return "unknown error";
}

}  // namespace selfdoc
