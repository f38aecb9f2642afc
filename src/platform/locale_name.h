// The locale that the environment names for characters.
#pragma once

namespace selfdoc {

// Whether the locale that LC_ALL, LC_CTYPE or LANG names for the character
// type (the first of them set) is of the UTF-8 character set ("C.UTF-8",
// "en_GB.utf8@euro"). Such a name is taken at its word, without loading it.
bool locale_named_utf8();

}  // namespace selfdoc
