/*
 * Checks an in-memory text screen of 25 rows by 80 columns and the line editor that types onto it.
 * Cells are written by segment and byte offset, two bytes to a cell, and read back by row and
 * column. The editor tests set the cursor first, then feed keys one at a time; the editor echoes
 * at the cursor and, when Enter or Esc on an empty entry finishes it, leaves the characters, their
 * count and a closing 0x0D in the LineInput. The maximum of an entry includes that 0x0D, so 5
 * allows four characters.
 */
#include "platform/video/video_buffer.h"

#include <gtest/gtest.h>

#include "platform/video/line_editor.h"

#include <string>

namespace selfdoc {
namespace {

// The caller keeps from + count within the 80 columns; attributes are not part of the text.
std::string row_text(const VideoBuffer& screen, int row, int from, int count) {
    std::string text;
    for (int column = from; column < from + count; ++column)
        text += static_cast<char>(screen.character(row, column));
    return text;
}

uint8_t typed(char c) { return static_cast<uint8_t>(c); }
constexpr uint8_t ENTER = 0x0D, BACKSPACE = 0x08, ESC = 0x1B;

TEST(VideoBuffer, takes_cells_of_either_video_segment_only) {
    VideoBuffer screen;
    screen.write_cell(VIDEO_SEGMENT_COLOR, 2 * 160 + 4, 'a', 0x1F);
    screen.write_cell(VIDEO_SEGMENT_MONO, 2 * 160 + 6, 'b', 0x70);
    // Three writes that must leave no trace: a foreign segment, offset 4000, which is 25 * 160 and
    // so the first byte after the last cell, and an odd offset, which falls on the attribute byte
    // of column 5 instead of the start of a cell.
    screen.write_cell(0xA000, 2 * 160 + 8, 'c', 0x12);
    screen.write_cell(VIDEO_SEGMENT_COLOR, 4000, 'd', 0x12);
    screen.write_cell(VIDEO_SEGMENT_COLOR, 2 * 160 + 11, 'e', 0x12);
    EXPECT_EQ(row_text(screen, 2, 2, 5), "ab   ");
    EXPECT_EQ(screen.attribute(2, 2), 0x1F);
    EXPECT_EQ(screen.attribute(2, 3), 0x70);
    EXPECT_EQ(screen.attribute(2, 4), 0x07);
    EXPECT_EQ(screen.attribute(2, 5), 0x07);
}

TEST(VideoBuffer, blanks_a_window_clamped_to_the_screen) {
    VideoBuffer screen;
    for (int offset = 0; offset < VideoBuffer::ROWS * VideoBuffer::COLUMNS * 2; offset += 2)
        screen.write_cell(VIDEO_SEGMENT_COLOR, static_cast<uint16_t>(offset), 'x', 0x07);
    // The arguments are attribute, top, left, bottom and right. Column 80 is one past the last and
    // must be clamped to 79; unclamped, row 23 would run on into the first cell of row 24, which
    // is why that cell's attribute is checked below.
    screen.blank(0x30, 1, 0, 23, 80);
    EXPECT_EQ(row_text(screen, 0, 0, 80), std::string(80, 'x'));
    EXPECT_EQ(row_text(screen, 1, 0, 80), std::string(80, ' '));
    EXPECT_EQ(screen.attribute(23, 79), 0x30);
    EXPECT_EQ(row_text(screen, 24, 0, 80), std::string(80, 'x'));
    EXPECT_EQ(screen.attribute(24, 0), 0x07);
}

class LineEntry : public ::testing::Test {
protected:
    // The Ln field of the status row: digits in bar colour, the cursor on
    // its first cell.
    void SetUp() override {
        screen.blank(0x1F, 24, 0, 24, 79);
        for (int column = 75; column < 80; ++column)
            screen.write_cell(VIDEO_SEGMENT_COLOR, static_cast<uint16_t>(24 * 160 + column * 2),
                              column == 79 ? '7' : ' ', 0x1F);
        // The = before the field and the 7 in its last column are markers: echoing or erasing too
        // far would overwrite them.
        screen.write_cell(VIDEO_SEGMENT_COLOR, 24 * 160 + 74 * 2, '=', 0x2A);
        screen.set_cursor_position(24, 75);
    }
    // Only the result for the last key is returned; earlier ones are dropped.
    LineEditor::Result type(const std::string& text) {
        LineEditor::Result last = LineEditor::Result::ignored;
        for (char c : text) last = editor.key(typed(c));
        return last;
    }

    // The order of these members matters: the editor is built from the other two, so they must be
    // declared before it. It is also built before SetUp places the cursor, so the starting column
    // cannot be fixed at construction.
    VideoBuffer screen;
    LineInput entry{5, 0, {}};  // the line number entry: four characters
    LineEditor editor{entry, screen};
};

TEST_F(LineEntry, echoes_at_the_cursor_in_the_cells_own_attribute) {
    // One cell gets a different attribute to show that the echo replaces the character alone.
    screen.write_cell(VIDEO_SEGMENT_COLOR, 24 * 160 + 76 * 2, ' ', 0x4E);
    EXPECT_EQ(type("12"), LineEditor::Result::typed);
    EXPECT_EQ(row_text(screen, 24, 74, 6), "=12  7");
    EXPECT_EQ(screen.attribute(24, 75), 0x1F);
    EXPECT_EQ(screen.attribute(24, 76), 0x4E);
    EXPECT_EQ(screen.cursor_column(), 77);
    EXPECT_EQ(editor.key(ENTER), LineEditor::Result::finished);
    EXPECT_EQ(entry.count, 2);
    // The 0x0D is stored after the characters but not counted: count is 2, yet three bytes are
    // compared.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.chars), 3), "12\r");
}

TEST_F(LineEntry, refuses_characters_beyond_the_maximum) {
    EXPECT_EQ(type("1234"), LineEditor::Result::typed);
    EXPECT_EQ(type("5"), LineEditor::Result::refused);
    EXPECT_EQ(row_text(screen, 24, 75, 5), "12347");
    editor.key(ENTER);
    EXPECT_EQ(entry.count, 4);
    EXPECT_EQ(entry.chars[4], 0x0D);
}

TEST_F(LineEntry, backspace_takes_back_the_last_character_and_its_echo) {
    EXPECT_EQ(editor.key(BACKSPACE), LineEditor::Result::ignored);
    type("123");
    // The character left of the cursor, in column 77, is blanked and the cursor returns there, so
    // the 9 typed next takes the place of the 3.
    EXPECT_EQ(editor.key(BACKSPACE), LineEditor::Result::typed);
    EXPECT_EQ(row_text(screen, 24, 75, 5), "12  7");
    EXPECT_EQ(screen.attribute(24, 77), 0x1F);
    EXPECT_EQ(screen.cursor_column(), 77);
    type("9");
    editor.key(ENTER);
    EXPECT_EQ(entry.count, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.chars), 4), "129\r");
}

TEST_F(LineEntry, esc_takes_back_everything_typed) {
    type("123");
    // Esc with something typed empties the entry but keeps it open, hence typed and not finished;
    // Enter is still needed to end it.
    EXPECT_EQ(editor.key(ESC), LineEditor::Result::typed);
    EXPECT_EQ(row_text(screen, 24, 74, 6), "=    7");
    EXPECT_EQ(screen.cursor_column(), 75);
    editor.key(ENTER);
    EXPECT_EQ(entry.count, 0);
    EXPECT_EQ(entry.chars[0], 0x0D);
}

TEST_F(LineEntry, esc_on_an_empty_entry_ends_it_as_enter_does) {
    type("12");
    EXPECT_EQ(editor.key(ESC), LineEditor::Result::typed);
    EXPECT_EQ(editor.key(ESC), LineEditor::Result::finished);
    EXPECT_EQ(entry.count, 0);
    EXPECT_EQ(entry.chars[0], 0x0D);
    EXPECT_EQ(row_text(screen, 24, 74, 6), "=    7");
}

TEST_F(LineEntry, ignores_keys_that_type_nothing) {
    // Keys without a character (an arrow), Ctrl+W, Tab.
    for (const uint8_t character : {0x00, 0x17, 0x09})
        EXPECT_EQ(editor.key(character), LineEditor::Result::ignored);
    EXPECT_EQ(row_text(screen, 24, 75, 5), "    7");
    EXPECT_EQ(screen.cursor_column(), 75);
}

TEST(LineEntryAtTheRowEnd, refuses_characters_past_the_last_column) {
    VideoBuffer screen;
    // Only columns 78 and 79 are left, so the third character is refused by the row's end although
    // a maximum of 13 would allow twelve.
    screen.set_cursor_position(24, 78);
    LineInput entry{};
    entry.maximum = 13;
    LineEditor editor(entry, screen);
    EXPECT_EQ(editor.key(typed('a')), LineEditor::Result::typed);
    EXPECT_EQ(editor.key(typed('b')), LineEditor::Result::typed);
    EXPECT_EQ(editor.key(typed('c')), LineEditor::Result::refused);
    editor.key(ENTER);
    EXPECT_EQ(entry.count, 2);
}

TEST(LineEntryOfNames, holds_twelve_characters) {
    VideoBuffer screen;
    screen.set_cursor_position(24, 32);
    LineInput entry{};
    // Twelve characters, such as an 8.3 file name with its dot, plus the 0x0D. From column 32 they
    // end in column 43, so here the maximum is what refuses the X, not the end of the row.
    entry.maximum = 13;
    LineEditor editor(entry, screen);
    for (char c : std::string("GUIDE123.TXT")) EXPECT_EQ(editor.key(typed(c)), LineEditor::Result::typed);
    EXPECT_EQ(editor.key(typed('X')), LineEditor::Result::refused);
    EXPECT_EQ(editor.key(ENTER), LineEditor::Result::finished);
    EXPECT_EQ(entry.count, 12);
    EXPECT_EQ(entry.chars[12], 0x0D);
}

}  // namespace
}  // namespace selfdoc
