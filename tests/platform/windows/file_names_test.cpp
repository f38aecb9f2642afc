// The names W takes on Windows: plain files only.
#include "platform/windows/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace selfdoc {
namespace {

// The last three names come close to device names but are none: a longer word, a two-digit port
// number and port 0.
TEST(WindowsFileNames, plain_names_pass_as_utf16) {
    const char* names[] = {"out.txt", "A:OUT.TXT", "sub\\x.txt", "..\\x.txt", ".\\x",
                           "console.txt", "lpt10", "COM0.TXT"};
    for (const char* typed : names) {
        char16_t name[64];
        EXPECT_EQ(windows_file_name(typed, name), PcError::none) << typed;
        // Widens each char unchanged, which equals the right UTF-16 just for ASCII; names with
        // higher bytes need their own check, as below.
        EXPECT_EQ(std::u16string(name), std::u16string(typed, typed + std::string(typed).size()))
            << typed;
    }
    // Code page 437 bytes become their characters.
    char16_t name[64];
    // The hex escape ends at the dot; a hex digit straight after \x82 would be read as part of it.
    ASSERT_EQ(windows_file_name("caf\x82.txt", name), PcError::none);
    EXPECT_EQ(std::u16string(name), u"caf\u00E9.txt");
}

// A colon passes just after a single drive letter: "A:OUT.TXT" is accepted above, while "ab:c",
// "1:x" and "file:ads" are refused here.
TEST(WindowsFileNames, names_windows_would_take_otherwise_are_refused) {
    const char* names[] = {"",    "a<b",      "a>b",  "a\"b", "a|b", "a?",  "*.txt", "ab:c",
                           "1:x", "file:ads", "out.", "out ", "sub\\", "..", ".",     "a\tb"};
    for (const char* typed : names) {
        char16_t name[64];
        EXPECT_EQ(windows_file_name(typed, name), PcError::invalid_name) << "'" << typed << "'";
    }
}

// Expects not_regular, a different error from the malformed names above. Case, an extension and a
// blank before the dot do not hide a device name, and a directory part counts too, as in
// "con.d\\x".
TEST(WindowsFileNames, device_names_are_no_plain_file) {
    const char* names[] = {"CON",      "con.txt", "Prn",     "aux.log",  "NUL", "com1",
                           "LPT3.TXT", "lpt1 .x", "sub\\nul", "con.d\\x"};
    for (const char* typed : names) {
        char16_t name[64];
        EXPECT_EQ(windows_file_name(typed, name), PcError::not_regular) << "'" << typed << "'";
    }
}

}  // namespace
}  // namespace selfdoc
