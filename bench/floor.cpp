// The floor of start-up: a statically linked program that writes the bytes
// of a first screen, read from the file it is given, to its terminal in one
// write, waits for a key and exits. No program can show that screen sooner
// than this one, nor with less memory.
#include <fcntl.h>
#include <unistd.h>

namespace {
char screen[1 << 16];
}

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    if (in < 0) return 1;
    const ssize_t size = read(in, screen, sizeof screen);
    close(in);
    if (size <= 0) return 1;
    if (write(STDOUT_FILENO, screen, static_cast<size_t>(size)) != size) return 1;
    char key;
    return read(STDIN_FILENO, &key, 1) == 1 ? 0 : 1;
}
