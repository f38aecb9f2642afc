// Files on a POSIX system for the viewer: W writes beside its target and
// renames into place at close, so a failed write never empties an existing
// file; the program's own file is changed through a patched copy renamed
// over it, since a running executable cannot be opened for writing. Names
// are resolved once and their folders held (held_path.h); what the user set
// on a file replaced stays (file_replacement.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "pc/file_services.h"
#include "platform/linux/file_replacement.h"
#include "platform/linux/held_path.h"

namespace selfdoc {

class PosixFiles final : public FileServices {
public:
    // The program file is `program_path`; its image starts `image_offset`
    // bytes into it, and `as_loaded` holds the file's bytes from there to its
    // end (image and trailer) as the viewer loaded them. Without it they are
    // read from the file now.
    PosixFiles(std::string program_path, uint64_t image_offset);
    PosixFiles(std::string program_path, uint64_t image_offset, std::vector<uint8_t> as_loaded);
    PosixFiles(std::string program_path, uint64_t image_offset, std::vector<uint8_t> as_loaded,
               PosixCalls& calls);
    PosixFiles(std::string program_path, uint64_t image_offset, PosixCalls& calls);
    ~PosixFiles();

    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;

    // A file `name` relative to the current directory, its characters the
    // glyphs of the document's code page, which the file's name gets in the
    // locale's encoding (UTF-8 in a UTF-8 locale; a glyph the locale cannot
    // write refuses the name). Refused with `own_file` when it is the program file. An
    // existing file keeps its mode, owner, group, access list and extended
    // attributes; one with other names (hard links), or whose owner or
    // attributes a new copy could not keep, is written over in place once
    // the whole text is on the disk beside it, so every name shows the new
    // text (refused with `attributes_not_kept` where that would drop its
    // file capabilities).
    FileResult create_file(const char* name) override;
    // The program file's image: offsets count from the image's first byte.
    // The bytes written take effect, all together, at close, and only if the
    // file is still the one loaded (every byte of image and trailer but
    // those written); else `file_not_found` (renamed or deleted) or
    // `program_changed`. The file is replaced by a patched copy with the
    // same mode (setuid and setgid bits included), owner, group, access list
    // and extended attributes, file capabilities too; a file of which the
    // copy could not keep all of them, or that has other names, is refused
    // and left as it is.
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

    // S is to check only the bytes it depends on: `as_loaded` holds the
    // image's first `head_size` bytes (its settings and texts) and then the
    // trailer, of a file of `file_size` bytes.
    void check_only(size_t head_size, uint64_t file_size) {
        head_size_ = head_size;
        file_size_ = file_size;
    }

    // Handles open at the same time.
    static constexpr size_t MAX_OPEN = 16;

private:
    struct Open;

    struct Slot {
        FileHandle handle = 0;
        std::unique_ptr<Open> file;  // none while the slot is free
    };

    // The open file of `handle`, nullptr for none.
    std::unique_ptr<Open>* find(FileHandle handle);
    // A slot that takes a new open file, nullptr when all are taken.
    Slot* new_open();
    // The result of opening the file just put in `slot`: a new handle for
    // it, or `error` with the slot freed again.
    FileResult opened(Slot& slot, PcError error);
    bool is_program_file(const HeldPath& path) const;
    PcError close_created(Open& file);
    PcError close_program(Open& file);

    std::string program_path_;
    uint64_t image_offset_;
    // The file from the image on, or the image's first bytes (head_size_)
    // and then the trailer.
    std::vector<uint8_t> as_loaded_;
    size_t head_size_;
    uint64_t file_size_;
    PosixCalls* calls_;
    FileHandle next_handle_ = 5;
    std::array<Slot, MAX_OPEN> open_;
};

}  // namespace selfdoc
