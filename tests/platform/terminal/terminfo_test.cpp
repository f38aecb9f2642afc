// The terminfo reader against the system's terminal library, on every entry
// of the installed database, and on entries compiled here with tic.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/terminal/terminfo.h"

// The system's terminal library, as the reference.
extern "C" {
int setupterm(const char* term, int fd, int* status);
int tigetflag(const char* name);
int tigetnum(const char* name);
char* tigetstr(const char* name);
char* tiparm(const char* format, ...);
}

namespace selfdoc {
namespace {

namespace fs = std::filesystem;

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return out;
}

std::string without_padding(const char* text) {
    std::string plain;
    for (const char* at = text; *at != '\0'; ++at) {
        if (at[0] == '$' && at[1] == '<' && std::strchr(at, '>') != nullptr) {
            at = std::strchr(at, '>');
            continue;
        }
        plain += *at;
    }
    return plain;
}

const char* reference_string(const char* name) {
    const char* value = tigetstr(name);
    return value == reinterpret_cast<const char*>(-1) ? nullptr : value;
}

// Environment variables set for one test, put back after it.
class Environment {
public:
    void set(const char* name, const std::string& value) {
        keep(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        keep(name);
        unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value, was_set] : saved_) {
            if (was_set) setenv(name.c_str(), value.c_str(), 1);
            else unsetenv(name.c_str());
        }
    }

private:
    void keep(const char* name) {
        const char* value = std::getenv(name);
        saved_.push_back({name, value != nullptr ? value : "", value != nullptr});
    }
    struct Saved {
        std::string name, value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

std::vector<std::string> installed_terminals() {
    std::set<std::string> names;
    for (const char* root : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(root, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file()) names.insert(it->path().filename().string());
    }
    return {names.begin(), names.end()};
}

// Every capability the reference library finds in each installed entry,
// of those predefined that selfdoc asks for and of the extended ones, is
// read alike, and the parameterised ones expand alike.
TEST(Terminfo, ReadsEveryInstalledEntryAsTheTerminalLibraryDoes) {
    Environment environment;
    environment.unset("LINES");
    environment.unset("COLUMNS");
    environment.unset("TERMINFO");
    environment.unset("TERMINFO_DIRS");
    const std::vector<std::string> terminals = installed_terminals();
    ASSERT_GE(terminals.size(), 10u);
    const int null_fd = open("/dev/null", O_RDWR);
    int compared = 0;
    for (const std::string& term : terminals) {
        SCOPED_TRACE(term);
        int status = 0;
        const bool reference_loads = setupterm(term.c_str(), null_fd, &status) == 0 && status == 1;
        ASSERT_EQ(terminfo::load(term.c_str(), null_fd), reference_loads);
        if (!reference_loads) continue;
        // What infocmp lists without -x is predefined; with it, extended too.
        const auto listed = [&term](const char* options) {
            std::set<std::string> items;
            std::istringstream listing(run("infocmp -1 " + std::string(options) + term +
                                           " 2>/dev/null"));
            std::string line;
            std::getline(listing, line);  // the names
            while (std::getline(listing, line)) {
                const size_t start = line.find_first_not_of('\t');
                if (start == std::string::npos || line[start] == '#') continue;
                std::string item = line.substr(start);
                if (!item.empty() && item.back() == ',') item.pop_back();
                items.insert(item);
            }
            return items;
        };
        const std::set<std::string> standard = listed("");
        for (const std::string& item : listed("-x ")) {
            const size_t sign = item.find_first_of("#=");
            const std::string name = item.substr(0, sign);
            // (The library's obsolete termcap ones, OT.., meml and memu, are
            // predefined too, but listed with -x alone.)
            const bool library_predefined = standard.count(item) != 0 ||
                                            name.rfind("OT", 0) == 0 || name == "meml" ||
                                            name == "memu";
            if (library_predefined && !terminfo::predefined(name.c_str())) {
                EXPECT_EQ(terminfo::text(name.c_str()), "") << name;
                continue;
            }
            ++compared;
            if (sign == std::string::npos) {
                EXPECT_EQ(terminfo::flag(name.c_str()), tigetflag(name.c_str()) > 0) << name;
            } else if (item[sign] == '#') {
                EXPECT_EQ(terminfo::number(name.c_str()), tigetnum(name.c_str())) << name;
            } else {
                const char* value = reference_string(name.c_str());
                ASSERT_NE(value, nullptr) << name;
                EXPECT_EQ(terminfo::text(name.c_str()), without_padding(value)) << name;
            }
        }
        EXPECT_FALSE(terminfo::flag("no-such"));
        EXPECT_EQ(terminfo::number("no-such"), -1);
        EXPECT_EQ(terminfo::text("no-such"), "");

        struct Call {
            const char* name;
            int first, second;
        };
        static constexpr Call CALLS[] = {
            {"cup", 0, 0},   {"cup", 24, 79},   {"cup", 9, 10},    {"csr", 0, 24},
            {"hpa", 79, 0},  {"vpa", 12, 0},    {"cuf", 5, 0},     {"cud", 3, 0},
            {"indn", 2, 0},  {"rin", 23, 0},    {"setaf", 0, 0},   {"setaf", 7, 0},
            {"setaf", 8, 0}, {"setaf", 15, 0},  {"setaf", 196, 0}, {"setab", 4, 0},
            {"setab", 12, 0}, {"setab", 255, 0}, {"Ss", 4, 0},     {"sgr", 1, 0},
        };
        for (const Call& call : CALLS) {
            const char* format = reference_string(call.name);
            if (format == nullptr) continue;
            const std::string expected =
                without_padding(tiparm(format, call.first, call.second, 0, 0, 0, 0, 0, 0, 0));
            EXPECT_EQ(terminfo::expand(terminfo::text(call.name), call.first, call.second),
                      expected)
                << call.name << " " << call.first << " " << call.second;
        }
    }
    close(null_fd);
    EXPECT_GT(compared, 500);
}

// The parameter language on formats of its own: arithmetic, comparisons,
// nested conditions, variables, constants and printf-style conversions.
TEST(Terminfo, ExpandsTheParameterLanguage) {
    struct Case {
        const char* format;
        int first, second;
        const char* expected;
    };
    static constexpr Case CASES[] = {
        {"\x1b[%i%p1%d;%p2%dH", 4, 9, "\x1b[5;10H"},
        {"\x1b=%p1%' '%+%c%p2%{32}%+%c", 1, 2, "\x1b=!\""},
        {"%p1%p2%-%d %p1%p2%*%d %p1%p2%/%d %p1%p2%m%d", 17, 5, "12 85 3 2"},
        {"%p1%p2%/%d %p1%p2%m%d", 7, 0, "0 0"},
        {"%p1%{3}%&%d %p1%{8}%|%d %p1%{1}%^%d %p1%!%d %p1%~%d", 6, 0, "2 14 7 0 -7"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 3, 0, "33"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 12, 0, "94"},
        {"%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;", 99, 0, "38;5;99"},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", 1, 0, "B."},
        {"%?%p1%t%?%p2%tA%eB%;%eC%;.", 0, 1, "C."},
        {"%?%p1%p2%=%t=%;%?%p1%p2%>%t>%;%?%p1%p2%<%t<%;%?%p1%p2%A%tA%;%?%p1%p2%O%tO%;", 2, 0,
         ">O"},
        {"%p1%Pa%p2%PZ%ga%gZ%+%d %gZ%d", 3, 4, "7 4"},
        {"%p1%03d|%p1%x|%p1%X|%p1%o|%p1%:-4d|%p1% d|%p1%#x", 42, 0,
         "042|2a|2A|52|42  | 42|0x2a"},
        {"100%% %p1%d$<5>", 1, 0, "100% 1"},
        {"%p1%c", 0, 0, "\x80"},
        // Arithmetic wraps around instead of overflowing.
        {"%p1%p2%/%d %p1%p2%m%d %{99999999999}%d", INT_MIN, -1, "-2147483648 0 1215752191"},
    };
    for (const Case& c : CASES)
        EXPECT_EQ(terminfo::expand(c.format, c.first, c.second), c.expected) << c.format;
    // Malformed formats end without reading past them.
    for (const char* format : {"%", "%p", "%{12", "%'", "%?%t", "%e", "%P", "%5"})
        terminfo::expand(format, 1, 2);
}

class CompiledEntries : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/selfdoc-terminfo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        environment_.unset("TERMINFO");
        environment_.unset("TERMINFO_DIRS");
        environment_.set("HOME", root_ + "/home");
    }
    void TearDown() override { fs::remove_all(root_); }

    // Compiles `source` into the database at `directory`.
    void compile(const std::string& directory, const std::string& source) {
        fs::create_directories(directory);
        const std::string path = root_ + "/source.ti";
        std::ofstream(path) << source;
        ASSERT_EQ(std::system(("tic -x -o " + directory + " " + path + " 2>/dev/null").c_str()), 0);
    }

    std::string root_;
    Environment environment_;
};

// $TERMINFO, else ~/.terminfo, then $TERMINFO_DIRS, where an empty item is
// the system's directories; entries filed by the hexadecimal code of their
// first character are found too.
TEST_F(CompiledEntries, SearchesTheDirectoriesInOrder) {
    compile(root_ + "/own", "sdtest|own,\n\tcols#1,\n");
    compile(root_ + "/home/.terminfo", "sdtest|home,\n\tcols#2,\n");
    compile(root_ + "/listed", "sdtest|listed,\n\tcols#3,\n");
    compile(root_ + "/listed", "sdother|listed,\n\tcols#4,\n");

    ASSERT_TRUE(terminfo::load("sdtest", -1));
    EXPECT_EQ(terminfo::number("cols"), 2);
    environment_.set("TERMINFO", root_ + "/own");
    ASSERT_TRUE(terminfo::load("sdtest", -1));
    EXPECT_EQ(terminfo::number("cols"), 1);
    EXPECT_FALSE(terminfo::load("sdother", -1));
    environment_.set("TERMINFO_DIRS", root_ + "/nowhere::" + root_ + "/listed");
    ASSERT_TRUE(terminfo::load("sdother", -1));
    EXPECT_EQ(terminfo::number("cols"), 4);
    // The empty item stands for the system's entries.
    ASSERT_TRUE(terminfo::load("xterm", -1));
    EXPECT_EQ(terminfo::text("cup"), "\x1b[%i%p1%d;%p2%dH");

    fs::create_directories(root_ + "/hex/73");
    fs::rename(root_ + "/listed/s/sdother", root_ + "/hex/73/sdother");
    environment_.set("TERMINFO_DIRS", root_ + "/hex");
    ASSERT_TRUE(terminfo::load("sdother", -1));
    EXPECT_EQ(terminfo::number("cols"), 4);

    for (const char* bad : {"", "../own/s/sdtest", ".", "no-such-terminal"})
        EXPECT_FALSE(terminfo::load(bad, -1)) << bad;
    EXPECT_EQ(terminfo::text("cup"), "");
}

// Numbers past 16 bits make tic write the format with 32-bit numbers; the
// extended capabilities of each kind are found by name. A generic or a
// printing terminal cannot be used.
TEST_F(CompiledEntries, ReadsWideNumbersAndExtendedCapabilities) {
    const std::string directory = root_ + "/db";
    environment_.set("TERMINFO", directory);
    compile(directory,
            "sdwide|wide,\n\tam, cols#80, colors#0x1000000, pairs#0x10000, lines#25,\n"
            "\tcup=\\E[%i%p1%d;%p2%dH, Tc, Xn#7, Ss=\\E[%p1%d q, Se=\\E[2 q,\n");
    compile(directory, "sdgen|generic,\n\tgn, cols#80,\n");
    compile(directory, "sdhard|printer,\n\thc, cols#80,\n");
    std::ifstream file(directory + "/s/sdwide", std::ios::binary);
    const int magic = file.get() | file.get() << 8;
    ASSERT_EQ(magic, 01036);

    ASSERT_TRUE(terminfo::load("sdwide", -1));
    EXPECT_TRUE(terminfo::flag("am"));
    EXPECT_EQ(terminfo::number("colors"), 0x1000000);
    EXPECT_EQ(terminfo::number("pairs"), 0x10000);
    EXPECT_EQ(terminfo::number("lines"), 25);
    EXPECT_TRUE(terminfo::flag("Tc"));
    EXPECT_EQ(terminfo::number("Xn"), 7);
    EXPECT_EQ(terminfo::expand(terminfo::text("Ss"), 4, 0), "\x1b[4 q");
    EXPECT_EQ(terminfo::text("Se"), "\x1b[2 q");
    environment_.set("LINES", "50");
    EXPECT_EQ(terminfo::number("lines"), 50);

    EXPECT_FALSE(terminfo::load("sdgen", -1));
    EXPECT_FALSE(terminfo::load("sdhard", -1));
}

// Entries that are cut short or point outside themselves are refused or
// read as far as they are sound, never past their bytes.
TEST_F(CompiledEntries, RefusesDamagedEntries) {
    const std::string directory = root_ + "/db";
    environment_.set("TERMINFO", directory);
    compile(directory, "sdgood|good,\n\tcols#80, cup=\\E[%i%p1%d;%p2%dH, Ss=\\E[%p1%d q,\n");
    std::ifstream in(directory + "/s/sdgood", std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    auto write = [&](const std::string& bytes) {
        fs::create_directories(directory + "/s");
        std::ofstream(directory + "/s/sdbad", std::ios::binary) << bytes;
    };
    for (size_t length : {size_t{0}, size_t{11}, size_t{40}, good.size() / 2}) {
        write(good.substr(0, length));
        EXPECT_FALSE(terminfo::load("sdbad", -1)) << length;
    }
    std::string bad_magic = good;
    bad_magic[1] = 3;
    write(bad_magic);
    EXPECT_FALSE(terminfo::load("sdbad", -1));

    // Every string offset made to point at the table's end: no string has
    // its NUL there any more.
    std::string stray = good;
    const auto at = [&](size_t offset) {
        return static_cast<int>(static_cast<uint8_t>(stray[offset]) |
                                static_cast<uint8_t>(stray[offset + 1]) << 8);
    };
    size_t offsets = 12 + at(2) + at(4);
    offsets += offsets & 1;
    offsets += 2 * at(6);
    const int table_size = at(10);
    for (int i = 0; i < at(8); ++i) {
        stray[offsets + 2 * i] = static_cast<char>(table_size & 0xFF);
        stray[offsets + 2 * i + 1] = static_cast<char>(table_size >> 8);
    }
    write(stray);
    ASSERT_TRUE(terminfo::load("sdbad", -1));
    EXPECT_EQ(terminfo::text("cup"), "");
    EXPECT_EQ(terminfo::number("cols"), 80);

    // The extended part cut off: the standard part still reads.
    write(good.substr(0, good.size() - 3));
    ASSERT_TRUE(terminfo::load("sdbad", -1));
    EXPECT_EQ(terminfo::text("cup"), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(terminfo::text("Ss"), "");
}

// An entry that is not a plain file (a FIFO another user left where the
// entry should be) is passed over at once, never waited on: the next
// directory's entry is read instead.
TEST_F(CompiledEntries, PassesOverAnEntryThatIsNotARegularFile) {
    compile(root_ + "/listed", "sdfifo|listed,\n\tcols#5,\n");
    fs::create_directories(root_ + "/own/s");
    ASSERT_EQ(mkfifo((root_ + "/own/s/sdfifo").c_str(), 0666), 0);
    environment_.set("TERMINFO", root_ + "/own");
    environment_.set("TERMINFO_DIRS", root_ + "/listed");
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        alarm(5);
        _exit(terminfo::load("sdfifo", -1) && terminfo::number("cols") == 5 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the reader waited on the FIFO until ended by signal "
                                   << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace selfdoc
