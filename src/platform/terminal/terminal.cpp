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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/locale_name.h"
#include "platform/terminal/builtin_terminal.h"
#include "platform/terminal/terminfo.h"

namespace selfdoc {

// ---------------------------------------------------------------------------
// Signals. The handlers only note what happened and wake the reading loop
// through a pipe; the crash handler alone acts, with what was prepared for
// it: the bytes that undo the terminal's modes and the saved tty settings.

namespace {

volatile sig_atomic_t ending_signal_number = 0;
volatile sig_atomic_t resize_pending = 0;
volatile sig_atomic_t stop_pending = 0;
volatile sig_atomic_t continued = 0;
// While set, an ending signal gives the terminal back and ends the program
// in its handler: the program is waiting on something other than the
// terminal (the print service) and writes nothing to it meanwhile.
volatile sig_atomic_t end_at_once = 0;
int wake_fd = -1;

// What undoes the terminal's modes is prepared whole while the terminal is
// open: a description's strings fit this many bytes with room to spare, and
// longer ones are replaced by the common terminal's own.
struct CrashRestore {
    char bytes[4096];
    volatile sig_atomic_t length;
    volatile sig_atomic_t armed;
    termios tty;
};
CrashRestore crash_restore{};

// The signals whose default action ends the process (the real-time ones
// too, below) and that come from outside: the reading loop gives the
// terminal back, then the program ends by the same signal.
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE,  SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGXFSZ,   SIGXCPU, SIGVTALRM, SIGPROF,
                                  SIGPWR,  SIGIO,   SIGSTKFLT};
// The signals of a fault in the program itself: the handler gives the
// terminal back at once and lets the signal end the program.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

struct sigaction previous_actions[NSIG];
bool installed[NSIG];

void wake() {
    if (wake_fd < 0) return;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_fd, &byte, 1);
    errno = saved;
}

void on_crash_restore() {
    if (!crash_restore.armed) return;
    crash_restore.armed = 0;
    write_all(crash_restore.bytes, static_cast<size_t>(crash_restore.length));
    tcsetattr(STDIN_FILENO, TCSANOW, &crash_restore.tty);
}

// Sets `handler` (or SIG_DFL) for signal `number`, the one before into
// `previous` where given.
int set_handler(int number, void (*handler)(int), struct sigaction* previous = nullptr) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a signal ends the wait in poll
    return sigaction(number, &action, previous);
}

// Gives the terminal back and ends the program by `number`: the signal is
// blocked while its handler runs, and ends the program as the handler
// returns.
void restore_and_raise(int number) {
    on_crash_restore();
    set_handler(number, SIG_DFL);
    std::raise(number);
}

void on_ending_signal(int number) {
    if (end_at_once) restore_and_raise(number);
    if (ending_signal_number == 0) ending_signal_number = number;
    wake();
}

void on_resize(int) {
    resize_pending = 1;
    wake();
}

void on_stop(int) {
    stop_pending = 1;
    wake();
}

void on_continue(int) {
    continued = 1;
    wake();
}

void on_crash(int number) { restore_and_raise(number); }

// A program that ends through exit() while the terminal is open gets it
// back the same way.
void restore_at_exit() { on_crash_restore(); }

void install(int number, void (*handler)(int), bool keep_ignored) {
    if (set_handler(number, handler, &previous_actions[number]) != 0) return;
    installed[number] = true;
    // A signal ignored by whoever started the program stays ignored (as
    // nohup and background jobs of a shell without job control ask).
    if (keep_ignored && previous_actions[number].sa_handler == SIG_IGN) {
        sigaction(number, &previous_actions[number], nullptr);
        installed[number] = false;
    }
}

void install_handlers() {
    for (int number : ENDING_SIGNALS) install(number, on_ending_signal, true);
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        install(number, on_ending_signal, true);
    for (int number : CRASH_SIGNALS) install(number, on_crash, false);
    install(SIGWINCH, on_resize, false);
    install(SIGTSTP, on_stop, true);
    install(SIGCONT, on_continue, false);
}

void remove_handlers() {
    for (int number = 1; number < NSIG; ++number)
        if (installed[number]) {
            sigaction(number, &previous_actions[number], nullptr);
            installed[number] = false;
        }
}

std::string capability(const char* name) { return terminfo::text(name); }

// The common terminal's string `name`, for what must go out whole when the
// terminal's own strings are too long for it.
std::string builtin_capability(const char* name) {
    const char* text = terminfo::builtin::text(name);
    return text != nullptr ? text : "";
}

// Appends the strings `names` as `string_of` gives them; a name that begins
// with ESC is sent as it stands.
void append_strings(std::string& out, std::initializer_list<const char*> names,
                    std::string (*string_of)(const char*) = capability) {
    for (const char* name : names) {
        if (*name == '\x1b')
            out += name;
        else
            out += string_of(name);
    }
}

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

// xterm's private modes, saved first and given back on the way out:
// 1035 reset: the keypad sends its application forms with NumLock on too;
// 1036 set: Alt with a key sends ESC and the key, not the key's eighth bit;
// 1007 set: on the alternate screen the mouse wheel sends the cursor keys
// (and the mouse still selects text: no mouse reporting is asked for).
// Terminals that do not know them ignore them.
constexpr char XTERM_MODES_SAVE_AND_SET[] = "\x1b[?1035;1036;1007s\x1b[?1035l\x1b[?1036h\x1b[?1007h";
constexpr char XTERM_MODES_RESTORE[] = "\x1b[?1035;1036;1007r";

// Says why the terminal cannot be used.
bool refuse(std::string& error, const char* what, const char* detail, const char* rest = "") {
    error.assign(what).append(detail).append(rest);
    return false;
}

}  // namespace

bool use_environment_locale() {
    // Only whether glyphs may be sent as UTF-8 matters here: a locale named
    // so is taken at its word, which spares start-up the loading of it.
    if (locale_named_utf8()) return utf8_by_name = true;
    return std::setlocale(LC_CTYPE, "") != nullptr && locale_is_utf8();
}

// ---------------------------------------------------------------------------
// Opening and restoring

bool Terminal::open(std::string& error) {
    if (open_) return true;
    if (tcgetattr(STDIN_FILENO, &saved_tty_) != 0)
        return refuse(error, "cannot read the terminal's settings: ", std::strerror(errno));
    const char* term = std::getenv("TERM");
    if (term == nullptr) term = "";
    unknown_type_.clear();
    builtin_ = false;
    // A type terminfo does not know is shown as the common terminal, but
    // "dumb", which cannot place the cursor.
    if (!terminfo::load(nullptr, STDOUT_FILENO) && std::strcmp(term, "dumb") != 0) {
        terminfo::use_builtin();
        builtin_ = true;
        unknown_type_ = term;
    }
    if (capability("cup").empty())
        return refuse(error, "the terminal type \"", term, "\" cannot place the cursor");
    if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return refuse(error, "cannot set up signal handling: ", std::strerror(errno));
    wake_fd = wake_pipe_[1];
    ending_signal_number = 0;
    resize_pending = 0;
    stop_pending = 0;
    continued = 0;
    install_handlers();

    // Raw: every key comes as its bytes, nothing is echoed, and output goes
    // out as written (a line feed only moves down). The terminal's own keys
    // stay its own: Ctrl-C, Ctrl-\ and Ctrl-Z (as stty has them) signal the
    // program as they signal every other, even while it waits on a printer.
    raw_tty_ = saved_tty_;
    raw_tty_.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR |
                                               IGNCR | ICRNL | IXON);
    raw_tty_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw_tty_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    // A signal key does not throw away what is on its way to the terminal:
    // the bytes that give it back may already be among them.
    raw_tty_.c_lflag |= NOFLSH;
    raw_tty_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw_tty_.c_cflag |= CS8;
    raw_tty_.c_cc[VMIN] = 1;
    raw_tty_.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_tty_);

    open_ = true;
    static bool exit_hook_registered = false;
    if (!exit_hook_registered) exit_hook_registered = std::atexit(restore_at_exit) == 0;
    utf8_ = locale_is_utf8();

    renderer_.emplace(terminfo::renderer_strings(utf8_));
    cursor_shape_ = terminfo::expand(capability("Ss"), UNDERLINE_CURSOR, 0);

    write_setup(KITTY_QUERY);
    crash_restore.tty = saved_tty_;
    apply_size();
    return true;
}

void Terminal::write_setup(const char* then) {
    std::string setup;
    // (enacs readies the line-drawing set, which draws lines outside UTF-8;
    // without autowrap the bottom-right cell is written like any other.)
    append_strings(setup, {"smcup", "smkx", "civis", "enacs", "rmam"});
    setup += cursor_shape_;
    setup += XTERM_MODES_SAVE_AND_SET;
    setup += then;
    // Held until the screen is drawn and sent with it in one write: the
    // terminal shows the whole first screen at once, a wake-up sooner.
    setup_ = std::move(setup);
}

std::string Terminal::restore_bytes(std::string (*string_of)(const char*), bool whole) {
    std::string bytes = kitty_on_ ? KITTY_POP : "";
    if (!string_of("Ss").empty()) bytes += string_of("Se");
    if (whole) {
        bytes += string_of("sgr0");
        if (rows_ > 0) bytes += terminfo::expand(string_of("csr"), 0, rows_ - 1);
    } else {
        renderer_->release(bytes);
    }
    append_strings(bytes, {"smam", XTERM_MODES_RESTORE, "rmkx", "cnorm", "rmcup"}, string_of);
    return bytes;
}

void Terminal::update_crash_restore() {
    std::string bytes = restore_bytes(capability, true);
    if (bytes.size() > sizeof crash_restore.bytes) bytes = restore_bytes(builtin_capability, true);
    crash_restore.armed = 0;
    const size_t length = std::min(bytes.size(), sizeof crash_restore.bytes);
    std::memcpy(crash_restore.bytes, bytes.data(), length);
    crash_restore.length = static_cast<sig_atomic_t>(length);
    crash_restore.armed = 1;
}

void Terminal::give_back() {
    crash_restore.armed = 0;
    write_raw(restore_bytes(capability, false));
    tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_tty_);
}

void Terminal::restore() {
    if (!open_) return;
    open_ = false;
    end_at_once = 0;
    give_back();
    kitty_on_ = false;
    release_signals();
}

void Terminal::take_again() {
    tcsetattr(STDIN_FILENO, TCSADRAIN, &raw_tty_);
    write_setup(kitty_on_ ? KITTY_PUSH : "");
    apply_size();  // also: everything is drawn again
}

void Terminal::suspend() {
    give_back();
    // Stops here until continued, by the default action of SIGTSTP.
    set_handler(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    set_handler(SIGTSTP, on_stop);
}

void Terminal::handle_job_control() {
    if (stop_pending) {
        stop_pending = 0;
        suspend();
        continued = 1;
    }
    if (continued) {
        continued = 0;
        // Whoever ran meanwhile may have changed the modes and the screen.
        take_again();
    }
}

void Terminal::wait_elsewhere(bool waiting) {
    end_at_once = waiting ? 1 : 0;
    if (waiting && ending_signal_number != 0) restore_and_raise(ending_signal_number);
}

void Terminal::release_signals() {
    remove_handlers();
    wake_fd = -1;
    ::close(wake_pipe_[0]);
    ::close(wake_pipe_[1]);
    wake_pipe_[0] = wake_pipe_[1] = -1;
}

void Terminal::write_raw(const std::string& bytes) {
    if (setup_.empty()) {
        write_all(bytes.data(), bytes.size());
        return;
    }
    setup_ += bytes;
    write_all(setup_.data(), setup_.size());
    setup_.clear();
}

void Terminal::enable_kitty_keyboard() {
    if (!open_ || kitty_on_) return;
    write_raw(KITTY_PUSH);
    kitty_on_ = true;
    update_crash_restore();
}

void Terminal::add_key_strings(KeyDecoder& decoder) const {
    // The keys' capability names one after another, and their keys.
    static constexpr char NAMES[] =
        "kcuu1\0kcud1\0kcub1\0kcuf1\0khome\0kend\0kpp\0knp\0kich1\0kdch1\0"
        "ka1\0ka3\0kb2\0kc1\0kc3\0kent\0kcbt\0"
        "kf1\0kf2\0kf3\0kf4\0kf5\0kf6\0kf7\0kf8\0kf9\0kf10\0kf11\0kf12\0";
    static constexpr uint8_t KEYS[][2] = {
        {scan::UP, 0}, {scan::DOWN, 0}, {pc_key::LEFT, 0}, {pc_key::RIGHT, 0},
        {scan::HOME, 0}, {scan::END, 0}, {scan::PAGE_UP, 0}, {scan::PAGE_DOWN, 0},
        {scan::INSERT, 0}, {pc_key::DELETE, 0},
        {scan::HOME, '7'}, {scan::PAGE_UP, '9'}, {pc_key::KEYPAD_5, '5'}, {scan::END, '1'},
        {scan::PAGE_DOWN, '3'}, {pc_key::ENTER, 0x0D}, {pc_key::TAB, 0},
        {pc_key::F1, 0}, {pc_key::F1 + 1, 0}, {pc_key::F1 + 2, 0}, {pc_key::F1 + 3, 0},
        {pc_key::F1 + 4, 0}, {pc_key::F1 + 5, 0}, {pc_key::F1 + 6, 0}, {pc_key::F1 + 7, 0},
        {pc_key::F1 + 8, 0}, {pc_key::F1 + 9, 0}, {pc_key::F11, 0}, {pc_key::F12, 0},
    };
    const char* name = NAMES;
    for (const auto& key : KEYS) {
        decoder.add_key_string(capability(name), {key[0], key[1]});
        name += std::strlen(name) + 1;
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
    handle_job_control();
    if (resize_pending) {
        resize_pending = 0;
        apply_size();
    }
    std::string out;
    if (renderer_->fits()) {
        renderer_->update(screen, out);
    } else {
        char message[96];
        std::snprintf(message, sizeof message,
                      "The document needs a terminal of at least 80 x 24;\nthis one is %d x %d.\nEsc ends.",
                      columns_, rows_);
        renderer_->show_message(message, out);
    }
    write_raw(out);
}

bool Terminal::too_small() const { return open_ && !renderer_->fits(); }

void Terminal::drop_typed_keys() {
    if (open_) tcflush(STDIN_FILENO, TCIFLUSH);
}

void Terminal::bell() {
    if (!open_) return;
    std::string bell = capability("bel");
    if (bell.empty()) bell = "\a";
    write_raw(bell);
}

// ---------------------------------------------------------------------------
// Input

Terminal::Input Terminal::read(uint8_t* buffer, size_t size, size_t& got, int timeout_ms) {
    got = 0;
    if (ending_signal_number != 0 || resize_pending || stop_pending || continued)
        return Input::woken;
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

bool Terminal::signal_key(uint8_t character) {
    if (!open_ || character == 0 || (saved_tty_.c_lflag & ISIG) == 0) return false;
    int number = 0;
    if (character == saved_tty_.c_cc[VINTR])
        number = SIGINT;
    else if (character == saved_tty_.c_cc[VQUIT])
        number = SIGQUIT;
    else if (character == saved_tty_.c_cc[VSUSP])
        number = SIGTSTP;
    else
        return false;
    // To the terminal's foreground process group, as the terminal does.
    const pid_t group = tcgetpgrp(STDIN_FILENO);
    kill(group > 0 ? -group : 0, number);
    return true;
}

bool write_all(const void* bytes, size_t size) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        at += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void end_by_signal(int number) {
    set_handler(number, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(number);
}

}  // namespace selfdoc
