/*
 * Feeds KeyDecoder the bytes that terminals send and checks the PC keys, scan code and character,
 * that it makes of them. Most forms stand in tables that run through decode, which hands over the
 * bytes at once and then lets the Esc delay pass. The later tests call feed, advance and next
 * themselves with times in milliseconds, because what an Esc means depends on what follows it and
 * how soon.
 */
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace selfdoc {

// GoogleTest finds this by argument-dependent lookup, which does not search the unnamed namespace
// below, so it has to stand outside that one.
void PrintTo(const Key& key, std::ostream* out) {
    char text[32];
    std::snprintf(text, sizeof text, "{scan %02Xh, char %02Xh}", key.scan_code, key.character);
    *out << text;
}

namespace {

using Keys = std::vector<Key>;

// Everything the decoder makes of `bytes` arriving at once, with the Esc
// delay passed afterwards.
Keys decode(const std::string& bytes) {
    KeyDecoder decoder;
    decoder.feed(bytes, 1000);
    // A whole second later, so that a lone Esc or a sequence cut short is settled before the keys
    // are taken.
    decoder.advance(2000);
    Keys keys;
    Key key;
    while (decoder.next(key)) keys.push_back(key);
    return keys;
}

// One row of the tables: `form` names the test, and `keys` has to match what the decoder gives in
// number and order.
struct Case {
    const char* form;
    std::string bytes;
    Keys keys;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.form; }

class KeyForms : public ::testing::TestWithParam<Case> {};

TEST_P(KeyForms, give_the_pc_key) { EXPECT_EQ(decode(GetParam().bytes), GetParam().keys); }

// GoogleTest takes only letters, digits and underscores in a test name, so \"Alt+w\" becomes
// Alt_w. Two forms of one suite must not differ in punctuation alone, or their names would clash.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    std::string name;
    // isalnum is undefined for negative values, which a plain char may hold, hence the cast in the
    // loop.
    for (const char* c = info.param.form; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// Scan code first, then character. Keys that type nothing have character 0, which tells the cursor
// keys from the keypad digits that share their scan codes.
constexpr Key UP{0x48, 0}, DOWN{0x50, 0}, PAGE_UP{0x49, 0}, PAGE_DOWN{0x51, 0}, HOME{0x47, 0},
    END{0x4F, 0}, INSERT{0x52, 0}, ESC{0x01, 0x1B}, ENTER{0x1C, 0x0D}, BACKSPACE{0x0E, 0x08};

// The scan code names the key and not the character, so w, W and Ctrl+W all give 0x11. A character
// with no key of its own has scan code 0 and its code page 437 byte, as 0x82 for U+00E9. In the
// last case the literal is split because \"\\x80a\" would read the a as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Characters, KeyForms,
    ::testing::Values(
        Case{"lower letter", "w", {{0x11, 'w'}}},
        Case{"upper letter", "W", {{0x11, 'W'}}},
        Case{"letters of the key table", "pwcsgy", {{0x19, 'p'}, {0x11, 'w'}, {0x2E, 'c'},
                                                   {0x1F, 's'}, {0x22, 'g'}, {0x15, 'y'}}},
        Case{"digits", "1590", {{0x02, '1'}, {0x06, '5'}, {0x0A, '9'}, {0x0B, '0'}}},
        Case{"shifted digits", "!@(", {{0x02, '!'}, {0x03, '@'}, {0x0A, '('}}},
        Case{"punctuation", "-=[];'`\\,./ ",
             {{0x0C, '-'}, {0x0D, '='}, {0x1A, '['}, {0x1B, ']'}, {0x27, ';'}, {0x28, '\''},
              {0x29, '`'}, {0x2B, '\\'}, {0x33, ','}, {0x34, '.'}, {0x35, '/'}, {0x39, ' '}}},
        Case{"shifted punctuation", "_+{}:\"~|<>?",
             {{0x0C, '_'}, {0x0D, '+'}, {0x1A, '{'}, {0x1B, '}'}, {0x27, ':'}, {0x28, '"'},
              {0x29, '~'}, {0x2B, '|'}, {0x33, '<'}, {0x34, '>'}, {0x35, '?'}}},
        Case{"Ctrl+W and Ctrl+C", "\x17\x03", {{0x11, 0x17}, {0x2E, 0x03}}},
        Case{"Enter, Tab, Backspace as DEL and as BS", "\r\t\x7f\x08",
             {ENTER, {0x0F, 0x09}, BACKSPACE, BACKSPACE}},
        Case{"UTF-8 of code page 437 characters", "\xc3\xa9\xe2\x96\x91", {{0, 0x82}, {0, 0xB0}}},
        Case{"UTF-8 outside code page 437 types no glyph", "\xe2\x82\xac", {{0, 0, true}}},
        Case{"a stray continuation byte", "\x80" "a", {{0x1E, 'a'}}}), case_name);

// Esc directly before a key's bytes means Alt: the key keeps its scan code, and its character
// becomes 0. Where the PC has a separate code for the Alt form, that one is given, as 0x98 for
// Alt+Up.
INSTANTIATE_TEST_SUITE_P(
    AltForms, KeyForms,
    ::testing::Values(Case{"Alt+w", "\x1bw", {{0x11, 0}}},
                      Case{"Alt+W", "\x1bW", {{0x11, 0}}},
                      Case{"Ctrl+Alt+W", "\x1b\x17", {{0x11, 0}}},
                      Case{"rxvt's Alt+Up", "\x1b\x1b[A", {{0x98, 0}}}), case_name);

// The second number of a CSI form is 1 plus the modifier bits, Shift 1, Alt 2 and Ctrl 4. So 1;5B
// is Ctrl+Down, 0x91, and 1;3A is Alt+Up, 0x98, while 1;2B with Shift stays plain Down.
INSTANTIATE_TEST_SUITE_P(
    CursorKeys, KeyForms,
    ::testing::Values(
        Case{"CSI arrows", "\x1b[A\x1b[B", {UP, DOWN}},
        Case{"SS3 arrows (keypad transmit)", "\x1bOA\x1bOB", {UP, DOWN}},
        Case{"CSI Home End", "\x1b[H\x1b[F", {HOME, END}},
        Case{"SS3 Home End", "\x1bOH\x1bOF", {HOME, END}},
        Case{"VT220 and Linux console editing keys", "\x1b[1~\x1b[4~\x1b[5~\x1b[6~\x1b[2~",
             {HOME, END, PAGE_UP, PAGE_DOWN, INSERT}},
        Case{"rxvt Home End", "\x1b[7~\x1b[8~", {HOME, END}},
        Case{"Shift keeps the key", "\x1b[1;2B\x1b[6;2~", {DOWN, PAGE_DOWN}},
        Case{"rxvt Shift forms", "\x1b[b\x1b[6$", {DOWN, PAGE_DOWN}},
        Case{"xterm Ctrl forms give the PC's Ctrl codes", "\x1b[1;5B\x1b[6;5~\x1b[1;5H",
             {{0x91, 0}, {0x76, 0}, {0x77, 0}}},
        Case{"rxvt Ctrl forms", "\x1bOb\x1b[5^", {{0x91, 0}, {0x84, 0}}},
        Case{"xterm Alt forms give the PC's Alt codes", "\x1b[1;3A\x1b[5;3~",
             {{0x98, 0}, {0x99, 0}}},
        Case{"old SS3 modifier form", "\x1bO5B", {{0x91, 0}}},
        Case{"Linux console F1 and keypad 5", "\x1b[[A\x1b[G", {{0x3B, 0}, {0x4C, 0}}},
        Case{"function keys", "\x1bOP\x1b[15~\x1b[24~", {{0x3B, 0}, {0x3F, 0}, {0x86, 0}}}), case_name);

// The letters p to y stand for the keypad's 0 to 9. The result carries both meanings: x gives
// 0x48, the scan code of Up, with the character '8'.
INSTANTIATE_TEST_SUITE_P(
    ApplicationKeypad, KeyForms,
    ::testing::Values(
        Case{"8 2 9 3 as Up Down PgUp PgDn", "\x1bOx\x1bOr\x1bOy\x1bOs",
             {{0x48, '8'}, {0x50, '2'}, {0x49, '9'}, {0x51, '3'}}},
        Case{"7 1 0 as Home End Insert", "\x1bOw\x1bOq\x1bOp", {{0x47, '7'}, {0x4F, '1'}, {0x52, '0'}}},
        Case{"Enter and operators", "\x1bOM\x1bOk\x1bOm", {ENTER, {0x4E, '+'}, {0x4A, '-'}}}), case_name);

// The fields are key code, modifiers plus 1 and typed text: 119;2;87 is the w key with Shift,
// typing W. In 57401;129 the modifier bits are 128, NumLock, which must not count as Ctrl or Alt.
// An event type after a colon, as in 1:3, marks a release.
INSTANTIATE_TEST_SUITE_P(
    Kitty, KeyForms,
    ::testing::Values(
        Case{"Esc", "\x1b[27u", {ESC}},
        Case{"Enter and Backspace", "\x1b[13u\x1b[127u", {ENTER, BACKSPACE}},
        Case{"a letter with its text", "\x1b[119;;119u", {{0x11, 'w'}}},
        Case{"Shift+letter with its text", "\x1b[119;2;87u", {{0x11, 'W'}}},
        Case{"Shift+1 types !", "\x1b[49;2;33u", {{0x02, '!'}}},
        Case{"Ctrl+w", "\x1b[119;5u", {{0x11, 0x17}}},
        Case{"Alt+w", "\x1b[119;3u", {{0x11, 0}}},
        Case{"keypad 2 and 8 with NumLock on", "\x1b[57401;129u\x1b[57407u",
             {{0x50, '2'}, {0x48, '8'}}},
        Case{"keypad Down and PgDn with NumLock off", "\x1b[57420u\x1b[57422u", {DOWN, PAGE_DOWN}},
        Case{"keypad Enter", "\x1b[57414u", {ENTER}},
        Case{"arrows in kitty's legacy form", "\x1b[1;1B\x1b[6~", {DOWN, PAGE_DOWN}},
        Case{"modifier keys alone give nothing", "\x1b[57441;2u\x1b[57448;5u", {}},
        Case{"releases give nothing", "\x1b[119;1:3u", {}},
        Case{"xterm modifyOtherKeys", "\x1b[27;5;119~", {{0x11, 0x17}}}), case_name);

// A terminal's answers arrive among the keys and have to be swallowed up to their final byte. If
// the unknown sequence ended too early, its digits or its z would be typed between a and b.
INSTANTIATE_TEST_SUITE_P(
    NotKeys, KeyForms,
    ::testing::Values(Case{"device attributes answer", "\x1b[?62;22c", {}},
                      Case{"cursor position report", "\x1b[12;40R", {}},
                      Case{"kitty answer", "\x1b[?1u", {}},
                      Case{"private mode answer", "\x1b[?2004;2$y", {}},
                      Case{"keys around an unknown sequence", "a\x1b[99zb", {{0x1E, 'a'}, {0x30, 'b'}}},
                      Case{"keys in a row", "ab\x1b[Bc",
                           {{0x1E, 'a'}, {0x30, 'b'}, DOWN, {0x2E, 'c'}}}), case_name);

// --- The Esc delay ---------------------------------------------------------

TEST(EscDelay, lone_esc_is_a_key_only_once_the_delay_has_passed) {
    KeyDecoder decoder(25);
    Key key;
    decoder.feed("\x1b", 100);
    EXPECT_FALSE(decoder.next(key));
    // The Esc came at 100 with a delay of 25, so it is due at 125: 25 ms remain at 100 and 15 at
    // 110. At 124 it still waits, and once nothing is pending the wait is -1.
    EXPECT_EQ(decoder.wait_ms(100), 25);
    EXPECT_EQ(decoder.wait_ms(110), 15);
    decoder.advance(124);
    EXPECT_FALSE(decoder.next(key));
    decoder.advance(125);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, ESC);
    EXPECT_EQ(decoder.wait_ms(125), -1);
}

TEST(EscDelay, a_sequence_arriving_in_pieces_within_the_delay_is_one_key) {
    KeyDecoder decoder(25);
    Key key;
    decoder.feed("\x1b", 100);
    decoder.advance(110);
    decoder.feed("[", 120);
    // The delay runs anew from each byte. Counted from the Esc at 100 it would have ended at 125,
    // but the bracket at 120 moves the end to 145, so the rest at 144 is in time.
    decoder.advance(140);  // 20 ms after the last byte
    decoder.feed("6~", 144);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, PAGE_DOWN);
    EXPECT_FALSE(decoder.next(key));
}

TEST(EscDelay, is_a_parameter) {
    KeyDecoder decoder(300);
    Key key;
    decoder.feed("\x1b", 0);
    // Well past the 25 ms of the other tests but within 300, so the Esc can still become the start
    // of SS3 Down.
    decoder.advance(200);
    EXPECT_FALSE(decoder.next(key));
    decoder.feed("OB", 250);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, DOWN);
}

TEST(EscDelay, esc_then_a_late_letter_are_two_keys) {
    KeyDecoder decoder(25);
    Key key;
    decoder.feed("\x1b", 0);
    // The delay ends at 25, so the Esc is already a key when the w arrives and can no longer make
    // it Alt+w.
    decoder.advance(30);
    decoder.feed("w", 40);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, ESC);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, (Key{0x11, 'w'}));
}

TEST(EscDelay, two_esc_presses_are_two_keys) { EXPECT_EQ(decode("\x1b\x1b"), (Keys{ESC, ESC})); }

// Esc [ and Esc O open sequences but are also what Alt+[ and Alt+O send. When nothing more comes
// within the delay, the Alt key is the meaning left.
TEST(EscDelay, esc_and_bracket_cut_short_is_alt_bracket) {
    EXPECT_EQ(decode("\x1b["), (Keys{{0x1A, 0}}));
    EXPECT_EQ(decode("\x1bO"), (Keys{{0x18, 0}}));
}

// With parameters after the bracket it can no longer be an Alt key, so the bytes are dropped
// rather than typed as characters. The second case is two bytes of a three-byte UTF-8 character.
TEST(EscDelay, a_sequence_cut_short_is_dropped) {
    EXPECT_EQ(decode("\x1b[1;5"), Keys{});
    EXPECT_EQ(decode("\xe2\x96"), Keys{});
}

// --- Key strings from terminfo and the kitty answer --------------------------

TEST(KeyStrings, a_terminals_own_string_is_known_and_waited_for) {
    KeyDecoder decoder;
    decoder.add_key_string("\x1b]5z", PAGE_UP);  // an unusual terminal's PgUp
    Key key;
    // So far this is only the beginning of the added string, so the decoder must hold it back
    // without giving a key.
    decoder.feed("\x1b]5", 0);
    decoder.advance(10);
    EXPECT_FALSE(decoder.next(key));
    decoder.feed("z", 12);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, PAGE_UP);
}

TEST(KeyStrings, win_over_the_common_forms) {
    KeyDecoder decoder;
    // Without this entry the same bytes give Home, as the VT220 case above shows.
    decoder.add_key_string("\x1b[1~", END);  // a terminal whose Find key is its End
    decoder.feed("\x1b[1~", 0);
    Key key;
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, END);
}

TEST(KeyStrings, are_known_up_to_255_bytes_and_longer_ones_passed_over) {
    // Two bytes, 252 digits and the final z make 255. Another key follows directly, so any byte
    // left over from the long string would show as a wrong or extra key.
    const std::string longest = "\x1b[" + std::string(252, '1') + "z";  // 255 bytes
    KeyDecoder decoder;
    decoder.add_key_string(longest + "y", END);  // 256 bytes: not taken
    decoder.add_key_string(longest, PAGE_UP);
    decoder.add_key_string("\x1b[5z", HOME);
    decoder.feed(longest + "\x1b[5z", 0);
    Key key;
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, PAGE_UP);
    ASSERT_TRUE(decoder.next(key));
    EXPECT_EQ(key, HOME);
    EXPECT_FALSE(decoder.next(key));
}

// Taking the answer clears it, and the answer itself must not come out as a key.
TEST(KittyAnswer, is_reported_once) {
    KeyDecoder decoder;
    decoder.feed("\x1b[?0u", 0);
    EXPECT_TRUE(decoder.take_kitty_answer());
    EXPECT_FALSE(decoder.take_kitty_answer());
    Key key;
    EXPECT_FALSE(decoder.next(key));
}

}  // namespace
}  // namespace selfdoc
