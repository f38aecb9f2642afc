// A name resolved once, then held: the folder the file lies in stays open,
// and every later step (making, writing, renaming) acts relative to it, so
// nothing that changes the name's folders or links afterwards can move a
// write elsewhere.
//
// The name is walked a part at a time from the current folder (or the
// root), each part opened without following a link. A symbolic link is
// followed by the walk itself, as `cp` and a compiler's -o follow one,
// except where the kernel would refuse to follow it: in a sticky folder
// that anyone may write to, when neither the user nor the folder's owner
// owns the link. The last part, once its links are followed, is the file:
// a regular file, or none yet (to be made).
#pragma once

#include <limits.h>
#include <sys/stat.h>

#include "pc/pc_error.h"

namespace selfdoc {

class HeldPath {
public:
    HeldPath() = default;
    ~HeldPath() { release(); }
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;

    // The folder, an O_PATH descriptor; -1 while nothing is held.
    int folder() const { return folder_; }
    // The file's name in the folder: one part, never a link.
    const char* base() const { return base_; }
    bool exists() const { return exists_; }
    // The file's status, when it exists.
    const struct stat& info() const { return info_; }

    // Looks at the name in the folder again: `not_regular` when something
    // other than a regular file (a link too) now stands there.
    PcError refresh();

private:
    friend PcError hold_path(const char* name, HeldPath& path);
    // Closes the folder: nothing is held.
    void release();
    int folder_ = -1;
    bool exists_ = false;
    struct stat info_;  // set while the file exists
    char base_[NAME_MAX + 1];  // set while a folder is held
};

// Resolves `name` and holds its folder. Fails with `is_directory`,
// `not_regular`, `unsafe_link`, `invalid_name` (empty, too long, links that
// loop) or the reason a folder on the way cannot be reached.
PcError hold_path(const char* name, HeldPath& path);

// The PcError for an errno value.
PcError error_from_errno(int error);
// The PcError for errno as it is now.
PcError last_error();

bool same_file(const struct stat& a, const struct stat& b);

// Opens the file held, of any kind, without following a link or waiting (a
// FIFO swapped in refuses a writer with ENXIO at once).
int open_held(const HeldPath& path, int flags);

// Whether the file just opened as `fd` (none when negative) is a regular
// file and the one held, whose status it gives; closes it when not.
bool is_held_file(int fd, const HeldPath& path, struct stat& info);

}  // namespace selfdoc
