// The three printers of the viewer as print queues of the system's print
// service.
#pragma once

#include "platform/host_services.h"

namespace selfdoc {

class CupsPrinters final : public PrinterServices {
public:
    CupsPrinters();
    ~CupsPrinters();

    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;
};

}  // namespace selfdoc
