// Replacing a file so that what the user set on it stays. The new contents
// go to a temporary file beside the target, in the folder held; it takes the
// old file's owner, group, mode, access list and every other extended
// attribute, and is renamed over the old file only once complete. Where not
// all of that can be given to a new file, the caller writes the old one over
// in place (W) or refuses (S).
//
// Temporaries are named ".selfdoc-PID-BOOT-N" (the process id, the boot's
// id and a count), a name no user would choose and whose length does not
// grow with the target's. Those that a killed process left behind are
// removed at the next write into their folder: only files of this naming
// and of this user whose process no longer runs.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/pc_error.h"
#include "platform/linux/held_path.h"

namespace selfdoc {

// The system calls that put bytes on the disk, as a seam: tests hand in
// calls that fail the way a full or broken disk does.
class PosixCalls {
public:
    virtual ssize_t write(int fd, const void* data, size_t count);
    virtual int fsync(int fd);
    virtual int renameat(int from_folder, const char* from, int to_folder, const char* to);

protected:
    ~PosixCalls() = default;
};

// The calls of the system itself.
PosixCalls& system_calls();

// Writes all of `count` bytes, or says why not.
PcError write_all(PosixCalls& calls, int fd, const uint8_t* data, size_t count);
// Reads all of `count` bytes from `offset` on, or says why not (`io_error`
// where the file ends before).
PcError read_all(int fd, uint8_t* data, size_t count, uint64_t offset);

// While it lives, a write past the file-size limit fails with EFBIG instead
// of ending the process with a temporary file left behind.
class FileSizeSignalIgnored {
public:
    FileSizeSignalIgnored();
    ~FileSizeSignalIgnored();
    FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
    FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

private:
    struct sigaction previous_ {};
};

// A new file in a held folder, removed again unless renamed into place.
class Temporary {
public:
    Temporary() = default;
    ~Temporary() { discard(); }
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // Makes the file, empty, with `mode` less the umask, in `folder`.
    PcError create(int folder, mode_t mode);
    int fd() const { return fd_; }
    const char* name() const { return name_; }

    // Flushes the file and renames it to the target's name; on failure the
    // file is removed.
    PcError finish(PosixCalls& calls, const HeldPath& target);
    // Closes and removes the file.
    void discard();

private:
    int folder_ = -1;  // the target's, not owned
    int fd_ = -1;
    char name_[80];  // while the file is open
};

// Removes, in `folder`, the temporaries of this user whose process has
// ended: made in an earlier boot, or whose process id runs no process now.
void remove_stale_temporaries(int folder);

// Whether a new file of this process may be given the owner and group of
// the file `info` describes.
bool may_keep_owner(const struct stat& info);

// Gives the new file `to` the owner, group and extended attributes (the
// access list among them) of the file open for reading as `from`, whose
// status is `info`, then its mode bits in `mode_bits`.
// `owner_not_kept` or `attributes_not_kept` when one of them could not be
// given; the new file's contents must be complete (a write drops file
// capabilities).
PcError keep_what_the_user_set(int from, const struct stat& info, int to, mode_t mode_bits);

// Whether the file open for reading as `from` carries file capabilities.
bool has_capabilities(int from);

// Writes the `size` bytes of the complete file `from` over the target in
// place, so that all its names show them, once the name still leads to the
// file held. Space for them is taken first, so a full disk leaves the
// target as it was.
PcError write_in_place(PosixCalls& calls, int from, size_t size, const HeldPath& target);

// Writes `size` bytes to a new file beside `target`, with `mode` (less the
// umask) and an existing file's owner and group where they may be kept,
// flushes it and renames it into place, as a compiler replaces its output.
// On failure, a signal that ends the process included, nothing is left
// behind and an existing file is as it was.
PcError replace_file(HeldPath& target, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls);
PcError replace_file(HeldPath& target, const uint8_t* data, size_t size, mode_t mode);
// The same for the file `name` stands for.
PcError replace_file(const std::string& name, const uint8_t* data, size_t size, mode_t mode,
                     PosixCalls& calls);
PcError replace_file(const std::string& name, const uint8_t* data, size_t size, mode_t mode);

}  // namespace selfdoc
