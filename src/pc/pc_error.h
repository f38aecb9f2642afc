// Why a file or printer operation of the PC failed, and its text.
#pragma once

#include <stdint.h>

namespace selfdoc {

// `none` is success. The errors up to no_printer are those that a PC's own
// file and printer calls give, the others only a host system's.
enum class PcError : uint8_t {
    none,
    not_found,        // a directory on the way does not exist
    file_not_found,   // the file itself does not exist
    no_such_drive,    // the name's drive does not exist
    write_protected,  // the disk is write-protected
    drive_not_ready,  // the drive holds no disk, or it is not ready
    access_denied,    // no permission to create or replace the file
    disk_full,        // no space left: fewer bytes written than asked
    io_error,         // the device reported an error
    own_file,         // the name is the running program's own file
    too_many_files,   // no file handle is free
    no_printer,       // the chosen printer does not exist or cannot be reached
    read_only,        // the file or its file system is read-only
    invalid_name,     // the name cannot name a file here
    no_print_service, // printing is not available on this machine at all
    job_refused,      // the printer or print service refused the job
    no_answer,        // the print service did not answer in time
    is_directory,     // the name is a directory's
    not_regular,      // the name is a device, a pipe or another file that is not plain
    unsafe_link,      // a link another user put in a sticky shared directory
    program_changed,  // another file now stands at the program's own path
    hard_linked,      // the file has other names that a replaced copy would part from
    owner_not_kept,   // a replaced copy could not keep the file's owner, group or mode
    attributes_not_kept,  // nor its access list, extended attributes or capabilities
};

// A short lower-case text for the error, for messages on the status row.
const char* pc_error_text(PcError error);

// The same for an error past no_printer, which only a host system's files
// and print service give, and "unknown error" for a value past them all.
// pc_error_text asks it; a platform without a host system gives its own,
// as it does the next.
const char* host_error_text(PcError error);

// Whether the error says that the host system cannot print at all (no
// print service, or none that answers), not that one printer failed.
bool print_service_failed(PcError error);

}  // namespace selfdoc
