// The floor of start-up: a program that opens the terminal, sets it up for
// reading single keys, puts it back and exits. No full-screen program can
// show anything sooner than this one ends.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main() {
    const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0) return 1;
    termios saved{};
    if (tcgetattr(terminal, &saved) != 0) return 1;
    termios raw = saved;
    cfmakeraw(&raw);
    const bool ok = tcsetattr(terminal, TCSAFLUSH, &raw) == 0 &&
                    tcsetattr(terminal, TCSAFLUSH, &saved) == 0;
    close(terminal);
    return ok ? 0 : 1;
}
