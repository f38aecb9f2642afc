// The three printers of the viewer as print queues of the system's print
// service (CUPS), spoken to in its own protocol, IPP over HTTP, with no
// library of the service's.
//
// Printer N (0, 1, 2) is the queue named lpt1, lpt2 or lpt3 where one exists;
// printer 0 falls back to the user's default destination (the LPDEST or
// PRINTER variable, the `Default` of ~/.cups/lpoptions or of
// /etc/cups/lpoptions, else the service's own default). The bytes of one
// print command form one job: its queue is found at the first byte and the
// document is sent whole at `end_print_job`. To an lptN queue the bytes go
// raw, exactly as handed over; to any other destination they go as plain
// text, the code page 437 glyphs in UTF-8, so that the glyphs on the screen
// reach paper (the glyphs of the document's code page). A job the print
// service accepted counts as printed.
//
// The service is the one CUPS_SERVER names (a host, a host:port or the
// path of a socket), else the local socket of the print service, else
// localhost:631. Where nothing answers, printing reports `no_print_service`;
// a queue that does not exist is `no_printer`, a job the service will not
// take `job_refused`, and a service that takes longer than its time-outs
// (connecting; each request with its whole reply) `no_answer`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/printer_services.h"

namespace selfdoc {

class CupsPrinters final : public PrinterServices {
public:
    // `job_title` names the jobs (the program's file name; at most its
    // first 1023 bytes).
    explicit CupsPrinters(std::string_view job_title = "document");
    ~CupsPrinters();
    CupsPrinters(const CupsPrinters&) = delete;
    CupsPrinters& operator=(const CupsPrinters&) = delete;

    PcError print_byte(uint8_t printer, uint8_t byte) override;
    PcError end_print_job(uint8_t printer) override;

private:
    struct Job;  // the print command under way

    std::unique_ptr<Job> job_;
    char title_[1024];
};

// The queue that stands for printer `printer` (0, 1, 2) first: "lpt1" to
// "lpt3".
const char* line_printer_queue(uint8_t printer);

// Whether `queue` is one of the line printer queues, which take raw bytes.
bool is_line_printer_queue(std::string_view queue);

// A job's document as it goes to its queue, byte by byte: the bytes as they
// are handed over, or as `text` in UTF-8, where each byte is its glyph in
// the code page shown, except the line ends: CR LF, a lone CR and a lone LF
// each become one LF.
class JobDocument {
public:
    JobDocument() = default;
    ~JobDocument();
    JobDocument(const JobDocument&) = delete;
    JobDocument& operator=(const JobDocument&) = delete;

    // False where there is no memory for it.
    bool add(uint8_t byte);
    std::string_view bytes() const { return std::string_view(bytes_, size_); }

    bool text = false;

private:
    char* bytes_ = nullptr;
    size_t size_ = 0;
    size_t room_ = 0;
    bool after_cr_ = false;
};

}  // namespace selfdoc
