// Console key events to PC keys: the scan code decides, letters by the
// layout's letter, the keypad by scan code whatever NumLock says.
#include "platform/windows/console_keys.h"

#include <gtest/gtest.h>

namespace selfdoc {
namespace {

using namespace win32;

// Windows reports AltGr as right Alt together with left Ctrl, so ALTGR sets both bits. That pair
// must still type a character (AltGr+Q gives @), while CTRL or ALT alone gives character 0.
constexpr DWORD NUMLOCK = NUMLOCK_ON, ENHANCED = ENHANCED_KEY, CTRL = LEFT_CTRL_PRESSED,
                ALT = LEFT_ALT_PRESSED, ALTGR = RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED;

// Fills the record in field order: key down, repeat count 1, virtual key, scan code, character,
// modifier state. Tests of a release build a press first and then clear bKeyDown.
KEY_EVENT_RECORD press(WORD virtual_key, WORD scan, char16_t character, DWORD state = 0) {
    return {1, 1, virtual_key, scan, character, state};
}

// One event and the exact pair expected from it; `what` serves just to name the row when a check
// fails.
struct Case {
    const char* what;
    KEY_EVENT_RECORD event;
    ConsoleKey key;
};

// For letters the virtual key outweighs the position: on AZERTY, W arrives with scan 0x2C and must
// give scan::W, while Z arrives with 0x11 and must give 0x2C. Keypad digits keep the scan code of
// the movement key and add the digit, so keypad 2 with NumLock is scan::DOWN with '2'.
TEST(ConsoleKeys, key_presses_give_the_pc_scan_code_and_character) {
    const Case cases[] = {
        {"w", press('W', 0x11, u'w'), {scan::W, 'w'}},
        {"Shift+W", press('W', 0x11, u'W', SHIFT_PRESSED), {scan::W, 'W'}},
        {"Ctrl+W types nothing", press('W', 0x11, 0x17, CTRL), {scan::W, 0}},
        {"Alt+W types nothing", press('W', 0x11, u'w', ALT), {scan::W, 0}},
        // The key labelled W on a French keyboard sits where US has Z.
        {"W on AZERTY", press('W', 0x2C, u'w'), {scan::W, 'w'}},
        {"Z on AZERTY", press('Z', 0x11, u'z'), {0x2C, 'z'}},
        {"grey arrow", press(0x28, 0x50, 0, ENHANCED), {scan::DOWN, 0}},
        {"keypad 2, NumLock off", press(0x28, 0x50, 0), {scan::DOWN, 0}},
        {"keypad 2, NumLock on", press(0x62, 0x50, u'2', NUMLOCK), {scan::DOWN, '2'}},
        {"keypad 9, NumLock on", press(0x69, 0x49, u'9', NUMLOCK), {scan::PAGE_UP, '9'}},
        {"keypad 0, NumLock on", press(0x60, 0x52, u'0', NUMLOCK), {scan::INSERT, '0'}},
        {"digit 2", press('2', 0x03, u'2'), {0x03, '2'}},
        {"Esc types ESC for the line entry", press(0x1B, 0x01, 0), {scan::ESC, 0x1B}},
        {"Enter", press(0x0D, 0x1C, u'\r'), {0x1C, 0x0D}},
        {"keypad Enter", press(0x0D, 0x1C, u'\r', ENHANCED), {0x1C, 0x0D}},
        {"Backspace", press(0x08, 0x0E, 0x08), {0x0E, 0x08}},
        {"AltGr+Q types @", press('Q', 0x10, u'@', ALTGR), {0x10, '@'}},
        {"e acute", press(0xDE, 0x28, u'\u00E9'), {0x28, 0x82}},
        {"a character beyond code page 437", press(0xDE, 0x28, u'\u20AC'), {0x28, 0}},
        // A console fed by a terminal gives no scan codes for some keys.
        {"Home without a scan code", press(0x24, 0, 0), {scan::HOME, 0}},
        {"End without a scan code", press(0x23, 0, 0), {scan::END, 0}},
        {"typed text without a key", press(0, 0, u'\u00E9'), {0, 0x82}},
    };
    for (const Case& c : cases) {
        // Starts from values that no row expects, so a field that pc_key_of leaves unwritten fails
        // the comparison.
        ConsoleKey key{0xEE, 0xEE};
        EXPECT_TRUE(pc_key_of(c.event, key)) << c.what;
        EXPECT_EQ(key, c.key) << c.what << ": scan " << int(key.scan_code) << " character "
                              << int(key.character);
    }
}

// Modifier and lock keys arrive as ordinary key-down events, so testing bKeyDown is not enough to
// reject them. The release of W keeps its character, which must not turn it into a key press.
TEST(ConsoleKeys, releases_and_keys_alone_are_no_key_presses) {
    KEY_EVENT_RECORD release = press('W', 0x11, u'w');
    release.bKeyDown = 0;
    const KEY_EVENT_RECORD events[] = {
        release,
        press(0x10, 0x2A, 0, SHIFT_PRESSED),  // Shift
        press(0x11, 0x1D, 0, CTRL),           // Ctrl
        press(0x12, 0x38, 0, ALT),            // Alt
        press(0x14, 0x3A, 0),                 // CapsLock
        press(0x90, 0x45, 0, ENHANCED),       // NumLock
        press(0x5B, 0x5B, 0, ENHANCED),       // Windows key
    };
    for (const KEY_EVENT_RECORD& event : events) {
        ConsoleKey key;
        EXPECT_FALSE(pc_key_of(event, key)) << "virtual key " << event.wVirtualKeyCode;
    }
}

// The exception to the rule that releases are ignored: virtual key 0x12 is Alt, and its release
// carries the composed character. No key position belongs to it, so the scan code is 0 and the
// character is the code page 437 byte, 0x82 for e acute.
TEST(ConsoleKeys, a_character_composed_with_alt_comes_with_the_release_of_alt) {
    KEY_EVENT_RECORD release = press(0x12, 0x38, u'\u00E9');
    release.bKeyDown = 0;
    ConsoleKey key;
    ASSERT_TRUE(pc_key_of(release, key));
    EXPECT_EQ(key, (ConsoleKey{0, 0x82}));
}

}  // namespace
}  // namespace selfdoc
