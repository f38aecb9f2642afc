// Turns the console's key events into PC keys: the scan code the firmware
// would report and the code page 437 character the key types.
//
// A key is known by its scan code (wVirtualScanCode), so the keypad's keys
// are the navigation keys whatever NumLock says, as on a PC; a letter is
// known by the letter the keyboard layout gives it (the virtual key), so W
// writes and G goes to a line on any layout, with Ctrl or Alt or neither.
// Where the console gives no scan code (keys a terminal sends to a console
// that translates them), the virtual key stands in for it.
#pragma once

#include <stdint.h>

#include "pc/scan_codes.h"
#include "platform/windows/win32.h"

namespace selfdoc {

// A key press as the PC's keyboard service gives it: the scan code, 0 for a
// key the PC has none for, and the code page 437 character it types, 0 for
// none (the line entry takes Enter, Backspace and Esc as 0Dh, 08h, 1Bh).
struct ConsoleKey {
    uint8_t scan_code = 0;
    uint8_t character = 0;
    bool operator==(const ConsoleKey&) const = default;
};

// The key of a key event, or false for an event that is no key press: a
// release, or a press of Shift, Ctrl, Alt, the lock keys or the Windows
// keys alone. A character composed with Alt and the keypad comes with the
// release of Alt and is a key with no scan code.
bool pc_key_of(const win32::KEY_EVENT_RECORD& event, ConsoleKey& key);

}  // namespace selfdoc
