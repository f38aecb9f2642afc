// Files on Windows for the viewer. A new file is written beside its target
// and moved over it only once complete, so a failed write never empties an
// existing file. The program's own file, which Windows will not let anyone
// write while it runs, is changed through a patched copy: the running file
// is renamed aside, the copy takes its name, and the file set aside is
// removed at once where Windows allows, else at the program's next start
// (or at the next restart of Windows, where we may ask for that).
#pragma once

#include <stdint.h>

#include "pc/file_services.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"

namespace selfdoc {

// The PcError for a Windows error code.
PcError error_from_windows(win32::DWORD error);

class WindowsFiles final : public FileServices {
public:
    // The program file is `program_path` (a full path); its image, as
    // loaded (`image`, of `image_length` bytes, kept by the caller), starts
    // `image_offset` bytes into it.
    WindowsFiles(const char16_t* program_path, uint64_t image_offset, const uint8_t* image,
                 uint32_t image_length);
    ~WindowsFiles();
    WindowsFiles(const WindowsFiles&) = delete;
    WindowsFiles& operator=(const WindowsFiles&) = delete;

    // Removes what earlier colour saves set aside, where it is no longer in
    // use.
    void remove_set_aside();

    // A file `name` relative to the current directory. Refused with
    // `own_file` when it is the program file.
    FileResult create_file(const char* name) override;
    // The program file's image: offsets count from the image's first byte.
    // The bytes written take effect, all together, at close.
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

    static constexpr int MAX_OPEN = 4;

private:
    struct Open {
        bool used = false;
        bool program = false;
        PcError failure = PcError::none;  // the first failed write or seek
        win32::HANDLE file = nullptr;     // a created file's copy being written
        char16_t temporary[wide::PATH_SIZE];
        char16_t target[wide::PATH_SIZE];
        uint8_t* bytes = nullptr;  // the program file's bytes, patched
        uint32_t size = 0;
        uint32_t position = 0;
        bool changed = false;
    };

    Open* find(FileHandle handle);
    bool is_program_file(const char16_t* full_name) const;
    PcError close_created(Open& file);
    PcError close_program(Open& file);
    PcError replace_running(const char16_t* temporary);
    bool temporary_name(const char16_t* target, const char* kind, char16_t* name);
    void release(Open& file);

    char16_t program_path_[wide::PATH_SIZE];
    uint64_t image_offset_;
    const uint8_t* image_;
    uint32_t image_length_;
    Open open_[MAX_OPEN];
    uint32_t counter_ = 0;
};

}  // namespace selfdoc
