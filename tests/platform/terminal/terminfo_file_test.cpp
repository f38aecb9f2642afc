// Our reader of the terminfo database against libtinfo: the same
// capabilities, the same filled-in parameters, for terminals of both entry
// formats; and damaged entries refused without reading past their end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <term.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/terminal/terminfo_file.h"

namespace selfdoc::terminfo {
namespace {

// Every capability the terminal layer asks for, and two extended ones.
constexpr const char* STRINGS[] = {
    "bel",   "cr",    "csr",   "clear", "el",    "hpa",   "cup",   "cud1",  "civis", "cnorm",
    "blink", "bold",  "smcup", "rev",   "sgr0",  "rmcup", "kdch1", "kcud1", "kf1",   "kf10",
    "kf2",   "kf3",   "kf4",   "kf5",   "kf6",   "kf7",   "kf8",   "kf9",   "khome", "kich1",
    "kcub1", "knp",   "kpp",   "kcuf1", "kcuu1", "rmkx",  "smkx",  "cud",   "indn",  "cuf",
    "rin",   "vpa",   "ind",   "ri",    "ka1",   "ka3",   "kb2",   "kc1",   "kc3",   "kcbt",
    "smam",  "rmam",  "kend",  "kent",  "kf11",  "kf12",  "setaf", "setab", "Ss",    "Se"};
constexpr const char* FLAGS[] = {"bw", "am", "xenl", "gn", "hc", "bce", "XT"};
// libtinfo gives the size of the terminal as lines and cols; the entry's
// are checked on their own below.
constexpr const char* NUMBERS[] = {"colors", "pairs"};

// Terminals with 16- and with 32-bit numbers, with and without extended
// capabilities.
const char* const TERMINALS[] = {"xterm-256color", "tmux-256color", "screen",
                                 "screen-256color", "linux",        "vt100",
                                 "dumb",            "xterm",        "rxvt-unicode-256color"};

// GoogleTest accepts only letters, digits and underscores in the name of a parameterised test, so
// xterm-256color becomes xterm_256color. Terminals added to the list must still differ after this
// change, since duplicate names are rejected.
std::string name_of(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// Loads one terminal into both readers before each test. setupterm makes it libtinfo's current
// terminal, the hidden state that tigetstr, tigetflag and tigetnum consult, so it has to run
// before any of them.
class SameAsLibtinfo : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        int status = 0;
        // With a status pointer given, setupterm reports a failure to the caller; with a null one
        // it would print a message and end the whole test program.
        ASSERT_EQ(setupterm(GetParam(), STDERR_FILENO, &status), 0) << GetParam();
        ASSERT_TRUE(read_description(GetParam(), ours_)) << GetParam();
    }

    // tigetstr answers null for a capability the terminal lacks and the pointer -1 for a name that
    // is no string capability. Both become "(none)", the text the test also uses for a null from
    // our reader, so absence compares equal.
    static std::string theirs(const char* name) {
        const char* value = tigetstr(name);
        return value == nullptr || value == reinterpret_cast<const char*>(-1) ? "(none)" : value;
    }

    Description ours_;
};

TEST_P(SameAsLibtinfo, capabilities) {
    for (const char* name : STRINGS) {
        const char* value = ours_.string(name);
        EXPECT_EQ(value != nullptr ? std::string(value) : "(none)", theirs(name)) << name;
    }
    // tigetflag gives 0 for an absent flag and -1 for a name that is no flag; the comparison with
    // 0 counts both as false.
    for (const char* name : FLAGS) EXPECT_EQ(ours_.flag(name), tigetflag(name) > 0) << name;
    for (const char* name : NUMBERS) {
        const int value = tigetnum(name);
        // tigetnum gives -1 for an absent number and -2 for a name that is no number; our reader
        // has the one answer -1, so both are folded into it.
        EXPECT_EQ(ours_.number(name), value >= 0 ? value : -1) << name;
    }
}

TEST_P(SameAsLibtinfo, parameters_filled_in) {
    // As colours, the first values reach each branch of a 256-colour setaf: 7 is below 8, 8 and 15
    // are below 16, and 99 and 200 need the indexed form.
    const std::pair<int, int> parameters[] = {{0, 0}, {23, 79}, {5, 10}, {1, 0}, {7, 7},
                                              {8, 9}, {15, 0},  {200, 1}, {99, 100}};
    for (const char* name : {"cup", "csr", "hpa", "vpa", "cuf", "cud", "indn", "rin", "setaf",
                             "setab", "Ss"}) {
        const char* format = ours_.string(name);
        // A capability the terminal lacks has nothing to expand; that both readers agree on its
        // absence is checked by the capabilities test.
        if (format == nullptr) continue;
        // Both sides expand the same format, ours, so a difference here comes from the expansion
        // and not from the reading. tiparm's result is copied at once because libtinfo reuses its
        // buffer.
        for (const auto& [first, second] : parameters)
            EXPECT_EQ(fill_parameters(format, first, second),
                      std::string(tiparm(format, first, second)))
                << name << " " << first << "," << second;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, SameAsLibtinfo, ::testing::ValuesIn(TERMINALS), name_of);

TEST(FillParameters, the_language_beyond_the_common_strings) {
    // For 2 and 7 the arithmetic format gives "27 -5 3 1": 2*10+7, 2-7, 7/2 and 7 modulo 2. The
    // one with variables stores 2 in a and 7 in Z, then pushes Z before a, giving 5.
    const char* const formats[] = {
        "%p1%02d;%p2%3d;%p1%x;%p2%X;%p1%o;%%",
        "%p1%.3d|%p2%#o|%p1%#X|%p2%5.2x|%p1% d|%p2%:-5d|%p1%.0d",
        "%p1%:-4d|%p2% d|%p1%#x",
        "%p1%{10}%*%p2%+%d %p1%p2%-%d %p2%p1%/%d %p2%p1%m%d",
        "%p1%p2%&%d %p1%p2%|%d %p1%p2%^%d %p1%!%d %p1%~%d",
        "%p1%p2%<%tless%elater%; %p1%p2%=%tsame%;",
        "%?%p1%{3}%>%tbig%e%p1%{1}%>%tmiddle%esmall%;.",
        "%?%p1%t%?%p2%tboth%eonly one%;%eneither%;",
        "%p1%Pa%p2%PZ%gZ%ga%-%d",
        "%i%p1%d;%p2%d",
        "%'A'%p1%+%c%{66}%c",
        "%p1%p2%A%d %p1%p2%O%d",
    };
    // The pair 0, 0 also makes %/ and %m divide by zero, where the result must still match
    // libtinfo's.
    const std::pair<int, int> parameters[] = {{0, 0}, {1, 0}, {2, 7}, {5, 3}, {12, 12}};
    for (const char* format : formats)
        for (const auto& [first, second] : parameters)
            EXPECT_EQ(fill_parameters(format, first, second),
                      std::string(tiparm(format, first, second)))
                << format << " " << first << "," << second;
}

// Formats a database may hold but no terminal needs: their numbers wrap
// around and their fields stay within 60 characters, with no undefined step.
TEST(FillParameters, hostile_formats_wrap_and_stay_bounded) {
    // 4294967296 is 2 to the 32nd and wraps to 0; 2147483647 plus 1 wraps to the lowest int.
    EXPECT_EQ(fill_parameters("%{4294967296}%d|%{2147483647}%{1}%+%d", 0, 0), "0|-2147483648");
    // The lowest int divided by -1 does not fit an int and would be undefined in plain C++; it has
    // to wrap to itself, with remainder 0. Division by zero gives 0.
    EXPECT_EQ(fill_parameters("%p1%p2%/%d|%p1%p2%m%d|%p1%{0}%/%d", INT_MIN, -1),
              "-2147483648|0|0");
    EXPECT_EQ(fill_parameters("%i%p1%d", INT_MAX, 0), "-2147483648");
    // The width is cut to 60: 59 spaces and the digit.
    EXPECT_EQ(fill_parameters("%p1%99999999999d", 7, 0), std::string(59, ' ') + "7");
    // The precision is cut likewise: 58 zeros and "ff" make 60 characters.
    EXPECT_EQ(fill_parameters("%p1%.99999x", 255, 0), std::string(58, '0') + "ff");
    // A conversion with two dots is malformed and comes out as written, as does a lone % at the
    // end. In the middle one, precision 3 and the plus sign give "+003", which the minus flag pads
    // on the right to width 8.
    EXPECT_EQ(fill_parameters("%p1%..5.x|%p1%:-+#0 8.3d|%", 3, 0), "%..5.x|+003    |%");
}

// Entries are filed under their first letter, as in s/screen. The first directory that has the
// name wins; an empty vector means none has it.
std::vector<uint8_t> entry_bytes(const char* name) {
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::ifstream in(std::string(directory) + "/" + name[0] + "/" + name, std::ios::binary);
        if (in) return {std::istreambuf_iterator<char>(in), {}};
    }
    return {};
}

// Each cut-off entry is parsed into a fresh buffer of exactly its size, so
// that the sanitizers see a read past its end.
TEST(Description, a_cut_off_or_damaged_entry_is_refused_within_its_bytes) {
    for (const char* name : {"xterm-256color", "screen"}) {
        const std::vector<uint8_t> whole = entry_bytes(name);
        ASSERT_FALSE(whole.empty()) << name;
        Description description;
        ASSERT_TRUE(description.parse(whole.data(), whole.size())) << name;
        for (size_t size = 0; size < whole.size(); ++size) {
            const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
            description.parse(cut.data(), cut.size());
            // A cut entry may still parse when only its later parts are lost, so the result of
            // parse is not asserted. If cup is offered at all it must still hold a %, as it takes
            // a row and a column.
            if (description.string("cup") != nullptr) {
                EXPECT_NE(std::string(description.string("cup")).find('%'), std::string::npos);
            }
        }
        // Every byte of the header and the section sizes changed in turn.
        for (size_t at = 0; at < 12 && at < whole.size(); ++at) {
            std::vector<uint8_t> damaged = whole;
            // Flipping all eight bits guarantees a changed byte. The results are left unchecked:
            // parsing and an extended lookup are run for the reads they make.
            damaged[at] ^= 0xFF;
            description.parse(damaged.data(), damaged.size());
            description.string("Ss");
        }
    }
    Description description;
    const uint8_t not_terminfo[] = "#!/bin/sh\n";
    // With its closing NUL the array has 11 bytes, one fewer than the header of an entry.
    EXPECT_FALSE(description.parse(not_terminfo, sizeof not_terminfo));
    EXPECT_EQ(description.string("cup"), nullptr);
}

TEST(Database, terminfo_in_the_environment_comes_first_and_names_stay_inside) {
    // mkdtemp writes the chosen name over the Xs, so this has to be a writable array.
    char directory[] = "/tmp/selfdoc-terminfo-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string own = std::string(directory) + "/o";
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    const std::vector<uint8_t> vt100 = entry_bytes("vt100");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is read. Its bytes are vt100's, hence the 80 columns and 24 lines expected below.
    std::ofstream(own + "/own-term", std::ios::binary)
        .write(reinterpret_cast<const char*>(vt100.data()), static_cast<long>(vt100.size()));
    ASSERT_EQ(setenv("TERMINFO", directory, 1), 0);

    Description description;
    EXPECT_TRUE(read_description("own-term", description));
    EXPECT_EQ(description.number("cols"), 80);
    EXPECT_EQ(description.number("lines"), 24);
    EXPECT_TRUE(read_description("xterm-256color", description));  // the system's still
    EXPECT_EQ(description.number("colors"), 256);
    // A name becomes part of a path, so an empty one, one with a slash, and the dot names must be
    // refused.
    for (const char* name : {"", "o/own-term", "../o/own-term", ".", ".."})
        EXPECT_FALSE(read_description(name, description)) << name;
    EXPECT_FALSE(read_description(nullptr, description));

    // A generic type and a printing terminal, which the viewer refuses as
    // libtinfo does, compiled by tic into the same database.
    const std::string source = std::string(directory) + "/kinds.src";
    std::ofstream(source) << "sd-generic|a generic type, gn, cols#80,\n"
                             "sd-paper|a printing terminal, hc, cols#132,\n";
    ASSERT_EQ(std::system(("tic -x -o " + std::string(directory) + " " + source).c_str()), 0);
    // Our reader loads both kinds and leaves the refusal to its caller, who can tell them by gn
    // and hc; setupterm itself fails on them.
    ASSERT_TRUE(read_description("sd-generic", description));
    EXPECT_TRUE(description.flag("gn"));
    EXPECT_FALSE(description.flag("hc"));
    ASSERT_TRUE(read_description("sd-paper", description));
    EXPECT_TRUE(description.flag("hc"));
    EXPECT_EQ(description.number("cols"), 132);
    int status = 0;
    for (const char* name : {"sd-generic", "sd-paper"})
        EXPECT_NE(setupterm(name, STDERR_FILENO, &status), 0) << name;

    // own-term exists in the temporary database alone, so it must vanish with the variable: the
    // environment is consulted on each call. Later tests in this process also need it gone.
    unsetenv("TERMINFO");
    EXPECT_FALSE(read_description("own-term", description));
    std::system(("rm -rf " + std::string(directory)).c_str());
}

}  // namespace
}  // namespace selfdoc::terminfo
