// The three printers of the viewer on Windows.
//
// Printer N (1 to 3) is the spooler's printer that the environment variable
// SELFDOC_PRINTERN names; without it, printer 1 is the default printer.
// Where the spooler has no printer for it, printer N is the port LPTN. A
// name that ends in a colon (LPT2:, COM1:) names a port, not a printer.
// A failure says why as far as the spooler and the port tell it: no such
// printer, or the port missing or off line, is a printer that is not
// available; a spooler that does not run, or one without any printer on a
// machine without any of the three ports, is no print service.
// The document goes as it is (code page 437, CR LF) as a RAW job, or
// straight to the port. The bytes of one print command are sent whole when
// the job ends.
//
// The spooler's library is loaded on the first print, so the program starts
// without it and prints to the ports where it is missing.
#pragma once

#include <stdint.h>

#include "pc/printer_services.h"
#include "platform/windows/win32.h"

namespace selfdoc {

class WindowsPrinters final : public PrinterServices {
public:
    // `document_name` names the print jobs in the spooler's queue.
    explicit WindowsPrinters(const char16_t* document_name);
    ~WindowsPrinters();
    WindowsPrinters(const WindowsPrinters&) = delete;
    WindowsPrinters& operator=(const WindowsPrinters&) = delete;

    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;

private:
    struct Spooler;

    PcError send(uint8_t printer);
    PcError spool(char16_t* printer_name);
    PcError write_port(const char16_t* port);
    bool load_spooler();
    // Whether the spooler has any printer, or the machine any port.
    bool prints_anywhere();

    const char16_t* document_name_;
    uint8_t* job_ = nullptr;  // the bytes of the job under way
    uint32_t job_size_ = 0;
    bool overflow_ = false;
    Spooler* spooler_ = nullptr;
    bool spooler_tried_ = false;
};

}  // namespace selfdoc
