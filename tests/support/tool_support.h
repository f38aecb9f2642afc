// Helpers of the maker's tests: a scratch directory, whole-file reads and
// writes, and running a program with its output captured.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
