/*
 * Answers every file call with io_error, whatever the arguments, so no usable handle is given out
 * and nothing on disk is touched; the constructor only stores the program's path and image offset.
 */
#include "platform/posix/posix_files.h"

namespace selfdoc {

PosixFiles::PosixFiles(std::string program_path, uint64_t image_offset)
    : program_path_(std::move(program_path)), image_offset_(image_offset) {}

PosixFiles::~PosixFiles() = default;

FileResult PosixFiles::create_file(const char*) { return {PcError::io_error, 0}; }
FileResult PosixFiles::open_program_file() { return {PcError::io_error, 0}; }
PcError PosixFiles::seek_file(FileHandle, uint32_t) { return PcError::io_error; }
PcError PosixFiles::write_file(FileHandle, const uint8_t*, uint16_t) { return PcError::io_error; }
PcError PosixFiles::close_file(FileHandle) { return PcError::io_error; }

}  // namespace selfdoc
