#include "support/silent_print_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace selfdoc::testing {

SilentPrintService::SilentPrintService(bool accepting) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, accepting ? 8 : 0);
    if (!accepting) {
        // Fills the queue: further connections wait for a handshake that
        // never comes.
        for (int& filler : fillers_) {
            filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        return;
    }
    thread_ = std::thread([this] {
        std::vector<pollfd> watched{{listener_, POLLIN, 0}};
        while (!stop_) {
            if (poll(watched.data(), watched.size(), 50) <= 0) continue;
            for (size_t i = 1; i < watched.size(); ++i)
                if (watched[i].revents != 0) {
                    char buffer[4096];
                    if (read(watched[i].fd, buffer, sizeof buffer) <= 0) watched[i].events = 0;
                }
            if (watched[0].revents & POLLIN) {
                const int client = accept(listener_, nullptr, nullptr);
                if (client >= 0) watched.push_back({client, POLLIN, 0});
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
