// The terminfo database read without libtinfo: a compiled description as
// the database stores it, and the parameter language of its strings. Builds
// for a processor without that library (the cross-built viewers) use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace selfdoc::terminfo {

// One terminal's compiled description: the standard capabilities the
// terminal layer asks for, and every extended (user-defined) one.
class Description {
public:
    // Takes the bytes of a compiled entry (16- or 32-bit numbers, with or
    // without the extended part); false, and nothing kept, when they are
    // not one.
    bool parse(const uint8_t* bytes, size_t size);

    // A string capability as stored, padding marks included; nullptr when
    // the terminal has none (absent or cancelled) or the name is unknown.
    const char* string(const char* name) const;
    bool flag(const char* name) const;
    // -1 when the terminal has none.
    int number(const char* name) const;

private:
    struct Extended {
        std::string name;
        char kind;  // 'b', 'n' or 's'
        int value;  // the flag, the number, or the string's offset (-1: none)
    };
    std::vector<uint8_t> flags_;
    std::vector<int> numbers_;
    std::vector<int> strings_;  // offsets into table_, -1 for none
    std::vector<char> table_;
    std::vector<Extended> extended_;
    std::vector<char> extended_table_;
};

// Fills the parameters of a parameterised string in (%p1, %d, %i, %?..%;
// and the rest of the language); the result keeps its padding marks.
std::string fill_parameters(const std::string& format, int first, int second);

// Reads the description of terminal `name` from the first database that
// has it: $TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then the system's
// (/etc/terminfo, /lib/terminfo, /usr/share/terminfo).
bool read_description(const char* name, Description& description);

}  // namespace selfdoc::terminfo
