// The terminal's description from the compiled terminfo database, or the
// built-in one.
#pragma once

#include <string>

#include "platform/terminal/screen_renderer.h"

namespace selfdoc::terminfo {

// Loads the description of $TERM (or of `term` when given) for the
// terminal on `fd`, from $TERMINFO (else ~/.terminfo), the directories in
// $TERMINFO_DIRS and the system's. False when no description is found, or
// when it is of a generic type or a printing terminal.
bool load(const char* term, int fd);
// Takes the built-in description of the common xterm-like terminal instead
// (builtin_terminal.h), until the next `load`.
void use_builtin();

// Whether `name` is a predefined capability that this reader reads: those
// that selfdoc asks for (the others of the terminal library's predefined
// tables read as absent). Every extended capability is read by its name.
bool predefined(const char* name);

// A string capability without its padding marks ("$<5>"), "" when the
// terminal has none.
std::string text(const char* name);
// A boolean capability.
bool flag(const char* name);
// A numeric capability, -1 when the terminal has none.
int number(const char* name);
// A parameterised string capability with its parameters filled in, padding
// marks removed.
std::string expand(const std::string& format, int first, int second);

// The strings and flags the ScreenRenderer needs, from the loaded
// description; `utf8` says whether glyphs beyond ASCII may be sent.
TerminalStrings renderer_strings(bool utf8);

}  // namespace selfdoc::terminfo
