// The first method of each class of the DOS platform, with which its
// virtual table is emitted (the others are routines of dos_pc.S); and the
// numbers that dos_pc.S and start.S take from dos_layout.h, checked against
// their C++ definitions.
#include "platform/dos/dos_pc.h"

#include "image/document_image.h"
#include "platform/dos/dos_layout.h"

namespace selfdoc::dos {

namespace {

constexpr bool same(PcError error, int value) { return static_cast<int>(error) == value; }

static_assert(same(PcError::none, PC_ERROR_NONE));
static_assert(same(PcError::not_found, PC_ERROR_NOT_FOUND));
static_assert(same(PcError::file_not_found, PC_ERROR_FILE_NOT_FOUND));
static_assert(same(PcError::no_such_drive, PC_ERROR_NO_SUCH_DRIVE));
static_assert(same(PcError::write_protected, PC_ERROR_WRITE_PROTECTED));
static_assert(same(PcError::drive_not_ready, PC_ERROR_DRIVE_NOT_READY));
static_assert(same(PcError::access_denied, PC_ERROR_ACCESS_DENIED));
static_assert(same(PcError::disk_full, PC_ERROR_DISK_FULL));
static_assert(same(PcError::io_error, PC_ERROR_IO_ERROR));
static_assert(same(PcError::own_file, PC_ERROR_OWN_FILE));
static_assert(same(PcError::too_many_files, PC_ERROR_TOO_MANY_FILES));
static_assert(same(PcError::no_printer, PC_ERROR_NO_PRINTER));

static_assert(memory_position(image_offset::OWN_FILE_NAME) == DOS_OWN_FILE_NAME);
static_assert(memory_position(image_offset::CODE_PAGE + 1) == DOS_CODE_PAGE_DIGITS);
static_assert(memory_position(image_offset::PROMPT_COLOR) == DOS_PROMPT_COLOR);
// The work area and the stack below it stay in the room kept at the
// segment's top.
static_assert(DOS_WORK_AREA_END <= SEGMENT_SIZE && DOS_WORK_AREA > SEGMENT_SIZE - STACK_RESERVE);
static_assert(DOS_TEMP_NAME - DOS_TARGET_NAME >= 128 && DOS_TEMP_HANDLE - DOS_TEMP_NAME >= 128 + 13);

}  // namespace

void DosPc::terminate(uint8_t code) { dos_terminate(this, code); }

PcError DosFiles::close_file(FileHandle handle) { return dos_close_file(this, handle); }

PcError DosPrinters::end_print_job(uint8_t) { return PcError::none; }

}  // namespace selfdoc::dos
