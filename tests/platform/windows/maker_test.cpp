// selfdoc make --target windows, and the tool's view and text of a Windows
// program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

// Returns what the command writes to standard output, byte for byte; standard error is included
// just when the command redirects it. `status` receives the exit code, not the raw wait status.
std::string run(const std::string& command, int* status = nullptr) {
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int code = pclose(pipe);
    if (status != nullptr) *status = WEXITSTATUS(code);
    return output;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Each test gets a fresh fixture and so its own directory, which keeps the programs made by one
// test away from the others.
class WindowsTarget : public ::testing::Test {
protected:
    WindowsTarget() {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/selfdoc-windows-make-XXXXXX";
        dir_ = mkdtemp(pattern);
        // The three bytes are U+263A in UTF-8, which code page 437 holds as the single byte 01h;
        // the raw text below relies on that.
        std::ofstream(dir_ + "/notes.txt") << "First line\nSecond line \xE2\x98\xBA\n";
    }
    ~WindowsTarget() override { run("rm -rf '" + dir_ + "'"); }

    // Joins standard error to the output, so comparing with "" also proves that the tool printed
    // no message.
    std::string tool(const std::string& arguments, int* status = nullptr) {
        return run(std::string(SELFDOC_TOOL) + " " + arguments + " 2>&1", status);
    }

    std::string dir_;
};

TEST_F(WindowsTarget, makes_a_pe_console_program_that_imports_only_kernel32) {
    int status = -1;
    EXPECT_EQ(tool("make --target windows " + dir_ + "/notes.txt -o " + dir_ + "/notes.exe", &status),
              "");
    ASSERT_EQ(status, 0);
    const std::string program = read_file(dir_ + "/notes.exe");
    ASSERT_GT(program.size(), 64u);
    EXPECT_EQ(program.substr(0, 2), "MZ");
    const std::string headers = run(std::string(SELFDOC_MINGW_OBJDUMP) + " -p " + dir_ + "/notes.exe");
    // Gathers the names from objdump's import listing, where each follows the 10 characters of
    // "DLL Name: ". Comparing the whole set makes one additional library fail the test.
    std::set<std::string> libraries;
    std::istringstream lines(headers);
    for (std::string line; std::getline(lines, line);)
        if (const size_t at = line.find("DLL Name: "); at != std::string::npos)
            libraries.insert(line.substr(at + 10));
    EXPECT_EQ(libraries, std::set<std::string>{"KERNEL32.dll"});
    EXPECT_NE(headers.find("Subsystem\t\t00000003\t(Windows CUI)"), std::string::npos);
}

// Plain text comes back as UTF-8 with LF, as it was written; --raw gives the stored bytes, with CR
// LF line ends and 01h for the smiley.
TEST_F(WindowsTarget, text_reads_the_document_of_a_windows_program_and_refuses_a_cut_one) {
    const std::string program = dir_ + "/notes.exe";
    ASSERT_EQ(tool("make --target=windows " + dir_ + "/notes.txt -o " + program), "");
    int status = -1;
    EXPECT_EQ(tool("text " + program, &status), "First line\nSecond line \xE2\x98\xBA\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(tool("text --raw " + program, &status), "First line\r\nSecond line \x01\r\n");
    EXPECT_EQ(status, 0);

    const std::string bytes = read_file(program);
    // Dropping the last 20 bytes damages the end of the file, where the trailer that locates the
    // document's image stands.
    std::ofstream(dir_ + "/cut.exe", std::ios::binary) << bytes.substr(0, bytes.size() - 20);
    EXPECT_NE(tool("text " + dir_ + "/cut.exe", &status).find("missing or cut off"),
              std::string::npos);
    EXPECT_EQ(status, 1);
}

// Exit status 2 marks a wrong command line, as opposed to the 1 given above for a program file
// that cannot be read.
TEST_F(WindowsTarget, an_unknown_target_is_a_usage_error) {
    int status = -1;
    EXPECT_NE(tool("make --target amiga " + dir_ + "/notes.txt -o " + dir_ + "/x", &status)
                  .find("unknown target 'amiga'"),
              std::string::npos);
    EXPECT_EQ(status, 2);
}

}  // namespace
