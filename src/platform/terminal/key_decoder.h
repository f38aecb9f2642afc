// Turns the bytes a terminal sends for key presses into PC keys: the scan
// code the firmware would report, and the character for the line entry.
//
// Pure: bytes and the time they arrived go in, keys come out. A lone Esc is
// told from the start of a longer sequence by time alone, so the decoder
// waits `esc_delay_ms` after the last byte before it calls a pending Esc a
// key; the caller asks `wait_ms` how long to wait for more bytes and calls
// `advance` when nothing came.
//
// Known forms: US PC layout characters (UTF-8 for the rest of code page
// 437); Ctrl+letter as control bytes; Alt+key as an ESC prefix; CSI and SS3
// cursor and keypad keys with xterm modifiers; `ESC [ n ~` editing keys
// (VT220, xterm, the Linux console, rxvt with its `^`, `$` and `@` forms);
// rxvt's lower-case shifted and controlled arrows; the Linux console's
// `ESC [ [ A` function keys; application keypad `ESC O p` to `ESC O y`;
// xterm's modifyOtherKeys `CSI 27 ; m ; c ~`; and the kitty keyboard
// protocol's `CSI code ; mods ; text u`, including its keypad keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/scan_codes.h"

namespace selfdoc {

struct Key {
    uint8_t scan_code = 0;
    // The code page 437 character the key types, 0 when it types none
    // (navigation keys, Alt forms, characters outside code page 437).
    uint8_t character = 0;
    // A character typed that the code page has no glyph for: the line
    // entry rings the bell for it.
    bool no_glyph = false;
    bool operator==(const Key&) const = default;
};

// Scan codes of keys beyond the viewer's own (in scan::, pc/scan_codes.h),
// PC extended codes included.
namespace pc_key {
constexpr uint8_t BACKSPACE = 0x0E;
constexpr uint8_t TAB = 0x0F;
constexpr uint8_t ENTER = 0x1C;
constexpr uint8_t SPACE = 0x39;
constexpr uint8_t F1 = 0x3B;  // F1 to F10 are 3Bh to 44h
constexpr uint8_t F11 = 0x85;
constexpr uint8_t F12 = 0x86;
constexpr uint8_t KEYPAD_MINUS = 0x4A;
constexpr uint8_t LEFT = 0x4B;
constexpr uint8_t KEYPAD_5 = 0x4C;
constexpr uint8_t RIGHT = 0x4D;
constexpr uint8_t KEYPAD_PLUS = 0x4E;
constexpr uint8_t DELETE = 0x53;
constexpr uint8_t KEYPAD_STAR = 0x37;
constexpr uint8_t SLASH = 0x35;
}  // namespace pc_key

// The key of a character typed on a US PC keyboard: its scan code and the
// character itself. Characters no key of that layout types get scan code 0.
Key key_for_character(uint8_t cp437_character);

class KeyDecoder {
public:
    // With the kitty keyboard protocol on, the Esc key comes as a whole
    // sequence (CSI 27 u) and acts at once. Everywhere else the Esc key is a
    // lone ESC byte, which a terminal also sends as the first byte of every
    // other key's sequence: only a pause tells them apart. 25 ms is longer
    // than the gap within one sequence over a local or ssh link, and too
    // short for a person to notice.
    static constexpr uint32_t DEFAULT_ESC_DELAY_MS = 25;

    explicit KeyDecoder(uint32_t esc_delay_ms = DEFAULT_ESC_DELAY_MS);

    // A key string of this terminal (from its terminfo entry), tried before
    // the common forms. Strings that do not start with ESC, or are longer
    // than 255 bytes, are not taken.
    void add_key_string(std::string_view bytes, Key key);

    // Bytes that arrived at `now_ms` (any monotonic millisecond clock).
    void feed(const uint8_t* bytes, size_t count, uint64_t now_ms);
    void feed(std::string_view bytes, uint64_t now_ms) {
        feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), now_ms);
    }

    // Milliseconds to wait for more bytes before calling `advance`; -1 when
    // nothing is pending and the wait may be endless.
    int wait_ms(uint64_t now_ms) const;

    // Once the delay has passed without a byte, decides what is pending: a
    // lone ESC is the Esc key, ESC and one byte an Alt key, anything else
    // unfinished is dropped.
    void advance(uint64_t now_ms);

    // The next decoded key, in the order pressed.
    bool next(Key& key);
    // Forgets the keys decoded and the bytes pending.
    void clear();

    // True once the terminal answered the query for the kitty keyboard
    // protocol; reading it clears it.
    bool take_kitty_answer();

private:
    // What the bytes at the front of the pending ones are: `length` bytes
    // decided (0: the bytes begin a sequence and more must come), giving
    // `key` when `has_key`.
    struct Match {
        uint32_t length = 0;
        bool has_key = false;
        Key key;
    };
    static Match taken(size_t length, Key key) { return {static_cast<uint32_t>(length), true, key}; }
    static Match dropped(size_t length) { return {static_cast<uint32_t>(length), false, {}}; }

    void decode(bool final);
    Match match(std::string_view bytes, bool final);
    Match match_seeded(std::string_view bytes, bool& partial) const;
    Match match_escape(std::string_view bytes, bool final);
    Match match_csi(std::string_view bytes);
    static Match match_ss3(std::string_view bytes);
    static Match match_utf8(std::string_view bytes);

    uint32_t esc_delay_ms_;
    std::string pending_;
    uint64_t last_byte_ms_ = 0;
    // The keys decoded; those before `next_key_` are taken.
    std::vector<Key> keys_;
    size_t next_key_ = 0;
    // The terminal's key strings one after another, each as its length, its
    // key's scan code and character, then its bytes.
    std::string key_strings_;
    bool kitty_answer_ = false;
};

}  // namespace selfdoc
