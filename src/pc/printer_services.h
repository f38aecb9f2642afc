// The PC's printer calls: what the print command uses.
#pragma once

#include <stdint.h>

#include "pc/pc_error.h"

namespace selfdoc {

// Printers 0, 1 and 2, shown to the user as 1, 2 and 3.
constexpr uint8_t PRINTER_COUNT = 3;

class PrinterServices {
public:
    // Hands one byte to printer 0, 1 or 2. The bytes of one print command
    // form one job, which `end_print_job` finishes.
    virtual PcError print_byte(uint8_t printer, uint8_t byte) = 0;
    virtual PcError end_print_job(uint8_t printer) = 0;

protected:
    ~PrinterServices() = default;
};

}  // namespace selfdoc
