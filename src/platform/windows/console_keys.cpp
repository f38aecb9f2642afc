#include "platform/windows/console_keys.h"

#include "platform/code_page.h"

namespace selfdoc {

namespace {

// Virtual keys by their Windows names.
namespace vk {
constexpr uint16_t BACK = 0x08, TAB = 0x09, RETURN = 0x0D, SHIFT = 0x10, CONTROL = 0x11,
                   MENU = 0x12, PAUSE = 0x13, CAPITAL = 0x14, ESCAPE = 0x1B, PRIOR = 0x21,
                   NEXT = 0x22, END = 0x23, HOME = 0x24, LEFT = 0x25, UP = 0x26, RIGHT = 0x27,
                   DOWN = 0x28, SNAPSHOT = 0x2C, INSERT = 0x2D, DELETE_KEY = 0x2E, LWIN = 0x5B,
                   RWIN = 0x5C, APPS = 0x5D, NUMLOCK = 0x90, SCROLL = 0x91, LSHIFT = 0xA0,
                   RMENU = 0xA5;
}  // namespace vk

// Keys that only change what other keys do, or that a PC's keyboard
// service never reports.
bool is_modifier(uint16_t key) {
    switch (key) {
        case vk::SHIFT:
        case vk::CONTROL:
        case vk::MENU:
        case vk::PAUSE:
        case vk::CAPITAL:
        case vk::SNAPSHOT:
        case vk::LWIN:
        case vk::RWIN:
        case vk::APPS:
        case vk::NUMLOCK:
        case vk::SCROLL: return true;
        default: return key >= vk::LSHIFT && key <= vk::RMENU;
    }
}

// Scan codes of keys the viewer does not act on, for the keys a console
// gives without one.
namespace pc_scan {
constexpr uint8_t BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, LEFT = 0x4B, RIGHT = 0x4D,
                  DELETE_KEY = 0x53;
}  // namespace pc_scan

// The PC scan codes of the letters A to Z on a US keyboard.
constexpr uint8_t LETTER_SCAN[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The scan code of a key that came without one.
uint8_t scan_of_virtual_key(uint16_t key) {
    switch (key) {
        case vk::ESCAPE: return scan::ESC;
        case vk::BACK: return pc_scan::BACKSPACE;
        case vk::TAB: return pc_scan::TAB;
        case vk::RETURN: return pc_scan::ENTER;
        case vk::HOME: return scan::HOME;
        case vk::UP: return scan::UP;
        case vk::PRIOR: return scan::PAGE_UP;
        case vk::LEFT: return pc_scan::LEFT;
        case vk::RIGHT: return pc_scan::RIGHT;
        case vk::END: return scan::END;
        case vk::DOWN: return scan::DOWN;
        case vk::NEXT: return scan::PAGE_DOWN;
        case vk::INSERT: return scan::INSERT;
        case vk::DELETE_KEY: return pc_scan::DELETE_KEY;
        default: return 0;
    }
}

// The character the line entry takes for a key that typed none.
uint8_t character_of_virtual_key(uint16_t key) {
    switch (key) {
        case vk::ESCAPE: return key_char::ESC;
        case vk::BACK: return key_char::BACKSPACE;
        case vk::RETURN: return key_char::ENTER;
        default: return 0;
    }
}

}  // namespace

bool pc_key_of(const win32::KEY_EVENT_RECORD& event, ConsoleKey& key) {
    using namespace win32;
    const uint16_t virtual_key = event.wVirtualKeyCode;
    uint8_t character = 0;
    if (event.UnicodeChar != 0 && !byte_of(shown_code_page(), event.UnicodeChar, character)) character = 0;

    if (!event.bKeyDown) {
        if (virtual_key != vk::MENU || event.UnicodeChar == 0 || character == 0) return false;
        key = {0, character};
        return true;
    }
    if (is_modifier(virtual_key)) return false;

    uint8_t scan_code = static_cast<uint8_t>(event.wVirtualScanCode);
    if (virtual_key >= 'A' && virtual_key <= 'Z')
        scan_code = LETTER_SCAN[virtual_key - 'A'];
    else if (scan_code == 0)
        scan_code = scan_of_virtual_key(virtual_key);

    const DWORD state = event.dwControlKeyState;
    const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
    const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
    // Alt with a key types nothing; AltGr (Alt with Ctrl) types the
    // layout's third characters.
    if (alt && !ctrl) character = 0;
    else if (character == 0) character = character_of_virtual_key(virtual_key);
    key = {scan_code, character};
    return true;
}

}  // namespace selfdoc
