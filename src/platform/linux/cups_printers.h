// The three printers of the viewer as print queues of the system's print
// service (CUPS).
//
// Printer N (0, 1, 2) is the queue named lpt1, lpt2 or lpt3 where one exists;
// printer 0 falls back to the user's default destination. The bytes of one
// print command form one job: it is created at the first byte and the
// document is sent whole at `end_print_job`. To an lptN queue the bytes go
// raw, exactly as handed over; to any other destination they go as plain
// text, the code page 437 glyphs in UTF-8, so that the glyphs on the screen
// reach paper. A job the print service accepted counts as printed.
//
// libcups is loaded when first needed, so the program starts and works on a
// machine without the print system; printing there reports
// `no_print_service`. A queue that does not exist is `no_printer`, a job the
// service will not take `job_refused`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/printer_services.h"

namespace selfdoc {

class CupsPrinters final : public PrinterServices {
public:
    // `library` is the libcups to load on first use.
    explicit CupsPrinters(std::string library = "libcups.so.2");
    ~CupsPrinters();
    CupsPrinters(const CupsPrinters&) = delete;
    CupsPrinters& operator=(const CupsPrinters&) = delete;

    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;

private:
    struct Library;  // the entry points of the loaded libcups
    struct Job;      // the print command under way

    std::string library_name_;
    std::unique_ptr<Library> library_;
    bool load_tried_ = false;
    std::unique_ptr<Job> job_;
};

// The queue that stands for printer `printer` (0, 1, 2) first: "lpt1" to
// "lpt3".
std::string line_printer_queue(uint8_t printer);

// Whether `queue` is one of the line printer queues, which take raw bytes.
bool is_line_printer_queue(const std::string& queue);

// The document bytes as UTF-8 plain text: each byte is its code page 437
// glyph, except the line ends: CR LF, a lone CR and a lone LF each become one
// LF.
std::string document_text(const uint8_t* bytes, size_t count);

}  // namespace selfdoc
