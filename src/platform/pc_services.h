// The services of the PC that the viewer core calls: the firmware's equipment
// word, cursor, window blanking, keyboard and printer calls, the text video
// buffer, and the DOS line entry, file and termination calls.
//
// The core reaches the world only through this interface. A platform (a real
// terminal, the in-memory one of the tests, a real PC) implements it. Rows and
// columns are 0-based; the screen is 80 columns by 25 rows.
#pragma once

#include <stdint.h>

namespace selfdoc {

// Why a file or printer operation failed. `none` is success.
enum class PcError : uint8_t {
    none,
    not_found,        // a directory on the way does not exist
    file_not_found,   // the file itself does not exist
    no_such_drive,    // the name's drive does not exist
    write_protected,  // the disk is write-protected
    drive_not_ready,  // the drive holds no disk, or it is not ready
    access_denied,    // no permission to create or replace the file
    read_only,        // the file or its file system is read-only
    disk_full,        // no space left: fewer bytes written than asked
    io_error,         // the device reported an error
    invalid_name,     // the name cannot name a file here
    own_file,         // the name is the running program's own file
    too_many_files,   // no file handle is free
    no_printer,       // the chosen printer does not exist or cannot be reached
    no_print_service, // printing is not available on this machine at all
    job_refused,      // the printer or print service refused the job
};

// A short lower-case text for the error, for messages on the status row.
const char* pc_error_text(PcError error);

// The buffer of the buffered line entry: `maximum` is the most bytes the
// entry holds including its closing CR; the platform stores the count of
// characters typed (without the CR) in `count`, then the characters and a CR
// in `chars`. This is the memory layout the DOS call works on.
struct LineInput {
    uint8_t maximum;
    uint8_t count;
    uint8_t chars[14];
};

// A file handle as the platform hands it out.
using FileHandle = uint16_t;

struct FileResult {
    PcError error;
    FileHandle handle;
};

// Video buffer segments; the platform is told which one the core chose.
constexpr uint16_t VIDEO_SEGMENT_MONO = 0xB000;
constexpr uint16_t VIDEO_SEGMENT_COLOR = 0xB800;

// Cursor shapes (start line, end line).
constexpr uint8_t CURSOR_HIDDEN_START = 0x20;
constexpr uint8_t CURSOR_NORMAL_START = 0x06;
constexpr uint8_t CURSOR_NORMAL_END = 0x07;

class PcServices {
public:
    // The firmware's equipment word; bits 4 and 5 both set mean an 80 x 25
    // monochrome display.
    virtual uint16_t equipment_list() = 0;

    // Writes one cell of the text video buffer at byte `offset` (row r,
    // column c is at r * 160 + c * 2; offsets 0 to 3998) of `segment`. The
    // cell shows on the screen at once, as far as the user can tell.
    virtual void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                            uint8_t attribute) = 0;

    // Cursor shape: a start line with bit 5 set hides the cursor.
    virtual void set_cursor_shape(uint8_t start_line, uint8_t end_line) = 0;
    virtual void set_cursor_position(uint8_t row, uint8_t column) = 0;

    // Fills the window from (top, left) to (bottom, right), both inclusive,
    // with spaces in `attribute`. Edges past the screen are clamped to it.
    virtual void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                              uint8_t right) = 0;

    // Waits for a key and gives its scan code. Returns false when no key will
    // ever come (input closed, the session is being ended); the core then
    // stops at once without drawing anything more.
    virtual bool read_key(uint8_t& scan_code) = 0;

    // Buffered line entry into `entry`, whose `maximum` is set by the caller:
    // echoes at the cursor in the attribute already in those cells,
    // Backspace edits, a character beyond the maximum is refused, Enter
    // ends. Returns false like `read_key`.
    virtual bool read_line(LineInput& entry) = 0;

    // Hands one byte to printer 0, 1 or 2. The bytes of one print command
    // form one job, which `end_print_job` finishes.
    virtual PcError print_byte(uint8_t printer, uint8_t byte) = 0;
    virtual PcError end_print_job(uint8_t printer) = 0;

    // Creates the file `name` (NUL-terminated) with normal attributes, or
    // replaces an existing one. The old contents stay until the handle is
    // closed after every write succeeded; a handle whose write failed leaves
    // the old file as it was when closed.
    virtual FileResult create_file(const char* name) = 0;

    // Opens the image of the program's own file for writing: offsets of this
    // handle count from the start of the image (its jump byte), wherever the
    // image lies in the file. The change takes effect, whole, at close.
    virtual FileResult open_program_file() = 0;

    // Moves the file pointer to `offset` from the start.
    virtual PcError seek_file(FileHandle handle, uint32_t offset) = 0;

    // Writes `count` bytes. Writing fewer than asked is reported as
    // `disk_full`.
    virtual PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) = 0;

    // Completes the file; reports a failure of any write on this handle, or
    // of completing it.
    virtual PcError close_file(FileHandle handle) = 0;

    // Ends the program with `code`. A platform that cannot end the program
    // from here records the code and returns; the core then returns too.
    virtual void terminate(uint8_t code) = 0;

protected:
    ~PcServices() = default;
};

} // namespace selfdoc
