/*
 * Gathers the bytes of a print command in one heap buffer and delivers them when the job ends, as
 * a spooler job or straight to a port. print_byte only appends; end_print_job hands the buffer to
 * send, which looks at the environment first, then at the default printer, then at a port. All
 * printers share the one buffer, so a job must be ended before bytes for another printer are
 * added. Windows error codes come back to the caller as PcError values.
 */
#include "platform/windows/windows_printers.h"

#include "image/document_image.h"

#include "platform/windows/wide_text.h"
#include "platform/windows/windows_files.h"

namespace selfdoc {

using namespace win32;

namespace {

// A job holds the largest document.
constexpr uint32_t JOB_ROOM = MAX_DOCUMENT_LENGTH;

// The spooler's calls, by the names it exports.
using OpenPrinter = BOOL (*)(LPWSTR name, HANDLE* printer, void* defaults);
using StartDocPrinter = DWORD (*)(HANDLE printer, DWORD level, DOC_INFO_1W* document);
using PrinterCall = BOOL (*)(HANDLE printer);
using WritePrinter = BOOL (*)(HANDLE printer, const void* data, DWORD count, DWORD* written);
using GetDefaultPrinter = BOOL (*)(LPWSTR name, DWORD* size);
using EnumPrinters = BOOL (*)(DWORD flags, LPWSTR name, DWORD level, void* printers, DWORD size,
                              DWORD* needed, DWORD* count);
constexpr DWORD PRINTER_ENUM_LOCAL = 0x02, PRINTER_ENUM_CONNECTIONS = 0x04;

// The spooler's reason for a failure: `otherwise` where it gives none that
// the reader could act on.
PcError spooler_error(DWORD error, PcError otherwise) {
    switch (error) {
        // Both codes mean that the print service itself does not answer, as opposed to one printer
        // being missing.
        case RPC_S_SERVER_UNAVAILABLE:
        case ERROR_SERVICE_NOT_ACTIVE: return PcError::no_print_service;
        case ERROR_INVALID_PRINTER_NAME:
        case ERROR_PRINTER_DELETED: return PcError::no_printer;
        case ERROR_ACCESS_DENIED: return PcError::access_denied;
        // The caller's stage decides the rest: opening falls back to no_printer, starting the
        // document to job_refused, writing to io_error.
        default: return otherwise;
    }
}

// Why a port cannot take the job.
PcError port_error(DWORD error) {
    switch (error) {
        // Not there; off line, or out of paper, as the port tells it.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_NOT_READY:
        case ERROR_SEM_TIMEOUT:
        case ERROR_OUT_OF_PAPER: return PcError::no_printer;
        default: return error_from_windows(error);
    }
}

}  // namespace

// Entry points found at run time. An instance is kept only when all nine were found, so callers
// test spooler_ and never a single pointer.
struct WindowsPrinters::Spooler {
    OpenPrinter open;
    StartDocPrinter start_document;
    PrinterCall start_page;
    WritePrinter write;
    PrinterCall end_page;
    PrinterCall end_document;
    PrinterCall close;
    GetDefaultPrinter default_printer;
    EnumPrinters enumerate;
};

// Keeps the pointer, not a copy: the name must outlive this object, since spool reads it for each
// job.
WindowsPrinters::WindowsPrinters(const char16_t* document_name) : document_name_(document_name) {}

WindowsPrinters::~WindowsPrinters() {
    if (job_ != nullptr) HeapFree(GetProcessHeap(), 0, job_);
    if (spooler_ != nullptr) HeapFree(GetProcessHeap(), 0, spooler_);
}

// Appends one byte to the job. `printer` counts from 0 and is only checked for range here; the
// number given to end_print_job decides where the bytes go. The buffer is allocated at the first
// byte and kept for later jobs.
PcError WindowsPrinters::print_byte(uint8_t printer, uint8_t byte) {
    if (printer >= PRINTER_COUNT) return PcError::no_printer;
    if (job_ == nullptr) {
        job_ = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, JOB_ROOM));
        if (job_ == nullptr) return PcError::io_error;
    }
    // A full buffer spoils the whole job: the flag makes end_print_job send nothing, so no cut-off
    // document is printed.
    if (job_size_ == JOB_ROOM) {
        overflow_ = true;
        return PcError::io_error;
    }
    job_[job_size_++] = byte;
    return PcError::none;
}

PcError WindowsPrinters::end_print_job(uint8_t printer) {
    const PcError error = printer >= PRINTER_COUNT ? PcError::no_printer
                          : overflow_ ? PcError::io_error
                                      : send(printer);
    // Cleared after a failure too, so the next job never starts with bytes of this one.
    job_size_ = 0;
    overflow_ = false;
    return error;
}

bool WindowsPrinters::load_spooler() {
    // One attempt per object: a failed load is remembered, and later calls answer false without
    // trying again.
    if (spooler_tried_) return spooler_ != nullptr;
    spooler_tried_ = true;
    HMODULE library = LoadLibraryW(u"winspool.drv");
    if (library == nullptr) return false;
    Spooler calls{
        reinterpret_cast<OpenPrinter>(GetProcAddress(library, "OpenPrinterW")),
        reinterpret_cast<StartDocPrinter>(GetProcAddress(library, "StartDocPrinterW")),
        reinterpret_cast<PrinterCall>(GetProcAddress(library, "StartPagePrinter")),
        reinterpret_cast<WritePrinter>(GetProcAddress(library, "WritePrinter")),
        reinterpret_cast<PrinterCall>(GetProcAddress(library, "EndPagePrinter")),
        reinterpret_cast<PrinterCall>(GetProcAddress(library, "EndDocPrinter")),
        reinterpret_cast<PrinterCall>(GetProcAddress(library, "ClosePrinter")),
        reinterpret_cast<GetDefaultPrinter>(GetProcAddress(library, "GetDefaultPrinterW")),
        reinterpret_cast<EnumPrinters>(GetProcAddress(library, "EnumPrintersW")),
    };
    if (!calls.open || !calls.start_document || !calls.start_page || !calls.write ||
        !calls.end_page || !calls.end_document || !calls.close || !calls.default_printer ||
        !calls.enumerate)
        return false;
    spooler_ = static_cast<Spooler*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Spooler)));
    if (spooler_ != nullptr) *spooler_ = calls;
    return spooler_ != nullptr;
}

PcError WindowsPrinters::send(uint8_t printer) {
    char16_t variable[] = u"SELFDOC_PRINTER1";
    // Index 15 is the digit, after the 15 characters of SELFDOC_PRINTER: printer 2 reads
    // SELFDOC_PRINTER3.
    variable[15] = static_cast<char16_t>(u'1' + printer);
    char16_t name[wide::PATH_SIZE];
    const DWORD length = GetEnvironmentVariableW(variable, name, wide::PATH_SIZE);
    // When the buffer is too small, Windows returns the size needed instead of the length copied,
    // so `name` must not be used.
    if (length >= wide::PATH_SIZE) return PcError::no_printer;
    // Length 0 covers a variable that is unset and one that is empty; both go on to the defaults
    // below.
    if (length > 0) {
        if (name[length - 1] == u':') return write_port(name);
        // A printer named by the reader has no fallback: a failure here is reported, not turned
        // into a try at the port.
        if (!load_spooler()) return PcError::no_print_service;
        return spool(name);
    }
    // Only the first printer uses the default one. Without a spooler or a default printer it goes
    // on to its port, but once spool is called its result is final.
    if (printer == 0 && load_spooler()) {
        DWORD size = wide::PATH_SIZE;
        if (spooler_->default_printer(name, &size)) return spool(name);
    }
    char16_t port[] = u"\\\\.\\LPT1";
    // Index 7 is the port's digit, behind the device prefix of four characters and LPT.
    port[7] = static_cast<char16_t>(u'1' + printer);
    const PcError error = write_port(port);
    // No printer in the spooler and no port: nothing on this machine prints.
    if (error == PcError::no_printer && !prints_anywhere()) return PcError::no_print_service;
    return error;
}

bool WindowsPrinters::prints_anywhere() {
    DWORD needed = 0, count = 0;
    // Asked with no buffer, the call fails if there is anything to list but still sets `needed`.
    // So its result is dropped by the comma, and the sizes decide.
    if (load_spooler() &&
        (spooler_->enumerate(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0,
                             &needed, &count),
         needed > 0 || count > 0))
        return true;
    for (char16_t n = u'1'; n <= u'3'; ++n) {
        char16_t port[] = u"\\\\.\\LPT1";
        port[7] = n;
        HANDLE device = CreateFileW(port, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!invalid(device)) {
            CloseHandle(device);
            return true;
        }
        const DWORD error = GetLastError();
        // Any other error, such as a port in use or access refused, still shows that the port
        // exists.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return true;
    }
    return false;
}

PcError WindowsPrinters::spool(char16_t* printer_name) {
    HANDLE printer = nullptr;
    if (!spooler_->open(printer_name, &printer, nullptr))
        return spooler_error(GetLastError(), PcError::no_printer);
    // RAW has the spooler pass the bytes on without interpreting them.
    char16_t raw[] = u"RAW";
    char16_t title[wide::PATH_SIZE];
    wide::copy(title, document_name_);
    DOC_INFO_1W document{title, nullptr, raw};
    PcError error = PcError::none;
    if (spooler_->start_document(printer, 1, &document) == 0) {
        error = spooler_error(GetLastError(), PcError::job_refused);
    } else {
        // If the page cannot start, the loop is skipped, yet the page and document are still ended
        // below.
        if (!spooler_->start_page(printer)) error = PcError::job_refused;
        uint32_t sent = 0;
        // A write may take only part: of 1000 bytes with 600 taken, the next call sends 400 from
        // offset 600. A success that takes 0 bytes counts as an error, or the loop would never
        // end.
        while (error == PcError::none && sent < job_size_) {
            DWORD written = 0;
            if (!spooler_->write(printer, job_ + sent, job_size_ - sent, &written))
                error = spooler_error(GetLastError(), PcError::io_error);
            else if (written == 0)
                error = PcError::io_error;
            sent += written;
        }
        // The closing calls are made whatever happened before, but their failure counts only if
        // nothing failed earlier, so the first cause is reported.
        if (!spooler_->end_page(printer) && error == PcError::none) error = PcError::io_error;
        if (!spooler_->end_document(printer) && error == PcError::none) error = PcError::io_error;
    }
    spooler_->close(printer);
    return error;
}

PcError WindowsPrinters::write_port(const char16_t* port) {
    HANDLE device = CreateFileW(port, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (invalid(device)) return port_error(GetLastError());
    PcError error = PcError::none;
    // Partial writes advance as in spool. An empty job writes nothing, but still reports a port
    // that cannot be opened.
    for (uint32_t sent = 0; error == PcError::none && sent < job_size_;) {
        DWORD written = 0;
        if (!WriteFile(device, job_ + sent, job_size_ - sent, &written, nullptr))
            error = port_error(GetLastError());
        else if (written == 0)
            error = PcError::io_error;
        sent += written;
    }
    // A failed close is an error of the job too, unless an earlier one is already held.
    if (!CloseHandle(device) && error == PcError::none) error = PcError::io_error;
    return error;
}

}  // namespace selfdoc
