// The terminal's description from the terminfo database, through libtinfo.
#pragma once

#include <string>

#include "platform/terminal/screen_renderer.h"

namespace selfdoc::terminfo {

// Loads the description of $TERM (or of `term` when given) for the
// terminal on `fd`. False when no description is found.
bool load(const char* term, int fd);
// Takes the built-in description of the common xterm-like terminal instead
// (builtin_terminal.h), until the next `load`.
void use_builtin();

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
