/*
 * Answers both printer calls with `no_print_service`, whatever the printer and byte, and keeps no
 * job.
 */
#include "platform/cups/cups_printers.h"

namespace selfdoc {

CupsPrinters::CupsPrinters() = default;
CupsPrinters::~CupsPrinters() = default;

PcError CupsPrinters::print_byte(uint8_t, uint8_t) { return PcError::no_print_service; }
PcError CupsPrinters::end_print_job(uint8_t) { return PcError::no_print_service; }

}  // namespace selfdoc
