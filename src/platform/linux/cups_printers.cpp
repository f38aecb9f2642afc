#include "platform/linux/cups_printers.h"

#include <cups/cups.h>
#include <dlfcn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include "platform/code_page.h"

namespace selfdoc {

namespace {

// The print service is asked while the screen stands still: a service that
// cannot be reached, or takes a request and never answers, is given up after
// these.
constexpr int CONNECT_TIMEOUT_MS = 3000;
constexpr double REQUEST_TIMEOUT_S = 4.0;

// Never ask for a password: a prompt would land in the middle of the
// viewer's screen. A service that wants one refuses the job instead.
const char* no_password(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// An absent queue, an unreachable service, and every other refusal (not
// accepting jobs, not authorised, a format it cannot print).
PcError error_for(ipp_status_t status) {
    if (status <= IPP_STATUS_OK_EVENTS_COMPLETE) return PcError::none;
    switch (status) {
        case IPP_STATUS_ERROR_NOT_FOUND: return PcError::no_printer;
        case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return PcError::no_print_service;
        default: return PcError::job_refused;
    }
}

std::string job_title() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "document";
    const std::string whole(path, static_cast<size_t>(length));
    const size_t slash = whole.rfind('/');
    return slash == std::string::npos ? whole : whole.substr(slash + 1);
}

}  // namespace

struct CupsPrinters::Library {
    void* handle = nullptr;
    decltype(&cupsServer) server = nullptr;
    decltype(&ippPort) port = nullptr;
    decltype(&cupsEncryption) encryption = nullptr;
    decltype(&httpConnect2) connect = nullptr;
    decltype(&httpClose) close = nullptr;
    decltype(&httpSetTimeout) set_timeout = nullptr;
    decltype(&cupsSetPasswordCB2) set_password_callback = nullptr;
    decltype(&cupsGetNamedDest) get_named_dest = nullptr;
    decltype(&cupsFreeDests) free_dests = nullptr;
    decltype(&cupsCreateJob) create_job = nullptr;
    decltype(&cupsStartDocument) start_document = nullptr;
    decltype(&cupsWriteRequestData) write_request_data = nullptr;
    decltype(&cupsFinishDocument) finish_document = nullptr;
    decltype(&cupsCancelJob2) cancel_job = nullptr;
    decltype(&cupsLastError) last_error = nullptr;
    decltype(&ippNewRequest) new_request = nullptr;
    decltype(&ippAddString) add_string = nullptr;
    decltype(&cupsDoRequest) do_request = nullptr;
    decltype(&ippDelete) delete_ipp = nullptr;

    // The library is never unloaded: its per-thread state is freed at
    // thread exit, which may come after this object is gone.

    template <typename Function>
    bool find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(handle, name));
        return function != nullptr;
    }

    bool load(const std::string& name) {
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return false;
        const bool found = find(server, "cupsServer") && find(port, "ippPort") &&
                           find(encryption, "cupsEncryption") && find(connect, "httpConnect2") &&
                           find(close, "httpClose") && find(set_timeout, "httpSetTimeout") &&
                           find(set_password_callback, "cupsSetPasswordCB2") &&
                           find(get_named_dest, "cupsGetNamedDest") &&
                           find(free_dests, "cupsFreeDests") && find(create_job, "cupsCreateJob") &&
                           find(start_document, "cupsStartDocument") &&
                           find(write_request_data, "cupsWriteRequestData") &&
                           find(finish_document, "cupsFinishDocument") &&
                           find(cancel_job, "cupsCancelJob2") && find(last_error, "cupsLastError") &&
                           find(new_request, "ippNewRequest") && find(add_string, "ippAddString") &&
                           find(do_request, "cupsDoRequest") && find(delete_ipp, "ippDelete");
        if (found) set_password_callback(no_password, nullptr);
        return found;
    }

    PcError last_failure() const {
        const PcError error = error_for(last_error());
        return error == PcError::none ? PcError::io_error : error;
    }
};

struct CupsPrinters::Job {
    Library& cups;
    http_t* http = nullptr;
    std::string queue;
    std::string title;
    bool raw = true;
    int id = 0;
    PcError error = PcError::none;
    bool timed_out = false;
    std::vector<uint8_t> bytes;

    explicit Job(Library& library) : cups(library) {}

    ~Job() {
        if (id != 0 && !timed_out) cups.cancel_job(http, queue.c_str(), id, 0);
        if (http) cups.close(http);
    }

    // Called when a request has waited REQUEST_TIMEOUT_S: it is given up.
    static int give_up(http_t*, void* job) {
        static_cast<Job*>(job)->timed_out = true;
        return 0;
    }

    // The failure of the last request.
    PcError failure() const { return timed_out ? PcError::no_answer : cups.last_failure(); }

    // Whether the service has the queue `name`, asked on this connection
    // alone. (Asked for a queue it cannot find, libcups would look further
    // on connections of its own, without this connection's time-out.)
    bool has_queue(const std::string& name) {
        ipp_t* request = cups.new_request(IPP_OP_GET_PRINTER_ATTRIBUTES);
        const std::string uri = "ipp://localhost/printers/" + name;
        cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                        uri.c_str());
        cups.add_string(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                        nullptr, "printer-name");
        ipp_t* response = cups.do_request(http, request, "/");
        if (response != nullptr) cups.delete_ipp(response);
        return !timed_out && cups.last_error() <= IPP_STATUS_OK_EVENTS_COMPLETE;
    }

    // Finds the queue of `printer` and creates the job on it.
    PcError open(uint8_t printer) {
        const auto started = std::chrono::steady_clock::now();
        http = cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                            CONNECT_TIMEOUT_MS, nullptr);
        // A refused connection fails at once; one never made, at the time-out.
        if (!http)
            return std::chrono::steady_clock::now() - started >=
                           std::chrono::milliseconds(CONNECT_TIMEOUT_MS)
                       ? PcError::no_answer
                       : PcError::no_print_service;
        cups.set_timeout(http, REQUEST_TIMEOUT_S, give_up, this);
        const std::string line_printer = line_printer_queue(printer);
        cups_dest_t* dest = nullptr;
        if (has_queue(line_printer)) dest = cups.get_named_dest(http, line_printer.c_str(), nullptr);
        if (!dest && timed_out) return PcError::no_answer;
        if (!dest && printer == 0) {
            if (cups.last_error() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
                return PcError::no_print_service;
            dest = cups.get_named_dest(http, nullptr, nullptr);
        }
        if (!dest) {
            if (timed_out) return PcError::no_answer;
            const PcError error = error_for(cups.last_error());
            return error == PcError::no_print_service ? error : PcError::no_printer;
        }
        queue = dest->name;
        raw = is_line_printer_queue(queue);
        title = job_title();
        // The destination's options carry the user's defaults for it, as
        // lp takes them.
        id = cups.create_job(http, queue.c_str(), title.c_str(), dest->num_options, dest->options);
        cups.free_dests(1, dest);
        if (id == 0) return failure();
        return PcError::none;
    }

    // Sends the document and closes the job.
    PcError finish() {
        const std::string text = raw ? std::string() : document_text(bytes.data(), bytes.size());
        const char* data = raw ? reinterpret_cast<const char*>(bytes.data()) : text.data();
        const size_t size = raw ? bytes.size() : text.size();
        if (cups.start_document(http, queue.c_str(), id, title.c_str(),
                                raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_TEXT,
                                1) != HTTP_STATUS_CONTINUE)
            return failure();
        if (size > 0 && cups.write_request_data(http, data, size) != HTTP_STATUS_CONTINUE) {
            if (!timed_out) cups.finish_document(http, queue.c_str());
            return failure();
        }
        const ipp_status_t status = cups.finish_document(http, queue.c_str());
        if (timed_out) return PcError::no_answer;
        const PcError error = error_for(status);
        if (error == PcError::none) id = 0;  // accepted: the service prints it
        return error;
    }
};

CupsPrinters::CupsPrinters(std::string library) : library_name_(std::move(library)) {}

CupsPrinters::~CupsPrinters() {
    job_.reset();  // cancels a job left open
}

PcError CupsPrinters::print_byte(uint8_t printer, uint8_t byte) {
    if (!job_) {
        if (!load_tried_) {
            load_tried_ = true;
            auto library = std::make_unique<Library>();
            if (library->load(library_name_)) library_ = std::move(library);
        }
        if (!library_) return PcError::no_print_service;
        if (printer >= PRINTER_COUNT) return PcError::no_printer;
        job_ = std::make_unique<Job>(*library_);
        job_->error = job_->open(printer);
    }
    if (job_->error == PcError::none) job_->bytes.push_back(byte);
    return job_->error;
}

PcError CupsPrinters::end_print_job(uint8_t) {
    if (!job_) return PcError::none;
    PcError error = job_->error;
    if (error == PcError::none) error = job_->finish();
    job_.reset();
    return error;
}

std::string line_printer_queue(uint8_t printer) {
    return "lpt" + std::to_string(printer + 1);
}

bool is_line_printer_queue(const std::string& queue) {
    for (uint8_t printer = 0; printer < PRINTER_COUNT; ++printer)
        if (queue == line_printer_queue(printer)) return true;
    return false;
}

std::string document_text(const uint8_t* bytes, size_t count) {
    constexpr uint8_t CR = 0x0D;
    constexpr uint8_t LF = 0x0A;
    std::string text;
    text.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t byte = bytes[i];
        if (byte == CR || byte == LF) {
            text += '\n';
            if (byte == CR && i + 1 < count && bytes[i + 1] == LF) ++i;
            continue;
        }
        char utf8[4];
        text.append(utf8, static_cast<size_t>(encode_utf8(glyph_of(shown_code_page(), byte), utf8)));
    }
    return text;
}

}  // namespace selfdoc
