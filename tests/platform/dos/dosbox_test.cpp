// The made program in DOSBox, headless. Its keys come from KEYS.COM, a
// resident program of ours that answers the keyboard firmware's reads from a
// script and dumps the video buffer to a file before each step and while
// each typed line stands complete, before its Enter. Every dumped screen,
// all 25 rows from the credit row to the status row, is compared with the
// native core's for the same keys.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "dos_screens.h"

namespace selfdoc::testing {
namespace {

namespace fs = std::filesystem;

constexpr uint16_t DUMP = 0xFFFF;
constexpr size_t DUMP_SIZE = 4000 + 4;

std::vector<uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The key words of KEYS.COM for `script`: a dump before each step and
// before the Enter of each typed line, each character of a line with the
// scan code of its key where the line entry may look at it.
std::vector<uint16_t> key_words(const Script& script) {
    std::vector<uint16_t> words;
    for (const ScriptStep& step : script) {
        words.push_back(DUMP);
        if (!step.is_line) {
            words.push_back(static_cast<uint16_t>(step.scan_code << 8));
            continue;
        }
        for (const char c : step.typed) {
            const uint8_t code = static_cast<uint8_t>(c);
            const uint8_t scan = code == '\b' ? 0x0E : code == 0x1B ? 0x01 : code == 0x03 ? 0x2E : 0;
            words.push_back(static_cast<uint16_t>(scan << 8 | code));
        }
        words.push_back(DUMP);
        words.push_back(0x1C0D);
    }
    return words;
}

ScreenState dumped_screen(const std::vector<uint8_t>& dump) {
    ScreenState screen;
    static_assert(sizeof screen.cells == 4000);
    std::memcpy(screen.cells.data(), dump.data(), sizeof screen.cells);
    screen.cursor_column = dump[4000];
    screen.cursor_row = dump[4001];
    screen.cursor_visible = (dump[4003] & 0x20) == 0;
    return screen;
}

class DosBox : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/selfdoc-dosbox-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "c");
    }
    void TearDown() override {
        std::error_code ignored;
        if (!HasFailure()) fs::remove_all(dir_, ignored);
    }

    // Runs DOC.COM in DOSBox with the keys of `script` and gives back the
    // dumped screens in order. False when DOSBox cannot run here.
    bool run(const std::vector<uint8_t>& program, const Script& script,
             std::vector<ScreenState>& dumps, const std::string& before = "") {
        write_file(dir_ / "c" / "DOC.COM", program);
        std::vector<uint8_t> keys = read_file(SELFDOC_KEY_FEEDER);
        for (const uint16_t word : key_words(script)) {
            keys.push_back(static_cast<uint8_t>(word));
            keys.push_back(static_cast<uint8_t>(word >> 8));
        }
        keys.insert(keys.end(), {0, 0});
        write_file(dir_ / "c" / "KEYS.COM", keys);
        std::ofstream(dir_ / "dosbox.conf")
            << "[sdl]\nfullscreen=false\n[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n"
               "[midi]\nmpu401=none\nmididevice=none\n[autoexec]\n"
               "mount c \"" << (dir_ / "c").string() << "\"\nc:\n" << before << "KEYS.COM\nDOC.COM\n"
               "if errorlevel 1 goto failed\necho ok> RC.TXT\n:failed\nexit\n";

        const std::string command =
            std::string(SELFDOC_RUN_DOSBOX) + " " + SELFDOC_DOSBOX + " " + dir_.string();
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return false;
        EXPECT_EQ(status, 0) << "DOSBox failed; its files are in " << dir_;

        for (int n = 0;; ++n) {
            char name[24];
            std::snprintf(name, sizeof name, "SCR%02d.BIN", n);
            const fs::path path = dir_ / "c" / name;
            if (!fs::exists(path)) break;
            const std::vector<uint8_t> dump = read_file(path);
            EXPECT_EQ(dump.size(), DUMP_SIZE) << name;
            if (dump.size() == DUMP_SIZE) dumps.push_back(dumped_screen(dump));
            fs::remove(path);
        }
        return true;
    }

    std::string text_of(const char* name) {
        const std::vector<uint8_t> bytes = read_file(dir_ / "c" / name);
        return {bytes.begin(), bytes.end()};
    }

    fs::path dir_;
};

TEST_F(DosBox, full_and_emptied_line_entries_leave_every_row_as_the_native_core_draws_it) {
    const std::string document = hundred_lines();
    const std::vector<uint8_t> program = make_program(document);
    const Script script = line_entry_script();
    std::vector<ScreenState> dumps;
    if (!run(program, script, dumps)) GTEST_SKIP() << "DOSBox cannot run headless here";

    // A dump at every step, and one at every Enter.
    std::vector<ScreenState> at_steps, at_enters;
    size_t next = 0;
    for (const ScriptStep& step : script) {
        if (next < dumps.size()) at_steps.push_back(dumps[next++]);
        if (step.is_line && next < dumps.size()) at_enters.push_back(dumps[next++]);
    }
    ASSERT_EQ(next, dumps.size());
    ASSERT_EQ(at_steps.size(), script.size()) << "the program stopped waiting for keys";

    NativeRun native = run_native(program, script);
    native.screens.pop_back();  // the screen after the last key is not dumped
    expect_same_screens(at_steps, native.screens, script);

    // The fifth digit and the thirteenth character were not taken: the entry
    // ends at column 78 and 43, row 24 holds nothing else new, and nothing
    // scrolled. The entry that Esc emptied shows as it began.
    ASSERT_EQ(at_enters.size(), 6u);
    expect_entry_shown(at_steps[1], at_enters[0], 75, "0050");
    expect_entry_shown(at_steps[3], at_enters[1], 32, "ABCDEFGH.TXT");
    expect_entry_shown(at_steps[11], at_enters[5], 32, "");

    EXPECT_EQ(text_of("ABCDEFGH.TXT"), document);
    EXPECT_EQ(text_of("OUT.TXT"), document);
    EXPECT_TRUE(fs::exists(dir_ / "c" / "RC.TXT")) << "the program did not end with return code 0";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "c")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ABCDEFGH.TXT", "DOC.COM", "KEYS.COM", "OUT.TXT",
                                               "RC.TXT"}));
}

// With code page 866 loaded by DOSBox's keyb, a Russian document shows as the
// core draws it, and a document of 437 says on its status row, until the
// first key, that DOS shows another code page.
TEST_F(DosBox, with_code_page_866_loaded_a_russian_document_shows_and_another_says_so) {
    const std::string russian = hundred_lines() + "\x8F\xE0\xA8\xA2\xA5\xE2\r\n";
    const Script script = {key(scan::DOWN), key(scan::ESC)};
    struct Case {
        uint16_t code_page;
        const char* note;
    } cases[] = {{866, ""},
                 {437, " This document is in code page 437; DOS shows code page 866."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code_page);
        ImageOptions options;
        options.code_page = c.code_page;
        const std::vector<uint8_t> program = make_program(russian, options);
        std::vector<ScreenState> dumps;
        if (!run(program, script, dumps, "keyb ru 866\n"))
            GTEST_SKIP() << "DOSBox cannot run headless here";
        ASSERT_EQ(dumps.size(), script.size());
        NativeRun native = run_native(program, script);
        native.screens.pop_back();  // the screen after the last key is not dumped
        if (*c.note != 0) {
            std::string row = c.note;
            row.resize(80, ' ');
            for (int column = 0; column < 80; ++column)
                native.screens[0].cells[24 * 80 + column] = {static_cast<uint8_t>(row[column]), 0xA0};
        }
        expect_same_screens(dumps, native.screens, script);
        fs::remove(dir_ / "c" / "RC.TXT");
    }
}

TEST_F(DosBox, find_shows_every_screen_as_the_native_core_draws_it) {
    const std::vector<uint8_t> program = make_program(hundred_lines());
    const Script script = find_script();
    std::vector<ScreenState> dumps;
    if (!run(program, script, dumps)) GTEST_SKIP() << "DOSBox cannot run headless here";

    std::vector<ScreenState> at_steps;
    size_t next = 0;
    for (const ScriptStep& step : script) {
        if (next < dumps.size()) at_steps.push_back(dumps[next++]);
        if (step.is_line && next < dumps.size()) ++next;  // the dump at Enter
    }
    ASSERT_EQ(at_steps.size(), script.size()) << "the program stopped waiting for keys";
    NativeRun native = run_native(program, script);
    native.screens.pop_back();  // the screen after the last key is not dumped
    expect_same_screens(at_steps, native.screens, script);
    EXPECT_TRUE(fs::exists(dir_ / "c" / "RC.TXT")) << "q did not end the program with 0";
}

}  // namespace
}  // namespace selfdoc::testing
