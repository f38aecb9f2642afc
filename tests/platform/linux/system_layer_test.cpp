// The viewer's own C library where it is logic of its own: the start's
// reading of the stack, the kernel's records of the terminal's settings and
// of signal actions (against this machine's kernel and C library), the
// access check, addresses, and the locale's two answers.
#include "platform/linux/system_layer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

using namespace selfdoc::layer;

TEST(Start, reads_the_arguments_the_environment_and_the_auxiliary_vector) {
    char name[] = "/bin/x", one[] = "one", home[] = "HOME=/h", term[] = "TERM=xterm";
    // The layout the kernel leaves on the stack at a program's start: the count of arguments,
    // their pointers and a null, the environment's pointers and a null, then pairs of type and
    // value up to a pair of type 0. Here 6 goes with 4096 and 31 with name.
    long stack[] = {2,
                    reinterpret_cast<long>(name), reinterpret_cast<long>(one), 0,
                    reinterpret_cast<long>(home), reinterpret_cast<long>(term), 0,
                    6, 4096, 31, reinterpret_cast<long>(name), 0, 0};
    const Start start = read_start(stack);
    EXPECT_EQ(start.argc, 2);
    // Pointers are compared, not texts, so read_start has to hand back the very strings the stack
    // points to.
    EXPECT_EQ(start.argv[0], name);
    EXPECT_EQ(start.argv[1], one);
    EXPECT_EQ(start.argv[2], nullptr);
    EXPECT_EQ(start.envp[0], home);
    EXPECT_EQ(start.envp[1], term);
    EXPECT_EQ(start.envp[2], nullptr);
    bool found = false;
    EXPECT_EQ(auxiliary_value(start.auxv, 6, found), 4096u);  // AT_PAGESZ
    EXPECT_TRUE(found);
    EXPECT_EQ(auxiliary_value(start.auxv, 31, found), reinterpret_cast<unsigned long>(name));  // AT_EXECFN
    // found is still true from the lookup before, so auxiliary_value must itself write false for a
    // type that is absent. The value 0 alone could not tell a missing entry from one that holds 0.
    EXPECT_EQ(auxiliary_value(start.auxv, 25, found), 0u);
    EXPECT_FALSE(found);

    // The shortest stack there can be: a count of 0, the null ending the arguments, the null
    // ending the environment, and the closing pair. One step too many past a null would misplace
    // everything after it.
    long bare[] = {0, 0, 0, 0, 0};
    const Start empty = read_start(bare);
    EXPECT_EQ(empty.argc, 0);
    EXPECT_EQ(empty.envp[0], nullptr);
    EXPECT_EQ(auxiliary_value(empty.auxv, 31, found), 0u);
    EXPECT_FALSE(found);
}

// A pseudo-terminal's settings through TCGETS and TCSETS in the kernel's
// record, as the C library's tcgetattr sees them.
TEST(KernelRecords, terminal_settings_go_to_the_kernel_and_back_as_the_c_library_has_them) {
    // O_NOCTTY, here and on the other end, keeps the terminal from becoming the controlling
    // terminal of the test process. The other end can be opened once grantpt and unlockpt have
    // run.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int fd = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);

    KernelTermios kernel{};
    ASSERT_EQ(ioctl(fd, TCGETS, &kernel), 0);
    struct termios ours;
    // Filled with a pattern other than zero, so that a member from_kernel forgets to write shows
    // up as a difference instead of passing by chance.
    std::memset(&ours, 0x55, sizeof ours);
    from_kernel(kernel, ours);
    struct termios theirs {};
    ASSERT_EQ(tcgetattr(fd, &theirs), 0);
    EXPECT_EQ(ours.c_iflag, theirs.c_iflag);
    EXPECT_EQ(ours.c_oflag, theirs.c_oflag);
    EXPECT_EQ(ours.c_cflag, theirs.c_cflag);
    EXPECT_EQ(ours.c_lflag, theirs.c_lflag);
    // The kernel's record has fewer control characters than the C library's, so the comparison
    // stops at the kernel's size. The loop below then expects the rest to be 0, where an untouched
    // byte would still read 0x55.
    EXPECT_EQ(std::memcmp(ours.c_cc, theirs.c_cc, sizeof kernel.c_cc), 0);
    for (size_t i = sizeof kernel.c_cc; i < sizeof ours.c_cc; ++i) EXPECT_EQ(ours.c_cc[i], 0) << i;

    // Flags and control characters are both changed, so the way back through to_kernel is tested
    // on values that differ from those just read. VMIN and VTIME take effect as read limits once
    // ICANON is off.
    ours.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    ours.c_cc[VMIN] = 1;
    ours.c_cc[VTIME] = 3;
    ours.c_cc[VSUSP] = 0x1f;
    const KernelTermios changed = to_kernel(ours);
    ASSERT_EQ(ioctl(fd, TCSETS, &changed), 0);
    ASSERT_EQ(tcgetattr(fd, &theirs), 0);
    EXPECT_EQ(theirs.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(theirs.c_lflag, ours.c_lflag);
    EXPECT_EQ(theirs.c_cc[VMIN], 1);
    EXPECT_EQ(theirs.c_cc[VTIME], 3);
    EXPECT_EQ(theirs.c_cc[VSUSP], 0x1f);
    close(fd);
    close(master);
}

// Its address is all that counts, as a handler to recognise; the test raises no signal.
void on_signal(int) {}

// An action set by the C library is read through rt_sigaction as the
// kernel keeps it, and one set that way reads back through the C library.
TEST(KernelRecords, signal_actions_go_to_the_kernel_and_back_as_the_c_library_has_them) {
    struct sigaction set {}, saved{};
    set.sa_handler = on_signal;
    sigemptyset(&set.sa_mask);
    sigaddset(&set.sa_mask, SIGUSR2);
    sigaddset(&set.sa_mask, SIGWINCH);
    set.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGUSR1, &set, &saved), 0);

    KernelSigaction kernel{};
    // With a null new action the call just reads. The last argument must be the size of the
    // kernel's own signal mask, which is smaller than the C library's sigset_t; the kernel refuses
    // any other size with EINVAL.
    ASSERT_EQ(syscall(SYS_rt_sigaction, SIGUSR1, nullptr, &kernel, sizeof kernel.mask), 0);
    struct sigaction read {};
    from_kernel(kernel, read);
    EXPECT_EQ(read.sa_handler, on_signal);
    EXPECT_NE(read.sa_flags & SA_RESTART, 0);
    EXPECT_TRUE(sigismember(&read.sa_mask, SIGUSR2));
    EXPECT_TRUE(sigismember(&read.sa_mask, SIGWINCH));
    EXPECT_FALSE(sigismember(&read.sa_mask, SIGINT));

    // Given back with its restorer, as the C library gave it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaddset(&ignore.sa_mask, SIGTERM);
    // The restorer is the code a handler returns through. It is taken from the record read above,
    // and to_kernel marks its presence with SIGNAL_RESTORER; the null restorer further down must
    // leave that flag clear.
    const KernelSigaction given = to_kernel(ignore, kernel.restorer);
    EXPECT_NE(given.flags & SIGNAL_RESTORER, 0u);
    ASSERT_EQ(syscall(SYS_rt_sigaction, SIGUSR1, &given, nullptr, sizeof given.mask), 0);
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    EXPECT_TRUE(sigismember(&now.sa_mask, SIGTERM));
    // SIGUSR2 was in the earlier mask, so its absence shows that the new mask replaced the old one
    // and was not merged into it.
    EXPECT_FALSE(sigismember(&now.sa_mask, SIGUSR2));

    EXPECT_EQ(to_kernel(ignore, nullptr).flags & SIGNAL_RESTORER, 0u);
    // Signal actions belong to the whole process, so the one found at the start is put back for
    // the tests that follow.
    sigaction(SIGUSR1, &saved, nullptr);
}

// One question to access_error and its answer: 0 when access is granted, otherwise the errno
// value. The text in what is printed when the case fails.
struct AccessCase {
    const char* what;
    mode_t mode;       // the file's type and permission bits
    uid_t owner;
    gid_t group;
    uid_t uid;         // the effective ids asking
    gid_t gid;
    int asked;
    int expected;
};

TEST(AccessCheck, the_permission_bits_of_the_owner_the_group_or_the_others_decide) {
    constexpr uid_t ME = 1000, OTHER = 1001;
    constexpr gid_t MINE = 100, EXTRA = 200, ELSE = 300;
    // A single class of bits decides, the first that fits the caller. With mode 0007 the owner
    // gets the digit 0 and is refused reading, although the others' digit 7 would allow it; 0407
    // does the same to a group member. For uid 0, running a regular file needs at least one
    // execute bit: 0001 passes, 0666 does not.
    const AccessCase cases[] = {
        {"the owner reads its own file", S_IFREG | 0400, ME, ELSE, ME, MINE, R_OK, 0},
        {"the owner may not write a read-only file", S_IFREG | 0444, ME, ELSE, ME, MINE, W_OK, EACCES},
        {"the owner's bits count, not the others'", S_IFREG | 0007, ME, ELSE, ME, MINE, R_OK, EACCES},
        {"the effective group", S_IFREG | 0060, OTHER, MINE, ME, MINE, R_OK | W_OK, 0},
        {"a supplementary group", S_IFREG | 0020, OTHER, EXTRA, ME, MINE, W_OK, 0},
        {"the group's bits count, not the others'", S_IFREG | 0407, OTHER, EXTRA, ME, MINE, X_OK, EACCES},
        {"the others", S_IFREG | 0005, OTHER, ELSE, ME, MINE, R_OK | X_OK, 0},
        {"the others may not write", S_IFREG | 0775, OTHER, ELSE, ME, MINE, W_OK, EACCES},
        {"all of the bits asked for", S_IFDIR | 0500, ME, ELSE, ME, MINE, W_OK | X_OK, EACCES},
        {"existence alone", S_IFREG | 0000, OTHER, ELSE, ME, MINE, F_OK, 0},
        {"the superuser reads and writes anything", S_IFREG | 0000, OTHER, ELSE, 0, MINE, R_OK | W_OK, 0},
        {"the superuser runs what someone may run", S_IFREG | 0001, OTHER, ELSE, 0, MINE, X_OK, 0},
        {"the superuser runs nothing no one may", S_IFREG | 0666, OTHER, ELSE, 0, MINE, X_OK, EACCES},
        {"the superuser enters every folder", S_IFDIR | 0000, OTHER, ELSE, 0, MINE, X_OK, 0},
    };
    // The matching group stands second, behind 299, which no case uses, so the search has to go
    // beyond the first entry.
    const gid_t groups[] = {ELSE - 1, EXTRA};
    for (const AccessCase& c : cases) {
        struct stat file {};
        file.st_mode = c.mode;
        file.st_uid = c.owner;
        file.st_gid = c.group;
        EXPECT_EQ(access_error(file, c.asked, c.uid, c.gid, groups, 2), c.expected) << c.what;
    }
}

// Every text as this machine's C library parses it.
TEST(Addresses, are_parsed_as_the_c_library_parses_them) {
    // No expected results are listed, because inet_pton supplies them at run time; a new text can
    // be added without working out its answer.
    const char* texts[] = {
        "127.0.0.1", "0.0.0.0", "255.255.255.255", "10.1.2.3", "256.1.1.1", "1.2.3", "1.2.3.4.5",
        "01.2.3.4", "1.2.3.04", "1..2.3", "1.2.3.", ".1.2.3", "1.2.3.4 ", "", "a.b.c.d", "1234.1.1.1",
        "::", "::1", "1::", "fe80::1", "2001:db8::ff00:42:8329", "2001:0db8:0000:0000:0000:ff00:0042:8329",
        "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
        "1:2:3:4::5:6:7:8", "1::2::3", ":::", ":1::", "1:", ":1", "1::2:", "12345::", "g::1",
        "::ffff:192.0.2.1", "::192.0.2.1", "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4",
        "::ffff:1.2.3", "::ffff:01.2.3.4", "::1.2.3.4:5", "ABCD:EF01::", "[::1]", "::1%lo",
    };
    for (const char* text : texts) {
        // Each text is tried in both families, so an IPv4 text must also be refused as IPv6, and
        // the other way round.
        for (int family : {AF_INET, AF_INET6}) {
            // Both buffers start as zeros and are compared over all 16 bytes. An IPv4 address
            // fills 4 of them, so a write beyond those would be noticed too.
            unsigned char ours[16] = {}, theirs[16] = {};
            const int expected = inet_pton(family, text, theirs);
            EXPECT_EQ(parse_address(family, text, ours), expected) << text;
            if (expected == 1) {
                EXPECT_EQ(std::memcmp(ours, theirs, sizeof ours), 0) << text;
            }
        }
    }
    unsigned char into[16];
    // The text is a valid IPv4 address, so the -1 can come from the family alone; a malformed text
    // in a known family gives 0.
    EXPECT_EQ(parse_address(AF_UNIX, "1.2.3.4", into), -1);
}

// LC_ALL goes before LC_CTYPE and that before LANG: "C" in LC_ALL wins over "en_US.UTF-8" in LANG,
// and "en_US.UTF-8" in LC_ALL wins over "C" in both others. The name must match exactly, so "c"
// counts as UTF-8, and a character set such as ISO-8859-1 in the name changes nothing.
TEST(Locale, only_c_and_posix_are_ascii_whichever_variable_names_them) {
    struct Case {
        const char *lc_all, *lc_ctype, *lang;
        bool utf8;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, true},  // C.UTF-8 by default
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.ISO-8859-1", true},
        {nullptr, nullptr, "c", true},
        {nullptr, nullptr, "C.UTF-8", true},
        {"C", nullptr, "en_US.UTF-8", false},
        {"", "C", "en_US.UTF-8", false},
        {"en_US.UTF-8", "C", "C", true},
        {"", "", "C", false},
        {"", "", "", true},
    };
    // Null pointers are swapped for "-" in the message, since streaming a null char pointer is
    // undefined.
    for (const Case& c : cases)
        EXPECT_EQ(ctype_is_utf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
}

// UTF-8 as this machine's C library writes it (up to U+10FFFF, the last
// character); in the C locale ASCII alone.
TEST(Locale, characters_are_written_as_the_c_library_writes_them) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    // The values sit on both sides of each change in length: 0x7F takes one byte and 0x80 two,
    // 0x7FF two and 0x800 three, 0xFFFF three and 0x10000 four. 0xD800 and 0xDFFF are the ends of
    // the surrogates, with their neighbours 0xD7FF and 0xE000 outside.
    for (wchar_t wide : {0x41, 0x7F, 0x80, 0xE9, 0x7FF, 0x800, 0x20AC, 0xD7FF, 0xD800, 0xDFFF, 0xE000,
                         0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF}) {
        // The zeros behind the at most four bytes written end the text, which lets both buffers be
        // compared as strings.
        char ours[8] = {}, theirs[8] = {};
        // A fresh state for each character, so a refused one cannot affect the next.
        std::mbstate_t state{};
        const size_t expected = std::wcrtomb(theirs, wide, &state);
        const auto code = static_cast<unsigned long>(wide);
        EXPECT_EQ(encode_character(ours, wide, true), expected) << std::hex << code;
        if (expected != static_cast<size_t>(-1)) {
            EXPECT_EQ(std::string(ours), std::string(theirs)) << std::hex << code;
        }
    }
    std::setlocale(LC_CTYPE, "C");
    char out[4] = {};
    EXPECT_EQ(encode_character(out, 0x110000, true), static_cast<size_t>(-1));  // past Unicode
    EXPECT_EQ(encode_character(out, L'A', false), 1u);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(encode_character(out, 0xE9, false), static_cast<size_t>(-1));
    // Without UTF-8, 0xE9 is refused but 0xDF85 is written as the single byte 0x85, its low eight
    // bits. The cast below is needed because a signed char would hold that byte as a negative
    // number.
    EXPECT_EQ(encode_character(out, 0xDF85, false), 1u);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0x85);
}

TEST(ErrorTexts, name_the_errors_the_viewer_shows_and_no_others) {
    EXPECT_STREQ(error_text(EPERM), "Operation not permitted");  // the first
    EXPECT_STREQ(error_text(ENOENT), "No such file or directory");
    EXPECT_STREQ(error_text(ENOTTY), "Not a tty");
    EXPECT_STREQ(error_text(EDQUOT), "Quota exceeded");  // the last
    // 3 lies between the first and last known numbers but has no text of its own, so a gap must be
    // answered like the numbers outside: 0 and -1 below, 300 above.
    for (int unknown : {0, 3, 300, -1}) EXPECT_STREQ(error_text(unknown), "No error information") << unknown;
}

}  // namespace
