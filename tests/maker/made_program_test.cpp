// The selfdoc tool as a user runs it: made program files, byte for byte,
// and every way a make can be refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "image/document_image.h"
#include "platform/program_file.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::directory_entries;
using testing::file_exists;
using testing::file_mode;
using testing::read_file;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::selfdoc;
using testing::text_of_document_size;
using testing::write_file;

// The image of a program file, found through its trailer.
Bytes image_of(const Bytes& program) {
    ImageLocation where{};
    if (program.size() < TRAILER_SIZE ||
        !read_trailer(program.data() + program.size() - TRAILER_SIZE, program.size(), where))
        return {};
    return Bytes(program.begin() + static_cast<long>(where.offset),
                 program.begin() + static_cast<long>(where.offset + where.length));
}

std::string text_at(const Bytes& image, size_t offset, size_t length) {
    return std::string(image.begin() + static_cast<long>(offset),
                       image.begin() + static_cast<long>(offset + length));
}

class MadeProgram : public ::testing::Test {
protected:
    ScratchDirectory dir;

    RunResult make(const std::string& text, std::vector<std::string> options = {},
                   const std::string& output = "DOC.COM") {
        write_file(dir / "in.txt", bytes_of(text));
        std::vector<std::string> args = {"make", "in.txt", "-o", output};
        args.insert(args.end(), options.begin(), options.end());
        return selfdoc(args, dir.path());
    }
};

TEST_F(MadeProgram, is_the_viewer_then_the_image_as_delivered_then_the_trailer) {
    const RunResult made = make("Hello\nworld\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const Bytes program = read_file(dir / "DOC.COM");
    const Bytes viewer = read_file(SELFDOC_VIEWER_BYTES);
    ASSERT_GT(program.size(), viewer.size());
    EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), program.begin()));

    const Bytes image = image_of(program);
    ASSERT_EQ(image.size(), 0x7AFu + 14 + 1);
    EXPECT_EQ(program.size(), viewer.size() + image.size() + TRAILER_SIZE);
    const uint8_t* trailer = program.data() + program.size() - TRAILER_SIZE;
    EXPECT_EQ(std::string(trailer, trailer + 8), std::string("SDOCIMG\x01", 8));

    const struct {
        size_t offset;
        uint8_t value;
    } bytes[] = {
        {0x000, 0xE9}, {0x001, 0xDA}, {0x002, 0x01},  // jump to 1DDh
        {0x003, 0x30},                                // doc_color
        {0x004, 0x00},                                // printer_number
        {0x005, 0x1F},                                // bar_color
        {0x006, 0xA0},                                // prompt_color
        {0x008, 0x00},                                // printer_direction
        {0x05D + 67, 0x0D},                           // credit_line's CR
        {0x0A1 + 80, 0x0D},                           // status_line's CR
        {0x0F2 + 31, 0x0D},                           // print_prompt's CR
        {0x112 + 31, 0x0D},                           // write_prompt's CR
        {0x132 + 80, 0x0D},                           // blank_credit_line's CR
        {0x1C4, 0xC5}, {0x1C5, 0x09},                 // doc_start_complement 09C5h
        {0x1CC, 0x00},                                // no_credit_flag
    };
    for (const auto& b : bytes)
        EXPECT_EQ(image[b.offset], b.value) << "at " << std::hex << b.offset;

    EXPECT_EQ(text_at(image, 0x0A1, 80),
              "<Esc> (W)rite (G)o (C)olor/(S) (P)rint, Home-End-ArUp-ArDn-PgUp-PgDn,  Ln =     ");
    EXPECT_EQ(text_at(image, 0x0F2, 31), " Is Line Printer READY [y/n] ->");
    EXPECT_EQ(text_at(image, 0x112, 31), " Enter filename to save as   ->");
    EXPECT_EQ(text_at(image, 0x132, 80), std::string(80, ' '));
    EXPECT_EQ(text_at(image, 0x197, 12), std::string("DOC.COM\0\0\0\0\0", 12));
    EXPECT_EQ(text_at(image, 0x1A3, 20), "0123456789ABCDEF.COM");
    EXPECT_EQ(text_at(image, 0x7AF, 15), "Hello\r\nworld\r\n\x1a");
    EXPECT_EQ(0x1274 - 0x09C5, 0x100 + 0x7AF);  // doc_start lands on 7AFh
}

TEST_F(MadeProgram, options_set_their_bytes_of_the_image) {
    const struct {
        std::vector<std::string> options;
        std::string output;
        size_t offset;
        std::string expected;
    } cases[] = {
        {{"--color", "1f"}, "a.com", 0x003, "\x1f"},
        {{"--color=7"}, "a.com", 0x003, "\x07"},
        {{"--no-credit"}, "a.com", 0x1CC, "\x01"},
        {{"--name", "GUIDE.TXT"}, "a.com", 0x197, std::string("GUIDE.TXT\0\0\0", 12)},
        {{}, "twelve.chars", 0x197, "twelve.chars"},
        {{}, "thirteen.char", 0x197, std::string("1.COM\0\0\0\0\0\0\0", 12)},
    };
    for (const auto& c : cases) {
        const RunResult made = make("x\n", c.options, c.output);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const Bytes image = image_of(read_file(dir / c.output));
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(text_at(image, c.offset, c.expected.size()), c.expected) << c.output;
    }
}

TEST_F(MadeProgram, is_written_with_the_executable_bit_and_nothing_beside_it) {
    const mode_t old_mask = umask(027);
    const RunResult made = make("x\n");
    umask(old_mask);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(file_mode(dir / "DOC.COM"), 0750u);
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);  // in.txt and DOC.COM
}

struct RoundTrip {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    std::string document;
};

class MakeThenText : public MadeProgram, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(MakeThenText, gives_back_the_normalised_input) {
    const RoundTrip& c = GetParam();
    const RunResult made = make(c.input, c.options);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const RunResult text = selfdoc({"text", "DOC.COM"}, dir.path());
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, c.document);
    EXPECT_EQ(text.err, "");
}

const std::string LONG = std::string(60, 'a') + " " + std::string(30, 'b');

INSTANTIATE_TEST_SUITE_P(
    Table, MakeThenText,
    ::testing::Values(
        RoundTrip{"lf", "one\ntwo\n", {}, "one\r\ntwo\r\n"},
        RoundTrip{"cr_lf", "one\r\ntwo\r\n", {}, "one\r\ntwo\r\n"},
        RoundTrip{"cr", "one\rtwo\r", {}, "one\r\ntwo\r\n"},
        RoundTrip{"no_final_newline", "one\ntwo", {}, "one\r\ntwo\r\n"},
        RoundTrip{"tabs", "a\tb\n", {}, "a       b\r\n"},
        RoundTrip{"tab_size", "a\tb\n", {"--tab-size", "2"}, "a b\r\n"},
        RoundTrip{"box_drawing_and_accents",
                  "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 na\xC3\xAFve \xC3\x85ngstr\xC3\xB6m\n", {},
                  "\xC9\xCD\xBB na\x8Bve \x8Fngstr\x94m\r\n"},
        RoundTrip{"cp437_input", "\xC9\xCD\xBB\n", {"--input-encoding", "cp437"},
                  "\xC9\xCD\xBB\r\n"},
        RoundTrip{"replace", "\xE2\x82\xAC 5\n", {"--replace"}, "? 5\r\n"},
        RoundTrip{"long_line", LONG + "\n", {},
                  std::string(60, 'a') + "\r\n" + std::string(30, 'b') + "\r\n"},
        RoundTrip{"empty", "", {}, ""}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

struct BadMake {
    const char* name;
    std::string input;
    std::vector<std::string> arguments;  // after "make"; in.txt is the input
    int exit_code;
    std::string message;  // the whole first line of standard error
};

class BadInput : public MadeProgram, public ::testing::WithParamInterface<BadMake> {};

TEST_P(BadInput, gives_its_message_and_writes_nothing) {
    const BadMake& c = GetParam();
    write_file(dir / "in.txt", bytes_of(c.input));
    write_file(dir / "old.com", bytes_of("old"), 0755);
    std::vector<std::string> args = {"make"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    const RunResult made = selfdoc(args, dir.path());
    EXPECT_EQ(made.exit_code, c.exit_code);
    EXPECT_EQ(made.err.substr(0, made.err.find('\n')), c.message);
    EXPECT_EQ(made.out, "");
    EXPECT_FALSE(file_exists(dir / "out.com"));
    EXPECT_EQ(read_file(dir / "old.com"), bytes_of("old"));
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        BadMake{"end_mark_inside", "one\ntw\x1ao\n", {"in.txt", "-o", "out.com"}, 1,
                "selfdoc: in.txt:2:3: the byte 1Ah would end the document here"},
        BadMake{"no_glyph", "\xE2\x82\xAC\n", {"in.txt", "-o", "out.com"}, 1,
                "selfdoc: in.txt:1:1: U+20AC has no glyph in code page 437 (--replace puts ? "
                "in its place)"},
        BadMake{"invalid_utf8", "ok\nab\xFF\n", {"in.txt", "-o", "out.com"}, 1,
                "selfdoc: in.txt:2:3: invalid UTF-8 (--input-encoding cp437 reads code page "
                "437 text)"},
        BadMake{"long_line_no_wrap", std::string(81, 'x'), {"in.txt", "--no-wrap", "-o", "out.com"},
                1,
                "selfdoc: in.txt:1: the line has 81 characters, more than the 80 of a row "
                "(without --no-wrap it is wrapped)"},
        BadMake{"bad_file_replaces_nothing", "\x1a\x1a", {"in.txt", "-o", "old.com"}, 1,
                "selfdoc: in.txt:1:1: the byte 1Ah would end the document here"},
        BadMake{"missing_input", "", {"nothere.txt", "-o", "out.com"}, 1,
                "selfdoc: cannot read nothere.txt: No such file or directory"},
        BadMake{"output_in_missing_directory", "x", {"in.txt", "-o", "no/out.com"}, 1,
                "selfdoc: cannot write no/out.com: no such directory"},
        BadMake{"output_is_a_directory", "x", {"in.txt", "-o", "."}, 1,
                "selfdoc: cannot write .: not a valid file name"},
        BadMake{"no_output", "x", {"in.txt"}, 2, "selfdoc: make needs -o OUTPUT"},
        BadMake{"no_input", "x", {"-o", "out.com"}, 2, "selfdoc: make needs an INPUT file"},
        BadMake{"two_inputs", "x", {"in.txt", "in.txt", "-o", "out.com"}, 2,
                "selfdoc: make takes one INPUT, not 'in.txt' as well"},
        BadMake{"unknown_option", "x", {"in.txt", "-o", "out.com", "--colour", "1F"}, 2,
                "selfdoc: unknown option '--colour'"},
        BadMake{"bad_encoding", "x", {"in.txt", "-o", "out.com", "--input-encoding", "latin1"}, 2,
                "selfdoc: unknown input encoding 'latin1' (utf-8 or cp437)"},
        BadMake{"bad_color", "x", {"in.txt", "-o", "out.com", "--color", "1G"}, 2,
                "selfdoc: --color takes a colour byte in hexadecimal, such as 1F"},
        BadMake{"color_too_long", "x", {"in.txt", "-o", "out.com", "--color", "100"}, 2,
                "selfdoc: --color takes a colour byte in hexadecimal, such as 1F"},
        BadMake{"bad_tab_size", "x", {"in.txt", "-o", "out.com", "--tab-size", "-1"}, 2,
                "selfdoc: --tab-size takes a number from 0 to 80"},
        BadMake{"name_too_long", "x", {"in.txt", "-o", "out.com", "--name", "THIRTEEN.CHAR"}, 2,
                "selfdoc: --name takes a name of 1 to 12 characters"},
        BadMake{"option_without_value", "x", {"in.txt", "-o"}, 2, "selfdoc: -o needs a file name"}),
    [](const ::testing::TestParamInfo<BadMake>& info) { return std::string(info.param.name); });

TEST_F(MadeProgram, the_largest_document_fits_and_one_byte_more_is_refused) {
    ASSERT_EQ(MAX_DOCUMENT_LENGTH, 62288u);
    const RunResult largest = make(text_of_document_size(MAX_DOCUMENT_LENGTH));
    ASSERT_EQ(largest.exit_code, 0) << largest.err;
    const RunResult text = selfdoc({"text", "DOC.COM"}, dir.path());
    EXPECT_EQ(text.out.size(), MAX_DOCUMENT_LENGTH);
    EXPECT_EQ(image_of(read_file(dir / "DOC.COM")).size(), 0x10000u - 0x100 - 0x400);

    const RunResult one_more = make(text_of_document_size(MAX_DOCUMENT_LENGTH + 1), {}, "BIG.COM");
    EXPECT_EQ(one_more.exit_code, 1);
    EXPECT_EQ(one_more.err,
              "selfdoc: in.txt: the document is 62289 bytes, more than the 62288 bytes that fit\n");
    EXPECT_FALSE(file_exists(dir / "BIG.COM"));
}

TEST_F(MadeProgram, standard_input_can_be_the_text) {
    const RunResult made =
        selfdoc({"make", "-", "-o", "DOC.COM"}, dir.path(), bytes_of("from a pipe"));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(selfdoc({"text", "DOC.COM"}, dir.path()).out, "from a pipe\r\n");
}

TEST_F(MadeProgram, text_reads_a_bare_image_too) {
    ASSERT_EQ(make("bare\n").exit_code, 0);
    write_file(dir / "bare.img", image_of(read_file(dir / "DOC.COM")));
    const RunResult text = selfdoc({"text", "bare.img"}, dir.path());
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, "bare\r\n");
}

TEST_F(MadeProgram, a_cut_off_program_file_says_so_in_one_line_and_exits_1) {
    ASSERT_EQ(make("some text\n").exit_code, 0);
    Bytes program = read_file(dir / "DOC.COM");
    program.resize(program.size() - 100);
    write_file(dir / "CUT.COM", program, 0755);

    const RunResult run = testing::run({dir / "CUT.COM"}, dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;

    for (const char* command : {"text", "view"}) {
        const RunResult text = selfdoc({command, "CUT.COM"}, dir.path());
        EXPECT_EQ(text.exit_code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "selfdoc: CUT.COM: the document image is missing or cut off\n");
    }
}

TEST_F(MadeProgram, a_damaged_image_or_a_missing_file_is_named) {
    write_file(dir / "junk.img", bytes_of("not an image"));
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"junk.img", "selfdoc: junk.img: the image ends inside its settings\n"},
        {"gone.com", "selfdoc: cannot read gone.com: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const RunResult text = selfdoc({"text", c.file}, dir.path());
        EXPECT_EQ(text.exit_code, 1);
        EXPECT_EQ(text.err, c.message);
    }
}

TEST(Tool, the_guide_makes_without_wrapping) {
    ScratchDirectory dir;
    const RunResult made = selfdoc({"make", SELFDOC_GUIDE, "--no-wrap", "-o", dir / "guide"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
}

TEST(Tool, help_and_version_go_to_standard_output) {
    const RunResult help = selfdoc({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: selfdoc make INPUT -o OUTPUT", 0), 0u);
    for (const char* option : {"--input-encoding", "--replace", "--tab-size", "--no-wrap",
                               "--color", "--no-credit", "--name", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(selfdoc({"make", "--help"}).out, help.out);

    const RunResult version = selfdoc({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("selfdoc ", 0), 0u);
}

TEST(Tool, a_wrong_command_line_is_a_usage_error) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"build", "x"}, {"text"}, {"view", "a", "b"}}) {
        const RunResult result = selfdoc(args);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.err.find("Try 'selfdoc --help'"), std::string::npos);
    }
}

}  // namespace
}  // namespace selfdoc
