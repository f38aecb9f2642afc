// The description used for a terminal type the system does not know: the
// behaviour common to xterm and the terminals that follow it (ECMA-48 cursor
// addressing and colours, the alternate screen, application keypad forms).
// The same capability names as a terminfo entry.
#pragma once

namespace selfdoc::terminfo {

// The place of `name` among `names` (each ended by a NUL, an empty one
// after the last), -1 when it is not there.
int name_index(const char* names, const char* name);

namespace builtin {

// The string capability `name`, nullptr when the description has none.
const char* text(const char* name);
// The numeric capability `name`, -1 when the description has none.
int number(const char* name);
// Whether the description has the boolean capability `name`.
bool flag(const char* name);

}  // namespace builtin
}  // namespace selfdoc::terminfo
