#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/code_page.h"

namespace selfdoc {

namespace {

constexpr uint8_t ESC_BYTE = 0x1B;
constexpr uint8_t CR_BYTE = 0x0D;
constexpr uint8_t BACKSPACE_BYTE = 0x08;
constexpr uint8_t TAB_BYTE = 0x09;

constexpr Key ESC_KEY{scan::ESC, ESC_BYTE};
constexpr Key ENTER_KEY{pc_key::ENTER, CR_BYTE};
constexpr Key BACKSPACE_KEY{pc_key::BACKSPACE, BACKSPACE_BYTE};
constexpr Key TAB_KEY{pc_key::TAB, TAB_BYTE};

// Modifier bits as xterm and kitty count them, after subtracting one from
// the parameter.
constexpr unsigned SHIFT = 1, ALT = 2, CTRL = 4, META = 8 | 32;

// The scan codes of the US PC layout for the characters 20h to 7Eh.
constexpr uint8_t US_LAYOUT[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

// The key of a control byte: Ctrl with the letter or symbol 40h above it
// (Ctrl+2, Ctrl+6 and Ctrl+- as Ctrl with @, ^ and _), except the bytes
// that keys of their own send.
Key control_key(uint8_t byte) {
    switch (byte) {
        case BACKSPACE_BYTE: return BACKSPACE_KEY;
        case TAB_BYTE: return TAB_KEY;
        case CR_BYTE: return ENTER_KEY;
        default: return {US_LAYOUT[byte + 0x40 - 0x20], byte};
    }
}

// The navigation keys with Ctrl or Alt held: the PC's extended codes.
struct NavigationForms {
    uint8_t plain, ctrl, alt;
};
constexpr NavigationForms NAVIGATION[] = {
    {scan::HOME, 0x77, 0x97},   {scan::UP, 0x8D, 0x98},    {scan::PAGE_UP, 0x84, 0x99},
    {pc_key::LEFT, 0x73, 0x9B},   {pc_key::RIGHT, 0x74, 0x9D}, {scan::END, 0x75, 0x9F},
    {scan::DOWN, 0x91, 0xA0},   {scan::PAGE_DOWN, 0x76, 0xA1},
    {scan::INSERT, 0x92, 0xA2}, {pc_key::DELETE, 0x93, 0xA3},
};

Key navigation_key(uint8_t scan_code, unsigned modifiers) {
    for (const NavigationForms& forms : NAVIGATION) {
        if (forms.plain != scan_code) continue;
        if (modifiers & (ALT | META)) return {forms.alt, 0};
        if (modifiers & CTRL) return {forms.ctrl, 0};
        break;
    }
    return {scan_code, 0};
}

// The final bytes of cursor and function key sequences, CSI and SS3 alike,
// and their keys: the cursor keys, Home, End, xterm's "begin" (E) and the
// Linux console's keypad 5 (G), F1 to F4, and rxvt's lower-case arrows.
constexpr char LETTER_FINALS[] = "ABCDHFEGPQRSabcd";
constexpr uint8_t LETTER_KEYS[] = {
    scan::UP, scan::DOWN, pc_key::RIGHT, pc_key::LEFT, scan::HOME, scan::END,
    pc_key::KEYPAD_5, pc_key::KEYPAD_5, pc_key::F1, pc_key::F1 + 1, pc_key::F1 + 2, pc_key::F1 + 3,
    scan::UP, scan::DOWN, pc_key::RIGHT, pc_key::LEFT,
};

// The key of a final byte of LETTER_FINALS, 0 for the others.
uint8_t letter_key(uint8_t final) {
    for (size_t i = 0; i < sizeof LETTER_KEYS; ++i)
        if (static_cast<uint8_t>(LETTER_FINALS[i]) == final) return LETTER_KEYS[i];
    return 0;
}

// The keypad's keys in kitty's order, which numbers them from KITTY_KEYPAD
// on: the scan codes of the PC keypad's keys. The first ones (the digits,
// the operators, Enter, = and the separator) are also the application
// keypad's `ESC O` forms, and type their character as with NumLock on; the
// rest are kitty's keypad keys with NumLock off.
constexpr uint32_t KITTY_KEYPAD = 57399;
constexpr uint8_t KEYPAD_KEYS[] = {
    scan::INSERT, scan::END, scan::DOWN, scan::PAGE_DOWN, pc_key::LEFT,            // 0 to 4
    pc_key::KEYPAD_5, pc_key::RIGHT, scan::HOME, scan::UP, scan::PAGE_UP,          // 5 to 9
    pc_key::DELETE, pc_key::SLASH, pc_key::KEYPAD_STAR, pc_key::KEYPAD_MINUS,     // . / * -
    pc_key::KEYPAD_PLUS, pc_key::ENTER, 0x0D, pc_key::DELETE,                     // + Enter = ,
    pc_key::LEFT, pc_key::RIGHT, scan::UP, scan::DOWN, scan::PAGE_UP, scan::PAGE_DOWN,
    scan::HOME, scan::END, scan::INSERT, pc_key::DELETE, pc_key::KEYPAD_5,
};
constexpr char KEYPAD_TEXT[] = "0123456789./*-+\r=,";
constexpr char KEYPAD_SS3_FINALS[] = "pqrstuvwxynojmkMXl";
static_assert(sizeof KEYPAD_TEXT == sizeof KEYPAD_SS3_FINALS);

Key keypad_key(size_t index) {
    return {KEYPAD_KEYS[index],
            index < sizeof KEYPAD_TEXT - 1 ? static_cast<uint8_t>(KEYPAD_TEXT[index]) : uint8_t{0}};
}

// The keys of `ESC [ n ~` and its relatives, by n.
constexpr uint8_t TILDE_KEYS[] = {
    0, scan::HOME, scan::INSERT, pc_key::DELETE, scan::END, scan::PAGE_UP, scan::PAGE_DOWN,  // 0 to 6
    scan::HOME, scan::END, 0, 0,                                                           // 7 to 10
    pc_key::F1, pc_key::F1 + 1, pc_key::F1 + 2, pc_key::F1 + 3, pc_key::F1 + 4, 0,         // 11 to 16
    pc_key::F1 + 5, pc_key::F1 + 6, pc_key::F1 + 7, pc_key::F1 + 8, pc_key::F1 + 9, 0,     // 17 to 22
    pc_key::F11, pc_key::F12,                                                              // 23, 24
};

// The key of `ESC [ n ~`, 0 for none.
uint8_t tilde_key(unsigned n) { return n < sizeof TILDE_KEYS ? TILDE_KEYS[n] : 0; }

// The fields of a control sequence's parameters: numbers separated by ';',
// each with sub-numbers separated by ':'. Missing numbers are 0 (which all
// the forms read as they read their default: no modifiers, a press).
struct Parameters {
    static constexpr int FIELDS = 4, PARTS = 4;
    unsigned value[FIELDS][PARTS] = {};
    int fields = 0;
    uint8_t private_marker = 0;

    explicit Parameters(std::string_view text) {
        if (!text.empty() && text[0] >= '<' && text[0] <= '?') {
            private_marker = static_cast<uint8_t>(text[0]);
            text.remove_prefix(1);
        }
        if (text.empty()) return;
        fields = 1;
        int part = 0;
        for (char c : text) {
            if (c == ';') {
                if (fields < FIELDS) {
                    ++fields;
                    part = 0;
                }
            } else if (c == ':') {
                if (part < PARTS - 1) ++part;
            } else if (c >= '0' && c <= '9') {
                unsigned& number = value[fields - 1][part];
                if (number < 10000000) number = number * 10 + static_cast<unsigned>(c - '0');
            }
        }
    }
    unsigned get(int field, int part = 0) const { return value[field][part]; }
    // The modifier bits of xterm's "1;m" form in `field`.
    unsigned modifiers(int field) const {
        const unsigned m = get(field);
        return m > 0 ? m - 1 : 0;
    }
};

// A character key typed with `modifiers`: the key of the unshifted
// character `code_point`, typing `text` (0 when there is none given).
Key character_key(uint32_t code_point, unsigned modifiers, uint32_t text) {
    uint8_t base = 0;
    if (!byte_of(shown_code_page(), static_cast<char32_t>(code_point), base)) base = 0;
    Key key = key_for_character(base);
    if (text != 0) {
        uint8_t typed = 0;
        key.character = byte_of(shown_code_page(), static_cast<char32_t>(text), typed) ? typed : 0;
    } else if ((modifiers & SHIFT) && base >= 'a' && base <= 'z') {
        key.character = static_cast<uint8_t>(base - 0x20);
    }
    if (modifiers & CTRL) key.character = (base >= 0x40 && base < 0x80) ? (base & 0x1F) : 0;
    if (modifiers & (ALT | META)) key.character = 0;
    return key;
}

// kitty's `CSI code ; modifiers : event ; text u`.
bool kitty_key(const Parameters& p, Key& key) {
    const unsigned code = p.get(0);
    const unsigned modifiers = p.modifiers(1);
    if (p.get(1, 1) == 3) return false;  // a release
    switch (code) {
        case 27: key = ESC_KEY; return true;
        case 13: key = ENTER_KEY; return true;
        case 9: key = TAB_KEY; return true;
        case 8: case 127: key = BACKSPACE_KEY; return true;
        default: break;
    }
    const unsigned keypad = code - KITTY_KEYPAD;
    if (keypad < sizeof KEYPAD_KEYS) {
        key = keypad_key(keypad);
        if (key.character == 0) key = navigation_key(key.scan_code, modifiers);
        return true;
    }
    // Other keys of kitty's private range: modifiers, locks, media keys.
    if (code >= 0xE000 && code <= 0xF8FF) return false;
    key = character_key(code, modifiers, p.get(2));
    return true;
}

}  // namespace

Key key_for_character(uint8_t character) {
    if (character >= 0x20 && character < 0x7F) return {US_LAYOUT[character - 0x20], character};
    return {0, character};
}

KeyDecoder::KeyDecoder(uint32_t esc_delay_ms) : esc_delay_ms_(esc_delay_ms) {}

void KeyDecoder::add_key_string(std::string_view bytes, Key key) {
    if (bytes.size() < 2 || bytes.size() > 255 || static_cast<uint8_t>(bytes[0]) != ESC_BYTE) return;
    const char head[] = {static_cast<char>(bytes.size()), static_cast<char>(key.scan_code),
                         static_cast<char>(key.character)};
    key_strings_.append(head, sizeof head).append(bytes);
}

void KeyDecoder::feed(const uint8_t* bytes, size_t count, uint64_t now_ms) {
    if (count == 0) return;
    pending_.append(reinterpret_cast<const char*>(bytes), count);
    last_byte_ms_ = now_ms;
    decode(false);
}

int KeyDecoder::wait_ms(uint64_t now_ms) const {
    if (pending_.empty()) return -1;
    const uint64_t deadline = last_byte_ms_ + esc_delay_ms_;
    return now_ms >= deadline ? 0 : static_cast<int>(deadline - now_ms);
}

void KeyDecoder::advance(uint64_t now_ms) {
    if (!pending_.empty() && now_ms >= last_byte_ms_ + esc_delay_ms_) decode(true);
}

bool KeyDecoder::next(Key& key) {
    if (next_key_ == keys_.size()) {
        keys_.clear();
        next_key_ = 0;
        return false;
    }
    key = keys_[next_key_++];
    return true;
}

void KeyDecoder::clear() {
    keys_.clear();
    next_key_ = 0;
    pending_.clear();
}

bool KeyDecoder::take_kitty_answer() {
    const bool answered = kitty_answer_;
    kitty_answer_ = false;
    return answered;
}

void KeyDecoder::decode(bool final) {
    std::string_view rest = pending_;
    while (!rest.empty()) {
        const Match found = match(rest, final);
        if (found.length == 0) break;
        if (found.has_key) keys_.push_back(found.key);
        rest.remove_prefix(std::min<size_t>(found.length, rest.size()));
    }
    pending_.erase(0, pending_.size() - rest.size());
}

KeyDecoder::Match KeyDecoder::match(std::string_view bytes, bool final) {
    const auto first = static_cast<uint8_t>(bytes[0]);
    if (first == ESC_BYTE) return match_escape(bytes, final);
    if (first == 0x7F) return taken(1, BACKSPACE_KEY);
    if (first < 0x20) return taken(1, control_key(first));
    if (first < 0x80) return taken(1, key_for_character(first));
    const Match found = match_utf8(bytes);
    if (found.length == 0 && final) return dropped(bytes.size());
    return found;
}

KeyDecoder::Match KeyDecoder::match_seeded(std::string_view bytes, bool& partial) const {
    Match found;
    for (size_t at = 0; at < key_strings_.size();) {
        const char* known = key_strings_.data() + at;
        const auto length = static_cast<uint8_t>(known[0]);
        at += 3 + length;
        const size_t common = std::min<size_t>(bytes.size(), length);
        if (std::memcmp(bytes.data(), known + 3, common) != 0) continue;
        if (common < length)
            partial = true;
        else if (length > found.length)
            found = taken(length, {static_cast<uint8_t>(known[1]), static_cast<uint8_t>(known[2])});
    }
    return found;
}

KeyDecoder::Match KeyDecoder::match_escape(std::string_view bytes, bool final) {
    if (bytes.size() == 1) {
        if (final) return taken(1, ESC_KEY);
        return {};
    }
    bool partial = false;
    const Match seeded = match_seeded(bytes, partial);
    if (seeded.has_key) return seeded;
    if (partial && !final) return {};

    const auto second = static_cast<uint8_t>(bytes[1]);
    if (second == '[' || second == 'O') {
        const Match found = second == '[' ? match_csi(bytes) : match_ss3(bytes);
        if (found.length != 0 || !final) return found;
        if (bytes.size() > 2) return dropped(bytes.size());  // cut short: dropped
        // ESC and '[' or 'O' alone: that letter with Alt.
        return taken(2, {key_for_character(second).scan_code, 0});
    }

    const Match rest = match({bytes.data() + 1, bytes.size() - 1}, final);
    if (rest.length == 0) return {};
    if (second == ESC_BYTE && rest.length == 1) {
        // Two Esc presses in a row.
        return taken(1, ESC_KEY);
    }
    Match found{1 + rest.length, rest.has_key, rest.key};
    if (second == ESC_BYTE)
        found.key = navigation_key(rest.key.scan_code, ALT);  // rxvt's Alt+cursor key
    found.key.character = 0;
    return found;
}

KeyDecoder::Match KeyDecoder::match_csi(std::string_view bytes) {
    if (bytes.size() < 3) return {};
    if (bytes[2] == '[') {
        // The Linux console's F1 to F5.
        if (bytes.size() < 4) return {};
        const char final = bytes[3];
        if (final >= 'A' && final <= 'E')
            return taken(4, {static_cast<uint8_t>(pc_key::F1 + final - 'A'), 0});
        return dropped(4);
    }
    size_t end = 2;
    while (end < bytes.size() && bytes[end] >= 0x30 && bytes[end] <= 0x3F) ++end;
    const size_t parameters_end = end;
    // rxvt ends Shift forms with '$', which is an intermediate byte otherwise
    // (as in the answers to private mode queries).
    const bool private_form = end > 2 && bytes[2] >= '<' && bytes[2] <= '?';
    if (end < bytes.size() && (bytes[end] != '$' || private_form))
        while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) ++end;
    if (end == bytes.size()) return {};
    const auto final = static_cast<uint8_t>(bytes[end]);
    if (final < 0x40 && final != '$') return dropped(end);  // not a sequence: dropped
    if (final > 0x7E) return dropped(end);

    Match found = dropped(end + 1);
    const Parameters p({bytes.data() + 2, parameters_end - 2});
    if (p.private_marker != 0) {
        if (p.private_marker == '?' && final == 'u') kitty_answer_ = true;
        return found;  // answers to queries, mouse reports
    }
    if (parameters_end != end && final != '$') return found;  // intermediates: not a key

    unsigned modifiers = p.modifiers(1);
    uint8_t scan_code = 0;
    if (final == 'u') {
        found.has_key = kitty_key(p, found.key);
        return found;
    }
    if (final == '~' && p.get(0) == 27) {
        // xterm's modifyOtherKeys: CSI 27 ; modifiers ; character ~
        return taken(end + 1, character_key(p.get(2), modifiers, 0));
    }
    if (final == '^' || final == '@') {
        scan_code = tilde_key(p.get(0));
        modifiers |= CTRL;
    } else if (final == '~' || final == '$') {
        scan_code = tilde_key(p.get(0));
    } else if (final == 'Z') {
        scan_code = pc_key::TAB;  // Shift+Tab
    } else if (final != 'R') {  // (CSI R reports the cursor's place)
        scan_code = letter_key(final);
        if (final >= 'P') modifiers = 0;  // F1 to F4, rxvt's Shift+cursor keys
    }
    if (scan_code == 0) return found;
    return taken(end + 1, navigation_key(scan_code, modifiers));
}

KeyDecoder::Match KeyDecoder::match_ss3(std::string_view bytes) {
    size_t end = 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';'))
        ++end;
    if (end == bytes.size()) return {};
    const auto final = static_cast<uint8_t>(bytes[end]);
    if (final < 0x40 || final > 0x7E) return dropped(end);
    // Old forms put the modifier straight after the O: ESC O 5 A.
    const Parameters p({bytes.data() + 2, end - 2});
    unsigned modifiers = p.fields > 1 ? p.modifiers(1) : p.modifiers(0);

    for (size_t i = 0; i + 1 < sizeof KEYPAD_SS3_FINALS; ++i)
        if (static_cast<uint8_t>(KEYPAD_SS3_FINALS[i]) == final) return taken(end + 1, keypad_key(i));
    const uint8_t scan_code = letter_key(final);
    if (scan_code == 0) return dropped(end + 1);
    if (final >= 'a') modifiers |= CTRL;  // rxvt's Ctrl+cursor keys
    return taken(end + 1, navigation_key(scan_code, modifiers));
}

KeyDecoder::Match KeyDecoder::match_utf8(std::string_view bytes) {
    const auto* text = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t length = 0;
    char32_t code_point = 0;
    switch (decode_utf8(text, bytes.size(), length, code_point)) {
        case Utf8::incomplete: return {};
        case Utf8::invalid: return dropped(length);
        case Utf8::complete: break;
    }
    uint8_t character = 0;
    if (code_point < 0x80) return dropped(length);
    if (byte_of(shown_code_page(), code_point, character)) return taken(length, {0, character});
    return taken(length, {0, 0, true});
}

}  // namespace selfdoc
