/*
 * Gives the core DOS-like handles for two kinds of file: new files, written to a temporary file
 * beside the target, and the program file itself, edited in memory. In both cases the target
 * changes at close_file, by a move over the old file, so a failure before that leaves the old
 * contents in place. A failed seek or write is remembered in the handle's slot; later calls return
 * it and closing then discards the work. A running program file that cannot be replaced is renamed
 * aside first, and remove_set_aside deletes such copies afterwards.
 */
#include "platform/windows/windows_files.h"

#include "image/document_image.h"
#include "platform/program_file.h"
#include "platform/windows/file_names.h"

namespace selfdoc {

using namespace win32;

namespace {

// Lets the program look at a file that others have open for writing or deletion, and hinders none
// of them meanwhile.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What a set-aside copy of the program file is called, after its own name.
constexpr char SET_ASIDE[] = ".selfdoc-old-";
// The name is added to the target's full path, which keeps the copy in the same directory, so the
// final move is a rename and not a copy across volumes.
constexpr char NEW_COPY[] = ".selfdoc-new-";

bool full_path(const char16_t* name, char16_t* full) {
    // On success the length excludes the NUL; when the buffer is too small it is the size needed.
    // A result of 1024 or more therefore means that nothing usable was written.
    const DWORD length = GetFullPathNameW(name, wide::PATH_SIZE, full, nullptr);
    return length > 0 && length < wide::PATH_SIZE;
}

// The volume and file number of an existing file, which tell whether two
// names are one file.
bool identity(const char16_t* name, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 is enough to ask for the file's identity, and works even where reading would be
    // denied.
    HANDLE file = CreateFileW(name, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (invalid(file)) return false;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    return known;
}

// Repeats after a partial write until all bytes are out. A write that succeeds with zero bytes is
// reported as a full disk, which also keeps the loop from running forever.
PcError write_all(HANDLE file, const uint8_t* data, uint32_t count) {
    while (count > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, count, &written, nullptr)) return error_from_windows(GetLastError());
        if (written == 0) return PcError::disk_full;
        data += written;
        count -= written;
    }
    return PcError::none;
}

// Flushes and closes `file`, then moves `temporary` over `target`; removes
// `temporary` when any step fails.
PcError finish(HANDLE file, const char16_t* temporary, const char16_t* target) {
    PcError error = PcError::none;
    if (!FlushFileBuffers(file)) error = error_from_windows(GetLastError());
    // Closed even when the flush failed, because the file was opened without sharing and could be
    // neither moved nor deleted while open. The first error is the one kept.
    if (!CloseHandle(file) && error == PcError::none) error = error_from_windows(GetLastError());
    if (error == PcError::none &&
        !MoveFileExW(temporary, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = error_from_windows(GetLastError());
    if (error != PcError::none) DeleteFileW(temporary);
    return error;
}

// Why the existing file `name` may not be replaced, or `none`.
PcError check_replaceable(const char16_t* name) {
    const DWORD attributes = GetFileAttributesW(name);
    // A file that is not there has nothing to protect; other trouble with the name shows when the
    // temporary file is created or the move is made.
    if (attributes == INVALID_FILE_ATTRIBUTES) return PcError::none;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PcError::is_directory;
    if (attributes & FILE_ATTRIBUTE_READONLY) return PcError::read_only;
    return PcError::none;
}

}  // namespace

// Folds the many Windows codes into the few the core tells apart; a code not listed becomes
// io_error.
PcError error_from_windows(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND: return PcError::file_not_found;
        case ERROR_PATH_NOT_FOUND: return PcError::not_found;
        case ERROR_INVALID_DRIVE: return PcError::no_such_drive;
        case ERROR_NOT_READY: return PcError::drive_not_ready;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return PcError::access_denied;
        case ERROR_WRITE_PROTECT: return PcError::write_protected;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
        case ERROR_DISK_QUOTA_EXCEEDED: return PcError::disk_full;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_PARAMETER: return PcError::invalid_name;
        case ERROR_DIRECTORY: return PcError::is_directory;
        case ERROR_TOO_MANY_OPEN_FILES: return PcError::too_many_files;
        default: return PcError::io_error;
    }
}

// The image is not copied: open_program_file compares against it later, so it must outlive this
// object. A path that cannot be made full is kept as given.
WindowsFiles::WindowsFiles(const char16_t* program_path, uint64_t image_offset,
                           const uint8_t* image, uint32_t image_length)
    : image_offset_(image_offset), image_(image), image_length_(image_length) {
    if (!full_path(program_path, program_path_)) wide::copy(program_path_, program_path);
}

// Handles still open are abandoned, not saved: temporary files are deleted, their targets stay as
// they were, and edits to the program held in memory are dropped.
WindowsFiles::~WindowsFiles() {
    for (Open& file : open_)
        if (file.used) {
            if (file.file != nullptr) {
                CloseHandle(file.file);
                DeleteFileW(file.temporary);
            }
            release(file);
        }
}

// Clears the slot for reuse. It does not close file.file, so the handle has to be closed before
// this call or it is lost.
void WindowsFiles::release(Open& file) {
    if (file.bytes != nullptr) HeapFree(GetProcessHeap(), 0, file.bytes);
    file = Open{};
}

void WindowsFiles::remove_set_aside() {
    char16_t pattern[wide::PATH_SIZE];
    if (!wide::copy(pattern, program_path_) || !wide::append_ascii(pattern, SET_ASIDE) ||
        !wide::append(pattern, u"*"))
        return;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(pattern, &found);
    if (invalid(search)) return;
    // The search returns bare names, so the program's directory is put in front of each. For
    // C:\v\a.exe the length is 5, the closing backslash included.
    const size_t directory = static_cast<size_t>(wide::base_name(program_path_) - program_path_);
    do {
        char16_t name[wide::PATH_SIZE];
        for (size_t i = 0; i < directory; ++i) name[i] = program_path_[i];
        name[directory] = 0;
        if (!wide::append(name, found.cFileName)) continue;
        // A read-only file cannot be deleted, so the attributes are reset first. A copy that is
        // still running resists deletion and is hidden again for a later try.
        SetFileAttributesW(name, FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(name)) SetFileAttributesW(name, FILE_ATTRIBUTE_HIDDEN);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The process number keeps two running viewers apart and the counter keeps names within one run
// apart. For C:\a.txt, process 1234h and count 3, the new copy is
// C:\a.txt.selfdoc-new-00001234-00000003. False when the name does not fit.
bool WindowsFiles::temporary_name(const char16_t* target, const char* kind, char16_t* name) {
    return wide::copy(name, target) && wide::append_ascii(name, kind) &&
           wide::append_hex(name, GetCurrentProcessId()) && wide::append_ascii(name, "-") &&
           wide::append_hex(name, ++counter_);
}

WindowsFiles::Open* WindowsFiles::find(FileHandle handle) {
    // Handle 5 is slot 0. Handles 0 to 4, which DOS gives to its standard devices, find nothing
    // here.
    const int index = handle - 5;
    if (index < 0 || index >= MAX_OPEN || !open_[index].used) return nullptr;
    return &open_[index];
}

// Comparing names is not enough, as a hard link or a short name can lead to the same file; volume
// and file number settle it. If either file cannot be opened they count as different, which is the
// usual case for a new name.
bool WindowsFiles::is_program_file(const char16_t* full_name) const {
    if (wide::same_name(full_name, program_path_)) return true;
    BY_HANDLE_FILE_INFORMATION mine{}, theirs{};
    return identity(program_path_, mine) && identity(full_name, theirs) &&
           mine.dwVolumeSerialNumber == theirs.dwVolumeSerialNumber &&
           mine.nFileIndexHigh == theirs.nFileIndexHigh &&
           mine.nFileIndexLow == theirs.nFileIndexLow;
}

FileResult WindowsFiles::create_file(const char* name) {
    char16_t typed[64];
    const PcError invalid_name = windows_file_name(name, typed);
    if (invalid_name != PcError::none) return {invalid_name, 0};
    int free = 0;
    while (free < MAX_OPEN && open_[free].used) ++free;
    if (free == MAX_OPEN) return {PcError::too_many_files, 0};
    Open& file = open_[free];
    if (!full_path(typed, file.target)) return {PcError::invalid_name, 0};
    // Creating over the program would destroy it, so the program file is reached through
    // open_program_file alone.
    if (is_program_file(file.target)) return {PcError::own_file, 0};
    const PcError refused = check_replaceable(file.target);
    if (refused != PcError::none) return {refused, 0};

    if (!temporary_name(file.target, NEW_COPY, file.temporary)) return {PcError::invalid_name, 0};
    HANDLE handle = CreateFileW(file.temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (invalid(handle)) return {error_from_windows(GetLastError()), 0};
    // Marked used once the file is open, so the refusals above leave the slot free for the next
    // call.
    file.used = true;
    file.file = handle;
    return {PcError::none, static_cast<FileHandle>(free + 5)};
}

// Loads the whole program file into memory and checks that it is still the one that was started.
// The handle keeps no file open: writes change the bytes in memory, and close_program writes them
// out as a new file.
FileResult WindowsFiles::open_program_file() {
    int free = 0;
    while (free < MAX_OPEN && open_[free].used) ++free;
    if (free == MAX_OPEN) return {PcError::too_many_files, 0};
    const PcError refused = check_replaceable(program_path_);
    if (refused != PcError::none) return {refused, 0};

    HANDLE in = CreateFileW(program_path_, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (invalid(in)) return {error_from_windows(GetLastError()), 0};
    int64_t size = 0;
    PcError error = PcError::none;
    uint8_t* bytes = nullptr;
    if (!GetFileSizeEx(in, &size)) {
        error = error_from_windows(GetLastError());
    } else if (static_cast<uint64_t>(size) != image_offset_ + image_length_ + TRAILER_SIZE) {
        error = PcError::program_changed;
    } else {
        // The size was just matched to program part, image and trailer: with the image at 50000
        // and 20000 bytes long, it must be 70000 + TRAILER_SIZE.
        bytes = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, static_cast<size_t>(size)));
        if (bytes == nullptr) error = PcError::io_error;
    }
    uint32_t got = 0;
    // A read may return fewer bytes than asked. Zero bytes before the end means the file shrank
    // after its size was taken.
    while (error == PcError::none && got < size) {
        DWORD read = 0;
        if (!ReadFile(in, bytes + got, static_cast<DWORD>(size - got), &read, nullptr))
            error = error_from_windows(GetLastError());
        else if (read == 0)
            error = PcError::io_error;
        got += read;
    }
    CloseHandle(in);
    // Still the program that was started: its trailer and its image as
    // loaded, but for the colour, which another run may have saved since.
    ImageLocation where{};
    if (error == PcError::none &&
        (!read_trailer(bytes + size - TRAILER_SIZE, static_cast<uint64_t>(size), where) ||
         where.offset != image_offset_ || where.length != image_length_))
        error = PcError::program_changed;
    for (uint32_t i = 0; error == PcError::none && i < image_length_; ++i)
        if (i != image_offset::DOC_COLOR && bytes[image_offset_ + i] != image_[i])
            error = PcError::program_changed;
    if (error != PcError::none) {
        if (bytes != nullptr) HeapFree(GetProcessHeap(), 0, bytes);
        return {error, 0};
    }
    Open& file = open_[free];
    file.used = true;
    file.program = true;
    file.bytes = bytes;
    file.size = static_cast<uint32_t>(size);
    return {PcError::none, static_cast<FileHandle>(free + 5)};
}

// Offsets into the program file count from the start of the image, not of the file. They are
// stored unchecked here; write_file tests them against the image's length.
PcError WindowsFiles::seek_file(FileHandle handle, uint32_t offset) {
    Open* file = find(handle);
    if (file == nullptr) return PcError::io_error;
    if (file->failure != PcError::none) return file->failure;
    if (file->program) {
        file->position = offset;
        return PcError::none;
    }
    if (!SetFilePointerEx(file->file, offset, nullptr, FILE_BEGIN))
        file->failure = error_from_windows(GetLastError());
    return file->failure;
}

// Bytes written before one that falls outside the image stay changed in memory, but the recorded
// failure keeps close_program from saving them.
PcError WindowsFiles::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    Open* file = find(handle);
    if (file == nullptr) return PcError::io_error;
    if (file->failure != PcError::none) return file->failure;
    if (!file->program) {
        file->failure = write_all(file->file, data, count);
        return file->failure;
    }
    // The image is all of the program file that may change.
    for (uint16_t i = 0; i < count; ++i, ++file->position) {
        if (file->position >= image_length_) {
            file->failure = PcError::io_error;
            return file->failure;
        }
        file->bytes[image_offset_ + file->position] = data[i];
        file->changed = true;
    }
    return PcError::none;
}

PcError WindowsFiles::close_file(FileHandle handle) {
    Open* file = find(handle);
    if (file == nullptr) return PcError::io_error;
    const PcError error = file->program ? close_program(*file) : close_created(*file);
    // The slot is released whether or not the close succeeded, so the handle is gone afterwards
    // and a failed save cannot be tried again with it.
    release(*file);
    return error;
}

PcError WindowsFiles::close_created(Open& file) {
    HANDLE handle = file.file;
    // Cleared before the handle is closed below, so the slot no longer holds a handle that is
    // about to become invalid.
    file.file = nullptr;
    if (file.failure != PcError::none) {
        CloseHandle(handle);
        DeleteFileW(file.temporary);
        return file.failure;
    }
    return finish(handle, file.temporary, file.target);
}

PcError WindowsFiles::close_program(Open& file) {
    if (file.failure != PcError::none) return file.failure;
    // Nothing was written, so the file on disk is left alone.
    if (!file.changed) return PcError::none;
    char16_t temporary[wide::PATH_SIZE];
    if (!temporary_name(program_path_, NEW_COPY, temporary)) return PcError::invalid_name;
    HANDLE copy = CreateFileW(temporary, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (invalid(copy)) return error_from_windows(GetLastError());
    // The copy holds the full program, not just the image, because it takes the place of the whole
    // file.
    PcError error = write_all(copy, file.bytes, file.size);
    if (error == PcError::none && !FlushFileBuffers(copy)) error = error_from_windows(GetLastError());
    if (!CloseHandle(copy) && error == PcError::none) error = error_from_windows(GetLastError());
    if (error != PcError::none) {
        DeleteFileW(temporary);
        return error;
    }
    if (MoveFileExW(temporary, program_path_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return PcError::none;
    const DWORD refused = GetLastError();
    // These are the codes that can mean the file is in use because it is running; for others,
    // renaming it aside is not tried.
    if (refused == ERROR_ACCESS_DENIED || refused == ERROR_SHARING_VIOLATION) {
        error = replace_running(temporary);
    } else {
        error = error_from_windows(refused);
    }
    if (error != PcError::none) DeleteFileW(temporary);
    return error;
}

// The program file runs, so it cannot be replaced; it can be renamed.
PcError WindowsFiles::replace_running(const char16_t* temporary) {
    char16_t aside[wide::PATH_SIZE];
    if (!temporary_name(program_path_, SET_ASIDE, aside)) return PcError::invalid_name;
    // From here until the next move the program's name does not exist, so the new copy is complete
    // on disk before this step.
    if (!MoveFileExW(program_path_, aside, MOVEFILE_WRITE_THROUGH))
        return error_from_windows(GetLastError());
    if (!MoveFileExW(temporary, program_path_, MOVEFILE_WRITE_THROUGH)) {
        // Saved before the old file is moved back, as that move may overwrite the last error.
        const DWORD error = GetLastError();
        MoveFileExW(aside, program_path_, MOVEFILE_WRITE_THROUGH);
        return error_from_windows(error);
    }
    // Gone at once where nothing holds it any more; else hidden until the
    // next start removes it, or the next restart where we may ask for that.
    if (!DeleteFileW(aside)) {
        SetFileAttributesW(aside, FILE_ATTRIBUTE_HIDDEN);
        MoveFileExW(aside, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    return PcError::none;
}

}  // namespace selfdoc
