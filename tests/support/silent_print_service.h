// A print service on the loopback, at a port chosen at run time, that never
// answers a request whole: it takes connections and reads what it is sent
// (`reads`), or has its queue of connections full, so that a new connection
// is never made (`takes_no_connection`), or answers with one byte every half
// second of a reply that never ends (`trickles`).
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace selfdoc::testing {

enum class Silence { reads, takes_no_connection, trickles };

class SilentPrintService {
public:
    explicit SilentPrintService(Silence how = Silence::reads);
    ~SilentPrintService();
    SilentPrintService(const SilentPrintService&) = delete;
    SilentPrintService& operator=(const SilentPrintService&) = delete;

    // Where it listens, as CUPS_SERVER names it.
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int listener_ = -1;
    int port_ = 0;
    int fillers_[4] = {-1, -1, -1, -1};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace selfdoc::testing
