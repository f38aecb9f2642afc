// The file names the W command takes on Windows: the typed code page 437
// characters as UTF-16, refused where Windows would take them for something
// other than a plain file beside the others.
#pragma once

#include "pc/pc_error.h"

namespace selfdoc {

// Converts the NUL-terminated `typed` into `name` (of at least 64 units).
// `invalid_name` for an empty name, a character Windows forbids in names
// (control characters and < > " | ? *), a colon other than a drive's (it
// would name a stream of a file), and a name ending in a dot or a space
// (which Windows drops); `not_regular` for the device names (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9, with any extension), which would reach a
// device, not a file.
PcError windows_file_name(const char* typed, char16_t* name);

}  // namespace selfdoc
