// The texts people have, given to selfdoc make: other encodings, byte order
// marks, gzip files, programs and binary data; the target named by the
// output's ending; the title row of --title; every problem at once.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "image/document_image.h"
#include "platform/program_file.h"
#include "support/tool_support.h"

namespace selfdoc {
namespace {

using testing::Bytes;
using testing::bytes_of;
using testing::file_exists;
using testing::read_file;
using testing::RunResult;
using testing::ScratchDirectory;
using testing::selfdoc;
using testing::write_file;

// The 16 added to MAX_WBITS makes zlib write a gzip header and trailer in place of its own. A
// single deflate call with Z_FINISH does the whole job as long as the result fits; the 128 spare
// bytes are for the wrapper and for short texts that do not shrink.
Bytes gzipped(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(text.size() + 128);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cut to what deflate wrote: the zero bytes left in the buffer would otherwise follow the gzip
    // member as data.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Gives the document image out of a made program, so that tests can check fixed offsets whatever
// the target. The last TRAILER_SIZE bytes tell where the image lies; a program without a readable
// trailer is returned whole.
Bytes image_of(const Bytes& program) {
    ImageLocation where{};
    // The size has to be tested first, since a shorter program would put the trailer's address
    // before the start of the data.
    if (program.size() < TRAILER_SIZE ||
        !read_trailer(program.data() + program.size() - TRAILER_SIZE, program.size(), where))
        return program;  // a DOS program is its image
    return Bytes(program.begin() + static_cast<long>(where.offset),
                 program.begin() + static_cast<long>(where.offset + where.length));
}

// Reads the answer from the list that --targets prints, so that tests can pass over a target this
// build lacks. A name that is not in the list counts as not built.
bool target_built(const std::string& name) {
    const std::string list = selfdoc({"--targets"}).out;
    // The blanks on both sides keep the name from matching inside a longer word.
    const size_t at = list.find("  " + name + " ");
    // The mark counts only if it stands before the end of the target's own line. When no mark
    // follows at all, find gives npos, which is greater than the newline's place, and the target
    // counts as built.
    return at != std::string::npos && list.find("[not built", at) > list.find('\n', at);
}

// Each test gets a fresh fixture and so a scratch directory of its own. The tool runs inside that
// directory, which is why the expected messages name a bare in.txt.
class TextInput : public ::testing::Test {
protected:
    ScratchDirectory dir;

    // Writes the input as in.txt and runs selfdoc make on it, with the test's options after the
    // output name. A test that expects no output after an earlier success must pass a name of its
    // own, because "doc" is there already.
    RunResult make(const Bytes& input, std::vector<std::string> options = {},
                   const std::string& output = "doc") {
        write_file(dir / "in.txt", input);
        std::vector<std::string> args = {"make", "in.txt", "-o", output};
        args.insert(args.end(), options.begin(), options.end());
        return selfdoc(args, dir.path());
    }
    // Turns a made file back into text with selfdoc text. The exit code is not looked at, so a
    // failed run shows up as a difference in the text.
    std::string text(const std::string& file = "doc") {
        return selfdoc({"text", file}, dir.path()).out;
    }
};

// One row of the table: an input, the options to make it with, and either the text it gives or a
// part of the error, never both.
struct EncodingCase {
    const char* name;
    // Inputs with NUL bytes are built with an explicit length, as a string made from a bare
    // literal would end at the first NUL. Literals are split where a letter such as e or d follows
    // a hex escape, which would otherwise take it in as one more digit.
    std::string input;
    std::vector<std::string> options;
    std::string text;        // what selfdoc text gives, when made
    std::string error_part;  // else a part of the message
};

class Encodings : public TextInput, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Encodings, are_read_as_their_characters) {
    const EncodingCase& c = GetParam();
    const RunResult made = make(bytes_of(c.input), c.options);
    // An empty error_part marks a row that must succeed. In the other rows the exit code is 1, the
    // message holds the given part, and no output file may be left behind.
    if (c.error_part.empty()) {
        ASSERT_EQ(made.exit_code, 0) << made.err;
        EXPECT_EQ(text(), c.text);
    } else {
        EXPECT_EQ(made.exit_code, 1);
        EXPECT_NE(made.err.find(c.error_part), std::string::npos) << made.err;
        EXPECT_FALSE(file_exists(dir / "doc"));
    }
}

// The columns count characters of the encoding in use. In bytes_not_of_the_encoding, 82h A0h is
// one shift_jis character, so the FFh is at 2:2. In koi8_r_box_drawing four line characters and a
// blank put the letter at 1:6. A text without a given encoding is counted as UTF-8: in
// utf_16le_without_a_mark_guessed the h and its NUL are columns 1 and 2, and the E9h is at 1:3.
INSTANTIATE_TEST_SUITE_P(
    Table, Encodings,
    ::testing::Values(
        EncodingCase{"koi8_r_box_drawing", "\x82\x80\x80\x83 \xC1\n", {"--input-encoding", "koi8-r", "--code-page", "437"},
                     "", "in.txt:1:6: U+0430 \xD0\xB0 has no glyph in code page 437"},
        EncodingCase{"koi8_r_with_replace", "\x82\x80\x80\x83 \xC1\n",
                     {"--input-encoding", "koi8-r", "--replace", "--code-page", "437"},
                     "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x80\xE2\x94\x90 ?\n", ""},
        EncodingCase{"windows_1251", "\xAB\xCF\xF0\xE8\xE2\xE5\xF2\xBB\n",
                     {"--input-encoding", "windows-1251", "--code-page", "437"}, "",
                     "in.txt:1:2: U+041F \xD0\x9F has no glyph in code page 437"},
        EncodingCase{"windows_1251_guessed", "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\n", {}, "",
                     "in.txt:1:1: not UTF-8: give its encoding with --input-encoding NAME, likely "
                     "windows-1251"},
        EncodingCase{"iso_8859_2", "Ond\xF8" "ej \xB3\xF3" "d\xBF\n", {"--input-encoding", "iso-8859-2", "--code-page", "437"},
                     "Ondrej l\xC3\xB3" "dz\n", ""},
        EncodingCase{"latin_1_guessed", "caf\xE9\n", {}, "",
                     "likely latin-1, windows-1252, iso-8859-2 or windows-1251"},
        EncodingCase{"utf_16le_by_its_mark", std::string("\xFF\xFEh\0i\0\n\0", 8), {}, "hi\n", ""},
        EncodingCase{"utf_16be_by_its_mark", std::string("\xFE\xFF\0h\0i\0\n", 8), {}, "hi\n", ""},
        EncodingCase{"utf_32le_by_its_mark", std::string("\xFF\xFE\0\0h\0\0\0\n\0\0\0", 12), {},
                     "h\n", ""},
        EncodingCase{"utf_16le_without_a_mark", std::string("h\0\xE9\0\n\0", 6),
                     {"--input-encoding", "utf-16le"}, "h\xC3\xA9\n", ""},
        EncodingCase{"utf_16le_without_a_mark_guessed", std::string("h\0\xE9\0\n\0", 6), {}, "",
                     "in.txt:1:3: not UTF-8: give its encoding with --input-encoding NAME, likely "
                     "utf-16le"},
        EncodingCase{"utf_16_without_a_mark_as_iconv_reads_it", std::string("h\0i\0\n\0", 6),
                     {"--input-encoding", "utf-16"}, "hi\n", ""},
        EncodingCase{"utf_16be_without_a_mark", std::string("\0h\0i\0\n", 6),
                     {"--input-encoding", "utf-16be"}, "hi\n", ""},
        EncodingCase{"cut_inside_a_character", std::string("h\0i\0\n\0x", 7),
                     {"--input-encoding", "utf-16le"}, "",
                     "in.txt:2:1: the text ends inside a character of utf-16le"},
        EncodingCase{"bytes_not_of_the_encoding", "ok\n\x82\xA0\xFF\n", {"--input-encoding", "shift_jis"},
                     "", "in.txt:2:2: bytes that are not shift_jis"},
        EncodingCase{"nul_bytes_with_data", std::string("ab\0\xFF\xFE\x01", 6), {}, "",
                     "selfdoc: in.txt: a binary file, not text\n"}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// Calls the tool directly instead of through make, since the input is the tool's own file and not
// in.txt; the message must name the path just as it was given.
TEST_F(TextInput, a_program_is_a_binary_file) {
    const RunResult made = selfdoc({"make", SELFDOC_TOOL, "-o", dir / "doc"});
    EXPECT_EQ(made.exit_code, 1);
    EXPECT_EQ(made.err, std::string("selfdoc: ") + SELFDOC_TOOL + ": a binary file, not text\n");
}

TEST_F(TextInput, gzip_data_is_read_as_the_text_inside) {
    // One member, and two joined as gzip writes them for files put together.
    ASSERT_EQ(make(gzipped("Hello\n\xC5\x99\n"), {"--code-page", "437"}).exit_code, 0);
    // The second line was the two UTF-8 bytes of U+0159, which code page 437 lacks, so a plain r
    // comes back.
    EXPECT_EQ(text(), "Hello\nr\n");
    Bytes joined = gzipped("one\n");
    const Bytes second = gzipped("two\n");
    joined.insert(joined.end(), second.begin(), second.end());
    ASSERT_EQ(make(joined).exit_code, 0);
    EXPECT_EQ(text(), "one\ntwo\n");
    // The encoding of the text inside is guessed as of any other.
    const RunResult latin = make(gzipped("caf\xE9\n"));
    // The place is counted in the unpacked text: c, a and f come before the byte E9h, hence column
    // 4.
    EXPECT_NE(latin.err.find("in.txt:1:4: not UTF-8"), std::string::npos) << latin.err;

    Bytes cut = gzipped(std::string(5000, 'x'));
    // Half of the bytes leaves out the end of the compressed data and the trailer, so the stream
    // can never reach its end.
    cut.resize(cut.size() / 2);
    const RunResult refused = make(cut);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "selfdoc: in.txt: its gzip data is cut short\n");

    Bytes damaged = gzipped("some text\n");
    // zlib's gzip header without a file name is 10 bytes long, so byte 12 is in the compressed
    // data. Only the exit code is tested, as the damage may be noticed in more than one way.
    damaged[12] ^= 0xFF;
    EXPECT_EQ(make(damaged).exit_code, 1);

    // 33 << 20 is 34,603,008 newlines, which pack into a small file. The refusal must therefore
    // come from the size of the unpacked text and not from that of in.txt.
    const RunResult huge = make(gzipped(std::string(33 << 20, '\n')));
    EXPECT_EQ(huge.exit_code, 1);
    EXPECT_NE(huge.err.find("the text inside the gzip data is more than"), std::string::npos)
        << huge.err;
}

TEST_F(TextInput, input_encoding_help_lists_the_names) {
    const RunResult help = selfdoc({"make", "--input-encoding", "help"});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    // The newline in front ties each name to the start of a line and the one behind to its end.
    // After cp437 a blank is expected instead, because more text follows it on its line.
    for (const char* name : {"\nutf-8\n", "\ncp437 ", "\nlatin-1\n", "\nKOI8-R\n", "\nWINDOWS-1251\n"})
        EXPECT_NE(help.out.find(name), std::string::npos) << name;
}

// Every refused character at once, with its place: the first 20, then how
// many more.
TEST_F(TextInput, a_refused_text_lists_every_problem) {
    std::string input;
    // "price " is six characters, so the euro sign is in column 7 of each line; the line number
    // behind it makes the lines differ.
    for (int line = 1; line <= 25; ++line) input += "price \xE2\x82\xAC" + std::to_string(line) + "\n";
    const RunResult made = make(bytes_of(input));
    EXPECT_EQ(made.exit_code, 1);
    std::string expected;
    for (int line = 1; line <= 20; ++line)
        expected += "selfdoc: in.txt:" + std::to_string(line) +
                    ":7: U+20AC \xE2\x82\xAC has no glyph in code page 437 (--replace puts ? in "
                    "its place)\n";
    // 25 refused characters less the 20 listed leave 5 more.
    expected += "selfdoc: in.txt: and 5 more (25 in all)\n"
                "selfdoc: in.txt: no code page holds every character of the text; the closest, 437, "
                "lacks 25 characters (--code-page N --replace puts ? for each)\n";
    // The whole of the error output is compared, which also fixes its order: the places, the count
    // of the rest, then the advice about code pages.
    EXPECT_EQ(made.err, expected);
}

// The characters written in another form are counted and named, the
// control characters taken out too; --strict refuses them all.
TEST_F(TextInput, make_says_what_it_changed) {
    // The first line holds six characters that 437 lacks: r with caron twice, o with stroke, beta
    // and two curly quotes. The second has a form feed, four letters struck over themselves and
    // two escape sequences, which gives the numbers 1, 4 and 2 in the message.
    const std::string input =
        "Ond\xC5\x99" "ej Ond\xC5\x99" "ej H\xC3\xB8gsberg \xCE\xB2 \xE2\x80\x9Cq\xE2\x80\x9D\n"
        "\x0CN\bNA\bAM\bME\bE \x1B[1mbold\x1B[0m\n";
    const RunResult made = make(bytes_of(input));
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.err,
              "selfdoc: in.txt: 6 characters without a glyph of their own in code page 437 "
              "written in another form (--strict refuses them): U+0159 \xC5\x99 \xE2\x86\x92 r (2), "
              "U+00F8 \xC3\xB8 \xE2\x86\x92 o, U+03B2 \xCE\xB2 \xE2\x86\x92 \xC3\x9F, U+201C "
              "\xE2\x80\x9C \xE2\x86\x92 \", U+201D \xE2\x80\x9D \xE2\x86\x92 \"\n"
              "selfdoc: in.txt: 1 form feed ended its line, 4 overstrikes became the plain "
              "characters, 2 terminal escape sequences removed (--strict refuses them)\n");
    // The form feed stands at the start of the second line, so the line it ends is empty and a
    // blank line comes before NAME.
    EXPECT_EQ(text(), "Ondrej Ondrej Hogsberg \xC3\x9F \"q\"\n\nNAME bold\n");

    // The output has a name of its own, because the first run has already made "doc" and the check
    // for a missing file would fail on it.
    const RunResult strict = make(bytes_of(input), {"--strict"}, "strict");
    EXPECT_EQ(strict.exit_code, 1);
    // Listed in the closest code page, 852, which has the r with caron.
    EXPECT_NE(strict.err.find("in.txt:1:16: U+00F8"), std::string::npos) << strict.err;
    EXPECT_EQ(strict.err.find("U+0159"), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("in.txt:2:1: a form feed"), std::string::npos) << strict.err;
    EXPECT_NE(strict.err.find("in.txt:2:3: an overstrike"), std::string::npos) << strict.err;
    // Control characters take columns too: the form feed is 1, the four overstruck letters with
    // their backspaces are 2 to 13 and the blank is 14, so the first escape sequence begins at 15.
    EXPECT_NE(strict.err.find("in.txt:2:15: a terminal escape sequence"), std::string::npos)
        << strict.err;
    EXPECT_FALSE(file_exists(dir / "strict"));
}

TEST_F(TextInput, the_output_name_chooses_the_target) {
    const struct {
        const char* output;
        std::vector<std::string> options;
        // The loop uses this only to tell refusals from successes and to pass over windows where
        // it is not built. What was really made is judged by the first bytes and by the text read
        // back.
        const char* target;  // the target made, or null for a refusal
        // For a DOS program these are a near jump, E9h with the distance 01DAh, low byte first.
        // From load address 100h it leads to 100h + 3 + 1DAh = 2DDh, so these rows change when the
        // code behind the jump moves.
        std::string begins;  // the file's first bytes
    } cases[] = {
        {"notes.exe", {}, "windows", "MZ"},
        {"notes.html", {}, "html", "\xEF\xBB\xBF<!DOCTYPE html>"},
        {"notes.htm", {}, "html", "\xEF\xBB\xBF<!DOCTYPE html>"},
        {"NOTES.COM", {}, "dos", "\xE9\xDA\x01"},
        {"notes.com", {}, "dos", "\xE9\xDA\x01"},
        {"notes.Exe", {"--target", "windows"}, "windows", "MZ"},
        {"notes", {}, "linux", "\x7F" "ELF"},
        {"notes.exe", {"--target", "dos"}, nullptr, ""},
        {"NOTES.COM", {"--target", "windows"}, nullptr, ""},
        {"notes.html", {"--dos"}, nullptr, ""},
        {"notes.exe", {"--target", "html"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        // The refusal rows have no target and run in every build, even those whose names end in
        // .exe.
        if (c.target != nullptr && std::string(c.target) == "windows" && !target_built("windows"))
            continue;
        const RunResult made = make(bytes_of("x\n"), c.options, c.output);
        if (c.target == nullptr) {
            // A wrong use of the options gives 2, where a text that cannot be made gives 1.
            EXPECT_EQ(made.exit_code, 2) << c.output;
            EXPECT_NE(made.err.find("is that of a "), std::string::npos) << made.err;
            EXPECT_FALSE(file_exists(dir / c.output));
            continue;
        }
        ASSERT_EQ(made.exit_code, 0) << c.output << ": " << made.err;
        const Bytes file = read_file(dir / c.output);
        EXPECT_EQ(std::string(file.begin(), file.begin() + static_cast<long>(c.begins.size())),
                  c.begins)
            << c.output;
        EXPECT_EQ(text(c.output), "x\n") << c.output;
        // The refusal rows use names such as notes.exe again and expect no file there, so what an
        // earlier row made has to go first.
        std::remove((dir / c.output).c_str());
    }
    const RunResult conflict = make(bytes_of("x\n"), {"--target", "dos"}, "notes.exe");
    EXPECT_EQ(conflict.err,
              "selfdoc: the name notes.exe is that of a windows program, not one for --target dos "
              "(give OUTPUT another name, or --target windows)\n"
              "Try 'selfdoc --help' for more information.\n");
}

// The title row: centred, cut to 80 columns, in the document's code page;
// the image's layout stays, the title standing in blank_credit_line.
TEST_F(TextInput, title_fills_the_title_row) {
    const std::string eighty(80, 'T');
    const struct {
        std::string title;
        // Centring puts an odd blank on the right: Notes leaves 75, which is 37 before and 38
        // behind. It has to follow the conversion, since the long dash becomes two characters: the
        // last title has 17 characters, but 18 bytes in the row, with 31 blanks on each side.
        std::string row;  // the 80 bytes of blank_credit_line
    } cases[] = {
        {"Notes", std::string(37, ' ') + "Notes" + std::string(38, ' ')},
        {eighty, eighty},
        {std::string(200, 'L'), std::string(80, 'L')},
        {"Pozn\xC3\xA1mky \xE2\x80\x94 Ond\xC5\x99" "ej",
         std::string(31, ' ') + "Pozn\xA0mky -- Ondrej" + std::string(31, ' ')},
    };
    for (const auto& c : cases) {
        const RunResult made = make(bytes_of("x\n"), {"--title", c.title});
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const Bytes image = image_of(read_file(dir / "doc"));
        // An ASSERT and not an EXPECT, because the reads below go up to offset 1CCh and must not
        // run past a short image.
        ASSERT_GT(image.size(), 0x1CCu);
        EXPECT_EQ(std::string(image.begin() + 0x132, image.begin() + 0x132 + 80), c.row);
        // The row fills 132h to 181h, so its line end must still be at 182h. The byte at 1CCh is
        // checked for the same reason: a title that was too long or too short would have moved it.
        EXPECT_EQ(image[0x132 + 80], 0x0D);
        EXPECT_EQ(image[0x1CC], 0x01);
        // title_text must find the title without the padding, so it is compared with the row after
        // its blanks are cut off at both ends. The rows of 80 letters have none to cut.
        const TitleText title = title_text(image.data());
        std::string trimmed = c.row;
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        EXPECT_EQ(std::string(image.begin() + title.offset,
                              image.begin() + title.offset + title.length),
                  trimmed);
    }
    // The web page's title is the title too.
    if (target_built("html")) {
        ASSERT_EQ(make(bytes_of("first line\n"), {"--title", "Pozn\xC3\xA1mky \xE2\x80\x94 notes"},
                       "page.html")
                      .exit_code,
                  0);
        const Bytes page = read_file(dir / "page.html");
        // The page gets the converted title: the dash is already two hyphens, while the accented
        // letter, which the code page has, is written as a character reference.
        EXPECT_NE(std::string(page.begin(), page.end()).find("<title>Pozn&#xE1;mky -- notes</title>"),
                  std::string::npos);
    }
    // Without --title the credit is the title.
    ASSERT_EQ(make(bytes_of("x\n")).exit_code, 0);
    const Bytes plain = image_of(read_file(dir / "doc"));
    const TitleText credit = title_text(plain.data());
    // rfind with position 0 can match only at the very start, so this asks whether the title
    // begins with the tool's name.
    EXPECT_EQ(std::string(plain.begin() + credit.offset, plain.begin() + credit.offset + credit.length)
                  .rfind("selfdoc ", 0),
              0u);

    // Four reasons to refuse a title: it needs the row that --no-credit takes away, it holds a
    // control character, it would need replacements that --strict forbids, or it has a character
    // with no form in the code page. They are errors of the options, hence exit code 2, and no
    // file is made.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{"--title", "x", "--no-credit"},
          std::vector<std::string>{"--title", "tab\there"},
          std::vector<std::string>{"--title", "\xE2\x80\x9Cq\xE2\x80\x9D", "--strict"},
          std::vector<std::string>{"--title", "\xE4\xB8\xAD"}}) {
        const RunResult made = make(bytes_of("x\n"), refused, "refused");
        EXPECT_EQ(made.exit_code, 2) << refused[1];
        EXPECT_FALSE(file_exists(dir / "refused"));
    }
}

}  // namespace
}  // namespace selfdoc
