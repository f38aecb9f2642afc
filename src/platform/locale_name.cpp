#include "platform/locale_name.h"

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
    // "UTF-8" or "utf8", in any case, up to the end or the modifier.
    const char* at = codeset + 1;
    for (const char letter : {'u', 't', 'f'})
        if ((*at++ | 0x20) != letter) return false;
    if (*at == '-') ++at;
    return at[0] == '8' && (at[1] == '\0' || at[1] == '@');
}

}  // namespace selfdoc
