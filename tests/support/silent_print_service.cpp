/*
 * Listens on a loopback port and keeps its clients waiting in one of three ways. To refuse
 * connections it only fills the listener's queue and needs no thread; otherwise a thread polls the
 * listener and its clients, reads what they send and, when trickling, sends single bytes. The
 * thread closes the client sockets itself, and the destructor joins it before closing the listener
 * that it polls.
 */
#include "support/silent_print_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace selfdoc::testing {

SilentPrintService::SilentPrintService(Silence how) {
    const bool accepting = how != Silence::takes_no_connection;
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    // Port 0 in the bound address lets the system pick a free port, which is read back here.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, accepting ? 8 : 0);
    if (!accepting) {
        // Fills the queue: further connections wait for a handshake that
        // never comes.
        for (int& filler : fillers_) {
            // Non-blocking, so that connect returns at once; a blocking one could hang the
            // constructor when the queue is full.
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        return;
    }
    thread_ = std::thread([this, how] {
        // The head of a reply, then a header line without end.
        static const char REPLY[] = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nX-Wait: ";
        // Entry 0 is the listener. sent runs parallel to watched, so both must grow together and
        // clients are never erased.
        std::vector<pollfd> watched{{listener_, POLLIN, 0}};
        std::vector<size_t> sent{0};
        auto next_byte = std::chrono::steady_clock::now();
        while (!stop_) {
            if (how == Silence::trickles && std::chrono::steady_clock::now() >= next_byte) {
                // Counted from the previous due time, not from now, so that delays in the loop do
                // not add up.
                next_byte += std::chrono::milliseconds(500);
                for (size_t i = 1; i < watched.size(); ++i) {
                    // The - 1 leaves out the closing NUL. After the head, "a" is sent without end.
                    const char byte = sent[i] < sizeof REPLY - 1 ? REPLY[sent[i]] : 'a';
                    // MSG_NOSIGNAL makes a client that has hung up an error of send, not a SIGPIPE
                    // that would end the test process.
                    if (send(watched[i].fd, &byte, 1, MSG_NOSIGNAL) == 1) ++sent[i];
                }
            }
            // The 50 ms limit lets the loop notice stop_ and a due byte even when no socket stirs.
            if (poll(watched.data(), watched.size(), 50) <= 0) continue;
            for (size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents != 0) {
                    char buffer[4096];
                    if (read(watched[i].fd, buffer, sizeof buffer) <= 0) watched[i].events = 0;
                }
            if (watched[0].revents & POLLIN) {
                const int client = accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    watched.push_back({client, POLLIN, 0});
                    sent.push_back(0);
                }
            }
        }
        for (size_t i = 1; i < watched.size(); ++i) close(watched[i].fd);
    });
}

SilentPrintService::~SilentPrintService() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int filler : fillers_)
        if (filler >= 0) close(filler);
    close(listener_);
}

}  // namespace selfdoc::testing
