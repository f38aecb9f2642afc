/*
 * Gives tests plain file access, throwaway directories, a second system account and child
 * processes with captured output. Programs start through run, which lays the input out as a file,
 * forks, waits, and reads output back from files in a directory of its own. SecondUser calls the
 * account tools through it, and selfdoc puts the tool's path before the arguments. run_as forks
 * without exec, so its step works on a copy of the test's memory.
 */
#include "support/tool_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace selfdoc::testing {

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path);
    }
    // Set after the stream has closed, because the umask narrows the mode of a new file and an
    // existing file would keep its old one.
    chmod(path.c_str(), mode);
}

bool file_exists(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &info) == 0;
}

mode_t file_mode(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: 0100644
    // becomes 0644. A failed stat gives 0, just as a file without permissions does.
    return info.st_mode & 07777;
}

std::vector<std::string> directory_entries(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    // A directory that cannot be opened gives the same empty list as one without entries.
    if (dir == nullptr) return names;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

namespace {

void remove_tree(const std::string& path) {
    struct stat info {};
    // With lstat a link to a directory is unlinked below rather than followed, so nothing outside
    // the tree is deleted.
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        // A test may have taken away the owner's rights; without them the entries could be neither
        // listed nor removed.
        chmod(path.c_str(), 0700);
        for (const std::string& name : directory_entries(path)) remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

void pump(int fd, std::string& into) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
}

}  // namespace

// The process id keeps test processes that run at the same time from using one name.
SecondUser::SecondUser() : name_("sdtest" + std::to_string(getpid())) {
    if (geteuid() != 0 || access("/usr/sbin/useradd", X_OK) != 0) return;
    // Another test run may hold the lock of the user database for a moment.
    for (int attempt = 0; attempt < 20 && !created_; ++attempt) {
        const RunResult added = run({"/usr/sbin/useradd", "--system", "--user-group",
                                     "--no-create-home", "--shell", "/usr/sbin/nologin", name_});
        created_ = added.exit_code == 0;
        if (!created_) usleep(100000);
    }
    const struct passwd* entry = created_ ? getpwnam(name_.c_str()) : nullptr;
    if (entry == nullptr) {
        created_ = false;
        return;
    }
    // Copied at once, since getpwnam returns storage that a later lookup may overwrite.
    uid_ = entry->pw_uid;
    gid_ = entry->pw_gid;
}

SecondUser::~SecondUser() {
    if (!created_) return;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (run({"/usr/sbin/userdel", name_}).exit_code == 0) return;
        usleep(100000);
    }
}

int SecondUser::run_as(const std::function<int()>& step) const {
    // Output still buffered would be copied into the child, where a flush would write it a second
    // time.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // The order matters: after setuid the child no longer has the right to change its groups.
        if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(126);
        // _exit skips the exit handlers inherited from the test process. Eight bits of the result
        // survive, so 256 would arrive as 0.
        _exit(step());
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ScratchDirectory::ScratchDirectory() {
    char name[] = "/tmp/selfdoc-test-XXXXXX";
    if (mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

ScratchDirectory::~ScratchDirectory() { remove_tree(path_); }

RunResult run(const std::vector<std::string>& argv, const std::string& directory,
              const Bytes& input) {
    // Standard input, output and error go through files: no pipe can fill.
    char scratch[] = "/tmp/selfdoc-run-XXXXXX";
    if (mkdtemp(scratch) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string base = scratch;
    write_file(base + "/in", input);

    const pid_t child = fork();
    if (child == 0) {
        const int in = open((base + "/in").c_str(), O_RDONLY);
        const int out = open((base + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open((base + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (chdir(directory.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        // No PATH search is made, and because chdir came first, a relative argv[0] counts from
        // `directory`. On success execv does not return; otherwise the child ends with 127, as in
        // a shell.
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    RunResult result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Read after the wait, when the child has finished writing.
    for (const char* stream : {"out", "err"}) {
        const int fd = open((base + "/" + stream).c_str(), O_RDONLY);
        pump(fd, stream[0] == 'o' ? result.out : result.err);
        close(fd);
    }
    remove_tree(base);
    return result;
}

RunResult selfdoc(const std::vector<std::string>& arguments, const std::string& directory,
                  const Bytes& input) {
    std::vector<std::string> argv = {SELFDOC_TOOL};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, directory, input);
}

std::string text_of_document_size(size_t size) {
    std::string text;
    // A line end counts as two bytes here, so 78 characters make 80. At least 2 bytes stay for the
    // last row: 170 gives two full rows, then 10 bytes, which are eight 'y' and the line end.
    while (size >= 80 + 2) {
        text += std::string(78, 'x') + "\n";
        size -= 80;
    }
    text += std::string(size - 2, 'y') + "\n";
    return text;
}

}  // namespace selfdoc::testing
