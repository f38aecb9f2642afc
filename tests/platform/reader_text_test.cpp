/*
 * Checks the turning of code page bytes into UTF-8 text with the system's line ends, first on
 * ReaderText itself, then on ReaderTextFiles, which puts that conversion in front of file writes.
 * The converter keeps state between calls: a CR at the end of a piece is neither a glyph nor part
 * of a line end until the next byte comes, so finish has to follow the last convert. The file
 * tests write through the wrapper and read the result back from the in-memory PC beneath it.
 */
#include "platform/reader_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/code_page.h"
#include "platform/memory/memory_pc.h"

namespace selfdoc {
namespace {

// Feeds the bytes in pieces and joins what comes out. The inner loop relies on convert moving `in`
// forward and lowering `count` by what it took, so a buffer of `room` bytes that fills early costs
// another round and loses no text. With a piece of 0 the outer loop would never end.
std::string convert_in_pieces(const std::string& bytes, LineEnd line_end, size_t piece,
                              size_t room, const CodePage& page = code_page_437()) {
    ReaderText reader(page, line_end);
    std::string text;
    std::vector<uint8_t> out(room);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at < bytes.size(); at += piece) {
        const uint8_t* in = data + at;
        size_t count = std::min(piece, bytes.size() - at);
        while (count > 0) {
            const size_t size = reader.convert(in, count, out.data(), out.size());
            text.append(reinterpret_cast<const char*>(out.data()), size);
        }
    }
    // A CR that ended the input is still held at this point and comes out here as its glyph,
    // U+266A.
    text.append(reinterpret_cast<const char*>(out.data()), reader.finish(out.data()));
    return text;
}

TEST(ReaderText, every_byte_becomes_its_glyph_and_lines_end_as_the_system_ends_them) {
    // In CR CR LF only the second CR belongs to the line end, so the first shows as U+266A. The
    // NUL case gives its length, 10, since a string made from the bare literal would stop at the
    // NUL.
    const struct {
        std::string bytes, lf, cr_lf;
    } cases[] = {
        {"two\r\nlines\r\n", "two\nlines\n", "two\r\nlines\r\n"},
        {"an LF alone\nends a line", "an LF alone\nends a line", "an LF alone\r\nends a line"},
        {"a CR\ralone\r", "a CR\u266Aalone\u266A", "a CR\u266Aalone\u266A"},
        {"\r\r\n", "\u266A\n", "\u266A\r\n"},
        {"\xC9\xCD\xBB \x82t\x82", "\u2554\u2550\u2557 \u00E9t\u00E9", "\u2554\u2550\u2557 \u00E9t\u00E9"},
        {"\x01\x09\x1B\x7F\xFF", "\u263A\u25CB\u2190\u2302\u00A0", "\u263A\u25CB\u2190\u2302\u00A0"},
        {std::string("nul \0 kept", 10), std::string("nul \0 kept", 10),
         std::string("nul \0 kept", 10)},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_in_pieces(c.bytes, LineEnd::lf, 4096, 4096), c.lf) << c.bytes;
        EXPECT_EQ(convert_in_pieces(c.bytes, LineEnd::cr_lf, 4096, 4096), c.cr_lf) << c.bytes;
    }
}

TEST(ReaderText, pieces_of_any_size_and_a_small_buffer_give_the_same_text) {
    const std::string bytes = "\xC9\xCD\xCD\xBB\r\n\xBA Caf\x82 \xBA\r\n\r\r\n\n\xC8\xCD\xBC\r";
    const std::string whole = convert_in_pieces(bytes, LineEnd::cr_lf, bytes.size(), 4096);
    EXPECT_EQ(whole, "\u2554\u2550\u2550\u2557\r\n\u2551 Caf\u00E9 \u2551\r\n\u266A\r\n\r\n"
                     "\u255A\u2550\u255D\u266A");
    // The text has 24 bytes. Pieces of one byte cut it at each place, between CR and LF too, and
    // the small rooms make convert stop with input left over.
    for (size_t piece = 1; piece < bytes.size(); ++piece)
        for (size_t room : {8, 9, 13, 64})
            EXPECT_EQ(convert_in_pieces(bytes, LineEnd::cr_lf, piece, room), whole)
                << "pieces of " << piece << ", room " << room;
}

// Another code page's document converts by that code page's glyphs.
TEST(ReaderText, converts_through_the_code_page_it_is_given) {
    const CodePage* russian = find_code_page(866);
    ASSERT_NE(russian, nullptr);
    EXPECT_EQ(convert_in_pieces("\x8F\xE0\xA8\xA2\xA5\xE2\r\n", LineEnd::lf, 4096, 4096, *russian),
              "\u041F\u0440\u0438\u0432\u0435\u0442\n");
}

class ReaderTextFilesTest : public ::testing::Test {
protected:
    MemoryPc pc{std::vector<uint8_t>(400, 0x90)};
    // Built from pc and writing into it, so it has to be declared after it.
    ReaderTextFiles files{pc, code_page_437(), LineEnd::cr_lf};

    std::string written(const std::string& name) {
        const std::vector<uint8_t>& bytes = pc.files.at(name);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(ReaderTextFilesTest, a_created_file_gets_the_text_and_the_program_file_its_bytes) {
    const FileResult created = files.create_file("OUT.TXT");
    ASSERT_EQ(created.error, PcError::none);
    // A CR at the end of one write and its LF at the start of the next.
    const std::string first = "\xC9\xCD\xBB\r", second = "\n\xB0";
    EXPECT_EQ(files.write_file(created.handle, reinterpret_cast<const uint8_t*>(first.data()), 4),
              PcError::none);
    EXPECT_EQ(files.write_file(created.handle, reinterpret_cast<const uint8_t*>(second.data()), 2),
              PcError::none);
    EXPECT_EQ(files.close_file(created.handle), PcError::none);
    EXPECT_EQ(written("OUT.TXT"), "\u2554\u2550\u2557\r\n\u2591");

    const FileResult program = files.open_program_file();
    ASSERT_EQ(program.error, PcError::none);
    // A byte past ASCII, which converted text would hold as more than one byte; the program file
    // has to take it unchanged.
    const uint8_t colour = 0x9E;
    EXPECT_EQ(files.seek_file(program.handle, 3), PcError::none);
    EXPECT_EQ(files.write_file(program.handle, &colour, 1), PcError::none);
    EXPECT_EQ(files.close_file(program.handle), PcError::none);
    EXPECT_EQ(pc.program_image[3], 0x9E);
}

// The largest document grows past what one write of the files below takes:
// it goes in pieces.
TEST_F(ReaderTextFilesTest, a_document_of_the_largest_size_goes_whole) {
    // Each 0xCD becomes the three UTF-8 bytes of U+2550, 196,605 bytes in all.
    const std::vector<uint8_t> document(0xFFFF, 0xCD);
    const FileResult created = files.create_file("BIG.TXT");
    ASSERT_EQ(created.error, PcError::none);
    EXPECT_EQ(files.write_file(created.handle, document.data(), 0xFFFF), PcError::none);
    EXPECT_EQ(files.close_file(created.handle), PcError::none);
    std::string expected;
    for (int i = 0; i < 0xFFFF; ++i) expected += "\u2550";
    EXPECT_EQ(written("BIG.TXT"), expected);
}

TEST_F(ReaderTextFilesTest, failures_are_reported_as_the_files_below_report_them) {
    pc.fail_next(MemoryPc::FileOp::create, PcError::access_denied);
    EXPECT_EQ(files.create_file("NO.TXT").error, PcError::access_denied);

    const FileResult created = files.create_file("FULL.TXT");
    ASSERT_EQ(created.error, PcError::none);
    pc.fail_next(MemoryPc::FileOp::write, PcError::disk_full);
    const uint8_t text[] = {'a', '\r', '\n'};
    EXPECT_EQ(files.write_file(created.handle, text, 3), PcError::disk_full);
    // Only the write was set to fail, yet the close has to give disk_full too, so a caller that
    // looks at the close alone still learns that the text is incomplete.
    EXPECT_EQ(files.close_file(created.handle), PcError::disk_full);
}

}  // namespace
}  // namespace selfdoc
