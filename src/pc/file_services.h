// The file and printer halves of PcServices as a host system provides them.
// A platform that draws and reads keys itself (the terminal) hands these on.
#pragma once

#include "platform/pc_services.h"

namespace selfdoc {

class FileServices {
public:
    virtual FileResult create_file(const char* name) = 0;
    virtual FileResult open_program_file() = 0;
    virtual PcError seek_file(FileHandle handle, uint32_t offset) = 0;
    virtual PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) = 0;
    virtual PcError close_file(FileHandle handle) = 0;

protected:
    ~FileServices() = default;
};

class PrinterServices {
public:
    virtual PcError print_byte(uint8_t printer, uint8_t byte) = 0;
    virtual PcError end_print_job(uint8_t printer) = 0;

protected:
    ~PrinterServices() = default;
};

}  // namespace selfdoc
