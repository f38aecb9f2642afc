#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/terminfo.h"

namespace selfdoc {

// ---------------------------------------------------------------------------
// Signals. The handlers only note what happened and wake the reading loop
// through a pipe; the crash handler alone acts, with what was prepared for
// it: the bytes that undo the terminal's modes and the saved tty settings.

namespace {

volatile sig_atomic_t ending_signal_number = 0;
volatile sig_atomic_t resize_pending = 0;
int wake_fd = -1;

struct CrashRestore {
    char bytes[512];
    volatile sig_atomic_t length;
    volatile sig_atomic_t armed;
    termios tty;
};
CrashRestore crash_restore{};

constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int HANDLED = sizeof ENDING_SIGNALS / sizeof(int) + 1 + sizeof CRASH_SIGNALS / sizeof(int);
struct sigaction previous_actions[HANDLED];

void wake() {
    if (wake_fd < 0) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_fd, &byte, 1);
    errno = saved;
}

void on_ending_signal(int number) {
    if (ending_signal_number == 0) ending_signal_number = number;
    wake();
}

void on_resize(int) {
    resize_pending = 1;
    wake();
}

void on_crash_restore() {
    if (!crash_restore.armed) return;
    crash_restore.armed = 0;
    [[maybe_unused]] const ssize_t ignored =
        ::write(STDOUT_FILENO, crash_restore.bytes, static_cast<size_t>(crash_restore.length));
    tcsetattr(STDIN_FILENO, TCSANOW, &crash_restore.tty);
}

void on_crash(int number) {
    on_crash_restore();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// A program that ends through exit() while the terminal is open gets it
// back the same way.
void restore_at_exit() { on_crash_restore(); }

void install(int index, int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal ends the wait in poll
    sigaction(number, &action, &previous_actions[index]);
}

void install_handlers() {
    int index = 0;
    for (int number : ENDING_SIGNALS) install(index++, number, on_ending_signal);
    install(index++, SIGWINCH, on_resize);
    for (int number : CRASH_SIGNALS) install(index++, number, on_crash);
}

void remove_handlers() {
    int index = 0;
    for (int number : ENDING_SIGNALS) sigaction(number, &previous_actions[index++], nullptr);
    sigaction(SIGWINCH, &previous_actions[index++], nullptr);
    for (int number : CRASH_SIGNALS) sigaction(number, &previous_actions[index++], nullptr);
}

std::string capability(const char* name) { return terminfo::text(name); }

// Set when the environment names a UTF-8 locale, which is then not loaded.
bool utf8_by_name = false;

bool locale_is_utf8() {
    if (utf8_by_name) return true;
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

constexpr char KITTY_QUERY[] = "\x1b[?u";
// Disambiguate (1), report all keys as escape codes (8) and the text they
// type (16): keypad keys then arrive as keypad keys whatever NumLock says.
constexpr char KITTY_PUSH[] = "\x1b[>25u";
constexpr char KITTY_POP[] = "\x1b[<u";
constexpr int UNDERLINE_CURSOR = 4;  // DECSCUSR: steady underline

constexpr char TOO_SMALL[] = "The document needs a terminal of 80 x 25.";

// Whether the locale that the environment names for the character type is
// of the UTF-8 character set ("C.UTF-8", "en_GB.utf8@euro").
bool names_utf8_locale() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') break;
    }
    const char* codeset = name != nullptr ? std::strchr(name, '.') : nullptr;
    if (codeset == nullptr) return false;
    ++codeset;
    const size_t length = std::strcspn(codeset, "@");
    return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
           (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

}  // namespace

bool use_utf8_locale() {
    // Only whether glyphs may be sent as UTF-8 matters here: a locale named
    // so is taken at its word, which spares start-up the loading of it.
    if (names_utf8_locale()) return utf8_by_name = true;
    if (std::setlocale(LC_CTYPE, "") != nullptr && locale_is_utf8()) return true;
    return std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && locale_is_utf8();
}

// ---------------------------------------------------------------------------
// Opening and restoring

bool Terminal::open(std::string& error) {
    if (open_) return true;
    if (tcgetattr(STDIN_FILENO, &saved_tty_) != 0) {
        error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
        return false;
    }
    if (!terminfo::load(nullptr, STDOUT_FILENO)) {
        const char* term = std::getenv("TERM");
        error = std::string("the terminal type \"") + (term != nullptr ? term : "") +
                "\" is not known here";
        return false;
    }
    if (capability("cup").empty()) {
        error = "the terminal cannot place the cursor";
        return false;
    }
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot set up signal handling: ") + std::strerror(errno);
        return false;
    }
    wake_fd = wake_pipe_[1];
    ending_signal_number = 0;
    resize_pending = 0;
    install_handlers();

    // Raw: every key comes as its bytes, nothing is echoed, and output goes
    // out as written (a line feed only moves down).
    termios tty = saved_tty_;
    tty.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
    tty.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tty.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tty.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    tty.c_cflag |= CS8;
    tty.c_cc[VMIN] = 1;
    tty.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &tty);

    open_ = true;
    static bool exit_hook_registered = false;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(restore_at_exit) == 0;
    utf8_ = locale_is_utf8();

    TerminalStrings strings = terminfo::renderer_strings(utf8_);
    scheme_ = strings.scheme;
    // Without autowrap the bottom-right cell is written like any other.
    autowrap_off_ = capability("rmam");
    autowrap_on_ = capability("smam");
    renderer_.emplace(strings);

    std::string setup;
    for (const char* name : {"smcup", "smkx", "civis"}) setup += capability(name);
    setup += autowrap_off_;
    const std::string shape = capability("Ss");
    if (!shape.empty()) {
        cursor_shape_reset_ = capability("Se");
        setup += terminfo::expand(shape, UNDERLINE_CURSOR, 0);
    }
    setup += KITTY_QUERY;
    write_raw(setup);

    crash_restore.tty = saved_tty_;
    apply_size();
    return true;
}

std::string Terminal::restore_bytes() const {
    std::string bytes;
    if (kitty_on_) bytes += KITTY_POP;
    bytes += cursor_shape_reset_;
    bytes += capability("sgr0");
    if (!capability("csr").empty() && rows_ > 0)
        bytes += terminfo::expand(capability("csr"), 0, rows_ - 1);
    bytes += autowrap_on_;
    for (const char* name : {"rmkx", "cnorm", "rmcup"}) bytes += capability(name);
    return bytes;
}

void Terminal::update_crash_restore() {
    const std::string bytes = restore_bytes();
    crash_restore.armed = 0;
    const size_t length = std::min(bytes.size(), sizeof crash_restore.bytes);
    std::memcpy(crash_restore.bytes, bytes.data(), length);
    crash_restore.length = static_cast<sig_atomic_t>(length);
    crash_restore.armed = 1;
}

void Terminal::restore() {
    if (!open_) return;
    open_ = false;
    crash_restore.armed = 0;
    std::string bytes;
    if (kitty_on_) bytes += KITTY_POP;
    kitty_on_ = false;
    bytes += cursor_shape_reset_;
    renderer_->release(bytes);
    bytes += autowrap_on_;
    for (const char* name : {"rmkx", "cnorm", "rmcup"}) bytes += capability(name);
    write_raw(bytes);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_tty_);
    release_signals();
}

void Terminal::release_signals() {
    remove_handlers();
    wake_fd = -1;
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    wake_pipe_[0] = wake_pipe_[1] = -1;
}

void Terminal::write_raw(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<size_t>(written);
    }
}

void Terminal::enable_kitty_keyboard() {
    if (!open_ || kitty_on_) return;
    write_raw(KITTY_PUSH);
    kitty_on_ = true;
    update_crash_restore();
}

void Terminal::add_key_strings(KeyDecoder& decoder) const {
    struct Named {
        const char* name;
        Key key;
    };
    static constexpr Named KEYS[] = {
        {"kcuu1", {scan::UP, 0}},      {"kcud1", {scan::DOWN, 0}},
        {"kcub1", {pc_key::LEFT, 0}},    {"kcuf1", {pc_key::RIGHT, 0}},
        {"khome", {scan::HOME, 0}},    {"kend", {scan::END, 0}},
        {"kpp", {scan::PAGE_UP, 0}},   {"knp", {scan::PAGE_DOWN, 0}},
        {"kich1", {scan::INSERT, 0}},  {"kdch1", {pc_key::DELETE, 0}},
        {"ka1", {scan::HOME, '7'}},    {"ka3", {scan::PAGE_UP, '9'}},
        {"kb2", {pc_key::KEYPAD_5, '5'}}, {"kc1", {scan::END, '1'}},
        {"kc3", {scan::PAGE_DOWN, '3'}}, {"kent", {pc_key::ENTER, 0x0D}},
        {"kcbt", {pc_key::TAB, 0}},
    };
    for (const Named& named : KEYS) decoder.add_key_string(capability(named.name), named.key);
    for (int n = 1; n <= 12; ++n) {
        const std::string name = "kf" + std::to_string(n);
        const uint8_t scan_code =
            n <= 10 ? static_cast<uint8_t>(pc_key::F1 + n - 1) : (n == 11 ? pc_key::F11 : pc_key::F12);
        decoder.add_key_string(capability(name.c_str()), {scan_code, 0});
    }
}

// ---------------------------------------------------------------------------
// Drawing

void Terminal::apply_size() {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    } else {
        rows_ = std::max(terminfo::number("lines"), 1);
        columns_ = std::max(terminfo::number("cols"), 1);
    }
    renderer_->resize(rows_, columns_);
    update_crash_restore();
}

void Terminal::present(const VideoBuffer& screen) {
    if (!open_) return;
    if (resize_pending) {
        resize_pending = 0;
        apply_size();
    }
    std::string out;
    if (rows_ < VideoBuffer::ROWS || columns_ < VideoBuffer::COLUMNS)
        renderer_->show_message(TOO_SMALL, out);
    else
        renderer_->update(screen, out);
    write_raw(out);
}

void Terminal::bell() {
    if (!open_) return;
    const std::string bell = capability("bel");
    write_raw(bell.empty() ? std::string("\a") : bell);
}

// ---------------------------------------------------------------------------
// Input

Terminal::Input Terminal::read(uint8_t* buffer, size_t size, size_t& got, int timeout_ms) {
    got = 0;
    if (ending_signal_number != 0 || resize_pending) return Input::woken;
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    const int ready = poll(watched, 2, timeout_ms);
    if (ready < 0) return errno == EINTR ? Input::woken : Input::ended;
    if (ready == 0) return Input::timeout;
    if (watched[1].revents != 0) {
        char drain[64];
        while (::read(wake_pipe_[0], drain, sizeof drain) > 0) {
        }
        return Input::woken;
    }
    if (watched[0].revents & POLLIN) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, size);
        if (count > 0) {
            got = static_cast<size_t>(count);
            return Input::bytes;
        }
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return Input::woken;
        return Input::ended;
    }
    return Input::ended;  // hung up or in error
}

int Terminal::ending_signal() const { return ending_signal_number; }

}  // namespace selfdoc
