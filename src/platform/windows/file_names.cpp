/*
 * Turns a typed name into UTF-16 in one pass that refuses forbidden characters, then walks the
 * result component by component for bad endings and device names. The second pass needs the
 * closing NUL the first one writes, since the NUL ends the last component.
 */
#include "platform/windows/file_names.h"

#include "platform/code_page.h"

namespace selfdoc {

namespace {

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Whether the component `name` (up to `end`) is a device name.
bool is_device(const char16_t* name, const char16_t* end) {
    // The device is named by what comes before the first dot, less spaces.
    const char16_t* stem_end = name;
    while (stem_end < end && *stem_end != u'.') ++stem_end;
    while (stem_end > name && stem_end[-1] == u' ') --stem_end;
    // For "nul .txt" the stem stops at the dot and loses its space, which leaves 3 units that
    // match NUL.
    const long length = stem_end - name;
    const auto is = [&](const char* device) {
        for (long i = 0; i < 3; ++i)
            if (upper(name[i]) != static_cast<char16_t>(device[i])) return false;
        return true;
    };
    if (length == 3) return is("CON") || is("PRN") || is("AUX") || is("NUL");
    if (length == 4 && (is("COM") || is("LPT"))) return name[3] >= u'1' && name[3] <= u'9';
    return false;
}

}  // namespace

PcError windows_file_name(const char* typed, char16_t* name) {
    int count = 0;
    for (; typed[count] != 0 && count < 63; ++count) {
        const uint8_t byte = static_cast<uint8_t>(typed[count]);
        // A control character becomes 0 here so that it falls into the refusals below.
        const char16_t c = byte < 0x20 ? 0 : static_cast<char16_t>(glyph_of(shown_code_page(), byte));
        switch (c) {
            case 0:
            case u'<':
            case u'>':
            case u'"':
            case u'|':
            case u'?':
            case u'*': return PcError::invalid_name;
            case u':':
                // "c:x" has its colon at index 1 after a letter and passes; "ab:x" has it at index
                // 2 and is refused.
                if (count != 1 || !((upper(name[0]) >= u'A' && upper(name[0]) <= u'Z')))
                    return PcError::invalid_name;
                break;
            default: break;
        }
        name[count] = c;
    }
    name[count] = 0;
    if (count == 0) return PcError::invalid_name;

    // Every component, the last above all, checked.
    const char16_t* start = name;
    for (const char16_t* at = name;; ++at) {
        if (*at == u'\\' || *at == u'/' || *at == 0) {
            // The components "." and ".." are let through as directories, while "a." and "a " are
            // refused.
            if (at > start && (at[-1] == u'.' || at[-1] == u' ') &&
                !(at - start == 1 && at[-1] == u'.') &&
                !(at - start == 2 && at[-1] == u'.' && at[-2] == u'.'))
                return PcError::invalid_name;
            // Directories are checked too, so "con\x" is refused like "con".
            if (is_device(start, at)) return PcError::not_regular;
            if (*at == 0) {
                // A name must end in a file, not a directory.
                if (at == start || (at - start <= 2 && start[0] == u'.' && at[-1] == u'.'))
                    return PcError::invalid_name;
                break;
            }
            start = at + 1;
        } else if (*at == u':') {
            // The part after the drive is a component of its own, so "c:nul" is found to be a
            // device.
            start = at + 1;
        }
    }
    return PcError::none;
}

}  // namespace selfdoc
