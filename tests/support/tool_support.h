// Helpers of the maker's tests: a scratch directory, whole-file reads and
// writes, and running a program with its output captured.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace selfdoc::testing {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text);
Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes, mode_t mode = 0644);
bool file_exists(const std::string& path);
// Input text whose document is `size` bytes (at least 2): rows of 78
// characters, then one shorter row.
std::string text_of_document_size(size_t size);
mode_t file_mode(const std::string& path);
std::vector<std::string> directory_entries(const std::string& path);

// A fresh directory under /tmp, removed with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A real user of the system created for one test and removed after it, to
// act as someone other than the tester. `created()` is false where that is
// impossible (not root, no useradd); the test then skips.
class SecondUser {
public:
    SecondUser();
    ~SecondUser();
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool created() const { return created_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    const std::string& name() const { return name_; }
    // Runs `step` in a child process as this user (its own group only) and
    // returns the child's exit code; the step's result is its return value.
    int run_as(const std::function<int()>& step) const;

private:
    std::string name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool created_ = false;
};

struct RunResult {
    int exit_code = -1;  // the exit status, or 128 + the signal
    std::string out;
    std::string err;
};

// Runs `argv` (argv[0] a path) in `directory` with `input` on standard
// input, and waits for it.
RunResult run(const std::vector<std::string>& argv, const std::string& directory = ".",
              const Bytes& input = {});

// The selfdoc tool of this build.
RunResult selfdoc(const std::vector<std::string>& arguments, const std::string& directory = ".",
                  const Bytes& input = {});

}  // namespace selfdoc::testing
