// Fuzzes the terminal's key decoder with arbitrary bytes arriving at
// arbitrary times, as the terminal viewer drives it: feed what came, wait
// what wait_ms says, advance when nothing came.
//
// Checks: wait_ms never asks for more than the escape delay; once the delay
// has passed after the last byte, advance decides everything pending; a key
// costs at least one byte; and the same bytes at the same times decode to
// the same keys whether they come in the chunks given or one byte at a time.
//
// Input: byte 0 the escape delay in milliseconds (0 to 63); byte 1 the
// count (0 to 3) of terminal key strings to add, each a form byte (bit 7 SS3
// rather than CSI, the rest modulo 5 the count of parameter bytes), those
// bytes, the final byte and a scan code; then events, each one byte e:
//   e < 40h         e + 1 bytes follow and arrive now
//   40h <= e < 80h  (e - 40h) milliseconds pass, then advance
//   80h <= e < C0h  (e - 80h) * 16 milliseconds pass, then advance
//   e >= C0h        the keys decoded so far are taken
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace selfdoc {
namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "keys_fuzz: %s\n", what);
    std::abort();
}

struct Pair {
    explicit Pair(uint32_t delay) : whole(delay), bytewise(delay), delay_ms(delay) {}

    KeyDecoder whole;     // gets each chunk as it came
    KeyDecoder bytewise;  // gets the same bytes one at a time
    uint32_t delay_ms;
    uint64_t now = 1000;
    uint64_t last_byte = 0;
    bool fed = false;
    size_t bytes = 0;
    std::vector<Key> keys_whole, keys_bytewise;

    void feed(const uint8_t* data, size_t count) {
        whole.feed(data, count, now);
        for (size_t i = 0; i < count; ++i) bytewise.feed(data + i, 1, now);
        last_byte = now;
        fed = true;
        bytes += count;
        check_wait();
    }

    void pass(uint64_t ms) {
        now += ms;
        check_wait();
        whole.advance(now);
        bytewise.advance(now);
        if (fed && now >= last_byte + delay_ms && whole.wait_ms(now) != -1)
            fail("bytes are still pending after the escape delay passed");
        check_wait();
    }

    void check_wait() const {
        const int wait = whole.wait_ms(now);
        if (wait < -1 || wait > static_cast<int>(delay_ms)) fail("wait_ms beyond the escape delay");
        if (wait != bytewise.wait_ms(now)) fail("wait_ms depends on how the bytes came");
    }

    void take() {
        Key key;
        while (whole.next(key)) keys_whole.push_back(key);
        while (bytewise.next(key)) keys_bytewise.push_back(key);
        if (keys_whole.size() > bytes) fail("more keys than bytes");
        if (keys_whole != keys_bytewise) fail("the keys depend on how the bytes were split");
        if (whole.take_kitty_answer() != bytewise.take_kitty_answer())
            fail("the kitty answer depends on how the bytes were split");
    }
};

}  // namespace
}  // namespace selfdoc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace selfdoc;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };

    Pair pair(byte() % 64);
    // Key strings as terminfo has them: ESC, [ or O, parameter bytes, and a
    // final byte, so that no one of them begins another.
    for (int strings = byte() % 4; strings > 0; --strings) {
        const uint8_t form = byte();
        std::string bytes = (form & 0x80) ? "\x1bO" : "\x1b[";
        for (int length = form % 5; length > 0; --length)
            bytes += static_cast<char>(0x30 + byte() % 0x10);
        bytes += static_cast<char>(0x40 + byte() % 0x3F);
        const Key key{byte(), 0};
        pair.whole.add_key_string(bytes, key);
        pair.bytewise.add_key_string(bytes, key);
    }

    while (at < size) {
        const uint8_t event = byte();
        if (event < 0x40) {
            size_t count = event + 1u;
            if (count > size - at) count = size - at;
            pair.feed(data + at, count);
            at += count;
        } else if (event < 0x80) {
            pair.pass(event - 0x40u);
        } else if (event < 0xC0) {
            pair.pass((event - 0x80u) * 16u);
        } else {
            pair.take();
        }
    }
    pair.pass(pair.delay_ms + 1);
    pair.take();
    return 0;
}
