#include "platform/linux/cups_printers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/code_page.h"
#include "platform/linux/ipp.h"

namespace selfdoc {

namespace {

// The print service is asked while the screen stands still: a service that
// cannot be reached, or takes a request and does not answer it whole, is
// given up after these, however its bytes trickle.
constexpr int CONNECT_TIMEOUT_MS = 3000;
constexpr int REQUEST_TIMEOUT_MS = 4000;

constexpr const char* LOCAL_SOCKETS[] = {"/run/cups/cups.sock", "/var/run/cups/cups.sock"};

// The longest name of the service that is taken: a socket's path, or a host
// with its port (no host's name is longer).
constexpr size_t MOST_SERVER_BYTES = 255;

constexpr char QUEUE_URI[] = "ipp://localhost/printers/";
// Where a queue's URI has its path.
constexpr size_t URI_PATH = sizeof "ipp://localhost" - 1;

// The milliseconds of the monotonic clock.
int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Waits until `fd` is ready for `events` or `deadline` has passed (false).
// A signal does not end the wait: an ending one ends the program in its
// handler.
bool wait_for(int fd, short events, int64_t deadline) {
    for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) return false;
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, static_cast<int>(left));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Copies `text` into `out`, of `room` bytes, with its NUL; empty where it
// does not fit (false).
bool copy(std::string_view text, char* out, size_t room) {
    const bool fits = text.size() < room;
    const size_t length = fits ? text.size() : 0;
    if (length != 0) std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return fits;
}

// `text` up to its first slash.
std::string_view before_slash(std::string_view text) {
    size_t length = 0;
    while (length < text.size() && text[length] != '/') ++length;
    return std::string_view(text.data(), length);
}

// The value of the environment variable `name`, or null where it is not set
// or empty.
const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The path of the file `name` in the user's home, or "" where there is no
// home (no file has that path).
const char* in_home(const char* name, char (&path)[4096]) {
    const char* home = variable("HOME");
    const int length = home != nullptr ? std::snprintf(path, sizeof path, "%s/%s", home, name) : -1;
    if (length < 0 || length >= static_cast<int>(sizeof path)) path[0] = '\0';
    return path;
}

// The small settings file last looked through (at most 64 KiB of it).
char settings[65536];

// Looks through the settings file at `path` (a # to the line's end is a
// comment; nothing where the file is missing or is not a regular file) for
// the first line of two words or more whose first word is `key`, and gives
// its second; or, for a name of /etc/hosts (`hosts`), for the first line
// where `key` is a later word, and gives its first. Words are compared in
// any case. Empty where there is none; the word lies in `settings`.
std::string_view look_up(const char* path, std::string_view key, bool hosts = false) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    size_t size = 0;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ssize_t got = 0;
        while (size < sizeof settings && (got = read(fd, settings + size, sizeof settings - size)) > 0)
            size += static_cast<size_t>(got);
    }
    ::close(fd);
    std::string_view first;
    int words = 0;       // in the line so far
    size_t start = 0;    // of the word under way
    bool comment = false;
    for (size_t at = 0; at <= size; ++at) {
        const char c = at < size ? settings[at] : '\n';
        if (c == '#') comment = true;
        if (c == '\n') comment = false;
        if (!comment && c != ' ' && c != '\t' && c != '\r' && c != '\n') continue;
        const std::string_view word(settings + start, at - start);
        start = at + 1;
        if (!word.empty() && words++ == 0) first = word;
        else if (!word.empty() && (hosts ? ipp::same_ignoring_case(word, key)
                                         : words == 2 && ipp::same_ignoring_case(first, key)))
            return hosts ? first : word;
        if (c == '\n') words = 0;
    }
    return {};
}

bool is_socket(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// Where the print service listens, into `server`: the path of its socket,
// or its host, with a port where one is named (the Host of the requests);
// empty where the name is too long to be either.
void find_server(char (&server)[MOST_SERVER_BYTES + 1]) {
    const char* given = variable("CUPS_SERVER");
    std::string_view named = given != nullptr ? given : "";
    // A client.conf's line "ServerName NAME".
    char path[4096];
    for (const char* file : {in_home(".cups/client.conf", path), "/etc/cups/client.conf"})
        if (named.empty()) named = look_up(file, "ServerName");
    for (const char* local : LOCAL_SOCKETS)
        if (named.empty() && is_socket(local)) named = local;
    if (named.empty()) named = "localhost";
    // "host", "host:port", "[address]:port", any of them with "/version=...".
    if (named[0] != '/') named = before_slash(named);
    copy(named, server, sizeof server);
}

// Whether `text` is an address (of either family), put with `port` into
// `into`.
bool address(const char* text, uint16_t port, sockaddr_storage& into) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(into);
    auto& v6 = reinterpret_cast<sockaddr_in6&>(into);
    static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
    for (const int family : {AF_INET, AF_INET6}) {
        into = sockaddr_storage{};
        into.ss_family = static_cast<sa_family_t>(family);
        v4.sin_port = htons(port);
        void* const bytes = family == AF_INET ? static_cast<void*>(&v4.sin_addr) : &v6.sin6_addr;
        if (inet_pton(family, text, bytes) == 1) return true;
    }
    return false;
}

// The addresses of the service `server` names (at most two), put into
// `into`; how many. It is named by an address, localhost, or a name the
// machine's own table gives: the viewer has no resolver of names of its own.
int resolve(const char* server, sockaddr_storage (&into)[2]) {
    // The last colon, how many there are, and the first ']' of "[address]".
    size_t colon = 0, colons = 0, close = 0;
    for (size_t i = 0; server[i] != '\0'; ++i) {
        if (server[i] == ':') colon = i, ++colons;
        if (server[i] == ']' && close == 0 && server[0] == '[') close = i;
    }
    const bool port_named = close != 0 ? colon > close : colons == 1;
    std::string_view host = server;
    if (close != 0) host = std::string_view(server + 1, close - 1);
    else if (port_named) host = std::string_view(server, colon);
    const char* port = port_named ? server + colon + 1 : variable("IPP_PORT");
    unsigned long number = 0;
    for (const char* c = port != nullptr ? port : "631"; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9' || number > 65535) return 0;
        number = number * 10 + static_cast<unsigned long>(*c - '0');
    }
    if (number == 0 || number > 65535) return 0;
    const auto port_number = static_cast<uint16_t>(number);
    if (host == "localhost")
        return address("127.0.0.1", port_number, into[0]) + address("::1", port_number, into[1]);
    char text[MOST_SERVER_BYTES + 1];
    for (int tries = 0; tries < 2; ++tries) {
        copy(tries == 0 ? host : look_up("/etc/hosts", host, true), text, sizeof text);
        if (address(text, port_number, into[0])) return 1;
    }
    return 0;
}

// Where a reply is read (its head, and its body in chunks at most).
uint8_t received[ipp::MOST_HEAD_BYTES + 2 * ipp::MOST_REPLY_BYTES];

// A connection to the print service, or the failure of making it: a
// service that is not there is `no_print_service` at once; one that does
// not take the connection in time, `no_answer`.
class Connection {
public:
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }

    PcError open(const char* server) {
        const int64_t deadline = now_ms() + CONNECT_TIMEOUT_MS;
        if (server[0] == '/') {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (!copy(server, address.sun_path, sizeof address.sun_path)) return PcError::no_print_service;
            return connect_to(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                              deadline);
        }
        sockaddr_storage addresses[2];
        const int count = server[0] != '\0' ? resolve(server, addresses) : 0;
        PcError error = PcError::no_print_service;
        for (int i = 0; i < count && error == PcError::no_print_service; ++i)
            error = connect_to(addresses[i].ss_family, reinterpret_cast<const sockaddr*>(&addresses[i]),
                               addresses[i].ss_family == AF_INET ? sizeof(sockaddr_in)
                                                                 : sizeof(sockaddr_in6),
                               deadline);
        return error;
    }

    // Sends the `parts` of a request and reads the whole reply, both by one
    // deadline.
    PcError exchange(const std::string_view (&parts)[3], ipp::Reply& reply) {
        const int64_t deadline = now_ms() + REQUEST_TIMEOUT_MS;
        for (std::string_view part : parts)
            while (!part.empty()) {
                if (!wait_for(fd_, POLLOUT, deadline)) return PcError::no_answer;
                const ssize_t n = send(fd_, part.data(), part.size(), MSG_NOSIGNAL);
                if (n > 0) part.remove_prefix(static_cast<size_t>(n));
                else if (n < 0 && errno != EINTR && errno != EAGAIN) return PcError::no_print_service;
            }
        size_t size = 0;
        bool ended = false;
        for (;;) {
            const ipp::Read read = ipp::read_reply(received, size, ended, reply);
            if (read == ipp::Read::complete) return PcError::none;
            if (read == ipp::Read::refused) return PcError::job_refused;
            if (read == ipp::Read::malformed || size == sizeof received)
                return size == 0 ? PcError::no_print_service : PcError::io_error;
            if (!wait_for(fd_, POLLIN, deadline)) return PcError::no_answer;
            const ssize_t n = recv(fd_, received + size, sizeof received - size, 0);
            if (n > 0) size += static_cast<size_t>(n);
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) ended = true;
        }
    }

private:
    PcError connect_to(int family, const sockaddr* address, socklen_t length, int64_t deadline) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0) return PcError::no_print_service;
        for (;;) {
            if (connect(fd_, address, length) == 0) return PcError::none;
            if (errno == EINTR) continue;
            // A local socket whose queue of connections is full.
            if (errno == EAGAIN) {
                if (now_ms() >= deadline) return PcError::no_answer;
                const timespec pause{0, 20 * 1000 * 1000};
                nanosleep(&pause, nullptr);
                continue;
            }
            break;
        }
        if (errno != EINPROGRESS) return PcError::no_print_service;
        if (!wait_for(fd_, POLLOUT, deadline)) return PcError::no_answer;
        int failure = 0;
        socklen_t size = sizeof failure;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &failure, &size) != 0 || failure != 0)
            return PcError::no_print_service;
        return PcError::none;
    }

    int fd_ = -1;
};

// An IPP status as the user's failure.
PcError error_for(uint16_t status) {
    if (status <= ipp::LAST_SUCCESS) return PcError::none;
    switch (status) {
        case ipp::CLIENT_ERROR_NOT_FOUND: return PcError::no_printer;
        case ipp::SERVER_ERROR_SERVICE_UNAVAILABLE: return PcError::no_print_service;
        default: return PcError::job_refused;
    }
}

// The default of an lpoptions file: its line "Default NAME[/INSTANCE] ...".
std::string_view lpoptions_default(const char* path) {
    const std::string_view name = look_up(path, "Default");
    return before_slash(name);
}

// The user's own default destination, as lp finds it before it asks the
// service.
std::string_view users_default() {
    if (const char* named = variable("LPDEST")) return named;
    if (const char* named = variable("PRINTER"); named != nullptr && std::strcmp(named, "lp") != 0)
        return named;
    char path[4096];
    std::string_view name;
    for (const char* file : {in_home(".cups/lpoptions", path), "/etc/cups/lpoptions"})
        if (name.empty()) name = lpoptions_default(file);
    return name;
}

uint32_t request_id = 0;

}  // namespace

struct CupsPrinters::Job {
    char server[MOST_SERVER_BYTES + 1];
    // The queue's URI: QUEUE_URI, then its name with every byte that is not
    // plain escaped.
    char uri[sizeof QUEUE_URI + 3 * ipp::MOST_NAME_BYTES];
    PcError error = PcError::none;
    JobDocument document;

    // The queue `name` (an acceptable one) as the job's.
    void set_queue(std::string_view name) {
        static constexpr char HEX[] = "0123456789ABCDEF";
        char* out = uri + sizeof QUEUE_URI - 1;
        std::memcpy(uri, QUEUE_URI, sizeof QUEUE_URI - 1);
        for (const char c : name) {
            const auto byte = static_cast<uint8_t>(c);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~') {
                *out++ = c;
            } else {
                *out++ = '%';
                *out++ = HEX[byte >> 4];
                *out++ = HEX[byte & 15];
            }
        }
        *out = '\0';
        document.text = !is_line_printer_queue(name);
    }

    // Sends `request` to the service on a connection of its own, to `path`
    // with `bytes` after it; the reply's status as a failure.
    PcError ask(const ipp::Request& request, ipp::Reply& reply, const char* path = "/",
                std::string_view bytes = {}) {
        Connection connection;
        PcError error = connection.open(server);
        if (error != PcError::none) return error;
        char head[1024];
        const std::string_view host = server[0] == '/' ? "localhost" : server;
        const std::string_view parts[3] = {
            request.head(head, sizeof head, host, path, bytes.size()), request.message(), bytes};
        error = connection.exchange(parts, reply);
        return error != PcError::none ? error : error_for(reply.status);
    }

    // Asks for the job's queue: none when it is there and takes jobs.
    PcError find_queue() {
        ipp::Request request(ipp::GET_PRINTER_ATTRIBUTES, ++request_id);
        request.add(ipp::URI, "printer-uri", uri);
        request.add(ipp::KEYWORD, "requested-attributes", "printer-is-accepting-jobs");
        ipp::Reply reply;
        const PcError error = ask(request, reply);
        return error == PcError::none && !reply.accepting ? PcError::job_refused : error;
    }

    // Finds the queue of `printer`.
    PcError open(uint8_t printer) {
        find_server(server);
        set_queue(line_printer_queue(printer));
        const PcError line_printer = find_queue();
        if (line_printer != PcError::no_printer || printer != 0) return line_printer;
        std::string_view name = users_default();
        ipp::Reply reply;
        if (name.empty()) {
            // The service's default destination.
            ipp::Request request(ipp::CUPS_GET_DEFAULT, ++request_id);
            request.add(ipp::KEYWORD, "requested-attributes", "printer-name");
            const PcError asked = ask(request, reply);
            if (asked != PcError::none) return asked;
            name = reply.printer_name;
        }
        if (!ipp::acceptable_name(name)) return PcError::no_printer;
        set_queue(name);
        return find_queue();
    }

    // Sends the job with its document.
    PcError finish(const char* title) {
        ipp::Request request(ipp::PRINT_JOB, ++request_id);
        request.add(ipp::URI, "printer-uri", uri);
        const char* user = variable("USER");
        if (user == nullptr) user = variable("LOGNAME");
        if (user != nullptr) request.add(ipp::NAME, "requesting-user-name", user);
        request.add(ipp::NAME, "job-name", title);
        request.add(ipp::MIME_MEDIA_TYPE, "document-format",
                    document.text ? "text/plain" : "application/vnd.cups-raw");
        ipp::Reply reply;
        return ask(request, reply, uri + URI_PATH, document.bytes());
    }
};

CupsPrinters::CupsPrinters(std::string_view job_title) {
    static_assert(sizeof title_ == ipp::MOST_VALUE_BYTES + 1);
    const size_t length = job_title.size() < sizeof title_ ? job_title.size() : sizeof title_ - 1;
    copy(std::string_view(job_title.data(), length), title_, sizeof title_);
}

CupsPrinters::~CupsPrinters() = default;

PcError CupsPrinters::print_byte(uint8_t printer, uint8_t byte) {
    if (!job_) {
        if (printer >= PRINTER_COUNT) return PcError::no_printer;
        job_ = std::make_unique<Job>();
        job_->error = job_->open(printer);
    }
    if (job_->error == PcError::none && !job_->document.add(byte)) job_->error = PcError::io_error;
    return job_->error;
}

PcError CupsPrinters::end_print_job(uint8_t) {
    if (!job_) return PcError::none;
    PcError error = job_->error;
    if (error == PcError::none) error = job_->finish(title_);
    job_.reset();
    return error;
}

const char* line_printer_queue(uint8_t printer) {
    static constexpr const char* QUEUES[PRINTER_COUNT] = {"lpt1", "lpt2", "lpt3"};
    return QUEUES[printer];
}

bool is_line_printer_queue(std::string_view queue) {
    // "lpt1" to "lpt3".
    return queue.size() == 4 && std::memcmp(queue.data(), "lpt", 3) == 0 &&
           static_cast<unsigned>(queue[3] - '1') < PRINTER_COUNT;
}

JobDocument::~JobDocument() { std::free(bytes_); }

bool JobDocument::add(uint8_t byte) {
    constexpr uint8_t CR = 0x0D;
    constexpr uint8_t LF = 0x0A;
    // Room for the longest glyph.
    if (room_ - size_ < 4) {
        const size_t room = room_ * 2 + 4096;
        void* grown = std::realloc(bytes_, room);
        if (grown == nullptr) return false;
        bytes_ = static_cast<char*>(grown);
        room_ = room;
    }
    if (text) {
        const bool second_of_pair = byte == LF && after_cr_;
        after_cr_ = byte == CR;
        if (second_of_pair) return true;
        if (byte == CR) byte = LF;
        if (byte != LF) {
            size_ += static_cast<size_t>(encode_utf8(glyph_of(shown_code_page(), byte), bytes_ + size_));
            return true;
        }
    }
    bytes_[size_++] = static_cast<char>(byte);
    return true;
}

}  // namespace selfdoc
