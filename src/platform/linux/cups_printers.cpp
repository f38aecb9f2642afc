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

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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

// Where the print service listens.
struct Server {
    std::string socket_path;  // a local socket, or else
    std::string host;         // a host and port
    std::string port;
    std::string host_field;  // the HTTP Host of the requests
};

bool is_socket(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISSOCK(info.st_mode);
}

// The words of each line of the small settings file at `path` (a # to the
// line's end is a comment; nothing where the file is missing or is not a
// regular file; at most 64 KiB of it), handed to `take` until it returns
// true, with `found`.
using Words = std::vector<std::string_view>;
using Take = bool (*)(const Words& words, const std::string& name, std::string& found);

std::string each_line(const std::string& path, Take take, const std::string& name = "") {
    std::string found;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return found;
    std::string text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char chunk[4096];
        ssize_t got = 0;
        while (text.size() < 65536 && (got = read(fd, chunk, sizeof chunk)) > 0)
            text.append(chunk, static_cast<size_t>(got));
    }
    ::close(fd);
    std::string_view rest = text;
    std::vector<std::string_view> words;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, std::min(end, rest.find('#')));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        words.clear();
        for (;;) {
            const size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const size_t length = std::min(line.find_first_of(" \t\r"), line.size());
            words.push_back(line.substr(0, length));
            line.remove_prefix(length);
        }
        if (!words.empty() && take(words, name, found)) break;
    }
    return found;
}

// The server a client.conf names in its line "ServerName NAME", if any.
std::string configured_server(const std::string& path) {
    return each_line(path, [](const Words& words, const std::string&, std::string& server) {
        if (words.size() < 2 || words[0] != "ServerName") return false;
        server = words[1];
        return true;
    });
}

Server print_server() {
    Server server;
    std::string named;
    if (const char* given = std::getenv("CUPS_SERVER"); given != nullptr && *given != '\0') {
        named = given;
    } else {
        const char* home = std::getenv("HOME");
        if (home != nullptr && *home != '\0')
            named = configured_server(std::string(home) + "/.cups/client.conf");
        if (named.empty()) named = configured_server("/etc/cups/client.conf");
    }
    if (named.empty()) {
        for (const char* path : LOCAL_SOCKETS)
            if (named.empty() && is_socket(path)) named = path;
    }
    if (!named.empty() && named[0] == '/') {
        server.socket_path = named;
        server.host_field = "localhost";
        return server;
    }
    if (named.empty()) named = "localhost";
    // "host", "host:port", "[address]:port", any of them with "/version=...".
    named = named.substr(0, named.find('/'));
    server.port = "631";
    if (const char* port = std::getenv("IPP_PORT"); port != nullptr && *port != '\0')
        server.port = port;
    const size_t close = named[0] == '[' ? named.find(']') : std::string::npos;
    const size_t colon = named.rfind(':');
    if (named[0] == '[' && close != std::string::npos) {
        server.host = named.substr(1, close - 1);
        if (colon != std::string::npos && colon > close) server.port = named.substr(colon + 1);
    } else if (colon != std::string::npos && named.find(':') == colon) {
        server.host = named.substr(0, colon);
        server.port = named.substr(colon + 1);
    } else {
        server.host = named;
    }
    server.host_field = named;
    return server;
}

// Whether `text` is an address of `family`, put with `port` into `into`.
bool address(int family, const char* text, uint16_t port, sockaddr_storage& into) {
    into = sockaddr_storage{};
    if (family == AF_INET) {
        auto& v4 = reinterpret_cast<sockaddr_in&>(into);
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        return inet_pton(AF_INET, text, &v4.sin_addr) == 1;
    }
    auto& v6 = reinterpret_cast<sockaddr_in6&>(into);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(port);
    return inet_pton(AF_INET6, text, &v6.sin6_addr) == 1;
}

// The address of a name in /etc/hosts. (The print service is asked for by
// an address, localhost, or a name the machine's own table gives: the
// viewer has no resolver of names of its own.)
std::string hosts_address(const std::string& name) {
    return each_line(
        "/etc/hosts",
        [](const Words& words, const std::string& wanted, std::string& address) {
            for (size_t i = 1; i < words.size(); ++i)
                if (words[i] == wanted) {
                    address = words[0];
                    return true;
                }
            return false;
        },
        name);
}

// The addresses of the service (at most two); how many.
int resolve(const Server& server, sockaddr_storage (&into)[2]) {
    unsigned long port = 0;
    for (const char c : server.port) {
        if (c < '0' || c > '9' || port > 65535) return 0;
        port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port == 0 || port > 65535) return 0;
    const auto number = static_cast<uint16_t>(port);
    if (server.host == "localhost") {
        address(AF_INET, "127.0.0.1", number, into[0]);
        address(AF_INET6, "::1", number, into[1]);
        return 2;
    }
    std::string host = server.host;
    for (int tries = 0; tries < 2; ++tries) {
        if (address(AF_INET, host.c_str(), number, into[0]) ||
            address(AF_INET6, host.c_str(), number, into[0]))
            return 1;
        host = hosts_address(server.host);
    }
    return 0;
}

// A connection to the print service, or the failure of making it: a
// service that is not there is `no_print_service` at once; one that does
// not take the connection in time, `no_answer`.
class Connection {
public:
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }

    PcError open(const Server& server) {
        const int64_t deadline = now_ms() + CONNECT_TIMEOUT_MS;
        if (!server.socket_path.empty()) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (server.socket_path.size() >= sizeof address.sun_path) return PcError::no_print_service;
            std::memcpy(address.sun_path, server.socket_path.data(), server.socket_path.size());
            return connect_to(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                              deadline);
        }
        sockaddr_storage addresses[2];
        const int count = resolve(server, addresses);
        PcError error = PcError::no_print_service;
        for (int i = 0; i < count && error == PcError::no_print_service; ++i)
            error = connect_to(addresses[i].ss_family, reinterpret_cast<const sockaddr*>(&addresses[i]),
                               addresses[i].ss_family == AF_INET ? sizeof(sockaddr_in)
                                                                 : sizeof(sockaddr_in6),
                               deadline);
        return error;
    }

    // Sends `request` and reads the whole reply, both by one deadline.
    PcError exchange(const std::string& request, ipp::Reply& reply) {
        const int64_t deadline = now_ms() + REQUEST_TIMEOUT_MS;
        size_t sent = 0;
        while (sent < request.size()) {
            if (!wait_for(fd_, POLLOUT, deadline)) return PcError::no_answer;
            const ssize_t n = send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN) return PcError::no_print_service;
        }
        std::vector<uint8_t> bytes;
        constexpr size_t MOST = ipp::MOST_HEAD_BYTES + 2 * ipp::MOST_REPLY_BYTES;
        bool ended = false;
        for (;;) {
            const ipp::Read read = ipp::read_reply(bytes.data(), bytes.size(), ended, reply);
            if (read == ipp::Read::complete) return PcError::none;
            if (read == ipp::Read::refused) return PcError::job_refused;
            if (read == ipp::Read::malformed || bytes.size() >= MOST)
                return bytes.empty() ? PcError::no_print_service : PcError::io_error;
            if (!wait_for(fd_, POLLIN, deadline)) return PcError::no_answer;
            uint8_t chunk[4096];
            const ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, MOST - bytes.size()), 0);
            if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
            else if (n == 0) ended = true;
            else if (errno != EINTR && errno != EAGAIN) ended = true;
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

// A queue's name in a URI or a path: every byte that is not plain escaped.
std::string escaped(const std::string& name) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<uint8_t>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 15];
        }
    }
    return out;
}

std::string printer_uri(const std::string& queue) {
    return "ipp://localhost/printers/" + escaped(queue);
}

// The default of an lpoptions file: its line "Default NAME[/INSTANCE] ...".
std::string lpoptions_default(const std::string& path) {
    return each_line(path, [](const Words& words, const std::string&, std::string& name) {
        if (words.size() < 2 || (words[0] != "Default" && words[0] != "default")) return false;
        name = words[1].substr(0, words[1].find('/'));
        return true;
    });
}

// The user's own default destination, as lp finds it before it asks the
// service.
std::string users_default() {
    if (const char* named = std::getenv("LPDEST"); named != nullptr && *named != '\0')
        return named;
    if (const char* named = std::getenv("PRINTER");
        named != nullptr && *named != '\0' && std::strcmp(named, "lp") != 0)
        return named;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        const std::string own = lpoptions_default(std::string(home) + "/.cups/lpoptions");
        if (!own.empty()) return own;
    }
    return lpoptions_default("/etc/cups/lpoptions");
}

uint32_t request_id = 0;

}  // namespace

struct CupsPrinters::Job {
    Server server = print_server();
    std::string queue;
    bool raw = true;
    PcError error = PcError::none;
    std::vector<uint8_t> bytes;

    // Sends `request` to the service on a connection of its own.
    PcError ask(const ipp::Request& request, const std::string& path, const std::string& document,
                ipp::Reply& reply) {
        Connection connection;
        const PcError opened = connection.open(server);
        if (opened != PcError::none) return opened;
        return connection.exchange(request.http(server.host_field, path, document), reply);
    }

    static ipp::Request operation(ipp::Operation what) { return ipp::Request(what, ++request_id); }

    // Asks for the queue `name`: none when it is there and takes jobs.
    PcError find_queue(const std::string& name) {
        ipp::Request request = operation(ipp::GET_PRINTER_ATTRIBUTES);
        request.add_uri("printer-uri", printer_uri(name));
        request.add_keyword("requested-attributes", "printer-is-accepting-jobs");
        ipp::Reply reply;
        const PcError failed = ask(request, "/", std::string(), reply);
        if (failed != PcError::none) return failed;
        const PcError error = error_for(reply.status);
        if (error == PcError::none && !reply.accepting) return PcError::job_refused;
        return error;
    }

    // The service's default destination.
    PcError service_default(std::string& name) {
        ipp::Request request = operation(ipp::CUPS_GET_DEFAULT);
        request.add_keyword("requested-attributes", "printer-name");
        ipp::Reply reply;
        const PcError failed = ask(request, "/", std::string(), reply);
        if (failed != PcError::none) return failed;
        if (reply.status == ipp::CLIENT_ERROR_NOT_FOUND) return PcError::no_printer;
        const PcError error = error_for(reply.status);
        if (error != PcError::none) return error;
        if (reply.printer_name.empty()) return PcError::no_printer;
        name = reply.printer_name;
        return PcError::none;
    }

    // Finds the queue of `printer`.
    PcError open(uint8_t printer) {
        queue = line_printer_queue(printer);
        const PcError line_printer = find_queue(queue);
        if (line_printer != PcError::no_printer || printer != 0) return line_printer;
        queue = users_default();
        if (queue.empty()) {
            const PcError asked = service_default(queue);
            if (asked != PcError::none) return asked;
        }
        if (!ipp::acceptable_name(queue)) return PcError::no_printer;
        raw = is_line_printer_queue(queue);
        return find_queue(queue);
    }

    // Sends the job with its document.
    PcError finish(const std::string& title) {
        ipp::Request request = operation(ipp::PRINT_JOB);
        request.add_uri("printer-uri", printer_uri(queue));
        for (const char* variable : {"USER", "LOGNAME"})
            if (const char* user = std::getenv(variable); user != nullptr && *user != '\0') {
                request.add_name("requesting-user-name", user);
                break;
            }
        request.add_name("job-name", title);
        request.add_mime_type("document-format", raw ? "application/vnd.cups-raw" : "text/plain");
        const std::string document = raw ? std::string(bytes.begin(), bytes.end())
                                         : document_text(bytes.data(), bytes.size());
        ipp::Reply reply;
        const PcError failed = ask(request, "/printers/" + escaped(queue), document, reply);
        if (failed != PcError::none) return failed;
        return error_for(reply.status);
    }
};

CupsPrinters::CupsPrinters(std::string job_title) : title_(std::move(job_title)) {}

CupsPrinters::~CupsPrinters() = default;

PcError CupsPrinters::print_byte(uint8_t printer, uint8_t byte) {
    if (!job_) {
        if (printer >= PRINTER_COUNT) return PcError::no_printer;
        job_ = std::make_unique<Job>();
        job_->error = job_->open(printer);
    }
    if (job_->error == PcError::none) job_->bytes.push_back(byte);
    return job_->error;
}

PcError CupsPrinters::end_print_job(uint8_t) {
    if (!job_) return PcError::none;
    PcError error = job_->error;
    if (error == PcError::none) error = job_->finish(title_);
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
