// CupsPrinters without a print service: the text form of a document for
// ordinary printers, and what printing reports where the print system is
// missing or cannot be reached. Printing into real queues is tested against a
// private cupsd by the scripts beside this file.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>
#include <thread>

#include "platform/linux/cups_printers.h"
#include "support/silent_print_service.h"

namespace selfdoc {
namespace {

// Feeds the bytes one at a time, as printing does, to a document in text mode. A byte that is
// refused fails the calling test. The result is copied into a string because the document ends
// with this function.
std::string text_of(const std::string& bytes) {
    JobDocument document;
    document.text = true;
    for (const char c : bytes) EXPECT_TRUE(document.add(static_cast<uint8_t>(c)));
    return std::string(document.bytes());
}

TEST(DocumentText, line_ends_become_one_lf_and_every_other_byte_its_glyph) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    // A CR and LF together make one line end, while either alone makes its own, so "\n\r" gives
    // two and leaves an empty line. The zero byte becomes a space; its string is given the length
    // 3, as a plain literal would stop at the zero. Tab, form feed and the other control bytes
    // come out as their code page 437 glyphs and control nothing.
    const Case cases[] = {
        {"Hello\r\nworld\r\n", "Hello\nworld\n"},
        {"one\rtwo\nthree\n\rfour", "one\ntwo\nthree\n\nfour"},
        {"\r\n\r\n", "\n\n"},
        {std::string("a\0b", 3), "a b"},
        {"\x01\x09\x0c\x1a\x7f", "\u263A\u25CB\u2640\u2192\u2302"},
        {"\x80\xb0\xc9\xcd\xbb\xe1\xff", "\u00C7\u2591\u2554\u2550\u2557\u00DF\u00A0"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text_of(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

// To a line printer every byte goes as it is, however many.
TEST(DocumentText, raw_bytes_go_as_they_are) {
    std::string bytes;
    // The factor 7 shares no divisor with 256, so each run of 256 steps yields every byte value
    // once. The bytes thus include zero, CR, LF and those above 0x7F.
    for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7);
    JobDocument document;
    for (const char c : bytes) ASSERT_TRUE(document.add(static_cast<uint8_t>(c)));
    EXPECT_EQ(document.bytes(), bytes);
}

TEST(LinePrinterQueues, printers_one_to_three_are_lpt1_to_lpt3) {
    // The printer number counts from 0 and the queue name from 1, so printer 2 is "lpt3".
    EXPECT_STREQ(line_printer_queue(0), "lpt1");
    EXPECT_STREQ(line_printer_queue(2), "lpt3");
    EXPECT_TRUE(is_line_printer_queue("lpt2"));
    EXPECT_FALSE(is_line_printer_queue("lpt4"));
    EXPECT_FALSE(is_line_printer_queue("Office"));
}

// Prints "ab" as the print command does and gives the first failure.
PcError print_two_bytes(CupsPrinters& printers, uint8_t printer) {
    PcError error = printers.print_byte(printer, 'a');
    // The second byte is sent only if the first was taken, so the error kept is the earliest one.
    if (error == PcError::none) error = printers.print_byte(printer, 'b');
    // The job is ended even after a failed byte, so that nothing of it stays open for the next
    // print. What ending reports counts only when both bytes were accepted.
    const PcError ended = printers.end_print_job(printer);
    return error == PcError::none ? ended : error;
}

TEST(CupsPrinters, an_unreachable_print_service_reports_no_print_service_each_time) {
    // A name that begins with a slash is the path of a local socket. It is set before the printers
    // are made, so it holds whether they read it then or at the first request.
    ASSERT_EQ(setenv("CUPS_SERVER", "/nonexistent/selfdoc/cups.sock", 1), 0);
    CupsPrinters printers;
    EXPECT_EQ(print_two_bytes(printers, 0), PcError::no_print_service);
    // The same object is asked again for another printer: the first failure must neither be
    // forgotten nor change the second answer.
    EXPECT_EQ(print_two_bytes(printers, 2), PcError::no_print_service);
}

// A print service that takes each connection and hangs up at once.
class HangingUpService {
public:
    HangingUpService() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/selfdoc-hangup.XXXXXX";
        dir_ = mkdtemp(dir);
        path_ = dir_ + "/cups.sock";
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // std::string::copy adds no terminating zero. The address was zeroed above and its last
        // byte is left out here, so the path is terminated even when it is cut.
        path_.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // Listening starts before the constructor returns, so a client may connect at once, even
        // if the thread has not yet reached accept.
        listen(listener_, 8);
        thread_ = std::thread([this] {
            while (!stop_) {
                const int client = accept(listener_, nullptr, nullptr);
                if (client >= 0) close(client);
            }
        });
    }
    ~HangingUpService() {
        // The order matters: the flag is set first, then shutdown wakes the thread out of its
        // blocking accept, and the loop sees the flag and ends. Closing waits for the join, so the
        // thread never calls accept on a descriptor number that has been given to something else.
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
        // The socket file goes first, since rmdir removes only an empty directory.
        unlink(path_.c_str());
        rmdir(dir_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string dir_;
    std::string path_;
    int listener_ = -1;
    // Written by the destroying thread while the accepting thread reads it, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(CupsPrinters, a_service_that_hangs_up_gives_a_failure_not_a_signal) {
    // Writing to a connection the other side has closed raises SIGPIPE, which by default would end
    // the whole test program. Reaching the expectation below is therefore part of what is tested.
    HangingUpService service;
    ASSERT_EQ(setenv("CUPS_SERVER", service.path().c_str(), 1), 0);
    CupsPrinters printers;
    // A connection closed before any answer: the service is not there.
    EXPECT_EQ(print_two_bytes(printers, 1), PcError::no_print_service);
}

// Each request to the print service, connecting aside, is bounded by one
// deadline of a few seconds, however slowly its answer comes; the failure
// says that the service does not answer. (The print runs in a child, which
// is ended if it goes on much longer.)
TEST(CupsPrinters, a_print_service_that_does_not_answer_is_given_up_after_its_time_out) {
    using testing::Silence;
    for (const Silence how : {Silence::reads, Silence::takes_no_connection, Silence::trickles}) {
        SCOPED_TRACE(how == Silence::reads       ? "reads and never answers"
                     : how == Silence::trickles ? "answers a byte every half second"
                                                : "never takes the connection");
        testing::SilentPrintService service(how);
        const auto started = std::chrono::steady_clock::now();
        // The service is made in the parent, and only the print runs in the child. A print that
        // hangs can then be killed without taking the tests with it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("CUPS_SERVER", service.server().c_str(), 1);
            CupsPrinters printers;
            // The error travels to the parent as the exit status, which carries only 8 bits. _exit
            // runs no destructors, so the child does not tear down its copy of the service.
            _exit(static_cast<int>(print_two_bytes(printers, 1)));
        }
        int status = 0;
        // With WNOHANG waitpid gives 0 while the child still runs. The loop looks every 50 ms and
        // gives up after 15 s.
        while (waitpid(child, &status, WNOHANG) == 0 &&
               std::chrono::steady_clock::now() - started < std::chrono::seconds(15))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto waited = std::chrono::steady_clock::now() - started;
        // If the loop has already collected the child, this call gives -1 and leaves the status as
        // it was. Only a child that is still running gives 0 and is killed; one that ended just
        // after the loop is collected here.
        if (waitpid(child, &status, WNOHANG) == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "the time-out did not hold: still waiting after 15 s";
            continue;
        }
        ASSERT_TRUE(WIFEXITED(status));
        const auto error = static_cast<PcError>(WEXITSTATUS(status));
        EXPECT_EQ(error, PcError::no_answer) << pc_error_text(error);
        // Connecting within 3 s, then the request and its whole answer within 4 s.
        EXPECT_LT(waited, std::chrono::seconds(8));
    }
}

// A print service on the loopback (IPv4, and IPv6 where the machine has it)
// that answers every request: no such printer. It keeps the head of the
// last request.
class AnsweringService {
public:
    AnsweringService() {
        // IPv4 comes first because its pass finds the port that the IPv6 pass then asks for. One
        // port number thus serves both families.
        for (const int family : {AF_INET, AF_INET6}) {
            sockaddr_storage address{};
            socklen_t length = sizeof(sockaddr_in);
            address.ss_family = static_cast<sa_family_t>(family);
            if (family == AF_INET) {
                reinterpret_cast<sockaddr_in&>(address).sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            } else {
                reinterpret_cast<sockaddr_in6&>(address).sin6_addr = in6addr_loopback;
                reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port_);
                length = sizeof(sockaddr_in6);
            }
            const int listener = socket(family, SOCK_STREAM, 0);
            if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                listen(listener, 8) != 0) {
                // A family the machine lacks, or whose port is taken, is passed over. For IPv6
                // this leaves has_ipv6_ false, and the test drops its IPv6 cases.
                if (listener >= 0) close(listener);
                continue;
            }
            if (family == AF_INET) {
                // The address was bound with port 0, so the system chose a free port; getsockname
                // tells which.
                getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
                port_ = ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
            } else {
                has_ipv6_ = true;
            }
            listeners_.push_back(listener);
            // The thread may run before the constructor is done. It uses only its own copy of the
            // listener and members that were initialized before the constructor's body.
            threads_.emplace_back([this, listener] { answer(listener); });
        }
    }
    ~AnsweringService() {
        stop_ = true;
        // Every listener is shut down before the first join, so that each thread wakes from accept
        // and finds the flag set.
        for (const int listener : listeners_) shutdown(listener, SHUT_RDWR);
        for (std::thread& thread : threads_) thread.join();
        for (const int listener : listeners_) close(listener);
    }
    int port() const { return port_; }
    bool has_ipv6() const { return has_ipv6_; }
    std::string last_head() {
        std::lock_guard<std::mutex> lock(mutex_);
        return head_;
    }

private:
    void answer(int listener) {
        // The body is 9 bytes: version 1.1, status 0x0406 for not found, request number 1 and the
        // end tag 3. It holds zero bytes, so its length is taken with sizeof and not with strlen.
        static const char REPLY[] =
            "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n\x01\x01\x04\x06\x00\x00\x00\x01\x03";
        while (!stop_) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            size_t end = std::string::npos;
            ssize_t got = 0;
            // The head may arrive in pieces, so the search runs again after each read. If the
            // client closes first, `end` stays npos and no answer is sent.
            while ((end = request.find("\r\n\r\n")) == std::string::npos &&
                   (got = read(client, buffer, sizeof buffer)) > 0)
                request.append(buffer, static_cast<size_t>(got));
            if (end != std::string::npos) {
                const size_t at = request.find("Content-Length: ");
                // "Content-Length: " is 16 characters long. A missing header gives npos, which is
                // not below `end`, so the length is then 0; the same words inside the body are
                // passed over likewise.
                const size_t length = at < end ? std::stoul(request.substr(at + 16)) : 0;
                // The whole body is read before the answer, because closing a TCP connection with
                // unread bytes may reset it and lose the reply.
                while (request.size() < end + 4 + length && (got = read(client, buffer, sizeof buffer)) > 0)
                    request.append(buffer, static_cast<size_t>(got));
                {
                    // The head is stored before the reply goes out, so a client that has its
                    // answer finds its own request in last_head().
                    std::lock_guard<std::mutex> lock(mutex_);
                    head_ = request.substr(0, end + 4);
                }
                send(client, REPLY, sizeof REPLY - 1, MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    int port_ = 0;
    bool has_ipv6_ = false;
    std::vector<int> listeners_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string head_;
};

// The service is found by each form CUPS_SERVER may name it in, and is
// named so in the Host of the requests; a port that is none finds nothing.
TEST(CupsPrinters, finds_the_service_by_each_form_of_its_name) {
    AnsweringService service;
    const std::string port = std::to_string(service.port());
    // A null ipp_port means that IPP_PORT is unset. An empty host marks a case that reaches no
    // service, where there is no head to compare.
    struct Case {
        std::string server;
        const char* ipp_port;
        PcError error;
        std::string host;
    };
    // The "/version=1.1" ending is left out of the Host, while brackets stay. When the port comes
    // from IPP_PORT, the Host names none. The failing names have an empty port, one above 65535,
    // one with a letter after it, an unclosed bracket, and a host under .invalid, which is
    // reserved never to resolve.
    std::vector<Case> cases = {
        {"127.0.0.1:" + port, nullptr, PcError::no_printer, "127.0.0.1:" + port},
        {"localhost:" + port + "/version=1.1", nullptr, PcError::no_printer, "localhost:" + port},
        {"[127.0.0.1]:" + port, nullptr, PcError::no_printer, "[127.0.0.1]:" + port},
        {"127.0.0.1", port.c_str(), PcError::no_printer, "127.0.0.1"},
        {"127.0.0.1:", nullptr, PcError::no_print_service, ""},
        {"127.0.0.1:99999", nullptr, PcError::no_print_service, ""},
        {"127.0.0.1:" + port + "x", nullptr, PcError::no_print_service, ""},
        {"[127.0.0.1:" + port, nullptr, PcError::no_print_service, ""},
        {"no-such-host.invalid:" + port, nullptr, PcError::no_print_service, ""},
    };
    if (service.has_ipv6()) {
        cases.push_back({"[::1]:" + port, nullptr, PcError::no_printer, "[::1]:" + port});
        cases.push_back({"::1", port.c_str(), PcError::no_printer, "::1"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        ASSERT_EQ(setenv("CUPS_SERVER", c.server.c_str(), 1), 0);
        if (c.ipp_port != nullptr) setenv("IPP_PORT", c.ipp_port, 1);
        else unsetenv("IPP_PORT");
        CupsPrinters printers;
        EXPECT_EQ(print_two_bytes(printers, 1), c.error);
        if (!c.host.empty()) {
            // Only the start of the head is compared: the request line and the Host right after
            // it.
            const std::string head = "POST / HTTP/1.0\r\nHost: " + c.host + "\r\n";
            EXPECT_EQ(service.last_head().substr(0, head.size()), head);
        }
    }
    unsetenv("IPP_PORT");
}

TEST(CupsPrinters, no_bytes_make_no_job) {
    CupsPrinters printers;
    // Ending a job that never received a byte is a success, so a print with nothing in it reports
    // no error.
    EXPECT_EQ(printers.end_print_job(0), PcError::none);
}

}  // namespace
}  // namespace selfdoc
