// make --target: the program file made for each machine, opened again by
// view and text here whatever machine it is for, and the choices refused.
#include <gtest/gtest.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "image/document_image.h"
#include "platform/dos/dos_program.h"
#include "platform/program_file.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::directory_entries;
using testing::file_mode;
using testing::read_file;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::selfdoc;
using testing::write_file;

constexpr uint16_t EM_X86_64 = 62;
constexpr uint16_t EM_AARCH64 = 183;

// The ELF machine of an executable's header, 0 for anything else.
uint16_t elf_machine(const Bytes& file) {
    // The machine field is the two bytes at offset 18, so 20 bytes must be there before it is
    // read. A file without the ELF magic gives 0, the value the DOS cases expect.
    if (file.size() < 20 || file[0] != 0x7F || file[1] != 'E' || file[2] != 'L' || file[3] != 'F')
        return 0;
    // Low byte first: B7 00 gives 183, 3E 00 gives 62.
    return static_cast<uint16_t>(file[18] | file[19] << 8);
}

// Every machine name but aarch64 counts as x86-64 here.
uint16_t this_machine() {
    utsname name{};
    uname(&name);
    return std::string(name.machine) == "aarch64" ? EM_AARCH64 : EM_X86_64;
}

// Asks the tool itself: a "[not built" mark anywhere in its list of targets counts as no ARM
// viewer.
bool arm64_built() { return selfdoc({"--targets"}).out.find("[not built") == std::string::npos; }

// 58125 as "58,125".
std::string grouped_figure(size_t value) {
    std::string digits = std::to_string(value);
    // Going from the right keeps the positions still to come valid: 1234567 gets its commas at 4
    // and then at 1. Stopping at 3 keeps a comma from the front of 123456.
    for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
    return digits;
}

TEST(Targets, are_listed_with_what_they_run_on_and_the_default_named) {
    const RunResult listed = selfdoc({"--targets"});
    EXPECT_EQ(listed.exit_code, 0);
    const std::string own = this_machine() == EM_AARCH64 ? "linux-arm64" : "linux-x86_64";
    // rfind from position 0 can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(listed.out.rfind("Targets of make --target NAME (the default, " + own, 0), 0u)
        << listed.out;
    // The leading newline ties each entry to the start of a row. The last two have no closing
    // newline, which leaves the rest of their row open.
    for (const char* line : {"\n  linux-x86_64  64-bit PC Linux (x86-64)\n",
                             "\n  linux-arm64   64-bit ARM Linux (Raspberry Pi OS 64-bit",
                             "\n  dos           DOS, FreeDOS or DOSBox"})
        EXPECT_NE(listed.out.find(line), std::string::npos) << line;
    // The largest document of each.
    EXPECT_NE(listed.out.find("\nThe largest document:\n"
                              "  99,999 lines  linux-x86_64, linux-arm64, windows, html\n"
                              "  " + grouped_figure(dos_max_document_length()) + " bytes  dos\n"),
              std::string::npos)
        << listed.out;
    // No in.txt is prepared: with --targets among make's arguments the list is expected all the
    // same.
    EXPECT_EQ(selfdoc({"make", "in.txt", "--targets"}).out, listed.out);
    const RunResult help = selfdoc({"--help"});
    EXPECT_NE(help.out.find("--target NAME"), std::string::npos);
    // The help must hold the whole list word for word, so the two cannot drift apart.
    EXPECT_NE(help.out.find(listed.out), std::string::npos) << help.out;
}

// One case of MakeFor. The options are appended to a common make command, and the name becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct Made {
    const char* name;
    std::vector<std::string> options;
    uint16_t machine;  // 0: a DOS program, 1: this machine's, else the ELF machine
};

class MakeFor : public ::testing::TestWithParam<Made> {};

// Each target's file: its kind and mode, and its document read back by text;
// a Linux file's image and trailer are the same on every processor.
TEST_P(MakeFor, the_file_of_its_machine_that_text_reads_back) {
    const Made& c = GetParam();
    const uint16_t machine = c.machine == 1 ? this_machine() : c.machine;
    // The 1 is resolved before this check, so on an ARM machine the default case is skipped too
    // when its viewer is not built.
    if (machine == EM_AARCH64 && !arm64_built()) GTEST_SKIP() << "no linux-arm64 viewer built";
    ScratchDirectory dir;
    write_file(dir / "in.txt", bytes_of("first line\nsecond line\n"));
    std::vector<std::string> args = {"make", "in.txt", "-o", "OUT", "--color", "1E"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult made = selfdoc(args, dir.path());
    ASSERT_EQ(made.exit_code, 0) << made.err;

    const Bytes file = read_file(dir / "OUT");
    EXPECT_EQ(elf_machine(file), machine);
    // Only the owner's execute bit is compared, so the umask's effect on the other bits does not
    // matter. A Linux program must have it, a DOS program must not.
    EXPECT_EQ(file_mode(dir / "OUT") & 0100, machine != 0 ? 0100u : 0u);
    if (machine != 0) {
        ImageLocation where{};
        // The trailer is the last TRAILER_SIZE bytes. This is an ASSERT because the offset it
        // fills in is used as an index below.
        ASSERT_TRUE(read_trailer(file.data() + file.size() - TRAILER_SIZE, file.size(), where));
        // The image must end exactly where the trailer begins, with nothing between them.
        EXPECT_EQ(where.offset + where.length + TRAILER_SIZE, file.size());
        // DOC_COLOR counts from the start of the image, and 0x1E is the colour given to --color
        // above.
        EXPECT_EQ(file[where.offset + image_offset::DOC_COLOR], 0x1E);
        // A static program: no loader, no library, as file(1) tells.
        std::string described;
        // If the file command cannot be run, the description stays empty and the check after it
        // fails rather than passing unnoticed.
        if (FILE* pipe = popen(("file -b " + dir / "OUT").c_str(), "r")) {
            char chunk[256];
            while (fgets(chunk, sizeof chunk, pipe) != nullptr) described += chunk;
            pclose(pipe);
        }
        EXPECT_NE(described.find("statically linked"), std::string::npos) << described;
    }
    // The program is only read here, not started, so this works for a target this machine could
    // not run.
    const RunResult text = selfdoc({"text", "OUT"}, dir.path());
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, "first line\nsecond line\n");
}

// The dos_twice case shows that naming the same target twice is no conflict; two different ones
// are refused in the next test.
INSTANTIATE_TEST_SUITE_P(
    Targets, MakeFor,
    ::testing::Values(Made{"default_is_this_machine", {}, 1},
                      Made{"linux_x86_64", {"--target", "linux-x86_64"}, EM_X86_64},
                      Made{"linux_arm64", {"--target", "linux-arm64"}, EM_AARCH64},
                      Made{"linux_arm64_with_equals", {"--target=linux-arm64"}, EM_AARCH64},
                      Made{"dos", {"--target", "dos"}, 0},
                      Made{"dos_option", {"--dos"}, 0},
                      Made{"dos_twice", {"--dos", "--target", "dos"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Targets, a_wrong_choice_is_a_usage_error_and_writes_nothing) {
    ScratchDirectory dir;
    write_file(dir / "in.txt", bytes_of("text\n"));
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--target"}, "selfdoc: --target needs a NAME (selfdoc --targets)\n"},
        {{"--target", "vic-20"}, "selfdoc: unknown target 'vic-20' (selfdoc --targets lists them)\n"},
        {{"--target", "Linux-arm64"},
         "selfdoc: unknown target 'Linux-arm64' (selfdoc --targets lists them)\n"},
        {{"--dos", "--target", "linux-arm64"},
         "selfdoc: make takes one target, not dos and linux-arm64\n"},
        {{"--target=linux-x86_64", "--target=linux-arm64"},
         "selfdoc: make takes one target, not linux-x86_64 and linux-arm64\n"},
    };
    // All cases share one directory and one output name, so a file left by any of them shows in
    // the count after the loop.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"make", "in.txt", "-o", "OUT"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult result = selfdoc(args, dir.path());
        EXPECT_EQ(result.exit_code, 2) << c.message;
        // The whole error output is compared, so a further message would fail the test too.
        EXPECT_EQ(result.err, std::string(c.message) + "Try 'selfdoc --help' for more information.\n");
    }
    // The one entry is in.txt.
    EXPECT_EQ(directory_entries(dir.path()).size(), 1u);
}

// Started on a machine of the other processor, the program fails in the
// kernel, as any program built for another processor does.
TEST(Targets, a_program_for_the_other_processor_is_refused_by_the_kernel) {
    const bool on_arm = this_machine() == EM_AARCH64;
    const char* other = on_arm ? "linux-x86_64" : "linux-arm64";
    // An ARM machine needs the x86-64 program instead, so the ARM viewer is asked for only on the
    // other side.
    if (!on_arm && !arm64_built()) GTEST_SKIP() << "no linux-arm64 viewer built";
    // With such an emulator registered the kernel would start it for the foreign program, and the
    // exec would not fail as expected below.
    for (const char* emulator : {"qemu-aarch64", "qemu-x86_64"}) {
        if (std::ifstream("/proc/sys/fs/binfmt_misc/" + std::string(emulator)))
            GTEST_SKIP() << "the kernel hands such programs to " << emulator;
    }
    ScratchDirectory dir;
    write_file(dir / "in.txt", bytes_of("text\n"));
    ASSERT_EQ(selfdoc({"make", "in.txt", "-o", "OTHER", "--target", other}, dir.path()).exit_code,
              0);
    const std::string path = dir / "OTHER";
    // The program is started with execve directly, since a shell may react to ENOEXEC by reading
    // the file as a script.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
        char* const envp[] = {nullptr};
        execve(path.c_str(), argv, envp);
        // Reached only when execve fails. The error number travels out as the exit status; ENOEXEC
        // is 8 on Linux and fits its eight bits. _exit keeps the child from running the test
        // program's exit handlers or flushing its copied buffers.
        _exit(errno);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS means something only after a normal exit. A child ended by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ENOEXEC);
}

}  // namespace
}  // namespace selfdoc
