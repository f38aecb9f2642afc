// A line in the language of each code page, with the letters and signs that
// only it holds among the others, for the tests that show a document of
// each code page on a platform.
#pragma once

#include <cstdint>

namespace selfdoc::testing {

struct CodePageSample {
    uint16_t code_page;
    const char* text;  // UTF-8, one line with its LF
    // Whether make chooses this code page for the text by itself (860, 863
    // and 865 come after 850, which holds their languages too).
    bool chosen;
};

constexpr CodePageSample CODE_PAGE_SAMPLES[] = {
    {437, "Gr\u00F6\u00DFe \u00DCberma\u00DF \u2554\u2550\u2557 \u03B1\u00DF\u0393\u03C0 \u2591\u2592\u2593\n", true},
    {850, "Bl\u00E5b\u00E6rsyltet\u00F8y, \u00C0 c\u00F4t\u00E9 \u00C3\u00D5 \u00A9 \u00BE\n", true},
    {852, "P\u0159\u00EDli\u0161 \u017Elu\u0165ou\u010Dk\u00FD k\u016F\u0148, \u0141\u00F3d\u017A \u0150\u0171\n", true},
    {855, "\u0407\u0436\u0430\u043A \u0456 \u0454\u043D\u043E\u0442, \u0452\u0459\u045A\u045B \u0408\n", true},
    {860, "N\u00E3o h\u00E1 p\u00E3o, \u00C3\u00D5\u00CA\u00D3 \u00C0\n", false},
    {863, "\u00C0 l'\u00E9cole, \u00C2\u00CA\u00CE\u00D4\u00DB \u00B6\n", false},
    {865, "\u00D8l og sm\u00F8rbr\u00F8d, \u00C6\u00D8\u00C5 \u00A4\n", false},
    {866, "\u0421\u044A\u0435\u0448\u044C \u0436\u0435 \u0435\u0449\u0451 \u0401\u0416\u042F \u2116\n", true},
    {869, "\u039E\u03B5\u03C3\u03BA\u03B5\u03C0\u03AC\u03B6\u03C9 \u03C8\u03C5\u03C7\u03AE \u0386\u038A\n", true},
};

}  // namespace selfdoc::testing
