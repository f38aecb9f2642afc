/*
 * Runs PosixFiles and replace_file on real files in scratch directories and checks what is left on
 * disk after success and after failure. Most tests go through create_file or open_program_file,
 * then write_file and close_file, and compare the target's contents, its mode and the folder's
 * entries, so that a forgotten temporary file shows. Faults come from a PosixCalls whose calls
 * fail on demand, from small tmpfs mounts and from a second user; tests that need a mount or that
 * user are skipped where the machine does not allow them. What could end or limit the process
 * itself runs in a forked child, which reports through its exit status.
 */
#include "platform/linux/posix_files.h"
#include "platform/linux/file_calls.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <functional>
#include <string>

#include "platform/locale_name.h"
#include "support/tool_support.h"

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
using testing::ScratchDirectory;
using testing::SecondUser;
using testing::write_file;

// Calls that fail like a broken disk, from a chosen point on.
class FailingCalls final : public PosixCalls {
public:
    int write_errno = 0;   // write fails once `write_budget` bytes are used
    // Counts down as bytes are written, and has no effect while write_errno is 0.
    size_t write_budget = 0;
    // Zero lets the call through to the system; anything else is the errno it fails with. The same
    // holds for rename_errno.
    int fsync_errno = 0;
    int rename_errno = 0;

    ssize_t write(int fd, const void* data, size_t count) override {
        if (write_errno == 0) return PosixCalls::write(fd, data, count);
        if (write_budget == 0) {
            errno = write_errno;
            return -1;
        }
        // A write larger than the budget is cut to it, as on a disk that fills up midway. With a
        // budget of 40, a write of 100 bytes stores 40 and returns 40; the next call fails.
        const size_t part = count < write_budget ? count : write_budget;
        write_budget -= part;
        return PosixCalls::write(fd, data, part);
    }
    int fsync(int fd) override {
        if (fsync_errno == 0) return PosixCalls::fsync(fd);
        errno = fsync_errno;
        return -1;
    }
    int renameat(int from_folder, const char* from, int to_folder, const char* to) override {
        if (rename_errno == 0) return PosixCalls::renameat(from_folder, from, to_folder, to);
        // Fails without touching either name, so the file that was to be renamed is still there
        // for the caller to clear away.
        errno = rename_errno;
        return -1;
    }

    ~FailingCalls() = default;
};

// A tmpfs of its own, when this machine lets the test mount one.
class Mount {
public:
    Mount(const std::string& where, const std::string& options) : where_(where) {
        // The folder is made even if the mount then fails, because the read-only test uses it as a
        // plain folder in that case.
        mkdir(where.c_str(), 0755);
        mounted_ = geteuid() == 0 &&
                   mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~Mount() {
        // The detaching unmount works even while something in the mount is still open. A Mount
        // must be declared after its ScratchDirectory, so that it is gone before the directory is
        // removed.
        if (mounted_) umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    void make_read_only() {
        // Whatever a test needs in the mount has to be written before this call.
        mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr);
    }

private:
    std::string where_;
    bool mounted_ = false;
};

class PosixFilesTest : public ::testing::Test {
protected:
    // Declared before `program`, whose initializer uses it.
    ScratchDirectory dir;
    std::string program = dir / "prog";
    const Bytes program_bytes = bytes_of("VIEWER--image-bytes-TRAILER");
    // "VIEWER--" is 8 bytes long, so the image begins at its "image". Offsets given for the
    // program file count from here.
    static constexpr uint64_t IMAGE_AT = 8;

    // 0751 is not a mode a new file gets by default, so a test that finds it again knows it was
    // kept.
    void SetUp() override { write_file(program, program_bytes, 0751); }
};

TEST_F(PosixFilesTest, a_new_file_appears_only_at_close_with_the_umask_applied) {
    PosixFiles files(program, IMAGE_AT);
    const std::string target = dir / "out.txt";
    // The mask is 022 only while create_file runs, so that is where the mode has to be settled.
    // Read and write for all, less 022, gives the 0644 expected below.
    const mode_t old_mask = umask(022);
    const FileResult created = files.create_file(target.c_str());
    umask(old_mask);
    ASSERT_EQ(created.error, PcError::none);
    const Bytes text = bytes_of("line\r\n");
    EXPECT_EQ(files.write_file(created.handle, text.data(), 6), PcError::none);
    EXPECT_FALSE(file_exists(target));
    EXPECT_EQ(files.close_file(created.handle), PcError::none);
    EXPECT_EQ(read_file(target), text);
    EXPECT_EQ(file_mode(target), 0644u);
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);  // prog and out.txt, no leftovers
}

TEST_F(PosixFilesTest, an_existing_file_keeps_its_contents_until_the_new_one_is_complete) {
    PosixFiles files(program, IMAGE_AT);
    const std::string target = dir / "old.txt";
    write_file(target, bytes_of("old contents"));
    const FileResult created = files.create_file(target.c_str());
    ASSERT_EQ(created.error, PcError::none);
    const Bytes text = bytes_of("new");
    ASSERT_EQ(files.write_file(created.handle, text.data(), 3), PcError::none);
    // Read by name between write and close: the new bytes must not be visible yet, and the old
    // ones must not be cut.
    EXPECT_EQ(read_file(target), bytes_of("old contents"));
    ASSERT_EQ(files.close_file(created.handle), PcError::none);
    EXPECT_EQ(read_file(target), text);
}

TEST_F(PosixFilesTest, a_relative_name_is_taken_from_the_current_directory) {
    PosixFiles files(program, IMAGE_AT);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The current directory belongs to the whole process, so the result is kept and judged only
    // after the old one is back.
    const PcError error = write_whole(files, "HERE.TXT", bytes_of("x"));
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(error, PcError::none);
    EXPECT_EQ(read_file(dir / "HERE.TXT"), bytes_of("x"));
}

TEST_F(PosixFilesTest, a_link_is_kept_and_the_file_it_names_replaced) {
    PosixFiles files(program, IMAGE_AT);
    write_file(dir / "real.txt", bytes_of("old"));
    // The link's target is relative and counts from the link's own folder, which is not the
    // current directory here.
    ASSERT_EQ(symlink("real.txt", (dir / "link.txt").c_str()), 0);
    EXPECT_EQ(write_whole(files, dir / "link.txt", bytes_of("new")), PcError::none);
    struct stat info {};
    // lstat looks at the link itself. Had the new file been renamed over the link's name, a
    // regular file would stand here.
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(read_file(dir / "real.txt"), bytes_of("new"));
}

// One way for a save to fail. An errno of 0 means that the call works, and the budget counts only
// together with write_errno.
struct WriteFault {
    const char* name;
    int write_errno;
    size_t budget;
    int fsync_errno;
    int rename_errno;
    PcError expected;
};

class FailedWrite : public ::testing::TestWithParam<WriteFault> {};

TEST_P(FailedWrite, leaves_the_old_file_as_it_was_and_nothing_beside_it) {
    const WriteFault& fault = GetParam();
    ScratchDirectory dir;
    const std::string target = dir / "keep.txt";
    write_file(target, bytes_of("precious"));
    FailingCalls calls;
    calls.write_errno = fault.write_errno;
    calls.write_budget = fault.budget;
    calls.fsync_errno = fault.fsync_errno;
    calls.rename_errno = fault.rename_errno;
    // No file "prog" exists in this folder; creating other files does not depend on it.
    PosixFiles files(dir / "prog", 0, calls);

    const FileResult created = files.create_file(target.c_str());
    ASSERT_EQ(created.error, PcError::none);
    const Bytes text(100, 'n');
    const PcError written = files.write_file(created.handle, text.data(), 100);
    const PcError closed = files.close_file(created.handle);
    // A fault may show at the write or only at the close, depending on which call fails, so the
    // first error of the two is the one compared.
    EXPECT_EQ(written == PcError::none ? closed : written, fault.expected);
    // close_file must report the failure even when write_file already has, so that a caller who
    // looks only at the close still learns of it.
    EXPECT_EQ(closed, fault.expected);
    EXPECT_EQ(read_file(target), bytes_of("precious"));
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"keep.txt"});
}

// In "disk_full_midway" 40 of the 100 bytes are stored before the error, so a partly written file
// has to be removed. In "flush_fails" and "rename_fails" every byte is written and the fault comes
// later. The names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FailedWrite,
    ::testing::Values(WriteFault{"disk_full_at_once", ENOSPC, 0, 0, 0, PcError::disk_full},
                      WriteFault{"disk_full_midway", ENOSPC, 40, 0, 0, PcError::disk_full},
                      WriteFault{"quota", EDQUOT, 10, 0, 0, PcError::disk_full},
                      WriteFault{"device_error", EIO, 0, 0, 0, PcError::io_error},
                      WriteFault{"flush_fails", 0, 0, EIO, 0, PcError::io_error},
                      WriteFault{"rename_fails", 0, 0, 0, EACCES, PcError::access_denied}),
    [](const ::testing::TestParamInfo<WriteFault>& info) { return std::string(info.param.name); });

TEST(PosixFilesDisk, a_real_full_disk_is_reported_and_the_old_file_kept) {
    ScratchDirectory dir;
    Mount disk(dir / "disk", "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string target = dir / "disk/keep.txt";
    write_file(target, bytes_of("precious"));
    PosixFiles files(dir / "prog", 0);

    const FileResult created = files.create_file(target.c_str());
    ASSERT_EQ(created.error, PcError::none);
    // Four blocks make 240000 bytes against a disk of 64 KiB, so the loop is sure to meet the end.
    // One block stays below 65536 because write_file takes a 16-bit count.
    const Bytes block(60000, 'n');
    PcError error = PcError::none;
    for (int i = 0; i < 4 && error == PcError::none; ++i)
        error = files.write_file(created.handle, block.data(), 60000);
    EXPECT_EQ(error, PcError::disk_full);
    // The failure sticks to the handle: a later write, however small, and the close give the same
    // reason, and the incomplete file never takes the old one's place.
    EXPECT_EQ(files.write_file(created.handle, block.data(), 1), PcError::disk_full);
    EXPECT_EQ(files.close_file(created.handle), PcError::disk_full);
    EXPECT_EQ(read_file(target), bytes_of("precious"));
    EXPECT_EQ(directory_entries(dir / "disk"), std::vector<std::string>{"keep.txt"});
}

TEST(PosixFilesDisk, a_read_only_directory_refuses_new_files) {
    ScratchDirectory dir;
    Mount disk(dir / "ro", "size=64k");
    // A read-only mount answers read_only. Without a mount, an ordinary user is refused by the
    // folder's mode, which is access_denied. Root is not stopped by modes, so without a mount
    // there is nothing to test.
    PcError expected = PcError::read_only;
    if (disk.mounted()) {
        write_file(dir / "ro/keep.txt", bytes_of("precious"));
        disk.make_read_only();
    } else if (geteuid() != 0) {
        write_file(dir / "ro/keep.txt", bytes_of("precious"));
        // The file has to be in place before the folder loses its write permission.
        chmod((dir / "ro").c_str(), 0555);
        expected = PcError::access_denied;
    } else {
        GTEST_SKIP() << "root without mounts cannot be refused a directory";
    }
    PosixFiles files(dir / "prog", 0);
    EXPECT_EQ(write_whole(files, dir / "ro/new.txt", bytes_of("x")), expected);
    EXPECT_EQ(write_whole(files, dir / "ro/keep.txt", bytes_of("x")), expected);
    EXPECT_EQ(read_file(dir / "ro/keep.txt"), bytes_of("precious"));
}

TEST_F(PosixFilesTest, names_that_cannot_be_written_are_refused_with_their_reason) {
    PosixFiles files(program, IMAGE_AT);
    // The answer expected below is read_only and not the access_denied that EACCES maps to. It
    // must hold for root too, whom the mode alone would not stop.
    write_file(dir / "locked.txt", bytes_of("locked"), 0444);
    mkdir((dir / "folder").c_str(), 0755);
    // A name that goes through a file as if it were a folder counts as not found, like a missing
    // folder. 300 characters are more than the 255 bytes Linux file systems commonly allow in one
    // name. The empty name is an invalid one, not a missing file.
    const struct {
        std::string name;
        PcError error;
    } cases[] = {
        {dir / "missing/x.txt", PcError::not_found},
        {dir / "locked.txt/x", PcError::not_found},
        {dir / "locked.txt", PcError::read_only},
        {dir / "folder", PcError::is_directory},
        {dir / "folder/", PcError::is_directory},
        {"", PcError::invalid_name},
        {dir / std::string(300, 'n'), PcError::invalid_name},
        {"/dev/null", PcError::not_regular},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_whole(files, c.name, bytes_of("x")), c.error) << c.name;
    }
    EXPECT_EQ(read_file(dir / "locked.txt"), bytes_of("locked"));
}

TEST_F(PosixFilesTest, the_program_file_is_refused_under_any_of_its_names) {
    PosixFiles files(program, IMAGE_AT);
    ASSERT_EQ(link(program.c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("prog", (dir / "soft").c_str()), 0);
    // The folder must exist, since the system really walks through "sub" on its way to
    // "sub/../prog".
    mkdir((dir / "sub").c_str(), 0755);
    for (const std::string& name :
         {program, dir / "./prog", dir / "sub/../prog", dir / "hard", dir / "soft"}) {
        // The refusal comes at create_file, before a single byte could be written. The hard link
        // shares no text with the program's path, so comparing names would not be enough.
        EXPECT_EQ(files.create_file(name.c_str()).error, PcError::own_file) << name;
    }
    EXPECT_EQ(read_file(program), program_bytes);
}

TEST_F(PosixFilesTest, handles_are_limited_and_unknown_ones_refused) {
    PosixFiles files(program, IMAGE_AT);
    // None of these is closed, so each keeps its place and the next file finds none free.
    for (size_t i = 0; i < PosixFiles::MAX_OPEN; ++i)
        ASSERT_EQ(files.create_file((dir / ("f" + std::to_string(i))).c_str()).error,
                  PcError::none);
    EXPECT_EQ(files.create_file((dir / "one-more").c_str()).error, PcError::too_many_files);
    EXPECT_EQ(files.close_file(999), PcError::io_error);
    // Files never closed leave nothing behind.
}

TEST_F(PosixFilesTest, a_seek_then_write_lands_at_that_offset) {
    PosixFiles files(program, IMAGE_AT);
    const std::string target = dir / "seek.txt";
    const FileResult created = files.create_file(target.c_str());
    ASSERT_EQ(created.error, PcError::none);
    const Bytes text = bytes_of("abcdef");
    ASSERT_EQ(files.write_file(created.handle, text.data(), 6), PcError::none);
    // Writing "a" at offset 2 replaces the "c", so "abcdef" becomes "abadef". The rest stays:
    // closing does not cut the file at the last position written.
    ASSERT_EQ(files.seek_file(created.handle, 2), PcError::none);
    ASSERT_EQ(files.write_file(created.handle, text.data(), 1), PcError::none);
    ASSERT_EQ(files.close_file(created.handle), PcError::none);
    EXPECT_EQ(read_file(target), bytes_of("abadef"));
}

// Every byte of `after` equals `before` but those at `changed`.
void expect_only_changed(const Bytes& before, const Bytes& after, size_t changed, uint8_t value) {
    // The sizes must agree before the loop, which uses one index for both. A failed ASSERT here
    // leaves only this helper and not the test that called it.
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) {
        if (i == changed)
            EXPECT_EQ(after[i], value);
        else
            EXPECT_EQ(after[i], before[i]) << "at " << i;
    }
}

TEST_F(PosixFilesTest, the_program_file_changes_in_one_byte_counted_from_the_image) {
    PosixFiles files(program, IMAGE_AT);
    const FileResult opened = files.open_program_file();
    ASSERT_EQ(opened.error, PcError::none);
    // Offset 3 from the image is byte 11 of the file, the "g" of "image".
    ASSERT_EQ(files.seek_file(opened.handle, 3), PcError::none);
    const uint8_t color = 0x1F;
    ASSERT_EQ(files.write_file(opened.handle, &color, 1), PcError::none);
    EXPECT_EQ(read_file(program), program_bytes);  // nothing before close
    ASSERT_EQ(files.close_file(opened.handle), PcError::none);
    expect_only_changed(program_bytes, read_file(program), IMAGE_AT + 3, 0x1F);
    EXPECT_EQ(file_mode(program), 0751u);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"prog"});
}

TEST_F(PosixFilesTest, a_running_program_file_is_changed_through_a_copy) {
    // A copy of a real executable, running while its byte is changed.
    const std::string sleeper = dir / "sleeper";
    // The system must really run the file, so the few bytes of the fixture's program will not do.
    const Bytes executable = read_file("/bin/sleep");
    write_file(sleeper, executable, 0755);
    const pid_t child = fork();
    if (child == 0) {
        execl(sleeper.c_str(), sleeper.c_str(), "60", static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit keeps the child from going on as a second copy of
        // the tests.
        _exit(127);
    }
    // Poll until the child runs the copy; then it cannot be opened for writing.
    const std::string exe_link = "/proc/" + std::to_string(child) + "/exe";
    bool running = false;
    // Until its exec the child still shows the test program as its executable. The wait is at most
    // 2000 times 5 ms, about 10 s.
    for (int i = 0; i < 2000 && !running; ++i) {
        char target[4096];
        const ssize_t length = readlink(exe_link.c_str(), target, sizeof target - 1);
        // readlink adds no terminating zero, so the string is built from the length it returned.
        running = length > 0 && std::string(target, static_cast<size_t>(length)) == sleeper;
        if (!running) usleep(5000);
    }
    const int fd = open(sleeper.c_str(), O_WRONLY);
    // Shows that the system does refuse to write into the running file, so the change below can
    // only succeed by replacing it.
    const bool busy = fd < 0 && errno == ETXTBSY;
    if (fd >= 0) close(fd);
    PosixFiles files(sleeper, 100);
    const PcError error = patch_program(files, 3, 0x5A);
    // The child is ended before anything is expected, so no failing check can leave it asleep for
    // its minute.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(busy);
    EXPECT_EQ(error, PcError::none);
    // The image was said to begin at 100, so offset 3 is byte 103 of the file.
    expect_only_changed(executable, read_file(sleeper), 103, 0x5A);
    EXPECT_EQ(file_mode(sleeper), 0755u);
}

TEST_F(PosixFilesTest, a_read_only_program_file_stays_unchanged) {
    // The folder stays writable, so a new file could still be renamed over this one. The refusal
    // has to come from the file's own mode.
    chmod(program.c_str(), 0555);
    PosixFiles files(program, IMAGE_AT);
    EXPECT_EQ(patch_program(files, 3, 0x1F), PcError::read_only);
    EXPECT_EQ(read_file(program), program_bytes);
}

TEST_F(PosixFilesTest, a_missing_program_file_or_a_write_past_its_end_is_reported) {
    PosixFiles gone(dir / "gone", 0);
    // A missing program is reported as file_not_found, not as the not_found that create_file gives
    // for a missing folder.
    EXPECT_EQ(patch_program(gone, 3, 0x1F), PcError::file_not_found);
    PosixFiles files(program, IMAGE_AT);
    // Offset 1000 lies far beyond the 27 bytes of the file. A change may replace a byte but not
    // make the program longer.
    EXPECT_EQ(patch_program(files, 1000, 0x1F), PcError::io_error);
    EXPECT_EQ(read_file(program), program_bytes);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"prog"});
}

TEST_F(PosixFilesTest, a_failed_program_write_leaves_the_original_untouched) {
    for (const int which : {0, 1, 2}) {
        // Made anew in each round, so only one of the three steps fails at a time: the write, the
        // flush or the rename.
        FailingCalls calls;
        if (which == 0) calls.write_errno = ENOSPC;
        if (which == 1) calls.fsync_errno = EIO;
        if (which == 2) calls.rename_errno = EROFS;
        PosixFiles files(program, IMAGE_AT, calls);
        const PcError expected = which == 0 ? PcError::disk_full
                                 : which == 1 ? PcError::io_error
                                              : PcError::read_only;
        EXPECT_EQ(patch_program(files, 3, 0x1F), expected);
        EXPECT_EQ(read_file(program), program_bytes);
        EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"prog"});
    }
}

TEST(PosixFilesDisk, a_program_file_on_a_read_only_file_system_stays_unchanged) {
    ScratchDirectory dir;
    Mount disk(dir / "ro", "size=64k");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string program = dir / "ro/prog";
    // The file's own mode allows writing, so read_only can only come from the file system.
    write_file(program, bytes_of("0123456789"), 0755);
    disk.make_read_only();
    PosixFiles files(program, 0);
    EXPECT_EQ(patch_program(files, 3, 0x1F), PcError::read_only);
    EXPECT_EQ(read_file(program), bytes_of("0123456789"));
}

TEST(PosixErrors, errno_values_map_to_their_reasons) {
    // Several causes share one reason. EFBIG, which a write past the file-size limit gives, counts
    // as a full disk, and ELOOP, from links that lead in a circle, as an invalid name.
    const struct {
        int error;
        PcError expected;
    } cases[] = {
        {ENOENT, PcError::not_found},      {ENOTDIR, PcError::not_found},
        {EACCES, PcError::access_denied},  {EPERM, PcError::access_denied},
        {EROFS, PcError::read_only},       {ENOSPC, PcError::disk_full},
        {EDQUOT, PcError::disk_full},      {EFBIG, PcError::disk_full},
        {ENAMETOOLONG, PcError::invalid_name}, {EINVAL, PcError::invalid_name},
        {EISDIR, PcError::is_directory},   {ELOOP, PcError::invalid_name},   {EMFILE, PcError::too_many_files},
        {ENFILE, PcError::too_many_files}, {EIO, PcError::io_error},
    };
    for (const auto& c : cases) EXPECT_EQ(error_from_errno(c.error), c.expected) << c.error;
}

// The first of LC_ALL, LC_CTYPE and LANG that is set names the character
// set, which is UTF-8 in any of its spellings and cases.
TEST(LocaleName, is_utf8_in_any_spelling_of_the_first_variable_set) {
    // Null leaves the variable unset, and an empty value counts as unset too, so the third name
    // decides in {"", "", "fr_FR.uTF8"}. In {"C", nullptr, "C.UTF-8"} the first one decides and
    // the answer is no. The character set stands after the dot and before any "@", so "UTF-8"
    // alone names none.
    const struct {
        const char* lc_all;
        const char* lc_ctype;
        const char* lang;
        bool utf8;
    } cases[] = {
        {nullptr, nullptr, "C.UTF-8", true},          {nullptr, nullptr, "en_GB.utf8@euro", true},
        {nullptr, "de_DE.Utf-8", "C", true},          {"", "", "fr_FR.uTF8", true},
        {"C", nullptr, "C.UTF-8", false},             {nullptr, nullptr, "de_DE.ISO-8859-1", false},
        {nullptr, nullptr, "C.UTF-16", false},        {nullptr, nullptr, "C.UTF-8x", false},
        {nullptr, nullptr, "C.utf-", false},          {nullptr, nullptr, "UTF-8", false},
        {nullptr, nullptr, "C.utf8.", false},         {nullptr, nullptr, nullptr, false},
    };
    const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string kept[3];
    bool had[3] = {};
    for (int i = 0; i < 3; ++i)
        if (const char* value = getenv(names[i])) had[i] = true, kept[i] = value;
    for (const auto& c : cases) {
        const char* const values[] = {c.lc_all, c.lc_ctype, c.lang};
        for (int i = 0; i < 3; ++i)
            values[i] != nullptr ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        EXPECT_EQ(locale_named_utf8(), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " "
            << (c.lang ? c.lang : "-");
    }
    // Puts the environment back for the tests that run after this one in the same process.
    for (int i = 0; i < 3; ++i) had[i] ? setenv(names[i], kept[i].c_str(), 1) : unsetenv(names[i]);
}

struct stat status_of(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so for a link this is the status of the link itself. If it
    // fails, the test is marked failed and the caller gets zeros.
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// What the user set on a file stays when W writes over it.
TEST_F(PosixFilesTest, an_existing_file_keeps_its_mode_group_links_and_other_names) {
    PosixFiles files(program, IMAGE_AT);
    const Bytes text = bytes_of("new text\r\n");

    // Narrower than a new file's mode: replacing the contents must not open the file to others.
    write_file(dir / "private.txt", bytes_of("old"), 0600);
    ASSERT_EQ(write_whole(files, dir / "private.txt", text), PcError::none);
    EXPECT_EQ(file_mode(dir / "private.txt"), 0600u);

    write_file(dir / "shared.txt", bytes_of("old"), 0660);
    // Only root may give a file to a group it is not in. Other users keep the group the file was
    // made with, and the comparison below still holds.
    if (geteuid() == 0) {
        ASSERT_EQ(chown((dir / "shared.txt").c_str(), 0, 4242), 0);
    }
    const gid_t group = status_of(dir / "shared.txt").st_gid;
    ASSERT_EQ(write_whole(files, dir / "shared.txt", text), PcError::none);
    EXPECT_EQ(file_mode(dir / "shared.txt"), 0660u);
    EXPECT_EQ(status_of(dir / "shared.txt").st_gid, group);

    // A dangling link stays a link, and the file it names is made.
    ASSERT_EQ(symlink("made.txt", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(write_whole(files, dir / "dangling", text), PcError::none);
    EXPECT_TRUE(S_ISLNK(status_of(dir / "dangling").st_mode));
    EXPECT_EQ(read_file(dir / "made.txt"), text);

    // Every name of a hard-linked file shows the new text; a longer old text
    // is cut to the new length.
    write_file(dir / "one.txt", bytes_of("an older and longer text"), 0640);
    ASSERT_EQ(link((dir / "one.txt").c_str(), (dir / "two.txt").c_str()), 0);
    ASSERT_EQ(write_whole(files, dir / "one.txt", text), PcError::none);
    EXPECT_EQ(read_file(dir / "two.txt"), text);
    // The same inode under both names shows that the text went into the existing file. Renaming a
    // new file over one.txt would have left two.txt with the old text.
    EXPECT_EQ(status_of(dir / "one.txt").st_ino, status_of(dir / "two.txt").st_ino);
    EXPECT_EQ(file_mode(dir / "one.txt"), 0640u);

    std::vector<std::string> left = directory_entries(dir.path());
    // Sorted so that the order in which the folder lists its entries does not matter.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dangling", "made.txt", "one.txt", "private.txt",
                                              "prog", "shared.txt", "two.txt"}));
}

// A scratch directory the second user may enter, and in it a sticky folder
// that everyone may write to, like /tmp.
class SecondUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp skips the body of the test as well.
        if (!user.created()) GTEST_SKIP() << "no second user can be created here (needs root)";
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(mkdir(shared.c_str(), 01777), 0);
        // The mode given to mkdir is cut by the umask, so it is set again in full.
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    }

    SecondUser user;
    ScratchDirectory dir;
    std::string shared = dir / "shared";
};

TEST_F(SecondUserTest, a_link_in_a_sticky_folder_is_followed_only_as_the_kernel_would) {
    write_file(dir / "secret", bytes_of("root only"), 0600);
    const std::string secret = dir / "secret";
    mkdir((dir / "open").c_str(), 0777);
    chmod((dir / "open").c_str(), 0777);
    // A link in a sticky folder open to all is followed if it belongs to the one who follows it,
    // here root, and refused if the second user made it. This holds for a link to a folder on the
    // way as much as for the last name. Outside a sticky folder even the second user's link is
    // followed.
    const struct {
        const char* name;
        std::string link;
        std::string points_to;
        std::string written;  // the name written through the link
        bool by_second_user;
        PcError expected;
    } cases[] = {
        {"theirs_in_sticky", shared + "/planted", secret, shared + "/planted", true,
         PcError::unsafe_link},
        {"their_folder_link_in_sticky", shared + "/folder", dir.path(), shared + "/folder/secret",
         true, PcError::unsafe_link},
        {"ours_in_sticky", shared + "/mine", secret, shared + "/mine", false, PcError::none},
        {"theirs_in_plain_folder", dir / "open/theirs", secret, dir / "open/theirs", true,
         PcError::none},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because the cases that are allowed overwrite it.
        write_file(secret, bytes_of("root only"), 0600);
        if (c.by_second_user)
            ASSERT_EQ(user.run_as([&] { return symlink(c.points_to.c_str(), c.link.c_str()); }), 0);
        else
            ASSERT_EQ(symlink(c.points_to.c_str(), c.link.c_str()), 0);
        PosixFiles files(dir / "prog", 0);
        EXPECT_EQ(write_whole(files, c.written, bytes_of("overwritten")), c.expected) << c.name;
        // replace_file is held to the same rule as create_file, so both are tried on each link.
        EXPECT_EQ(replace_file(c.written, bytes_of("made").data(), 4, 0777), c.expected) << c.name;
        if (c.expected != PcError::none) {
            EXPECT_EQ(read_file(secret), bytes_of("root only")) << c.name;
            // The mode is checked too, since replace_file was handed 0777 and must not have
            // applied it.
            EXPECT_EQ(file_mode(secret), 0600u) << c.name;
        } else {
            EXPECT_TRUE(S_ISLNK(status_of(c.link).st_mode)) << c.name;
        }
    }
}

// The second user may write the program file and its folder, but a copy of
// their own would take the program from its owner: S is refused.
TEST_F(SecondUserTest, s_by_another_user_never_makes_the_program_theirs) {
    const std::string folder = dir / "group";
    mkdir(folder.c_str(), 0775);
    ASSERT_EQ(chown(folder.c_str(), 0, user.gid()), 0);
    // Set again because the umask may have taken the group's write permission, without which the
    // second user would be refused for another reason.
    ASSERT_EQ(chmod(folder.c_str(), 0775), 0);
    const std::string program = folder + "/prog";
    const Bytes bytes = bytes_of("VIEWER--image-bytes-TRAILER");
    write_file(program, bytes, 0775);
    ASSERT_EQ(chown(program.c_str(), 0, user.gid()), 0);
    ASSERT_EQ(chmod(program.c_str(), 0775), 0);

    // A replacement file made by this user would belong to them, and only root may give a file
    // away. The owner could not be kept, so the change has to be refused.
    const int result = user.run_as([&] {
        PosixFiles files(program, 8);
        return static_cast<int>(patch_program(files, 3, 0x1F));
    });
    EXPECT_EQ(result, static_cast<int>(PcError::owner_not_kept));
    EXPECT_EQ(read_file(program), bytes);
    EXPECT_EQ(status_of(program).st_uid, 0u);
    // The attempt must not leave a temporary file behind in the folder it was able to write to.
    EXPECT_EQ(directory_entries(folder), std::vector<std::string>{"prog"});
}

TEST_F(PosixFilesTest, s_keeps_owner_group_and_setuid_bits_and_refuses_a_file_with_other_names) {
    // Linux clears the setuid bit when a file changes its owner, and a new file starts without it,
    // so it has to be put back on purpose.
    ASSERT_EQ(chmod(program.c_str(), 04751), 0);
    {
        PosixFiles files(program, IMAGE_AT);
        ASSERT_EQ(patch_program(files, 3, 0x1F), PcError::none);
    }
    EXPECT_EQ(status_of(program).st_mode & 07777, 04751u);
    const Bytes patched = read_file(program);

    // With a second name, a replacement would reach only one of the two and the other would keep
    // the old bytes. The program is therefore refused, while an ordinary hard-linked file is
    // written in place.
    ASSERT_EQ(link(program.c_str(), (dir / "other-name").c_str()), 0);
    // Made only now, so it takes the patched file as the one loaded. The refusal then comes from
    // the second name and not from changed contents.
    PosixFiles files(program, IMAGE_AT);
    EXPECT_EQ(patch_program(files, 3, 0x2F), PcError::hard_linked);
    EXPECT_EQ(read_file(program), patched);
    EXPECT_EQ(read_file(dir / "other-name"), patched);
}

// S changes the file the viewer started from, or nothing.
TEST_F(PosixFilesTest, s_refuses_a_file_that_is_no_longer_the_one_loaded) {
    const Bytes other = bytes_of("ANOTHER!file-of-the-same-size");
    // As long as the original and different only in the image's capitals, so the size alone cannot
    // tell them apart.
    const Bytes remade = bytes_of("VIEWER--IMAGE-BYTES-TRAILER");
    const struct {
        const char* name;
        // Run between making the PosixFiles and changing the byte, that is, while the viewer would
        // be open.
        std::function<void()> meanwhile;
        PcError expected;
    } cases[] = {
        {"moved_away", [&] { std::rename(program.c_str(), (dir / "moved").c_str()); },
         PcError::file_not_found},
        {"deleted", [&] { unlink(program.c_str()); }, PcError::file_not_found},
        {"another_file_moved_there",
         [&] {
             write_file(dir / "other", other);
             std::rename((dir / "other").c_str(), program.c_str());
         },
         PcError::program_changed},
        {"remade_with_another_document", [&] { write_file(program, remade, 0751); },
         PcError::program_changed},
        {"longer_now", [&] { write_file(program, bytes_of("VIEWER--image-bytes-TRAILER+"), 0751); },
         PcError::program_changed},
        // Another run of the program saved its colour: still this file.
        {"colour_saved_by_another_run",
         [&] {
             Bytes saved = program_bytes;
             // This is the byte that S itself changes, so a difference here must not count as
             // another program.
             saved[IMAGE_AT + 3] = 0x4E;
             write_file(program, saved, 0751);
         },
         PcError::none},
    };
    for (const auto& c : cases) {
        write_file(program, program_bytes, 0751);
        // Made before the file is disturbed, since this is when it learns what the program looks
        // like.
        PosixFiles files(program, IMAGE_AT);
        c.meanwhile();
        // An empty value stands for a missing file, so the comparison below also shows that a
        // refused change does not create one.
        const Bytes before = file_exists(program) ? read_file(program) : Bytes{};
        EXPECT_EQ(patch_program(files, 3, 0x1F), c.expected) << c.name;
        if (c.expected != PcError::none) {
            EXPECT_EQ(file_exists(program) ? read_file(program) : Bytes{}, before) << c.name;
        } else {
            expect_only_changed(before, read_file(program), IMAGE_AT + 3, 0x1F);
        }
        std::remove((dir / "moved").c_str());
    }
    // The bytes loaded, handed in, are what counts: a file changed between
    // loading and the viewer's start is refused too.
    write_file(program, remade, 0751);
    // The file already differs when this object is made, so only the bytes handed in can reveal
    // it. They run from the image to the end of the file.
    PosixFiles files(program, IMAGE_AT,
                     Bytes(program_bytes.begin() + IMAGE_AT, program_bytes.end()));
    EXPECT_EQ(patch_program(files, 3, 0x1F), PcError::program_changed);
    EXPECT_EQ(read_file(program), remade);
}

// The viewer keeps only what S depends on: the image's first bytes and the
// trailer, and the file's size. The text between may have changed.
TEST_F(PosixFilesTest, s_checks_the_settings_and_the_trailer_it_kept) {
    // "VIEWER--" then the image "image-" and "bytes-", then a trailer of 16.
    const Bytes loaded = bytes_of("VIEWER--image-bytes-TRAILER-16-BYTES");
    const struct {
        const char* name;
        std::string now;
        PcError expected;
    } cases[] = {
        {"unchanged", "VIEWER--image-bytes-TRAILER-16-BYTES", PcError::none},
        {"the_text_between", "VIEWER--image-BYTES-TRAILER-16-BYTES", PcError::none},
        {"the_settings", "VIEWER--imAge-bytes-TRAILER-16-BYTES", PcError::program_changed},
        {"the_trailer", "VIEWER--image-bytes-TRAILER-16-BYTEZ", PcError::program_changed},
        {"the_size", "VIEWER--image-bytes--TRAILER-16-BYTES", PcError::program_changed},
    };
    for (const auto& c : cases) {
        write_file(program, loaded, 0751);
        // Kept are the 6 bytes "image-" and the last 16 bytes of the file, one after the other.
        Bytes kept(loaded.begin() + IMAGE_AT, loaded.begin() + IMAGE_AT + 6);
        kept.insert(kept.end(), loaded.end() - 16, loaded.end());
        PosixFiles files(program, IMAGE_AT, kept);
        // Tells that the first 6 of the kept bytes belong at the image's start and the others at
        // the file's end, and that the file was 36 bytes long. Bytes 14 to 19, "bytes-", are then
        // not compared.
        files.check_only(6, loaded.size());
        write_file(program, bytes_of(c.now), 0751);
        // Offset 3 falls within the 6 bytes that are checked, so the check has to pass before this
        // byte is replaced.
        EXPECT_EQ(patch_program(files, 3, '_'), c.expected) << c.name;
        if (c.expected == PcError::none)
            expect_only_changed(bytes_of(c.now), read_file(program), IMAGE_AT + 3, '_');
        else
            EXPECT_EQ(read_file(program), bytes_of(c.now)) << c.name;
    }
}

// A signal that ends make while it writes takes the temporary file with it.
TEST(PosixFilesSignals, an_ending_signal_while_writing_leaves_no_temporary_file) {
    class InterruptedCalls final : public PosixCalls {
    public:
        ssize_t write(int, const void*, size_t) override {
            // The signal arrives at the first write, when the new file exists but holds nothing.
            // If the process survives the raise, the call ends like a write that a signal broke
            // off.
            raise(SIGTERM);
            errno = EINTR;
            return -1;
        }
        ~InterruptedCalls() = default;
    };
    ScratchDirectory dir;
    write_file(dir / "keep", bytes_of("old"));
    // Empties the output buffers before the fork, so the child holds no pending text that might be
    // printed twice.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        InterruptedCalls calls;
        replace_file(dir / "keep", bytes_of("new").data(), 3, 0777, calls);
        // Reached only if the signal did not end the child, and then the check for SIGTERM below
        // fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child must still die of the signal after tidying up, so that whoever waits for it sees
    // the interruption and not an ordinary exit.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(read_file(dir / "keep"), bytes_of("old"));
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"keep"});
}

// Past the file-size limit a write fails with its reason; the process lives
// on and leaves nothing behind.
TEST_F(PosixFilesTest, the_file_size_limit_fails_a_write_and_leaves_no_temporary_file) {
    std::fflush(nullptr);
    // The limit holds for a whole process, and an ordinary user cannot raise the hard one again,
    // so it is set in a child.
    const pid_t child = fork();
    if (child == 0) {
        // 16 bytes are fewer than the program's 27 and the 100 of the other two files, so each of
        // the three ways of writing meets the limit.
        const struct rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        PosixFiles files(program, IMAGE_AT);
        // Passing the limit raises SIGXFSZ, which by default ends the process. The writes must get
        // the error EFBIG instead, and it is reported as disk_full.
        const PcError saved = patch_program(files, 3, 0x1F);
        const PcError written = write_whole(files, dir / "big.txt", Bytes(100, 'b'));
        const PcError made = replace_file(dir / "made", Bytes(100, 'm').data(), 100, 0777);
        // Failed expectations in the child would not reach the parent's results, so the three
        // answers are folded into the exit status.
        _exit(saved == PcError::disk_full && written == PcError::disk_full &&
                      made == PcError::disk_full
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(program), program_bytes);
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"prog"});
}

}  // namespace
}  // namespace selfdoc
