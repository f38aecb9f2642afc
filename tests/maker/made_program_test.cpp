// The selfdoc tool as a user runs it: made program files, byte for byte,
// and every way a make can be refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "image/document_image.h"
#include "platform/dos/dos_program.h"
#include "platform/program_file.h"
#include "support/code_page_samples.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::CODE_PAGE_SAMPLES;
using testing::CodePageSample;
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
    // The size is tested before the trailer's address is computed, because a file shorter than
    // TRAILER_SIZE would put that address before its first byte. Either failure returns an empty
    // image, so a caller must check that it got one before it reads at an offset.
    ImageLocation where{};
    if (program.size() < TRAILER_SIZE ||
        !read_trailer(program.data() + program.size() - TRAILER_SIZE, program.size(), where))
        return {};
    // The offset counts from the start of the whole program file, not from the trailer. Iterator
    // arithmetic is signed, hence the casts.
    return Bytes(program.begin() + static_cast<long>(where.offset),
                 program.begin() + static_cast<long>(where.offset + where.length));
}

// Copies raw bytes, NULs included, so that a padded field compares over its whole width. There is
// no bounds check: offset + length must lie within the image, so tests check the size of the
// image, or that there is one, first.
std::string text_at(const Bytes& image, size_t offset, size_t length) {
    return std::string(image.begin() + static_cast<long>(offset),
                       image.begin() + static_cast<long>(offset + length));
}

// Gives each test a scratch directory of its own. The tool runs inside it, so tests use short
// relative names and the expected messages can quote them exactly.
class MadeProgram : public ::testing::Test {
protected:
    ScratchDirectory dir;

    // Writes the text to in.txt, replacing what an earlier call left there, and runs the tool on
    // it. Exit code, output and messages come back unchecked, so the same helper serves for makes
    // that must succeed and for those that must fail. With "-" as output the program's bytes
    // arrive in the result's `out`.
    RunResult make(const std::string& text, std::vector<std::string> options = {},
                   const std::string& output = "DOC.RUN") {
        write_file(dir / "in.txt", bytes_of(text));
        std::vector<std::string> args = {"make", "in.txt", "-o", output};
        args.insert(args.end(), options.begin(), options.end());
        return selfdoc(args, dir.path());
    }
};

// Pins the layout of a made file from front to back. The viewer is compared with its own file of
// bytes, and the image is located through the trailer, so a wrong offset in the trailer shows up
// as wrong fields of the image.
TEST_F(MadeProgram, is_the_viewer_then_the_image_as_delivered_then_the_trailer) {
    const RunResult made = make("Hello\nworld\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err, "");
    const Bytes program = read_file(dir / "DOC.RUN");
    const Bytes viewer = read_file(SELFDOC_VIEWER_BYTES);
    ASSERT_GT(program.size(), viewer.size());
    EXPECT_TRUE(std::equal(viewer.begin(), viewer.end(), program.begin()));

    const Bytes image = image_of(program);
    // The document starts at 7AFh (1967). "Hello" and "world" with a CR LF each take 14 bytes and
    // the end mark 1Ah one more, so the image has 1982 bytes. The assertion also guards the reads
    // by offset below, which index the image without a check.
    ASSERT_EQ(image.size(), 0x7AFu + 14 + 1);
    EXPECT_EQ(program.size(), viewer.size() + image.size() + TRAILER_SIZE);
    const uint8_t* trailer = program.data() + program.size() - TRAILER_SIZE;
    // The length 8 is given on both sides, so the comparison covers the seven letters and the byte
    // 01h after them.
    EXPECT_EQ(std::string(trailer, trailer + 8), std::string("SDOCIMG\x01", 8));

    // Single bytes whose place matters. The jump E9h takes a little-endian distance from the
    // instruction after it: 3 + 01DAh = 1DDh. Each CR ends a fixed-width line just before the next
    // field: the status line at 0A1h has 80 characters, its CR is at 0F1h, and the print prompt
    // begins at 0F2h. Widening one of these texts would therefore move everything behind it.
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

    // The expected text must be exactly 80 characters, trailing spaces included, since the byte
    // after it was just checked to be the CR.
    EXPECT_EQ(text_at(image, 0x0A1, 80),
              "<Esc> (W)rite (G)o (C)olor/(S) (P)rint, Home-End-ArUp-ArDn-PgUp-PgDn,  Ln =     ");
    EXPECT_EQ(text_at(image, 0x0F2, 31), " Is Line Printer READY [y/n] ->");
    EXPECT_EQ(text_at(image, 0x112, 31), " Enter filename to save as   ->");
    EXPECT_EQ(text_at(image, 0x132, 80), std::string(80, ' '));
    // The name field is 12 bytes, filled up with NULs: "DOC.RUN" takes 7 and 5 follow. The length
    // is passed to std::string because a literal alone would stop at the first NUL. The next field
    // starts right behind, at 197h + 12 = 1A3h.
    EXPECT_EQ(text_at(image, 0x197, 12), std::string("DOC.RUN\0\0\0\0\0", 12));
    EXPECT_EQ(text_at(image, 0x1A3, 20), "0123456789ABCDEF.COM");
    EXPECT_EQ(text_at(image, 0x7AF, 15), "Hello\r\nworld\r\n\x1a");
    // Both sides are constants, so this checks the arithmetic behind the two bytes at 1C4h: 1274h
    // - 09C5h = 8AFh, which is 7AFh plus the 100h at which DOS loads a .COM program. If the
    // document's offset changes, the stored complement has to change with it.
    EXPECT_EQ(0x1274 - 0x09C5, 0x100 + 0x7AF);  // doc_start lands on 7AFh
}

// Covers both ways to give a value, `--color 1f` and `--color=7`, with one or two hexadecimal
// digits. It also covers the name taken from the output file: 12 characters fill the field with no
// NUL left, while 13 do not fit and 1.COM is stored instead of refusing the make. With --dos a
// name that is too long is refused, as the table of bad makes shows.
TEST_F(MadeProgram, options_set_their_bytes_of_the_image) {
    const struct {
        std::vector<std::string> options;
        std::string output;
        size_t offset;
        std::string expected;
    } cases[] = {
        {{"--color", "1f"}, "a.run", 0x003, "\x1f"},
        {{"--color=7"}, "a.run", 0x003, "\x07"},
        {{"--no-credit"}, "a.run", 0x1CC, "\x01"},
        {{"--name", "GUIDE.TXT"}, "a.run", 0x197, std::string("GUIDE.TXT\0\0\0", 12)},
        {{}, "twelve.chars", 0x197, "twelve.chars"},
        {{}, "thirteen.char", 0x197, std::string("1.COM\0\0\0\0\0\0\0", 12)},
    };
    // The length compared is that of the expected text, so cases of one byte and of a whole
    // 12-byte field share one check.
    for (const auto& c : cases) {
        const RunResult made = make("x\n", c.options, c.output);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const Bytes image = image_of(read_file(dir / c.output));
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(text_at(image, c.offset, c.expected.size()), c.expected) << c.output;
    }
}

TEST_F(MadeProgram, is_written_with_the_executable_bit_and_nothing_beside_it) {
    // The tool inherits this mask, which takes write from the group and everything from others:
    // 0777 without 027 is 0750. The old mask is put back before the first assertion, because a
    // failing ASSERT returns from the test and would leave the mask changed for the tests after
    // it.
    const mode_t old_mask = umask(027);
    const RunResult made = make("x\n");
    umask(old_mask);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(file_mode(dir / "DOC.RUN"), 0750u);
    // A temporary file left behind would be a third entry.
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);  // in.txt and DOC.RUN
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits and underscores.
struct RoundTrip {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    // What `text --raw` must print: code page bytes with CR LF line ends and without the closing
    // 1Ah.
    std::string document;
};

// MadeProgram already derives from ::testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class MakeThenText : public MadeProgram, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(MakeThenText, gives_back_the_normalised_input) {
    const RoundTrip& c = GetParam();
    const RunResult made = make(c.input, c.options);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const RunResult text = selfdoc({"text", "--raw", "DOC.RUN"}, dir.path());
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, c.document);
    EXPECT_EQ(text.err, "");
}

// 60 + 1 + 30 = 91 characters, more than the 80 of a row, with one space to break at. That space
// is dropped, which leaves lines of 60 and 30.
const std::string LONG = std::string(60, 'a') + " " + std::string(30, 'b');

// LF, CR LF and a lone CR all become CR LF, and a last line without an end is given one, but empty
// input stays empty. Tabs go to the next stop: after one "a" that is 7 spaces at the usual size 8
// and 1 space at size 2. Input declared as cp437 keeps its bytes, while UTF-8 input has each
// character turned into its glyph's byte.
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
    // 1 where the text or a file is at fault, 2 where the command line is.
    int exit_code;
    std::string message;  // the whole first line of standard error
};

class BadInput : public MadeProgram, public ::testing::WithParamInterface<BadMake> {};

// Every row runs beside an old.run that is there from the start. It must keep its content even
// when it is the output named, and the directory must still hold just in.txt and old.run, so
// neither a partial output nor a temporary file may remain.
TEST_P(BadInput, gives_its_message_and_writes_nothing) {
    const BadMake& c = GetParam();
    write_file(dir / "in.txt", bytes_of(c.input));
    write_file(dir / "old.run", bytes_of("old"), 0755);
    std::vector<std::string> args = {"make"};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    const RunResult made = selfdoc(args, dir.path());
    EXPECT_EQ(made.exit_code, c.exit_code);
    // Some refusals write more lines after the first, so the comparison stops at the first
    // newline. Without a newline, find gives npos and substr takes the whole message.
    EXPECT_EQ(made.err.substr(0, made.err.find('\n')), c.message);
    EXPECT_EQ(made.out, "");
    EXPECT_FALSE(file_exists(dir / "out.run"));
    EXPECT_EQ(read_file(dir / "old.run"), bytes_of("old"));
    EXPECT_EQ(directory_entries(dir.path()).size(), 2u);
}

// Places are line and column, both from 1, with the column in characters: in "Ж λ" the λ begins at
// byte 4 but is reported at column 3. A 1Ah is refused when text follows it; the row that must
// spare old.run has two of them, so the first is inside the text. The same λ is reported against
// page 866, the page chosen for the text, not against 437.
INSTANTIATE_TEST_SUITE_P(
    Table, BadInput,
    ::testing::Values(
        BadMake{"end_mark_inside", "one\ntw\x1ao\n", {"in.txt", "-o", "out.run"}, 1,
                "selfdoc: in.txt:2:3: the byte 1Ah would end the document here"},
        BadMake{"no_glyph", "\xE2\x82\xAC\n", {"in.txt", "-o", "out.run"}, 1,
                "selfdoc: in.txt:1:1: U+20AC \xE2\x82\xAC has no glyph in code page 437 "
                "(--replace puts ? in its place)"},
        BadMake{"invalid_utf8", "ok\nab\xFF\n", {"in.txt", "-o", "out.run"}, 1,
                "selfdoc: in.txt:2:3: not UTF-8: give its encoding with --input-encoding NAME, "
                "likely latin-1, windows-1252, iso-8859-2 or windows-1251 (--input-encoding "
                "help lists them all)"},
        BadMake{"note_would_end_a_line", "a \xE2\x99\xAA b\n", {"in.txt", "-o", "out.run"}, 1,
                "selfdoc: in.txt:1:3: U+266A \xE2\x99\xAA would end a line: its code page 437 "
                "byte 0Dh is a carriage return (--replace stores \xE2\x99\xAB instead)"},
        BadMake{"long_line_no_wrap", std::string(81, 'x'), {"in.txt", "--no-wrap", "-o", "out.run"},
                1,
                "selfdoc: in.txt:1: the line has 81 characters, more than the 80 of a row "
                "(without --no-wrap it is wrapped)"},
        BadMake{"bad_file_replaces_nothing", "\x1a\x1a", {"in.txt", "-o", "old.run"}, 1,
                "selfdoc: in.txt:1:1: the byte 1Ah would end the document here"},
        BadMake{"missing_input", "", {"nothere.txt", "-o", "out.run"}, 1,
                "selfdoc: cannot read nothere.txt: No such file or directory"},
        BadMake{"output_in_missing_directory", "x", {"in.txt", "-o", "no/out.run"}, 1,
                "selfdoc: cannot write no/out.run: no such directory"},
        BadMake{"output_is_a_directory", "x", {"in.txt", "-o", "."}, 1,
                "selfdoc: cannot write .: it is a directory"},
        BadMake{"output_is_a_device", "x", {"in.txt", "-o", "/dev/null"}, 1,
                "selfdoc: cannot write /dev/null: it is not a regular file (a device, a pipe or "
                "the like)"},
        BadMake{"output_is_the_input", "x", {"in.txt", "-o", "in.txt"}, 1,
                "selfdoc: cannot write in.txt: it is the input file in.txt"},
        BadMake{"output_is_the_input_by_another_name", "x", {"./in.txt", "-o", "in.txt"}, 1,
                "selfdoc: cannot write in.txt: it is the input file ./in.txt"},
        BadMake{"dos_name_too_long", "x", {"in.txt", "--dos", "-o", "LONGER-NAME.COM"}, 2,
                "selfdoc: the DOS program's own name 'LONGER-NAME.COM' has more than 12 "
                "characters; give it with --name NAME"},
        BadMake{"no_output", "x", {"in.txt"}, 2, "selfdoc: make needs -o OUTPUT"},
        BadMake{"no_input", "x", {"-o", "out.run"}, 2, "selfdoc: make needs an INPUT file"},
        BadMake{"two_inputs", "x", {"in.txt", "in.txt", "-o", "out.run"}, 2,
                "selfdoc: make takes one INPUT, not 'in.txt' as well"},
        BadMake{"unknown_option", "x", {"in.txt", "-o", "out.run", "--colour", "1F"}, 2,
                "selfdoc: unknown option '--colour'"},
        BadMake{"bad_encoding", "x", {"in.txt", "-o", "out.run", "--input-encoding", "koi9"}, 2,
                "selfdoc: unknown input encoding 'koi9' (--input-encoding help lists them)"},
        BadMake{"unknown_code_page", "x", {"in.txt", "-o", "out.run", "--code-page", "1251"}, 2,
                "selfdoc: unknown code page '1251' (437, 850, 852, 855, 860, 863, 865, 866, "
                "869)"},
        BadMake{"no_code_page_holds_it", "\xD0\x96 \xCE\xBB\n", {"in.txt", "-o", "out.run"}, 1,
                "selfdoc: in.txt:1:3: U+03BB \xCE\xBB has no glyph in code page 866 (--replace "
                "puts ? in its place)"},
        BadMake{"given_code_page_lacks_it", "\xD0\x96\n",
                {"in.txt", "-o", "out.run", "--code-page", "850"}, 1,
                "selfdoc: in.txt:1:1: U+0416 \xD0\x96 has no glyph in code page 850 (--replace "
                "puts ? in its place)"},
        BadMake{"bad_color", "x", {"in.txt", "-o", "out.run", "--color", "1G"}, 2,
                "selfdoc: --color takes a colour byte in hexadecimal, such as 1F"},
        BadMake{"color_too_long", "x", {"in.txt", "-o", "out.run", "--color", "100"}, 2,
                "selfdoc: --color takes a colour byte in hexadecimal, such as 1F"},
        BadMake{"bad_tab_size", "x", {"in.txt", "-o", "out.run", "--tab-size", "-1"}, 2,
                "selfdoc: --tab-size takes a number from 0 to 80"},
        BadMake{"name_too_long", "x", {"in.txt", "-o", "out.run", "--name", "THIRTEEN.CHAR"}, 2,
                "selfdoc: --name takes a name of 1 to 12 characters"},
        BadMake{"option_without_value", "x", {"in.txt", "-o"}, 2, "selfdoc: -o needs a file name"}),
    [](const ::testing::TestParamInfo<BadMake>& info) { return std::string(info.param.name); });

// 99,999 lines of 80 characters, the most bytes too, and one line more.
TEST_F(MadeProgram, the_largest_document_fits_and_one_line_more_is_refused) {
    // The figures and messages below are written out as numbers, so this fails first, and plainly,
    // if the limit is changed.
    ASSERT_EQ(MAX_DOCUMENT_LINES, 99999u);
    const std::string row = std::string(80, 'x') + "\n";
    std::string largest;
    // Each row is 81 bytes of input but 82 in the document, where its LF becomes CR LF. That makes
    // 99,999 × 82 = 8,199,918 bytes, the most a document may have.
    for (uint32_t n = 0; n < MAX_DOCUMENT_LINES; ++n) largest += row;
    const RunResult made = make(largest);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const RunResult text = selfdoc({"text", "--raw", "DOC.RUN"}, dir.path());
    EXPECT_EQ(text.out.size(), 99999u * 82);
    EXPECT_EQ(image_of(read_file(dir / "DOC.RUN")).size(), 0x7AFu + 99999 * 82 + 1);

    const RunResult one_more = make(row + largest, {}, "BIG.RUN");
    EXPECT_EQ(one_more.exit_code, 1);
    EXPECT_EQ(one_more.err,
              "selfdoc: in.txt: the document is 100,000 lines, more than the 99,999 lines that "
              "the linux-x86_64 target holds\n");
    // Empty lines are 2 bytes each, 200,000 in all and far below the limit in bytes, so here it is
    // the count of lines alone that refuses the text.
    const RunResult lines_more = make(std::string(100000, '\n'), {}, "BIG.RUN");
    EXPECT_EQ(lines_more.exit_code, 1);
    EXPECT_EQ(lines_more.err,
              "selfdoc: in.txt: the document is 100,000 lines, more than the 99,999 lines that "
              "the linux-x86_64 target holds\n");
    EXPECT_FALSE(file_exists(dir / "BIG.RUN"));
}

TEST_F(MadeProgram, standard_input_can_be_the_text) {
    // The piped text has no newline at its end; make gives the last line one, which is why the
    // text read back has it.
    const RunResult made =
        selfdoc({"make", "-", "-o", "DOC.RUN"}, dir.path(), bytes_of("from a pipe"));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(selfdoc({"text", "DOC.RUN"}, dir.path()).out, "from a pipe\n");
}

// `text` takes an image with neither viewer nor trailer, here cut out of a made program.
TEST_F(MadeProgram, text_reads_a_bare_image_too) {
    ASSERT_EQ(make("bare\n").exit_code, 0);
    write_file(dir / "bare.img", image_of(read_file(dir / "DOC.RUN")));
    const RunResult text = selfdoc({"text", "bare.img"}, dir.path());
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out, "bare\n");
}

TEST_F(MadeProgram, a_cut_off_program_file_says_so_in_one_line_and_exits_1) {
    ASSERT_EQ(make("some text\n").exit_code, 0);
    Bytes program = read_file(dir / "DOC.RUN");
    // The image has 1967 + 11 + 1 = 1979 bytes, so taking 100 from the end damages the trailer but
    // cannot reach the viewer in front of the image. The file therefore still starts and has to
    // notice the damage itself.
    program.resize(program.size() - 100);
    write_file(dir / "CUT.RUN", program, 0755);

    const RunResult run = testing::run({dir / "CUT.RUN"}, dir.path());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    // Needed for the check below it: with an empty message, size() - 1 wraps round to npos, which
    // is also what find returns when there is no newline, and the two would compare equal. For a
    // message that is not empty, equality means that its one newline is its last character.
    EXPECT_NE(run.err, "");
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;

    for (const char* command : {"text", "view"}) {
        const RunResult text = selfdoc({command, "CUT.RUN"}, dir.path());
        EXPECT_EQ(text.exit_code, 1);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err, "selfdoc: CUT.RUN: the document image is missing or cut off\n");
    }
}

TEST_F(MadeProgram, a_damaged_image_or_a_missing_file_is_named) {
    write_file(dir / "junk.img", bytes_of("not an image"));
    const struct {
        const char* file;
        std::string message;
    } cases[] = {
        {"junk.img", "selfdoc: junk.img: not a selfdoc document (neither a program file that "
                     "selfdoc made nor a document image)\n"},
        {"gone.run", "selfdoc: cannot read gone.run: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        const RunResult text = selfdoc({"text", c.file}, dir.path());
        EXPECT_EQ(text.exit_code, 1);
        EXPECT_EQ(text.err, c.message);
    }
}

TEST(Tool, the_guide_makes_without_wrapping) {
    ScratchDirectory dir;
    // With --no-wrap a line of more than 80 characters is an error, so this fails as soon as the
    // guide gets one. No directory is passed to the tool here, so the output is named through the
    // scratch directory.
    const RunResult made = selfdoc({"make", SELFDOC_GUIDE, "--no-wrap", "-o", dir / "guide"});
    EXPECT_EQ(made.exit_code, 0) << made.err;
}

TEST(Tool, help_and_version_go_to_standard_output) {
    const RunResult help = selfdoc({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    // rfind with position 0 can match at the very start alone, which makes it a test for a prefix.
    // Other tests here use it the same way.
    EXPECT_EQ(help.out.rfind("Usage: selfdoc make INPUT -o OUTPUT", 0), 0u);
    for (const char* option : {"--input-encoding", "--replace", "--strict", "--tab-size",
                               "--no-wrap", "--color", "--no-credit", "--name", "--verbose",
                               "--raw", "symbolic link", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(selfdoc({"make", "--help"}).out, help.out);

    const RunResult version = selfdoc({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("selfdoc ", 0), 0u);
}

TEST(Tool, a_wrong_command_line_is_a_usage_error) {
    // No command, an unknown one, a missing file and one file too many. The first element is
    // written with its type because the type of the list is deduced from it; bare braces give
    // none.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"build", "x"}, {"text"}, {"view", "a", "b"}}) {
        const RunResult result = selfdoc(args);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_NE(result.err.find("Try 'selfdoc --help'"), std::string::npos);
    }
}

// `text` writes UTF-8 with LF line ends, and make gives the same program
// from it: every glyph comes back as its byte.
TEST_F(MadeProgram, text_writes_utf8_that_makes_the_same_program_again) {
    // The literals are split where a letter after a \x escape would be read as another hexadecimal
    // digit, as the b after \x01. The strings holding a NUL carry their length: 7 bytes go in, and
    // 11 come out because 01h and 7Fh each become a glyph of 3 bytes. A tab kept with size 0 is
    // the byte 09h, shown as a circle, and the circle is stored as 09h again.
    const struct {
        const char* name;
        std::string input;
        std::vector<std::string> options;
        std::string utf8;
    } cases[] = {
        {"glyphs_and_line_ends", "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\r\nsmile \xE2\x98\xBA\n", {},
         "caf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\nsmile \xE2\x98\xBA\n"},
        {"white_circle_stays_a_circle", "\xE2\x97\x8B item\n", {}, "\xE2\x97\x8B item\n"},
        {"kept_tab_shows_as_its_circle", "a\tb\n", {"--tab-size", "0"}, "a\xE2\x97\x8B" "b\n"},
        {"code_page_437_input", "\xB0\xB1\xB2\x07\n", {"--input-encoding", "cp437"},
         "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93\xE2\x80\xA2\n"},
        {"control_bytes_and_nul", std::string("a\x01" "b\x00" "c\x7F\n", 7), {},
         std::string("a\xE2\x98\xBA" "b\x00" "c\xE2\x8C\x82\n", 11)},
        {"no_break_space", "a\xC2\xA0" "b\n", {}, "a\xC2\xA0" "b\n"},
        {"russian_in_866", "Съешь же ещё этих булок\n", {}, "Съешь же ещё этих булок\n"},
        {"greek_in_869", "Καλημέρα κόσμε\n", {}, "Καλημέρα κόσμε\n"},
        {"czech_in_852", "Příliš žluťoučký kůň\n", {}, "Příliš žluťoučký kůň\n"},
        {"given_code_page", "caf\xC3\xA9\n", {"--code-page", "850"}, "caf\xC3\xA9\n"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(make(c.input, c.options).exit_code, 0) << c.name;
        const RunResult text = selfdoc({"text", "DOC.RUN"}, dir.path());
        EXPECT_EQ(text.exit_code, 0) << text.err;
        EXPECT_EQ(text.out, c.utf8) << c.name;
        // Read before the second make, which writes to the same DOC.RUN. The same output name also
        // keeps the name stored in the image equal, without which the two programs could not
        // match.
        const Bytes first = read_file(dir / "DOC.RUN");
        // A code page given is given again; bytes taken as they are are not.
        const bool given = !c.options.empty() && c.options[0] == "--code-page";
        // The other options are dropped because they described the first input: the text read back
        // is UTF-8 even where that input was cp437, and a kept tab is a circle by now.
        ASSERT_EQ(make(text.out, given ? c.options : std::vector<std::string>{}).exit_code, 0)
            << c.name;
        EXPECT_EQ(read_file(dir / "DOC.RUN"), first) << c.name;
    }
}

// Text as real documents have it: a manual page rendered as text, curly
// quotes, dashes, the ellipsis. Mapped by default and counted; refused
// with --strict.
TEST_F(MadeProgram, typography_takes_its_nearest_form_and_is_counted) {
    const std::string page =
        "LS(1)                       User Commands                      LS(1)\n"
        "       \xE2\x80\x90" "a, \xE2\x80\x90\xE2\x80\x90" "all\n"
        "              do not ignore entries starting with .\n"
        "       \xE2\x80\x9C" "quoted\xE2\x80\x9D \xE2\x80\x94 it\xE2\x80\x99s done\xE2\x80\xA6 "
        "\xC2\xA9 2026\n";
    const RunResult made = make(page);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err,
              "selfdoc: in.txt: 9 characters without a glyph of their own in code page 437 "
              "written in another form (--strict refuses them): U+2010 \xE2\x80\x90 \xE2\x86\x92 "
              "- (3), U+201C \xE2\x80\x9C \xE2\x86\x92 \", U+201D \xE2\x80\x9D \xE2\x86\x92 \", "
              "U+2014 \xE2\x80\x94 \xE2\x86\x92 --, U+2019 \xE2\x80\x99 \xE2\x86\x92 ', "
              "and 2 others\n");
    EXPECT_EQ(selfdoc({"text", "DOC.RUN"}, dir.path()).out,
              "LS(1)                       User Commands                      LS(1)\n"
              "       -a, --all\n"
              "              do not ignore entries starting with .\n"
              "       \"quoted\" -- it's done... (c) 2026\n");

    const RunResult strict = make(page, {"--strict"}, "STRICT.RUN");
    EXPECT_EQ(strict.exit_code, 1);
    EXPECT_EQ(strict.err.rfind("selfdoc: in.txt:2:8: U+2010 ", 0), 0u) << strict.err;
    EXPECT_FALSE(file_exists(dir / "STRICT.RUN"));
}

// Make says which code page it chose when it is not 437, and where none
// holds the text, which came closest.
TEST_F(MadeProgram, says_the_code_page_it_chose) {
    RunResult made = make("\xD0\x96\xD0\xB8\xD0\xB2\n");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err,
              "selfdoc: in.txt: written in code page 866 (Cyrillic: Russian, Ukrainian, "
              "Belarusian)\n");
    // Two Cyrillic letters against two Greek ones: 866 holds the former and lacks the latter. The
    // text searched for begins with a newline, which shows that this line comes after the message
    // about the first character refused.
    made = make("\xD0\x96\xD0\xB6 \xCE\xBB \xCE\xBE\n");
    EXPECT_EQ(made.exit_code, 1);
    EXPECT_NE(made.err.find("\nselfdoc: in.txt: no code page holds every character of the "
                            "text; the closest, 866, lacks 2 characters (--code-page N --replace "
                            "puts ? for each)\n"),
              std::string::npos)
        << made.err;
    // With the page given on the command line there was nothing to choose, so nothing is said.
    made = make("\xD0\x96\n", {"--code-page", "866"});
    EXPECT_EQ(made.err, "");
}

// A text in the language of each code page: made in that code page (chosen
// or given), and selfdoc text gives it back.
TEST_F(MadeProgram, each_code_page_gives_its_text_back) {
    for (const CodePageSample& sample : CODE_PAGE_SAMPLES) {
        SCOPED_TRACE(sample.code_page);
        const std::string number = std::to_string(sample.code_page);
        // A sample not marked as chosen has its page given with --code-page. Such a make must be
        // silent, and so must one for which 437 was chosen; the others must name their page.
        const RunResult made =
            make(sample.text, sample.chosen ? std::vector<std::string>{}
                                            : std::vector<std::string>{"--code-page", number});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        if (sample.chosen && sample.code_page != 437)
            EXPECT_EQ(made.err.rfind("selfdoc: in.txt: written in code page " + number + " (", 0), 0u)
                << made.err;
        else
            EXPECT_EQ(made.err, "");
        const RunResult text = selfdoc({"text", "DOC.RUN"}, dir.path());
        EXPECT_EQ(text.out, sample.text) << text.err;
    }
}

// Silent on success; -v says one line of what was made.
TEST_F(MadeProgram, verbose_says_lines_and_bytes_in_one_line) {
    // The bytes are those of the document with CR LF and without the end mark: 5 + 5 + 7 = 17.
    // Three lines of 99,999 are far less than 1%, yet 1% is shown. A DOS program is measured in
    // bytes rather than lines, so its limit is asked of dos_max_document_length.
    const RunResult made = make("one\ntwo\nthree\n", {"-v"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err, "selfdoc: DOC.RUN: 3 lines of the 99999 that fit (1%), 17 bytes\n");
    const RunResult dos = make("one\ntwo\nthree\n", {"-v", "--dos"}, "DOS.COM");
    EXPECT_EQ(dos.err, "selfdoc: DOS.COM: 3 lines, 17 bytes of the " +
                           std::to_string(dos_max_document_length()) + " that fit (1%)\n");
    EXPECT_EQ(made.out, "");
}

// -o follows a link as cp and a compiler do and keeps the link.
TEST_F(MadeProgram, an_output_link_is_kept_and_the_file_it_names_written) {
    write_file(dir / "real.run", bytes_of("old"), 0755);
    ASSERT_EQ(symlink("real.run", (dir / "link.run").c_str()), 0);
    // The target does not exist yet, so make has to create made.run through the link. Both targets
    // are relative, and so are resolved from the directory that holds the link.
    ASSERT_EQ(symlink("made.run", (dir / "dangling.run").c_str()), 0);
    for (const char* output : {"link.run", "dangling.run"}) {
        const RunResult made = make("linked\n", {}, output);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        struct stat info {};
        // lstat looks at the link itself. stat would follow it and could not tell a link that was
        // kept from a regular file put in its place.
        ASSERT_EQ(lstat((dir / output).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << output;
    }
    EXPECT_EQ(selfdoc({"text", "real.run"}, dir.path()).out, "linked\n");
    EXPECT_EQ(selfdoc({"text", "made.run"}, dir.path()).out, "linked\n");
}

// Standard output redirected to a file: /dev/stdout leads to that file,
// which is written; the link in /dev stays.
TEST_F(MadeProgram, output_to_dev_stdout_writes_the_file_it_stands_for) {
    struct stat before {};
    ASSERT_EQ(lstat("/dev/stdout", &before), 0);
    if (!S_ISLNK(before.st_mode)) GTEST_SKIP() << "/dev/stdout is no link here";
    const RunResult made = make("to standard output\n", {}, "/dev/stdout");
    struct stat after {};
    // Looked at before the exit code is asserted, so that a failing make still has its effect on
    // the link checked.
    ASSERT_EQ(lstat("/dev/stdout", &after), 0);
    EXPECT_TRUE(S_ISLNK(after.st_mode));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // The name stored in the image comes from the last part of the output path, here "stdout". The
    // program made for comparison is given that name, or the two would differ in that field.
    ASSERT_EQ(make("to standard output\n", {"--name", "stdout"}).exit_code, 0);
    EXPECT_EQ(bytes_of(made.out), read_file(dir / "DOC.RUN"));
}

TEST_F(MadeProgram, output_dash_is_standard_output) {
    const RunResult made = make("piped\n", {}, "-");
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_FALSE(file_exists(dir / "-"));
    // A program written to standard output has no file name to store and carries 1.COM, so the one
    // to compare it with is given that name.
    ASSERT_EQ(make("piped\n", {"--name", "1.COM"}, "one").exit_code, 0);
    EXPECT_EQ(bytes_of(made.out), read_file(dir / "one"));
}

// Memory is bounded for the test, so that an unbounded read fails instead
// of taking the machine's memory; sanitizers reserve too much for a bound.
std::vector<std::string> in_bounded_memory(const std::vector<std::string>& arguments) {
#if defined(__SANITIZE_ADDRESS__)
    std::string command = "exec";
#else
    // ulimit -v counts in KiB. The huge file below is 1 GiB, or 1,048,576 KiB, so it could not be
    // held whole within this limit.
    std::string command = "ulimit -v 1000000; exec";
#endif
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return {"/bin/sh", "-c", command};
}

// What can never become a document is refused after a bounded read: a
// device without end, a file far too large, a program file whose trailer
// points at more than an image holds.
TEST_F(MadeProgram, endless_or_huge_input_is_refused_at_once) {
    const std::string huge = dir / "huge.txt";
    const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole that reads as zeros, so a gigabyte is there
    // without being written.
    ASSERT_EQ(ftruncate(fd, 1L << 30), 0);
    close(fd);
    // The bound on the text follows from the largest document: 4 × 8,199,918 + 4 = 32,799,676
    // bytes. Changing the limit on lines changes both figures in these messages.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"make", "/dev/zero", "-o", "out"},
         "selfdoc: /dev/zero: the text is more than 32799676 bytes, more than any document of "
         "the 8199918 bytes that fit\n"},
        {{"make", huge, "-o", "out"},
         "selfdoc: " + huge + ": the text is more than 32799676 bytes, more than any document of "
         "the 8199918 bytes that fit\n"},
        {{"text", "/dev/zero"},
         "selfdoc: /dev/zero: not a selfdoc document (larger than any document image)\n"},
        {{"view", "/dev/zero"},
         "selfdoc: /dev/zero: not a selfdoc document (larger than any document image)\n"},
        {{"text", huge},
         "selfdoc: " + huge + ": not a selfdoc document (larger than any document image)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {SELFDOC_TOOL};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult result = testing::run(in_bounded_memory(arguments), dir.path());
        EXPECT_EQ(result.exit_code, 1) << c.arguments[1];
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(file_exists(dir / "out"));
    }
}

// A file-size limit fails the write with a message; nothing is left behind,
// and a dead writer's temporary file of the same naming goes too.
TEST_F(MadeProgram, a_file_size_limit_or_a_killed_make_leaves_no_temporary_file) {
    // Gets the number of a process that has certainly ended. The child leaves through _exit, so it
    // runs none of the test program's exit handlers and does not flush its buffers a second time.
    // waitpid then reaps it, since a zombie would still hold its number.
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    std::string boot;
    // Keeps the hexadecimal digits of the boot id and drops its hyphens and newline. A process
    // number says something within one boot, so the name of the temporary file carries both.
    for (const uint8_t c : read_file("/proc/sys/kernel/random/boot_id"))
        if (std::isxdigit(c)) boot += static_cast<char>(c);
    const std::string stale = ".selfdoc-" + std::to_string(dead) + "-" + boot + "-1";
    write_file(dir / stale, Bytes(4096, 'x'));
    write_file(dir / "in.txt", bytes_of("some text\n"));

    // The program must be larger than the 20 blocks allowed, so the write breaks off part way.
    // Going over the limit raises SIGXFSZ, which by default kills the process; an exit code of 1
    // with a message shows that the tool lived on to clean up.
    const RunResult limited = testing::run(
        {"/bin/sh", "-c", std::string("ulimit -f 20; exec '") + SELFDOC_TOOL + "' make in.txt -o OUT"},
        dir.path());
    EXPECT_EQ(limited.exit_code, 1);
    EXPECT_EQ(limited.err, "selfdoc: cannot write OUT: disk full\n");
    // One comparison for three things: no OUT, no temporary file of this run, and the stale one
    // gone.
    EXPECT_EQ(directory_entries(dir.path()), std::vector<std::string>{"in.txt"});
}

// Files that are not documents are named so, at once.
TEST_F(MadeProgram, a_file_that_is_no_document_is_called_so) {
    // More than 3,000 bytes, so the file reaches past 7AFh (1967), where a document would begin in
    // an image. short.txt, with 6 bytes, ends long before that. Both must get the same answer.
    write_file(dir / "README.md", bytes_of("# A project\n\nSome words in a text file, as a "
                                           "README holds them, long enough to pass the "
                                           "settings of an image and more than that: " +
                                           std::string(3000, '.') + "\n"));
    write_file(dir / "short.txt", bytes_of("short\n"));
    for (const char* command : {"view", "text"})
        for (const char* file : {"README.md", "short.txt"}) {
            const RunResult result = selfdoc({command, file}, dir.path());
            EXPECT_EQ(result.exit_code, 1);
            EXPECT_EQ(result.err, std::string("selfdoc: ") + file +
                                      ": not a selfdoc document (neither a program file that "
                                      "selfdoc made nor a document image)\n");
        }
}

// A made program whose output is not a terminal writes its text: UTF-8 when
// the locale's characters are, the document's own bytes otherwise.
TEST_F(MadeProgram, a_made_program_writes_utf8_text_into_a_pipe_in_a_utf8_locale) {
    ASSERT_EQ(make("caf\xC3\xA9\nline two\n", {}, "notes").exit_code, 0);
    // LC_ALL overrides the other locale variables, so the result does not depend on the
    // environment of whoever runs the tests. In the C locale below, the é stays the byte 82h of
    // code page 437 and the lines keep their CR LF.
    const RunResult utf8 =
        testing::run({"/usr/bin/env", "LC_ALL=C.UTF-8", dir / "notes"}, dir.path());
    EXPECT_EQ(utf8.exit_code, 0) << utf8.err;
    EXPECT_EQ(utf8.out, "caf\xC3\xA9\nline two\n");
    const RunResult plain = testing::run({"/usr/bin/env", "LC_ALL=C", dir / "notes"}, dir.path());
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(plain.out, "caf\x82\r\nline two\r\n");
}

}  // namespace
}  // namespace selfdoc
