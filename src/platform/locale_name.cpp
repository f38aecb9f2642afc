#include "platform/locale_name.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace selfdoc {

bool locale_named_utf8() {
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        name = std::getenv(variable);
        if (name != nullptr && *name != '\0') break;
    }
    const char* codeset = name != nullptr ? std::strchr(name, '.') : nullptr;
    if (codeset == nullptr) return false;
    ++codeset;
    const size_t length = std::strcspn(codeset, "@");
    return (length == 5 && strncasecmp(codeset, "utf-8", 5) == 0) ||
           (length == 4 && strncasecmp(codeset, "utf8", 4) == 0);
}

}  // namespace selfdoc
