// W, S and `selfdoc make -o` against files, folders and names that another
// user of the machine shapes while they work (a real second user, made for
// the test), whatever the system's fs.protected_symlinks says; and what the
// user set on a file, kept when it is written.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/posix_files.h"
#include "platform/linux/file_calls.h"
#include "platform/linux/program_loader.h"
#include "support/tool_support.h"

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace selfdoc {
namespace {

using testing::patch_program;
using testing::write_whole;
using testing::Bytes;
using testing::bytes_of;
using testing::directory_entries;
using testing::file_exists;
using testing::file_mode;
using testing::read_file;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::SecondUser;
using testing::write_file;

// What a shell command writes to standard output.
std::string shell(const std::string& command) {
    return testing::run({"/bin/sh", "-c", command}).out;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct stat status_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The names in `folder` that begin with a dot: temporaries of any naming.
std::vector<std::string> hidden_entries(const std::string& folder) {
    std::vector<std::string> hidden;
    for (const std::string& name : directory_entries(folder))
        if (name[0] == '.') hidden.push_back(name);
    return hidden;
}

// A process of the second user that swaps two names with RENAME_EXCHANGE,
// over and over, until the test ends; with `fifo`, `other` is made a FIFO
// again whenever a rename over it took it away.
class Swapper {
public:
    Swapper(const SecondUser& user, const std::string& one, const std::string& other,
            bool fifo = false) {
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ != 0) return;
        if (setgroups(0, nullptr) != 0 || setgid(user.gid()) != 0 || setuid(user.uid()) != 0)
            _exit(126);
        for (;;) {
            renameat2(AT_FDCWD, one.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
            struct stat one_info {}, other_info {};
            if (fifo && lstat(one.c_str(), &one_info) == 0 && !S_ISFIFO(one_info.st_mode) &&
                lstat(other.c_str(), &other_info) == 0 && !S_ISFIFO(other_info.st_mode)) {
                unlink(other.c_str());
                mkfifo(other.c_str(), 0666);
            }
        }
    }
    ~Swapper() { stop(); }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// Runs `step` in a child process; its exit code, or 128 + the signal that
// ended it.
int in_child(const std::function<int()>& step) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(step());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A scratch folder the second user may enter, with a sticky folder in it
// that everyone may write to, like /tmp, and a plain one that everyone may
// write to.
class AnotherUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (!user.created()) GTEST_SKIP() << "no second user can be created here (needs root)";
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        for (const auto& [folder, mode] : {std::pair{shared, 01777}, std::pair{open, 0777}}) {
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
            ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
        }
    }

    int as_user(const std::function<int()>& step) { return user.run_as(step); }

    SecondUser user;
    ScratchDirectory dir;
    std::string shared = dir / "shared";
    std::string open = dir / "open";
};

// The other user swaps a folder of theirs in the sticky folder with a link
// to a folder only root may enter. W and make -o, writing into their folder
// as root, never write the root-only file and leave no temporary anywhere.
TEST_F(AnotherUser, a_folder_swapped_with_a_link_never_moves_the_write) {
    const std::string secret_folder = dir / "root-only";
    ASSERT_EQ(mkdir(secret_folder.c_str(), 0700), 0);
    const std::string secret = secret_folder + "/shadow";
    write_file(secret, bytes_of("root only"), 0600);
    const std::string theirs = shared + "/THEIRS", swap = shared + "/swap";
    ASSERT_EQ(as_user([&] {
                  return mkdir(theirs.c_str(), 0755) | symlink(secret_folder.c_str(), swap.c_str());
              }),
              0);
    write_file(dir / "guide.txt", bytes_of("A guide.\n"));
    const std::string target = theirs + "/shadow";

    Swapper swapper(user, theirs, swap);
    PosixFiles files(dir / "prog", 0);
    int tries = 0, refused = 0;
    for (; tries < 2000 && read_file(secret) == bytes_of("root only"); ++tries)
        refused += write_whole(files, target, bytes_of("written by W")) != PcError::none;
    EXPECT_EQ(tries, 2000) << "W wrote the root-only file";
    for (tries = 0; tries < 2000 && read_file(secret) == bytes_of("root only"); ++tries)
        refused += testing::selfdoc({"make", dir / "guide.txt", "-o", target}).exit_code != 0;
    EXPECT_EQ(tries, 2000) << "make -o wrote the root-only file";
    swapper.stop();
    EXPECT_GT(refused, 0) << "the link was never met";

    EXPECT_EQ(read_file(secret), bytes_of("root only"));
    EXPECT_EQ(file_mode(secret), 0600u);
    EXPECT_EQ(directory_entries(secret_folder), std::vector<std::string>{"shadow"});
    const std::string folder = S_ISDIR(status_of(theirs).st_mode) ? theirs : swap;
    EXPECT_EQ(hidden_entries(folder), std::vector<std::string>{});
    EXPECT_EQ(hidden_entries(shared), std::vector<std::string>{});
}

// The other user swaps a FIFO in for the file, over and over: W writing a
// file with two names in place, and S replacing a program in a folder that
// is shared but not sticky, each fail or succeed at once, never waiting on
// the FIFO (each try is ended by SIGALRM after a second).
TEST_F(AnotherUser, a_fifo_swapped_in_is_refused_at_once) {
    const std::string one = open + "/one.txt", fifo = open + "/fifo";
    write_file(one, bytes_of("old text"), 0666);
    ASSERT_EQ(link(one.c_str(), (open + "/two.txt").c_str()), 0);
    ASSERT_EQ(as_user([&] { return mkfifo(fifo.c_str(), 0666); }), 0);
    {
        Swapper swapper(user, one, fifo);
        const int ended = in_child([&] {
            PosixFiles files(dir / "prog", 0);
            int refused = 0;
            for (int i = 0; i < 300; ++i) {
                alarm(1);
                refused += write_whole(files, one, bytes_of("new text")) != PcError::none;
                alarm(0);
            }
            return refused > 0 ? 0 : 1;
        });
        EXPECT_EQ(ended, 0) << (ended == 1 ? std::string("the FIFO was never met")
                                           : "W waited on the FIFO, ended by signal " +
                                                 std::to_string(ended - 128));
    }

    const std::string program = open + "/prog";
    const Bytes bytes = bytes_of("VIEWER--image-bytes-TRAILER");
    write_file(program, bytes, 0755);
    Swapper swapper(user, program, fifo, true);
    const int ended = in_child([&] {
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            PosixFiles files(program, 8, Bytes(bytes.begin() + 8, bytes.end()));
            alarm(1);
            refused += patch_program(files, 3, static_cast<uint8_t>(i)) != PcError::none;
            alarm(0);
        }
        return refused > 0 ? 0 : 1;
    });
    EXPECT_EQ(ended, 0) << (ended == 1 ? std::string("the FIFO was never met")
                                       : "S waited on the FIFO, ended by signal " +
                                             std::to_string(ended - 128));
    swapper.stop();
    EXPECT_EQ(hidden_entries(open), std::vector<std::string>{});
}

// Started by its path where /proc cannot tell the running file, the viewer
// reads the file at that path: a FIFO the other user put there is refused
// at once.
TEST_F(AnotherUser, a_fifo_in_place_of_the_program_is_refused_at_once) {
    const std::string fifo = open + "/prog";
    ASSERT_EQ(as_user([&] { return mkfifo(fifo.c_str(), 0666); }), 0);
    const int result = in_child([&] {
        alarm(1);
        ImageLocation where{};
        const uint8_t* trailer = nullptr;
        const char* error = "";
        return map_program_image(fifo.c_str(), where, trailer, error) == nullptr &&
                       std::string(error) == "not a regular file"
                   ? 0
                   : 1;
    });
    EXPECT_EQ(result, 0) << (result > 128 ? "the viewer waited on the FIFO" : "not refused");
}

// A file whose access list gives the other user write and the group read
// only (the mask rw-) keeps that list, the mode it implies and its user.*
// attributes when W writes it; a program with a file capability and an
// attribute keeps both when S saves its colour.
TEST_F(AnotherUser, w_and_s_keep_access_lists_attributes_and_capabilities) {
    const std::string file = dir / "shared.txt";
    write_file(file, bytes_of("old"), 0664);
    ASSERT_EQ(std::system(("setfacl -m u:" + user.name() + ":rw,g::r,m::rw " + quoted(file) +
                           " && setfattr -n user.note -v kept " + quoted(file))
                              .c_str()),
              0);
    const std::string acl_before = shell("getfacl -cp " + quoted(file));
    ASSERT_NE(acl_before.find("user:" + user.name() + ":rw-"), std::string::npos) << acl_before;
    PosixFiles files(dir / "prog", 0);
    ASSERT_EQ(write_whole(files, file, bytes_of("new text")), PcError::none);
    EXPECT_EQ(read_file(file), bytes_of("new text"));
    EXPECT_EQ(shell("getfacl -cp " + quoted(file)), acl_before);
    EXPECT_EQ(status_of(file).st_mode & 07777, 0664u);
    EXPECT_EQ(shell("getfattr --only-values -n user.note " + quoted(file)), "kept");
    EXPECT_EQ(status_of(file).st_nlink, 1u);

    const std::string program = dir / "prog";
    const Bytes bytes = bytes_of("VIEWER--image-bytes-TRAILER");
    write_file(program, bytes, 0755);
    ASSERT_EQ(std::system(("setcap cap_net_bind_service+ep " + quoted(program) +
                           " && setfattr -n user.origin -v made " + quoted(program))
                              .c_str()),
              0);
    const std::string capabilities = shell("getcap " + quoted(program));
    ASSERT_NE(capabilities.find("cap_net_bind_service=ep"), std::string::npos) << capabilities;
    PosixFiles viewer(program, 8);
    ASSERT_EQ(patch_program(viewer, 3, 0x1F), PcError::none);
    EXPECT_EQ(read_file(program)[8 + 3], 0x1F);
    EXPECT_EQ(shell("getcap " + quoted(program)), capabilities);
    EXPECT_EQ(shell("getfattr --only-values -n user.origin " + quoted(program)), "made");
    EXPECT_EQ(file_mode(program), 0755u);
    EXPECT_EQ(directory_entries(dir.path()).size(), 4u);  // shared, open, the file, the program
}

// The other user's own program with a capability (given by root): their S
// may not give a copy the capability, so it refuses and says why; the file
// stays as it was, capability and all.
TEST_F(AnotherUser, s_refuses_what_it_could_not_keep) {
    const std::string folder = dir / "theirs";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chown(folder.c_str(), user.uid(), user.gid()), 0);
    const std::string program = folder + "/prog";
    const Bytes bytes = bytes_of("VIEWER--image-bytes-TRAILER");
    write_file(program, bytes, 0755);
    ASSERT_EQ(chown(program.c_str(), user.uid(), user.gid()), 0);
    ASSERT_EQ(std::system(("setcap cap_net_bind_service+ep " + quoted(program)).c_str()), 0);
    const std::string capabilities = shell("getcap " + quoted(program));
    const int result = as_user([&] {
        PosixFiles files(program, 8);
        return static_cast<int>(patch_program(files, 3, 0x1F));
    });
    EXPECT_STREQ(pc_error_text(static_cast<PcError>(result)), "attributes would be lost");
    EXPECT_EQ(read_file(program), bytes);
    EXPECT_EQ(shell("getcap " + quoted(program)), capabilities);
    EXPECT_EQ(directory_entries(folder), std::vector<std::string>{"prog"});
}

// The boot's id as temporaries carry it: its hexadecimal digits.
std::string boot_id() {
    std::string id;
    for (const uint8_t c : read_file("/proc/sys/kernel/random/boot_id"))
        if (std::isxdigit(c)) id += static_cast<char>(c);
    return id;
}

// Only temporaries of our own naming and of this user, whose process has
// ended, are removed; a file of the user's named like anything else (like
// the temporaries of old) stays.
TEST(Temporaries, only_ours_of_ended_processes_are_removed) {
    ScratchDirectory dir;
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    const std::string gone = std::to_string(dead), alive = std::to_string(getppid());
    const std::string boot = boot_id();
    const std::vector<std::string> removed = {".selfdoc-" + gone + "-" + boot + "-1",
                                              ".selfdoc-" + alive + "-0123abcd-7"};
    std::vector<std::string> kept = {
        ".report.new-424242-1", ".prog.new-" + gone + "-1", ".selfdoc-" + alive + "-" + boot + "-1",
        ".selfdoc-" + gone + "-" + boot + "-x", "selfdoc-" + gone + "-" + boot + "-1"};
    for (const std::string& name : removed) write_file(dir / name, Bytes(10, 'x'));
    for (const std::string& name : kept) write_file(dir / name, Bytes(10, 'x'));
    if (geteuid() == 0) {
        // Another user's, of an ended process: not ours to remove.
        const std::string theirs = ".selfdoc-" + gone + "-" + boot + "-2";
        write_file(dir / theirs, Bytes(10, 'x'));
        ASSERT_EQ(chown((dir / theirs).c_str(), 4242, 4242), 0);
        kept.push_back(theirs);
    }
    write_file(dir / "x.txt", bytes_of("text\n"));

    ASSERT_EQ(testing::selfdoc({"make", "x.txt", "-o", "other"}, dir.path()).exit_code, 0);
    PosixFiles files(dir / "other", 0);
    ASSERT_EQ(write_whole(files, dir / "written.txt", bytes_of("text")), PcError::none);
    std::vector<std::string> left = directory_entries(dir.path());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = kept;
    for (const char* name : {"other", "written.txt", "x.txt"}) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
}

// Names as long as a file system allows (255 bytes) work for make -o, W and
// S: the temporary's name does not grow with them.
TEST(LongNames, of_255_bytes_are_written) {
    ScratchDirectory dir;
    const std::string name(255, 'n');
    write_file(dir / "x.txt", bytes_of("text\n"));
    const RunResult made = testing::selfdoc({"make", "x.txt", "-o", name}, dir.path());
    EXPECT_EQ(made.exit_code, 0) << made.err;
    const std::string program = dir / name;
    ASSERT_TRUE(file_exists(program));

    const std::string other(255, 'w');
    PosixFiles files(program, 0);
    EXPECT_EQ(write_whole(files, dir / other, bytes_of("text")), PcError::none);
    EXPECT_EQ(read_file(dir / other), bytes_of("text"));

    const Bytes bytes = read_file(program);
    write_file(program, bytes_of("VIEWER--image-bytes-TRAILER"), 0755);
    PosixFiles viewer(program, 8);
    EXPECT_EQ(patch_program(viewer, 3, 0x1F), PcError::none);
    EXPECT_EQ(read_file(program)[8 + 3], 0x1F);
}

// The name typed in W is code page 437 glyphs: é (82h) names the file é in
// UTF-8 in a UTF-8 locale.
TEST(TypedNames, take_the_locales_encoding) {
    ScratchDirectory dir;
    const std::string typed = dir / "caf\x82.txt";
    const int result = in_child([&] {
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", "C.UTF-8", 1);
        PosixFiles files(dir / "prog", 0);
        return static_cast<int>(write_whole(files, typed, bytes_of("text")));
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"caf\xc3\xa9.txt"});
}

// Calls that run `meanwhile` at the first write, as another process would
// rename the program while S writes its copy.
class RenamedMeanwhile final : public PosixCalls {
public:
    std::function<void()> meanwhile;
    ssize_t write(int fd, const void* data, size_t count) override {
        if (meanwhile) std::exchange(meanwhile, nullptr)();
        return PosixCalls::write(fd, data, count);
    }
    ~RenamedMeanwhile() = default;
};

// S on a program renamed, deleted or whose folder is gone says that the file
// is not there; so does S while it writes the copy, but for the folder's
// rename: the folder is held, and the program in it saved.
TEST(ProgramGone, is_no_such_file_however_and_whenever_it_went) {
    ScratchDirectory dir;
    const Bytes bytes = bytes_of("VIEWER--image-bytes-TRAILER");
    const struct {
        const char* name;
        std::function<void(const std::string& folder)> meanwhile;
        const char* while_writing;
    } cases[] = {
        {"renamed",
         [](const std::string& folder) {
             std::rename((folder + "/prog").c_str(), (folder + "/moved").c_str());
         },
         "no such file"},
        {"deleted", [](const std::string& folder) { unlink((folder + "/prog").c_str()); },
         "no such file"},
        {"folder_renamed",
         [&](const std::string& folder) { std::rename(folder.c_str(), (dir / "moved").c_str()); },
         "no error"},
    };
    for (const auto& c : cases) {
        const std::string folder = dir / c.name;
        mkdir(folder.c_str(), 0755);
        write_file(folder + "/prog", bytes, 0755);
        PosixFiles files(folder + "/prog", 8);
        c.meanwhile(folder);
        EXPECT_STREQ(pc_error_text(patch_program(files, 3, 0x1F)), "no such file") << c.name;

        const std::string again = folder + "-while";
        mkdir(again.c_str(), 0755);
        write_file(again + "/prog", bytes, 0755);
        RenamedMeanwhile calls;
        calls.meanwhile = [&] { c.meanwhile(again); };
        PosixFiles saving(again + "/prog", 8, calls);
        EXPECT_STREQ(pc_error_text(patch_program(saving, 3, 0x1F)), c.while_writing)
            << c.name << " while S writes";
        std::rename((dir / "moved").c_str(), (dir / "moved-before").c_str());
    }
}

}  // namespace
}  // namespace selfdoc
