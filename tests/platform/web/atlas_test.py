#!/usr/bin/env python3
"""The glyph atlases built from the fonts: every size whose cell is twice as
tall as wide, every glyph in its place, rows from the top and the leftmost
pixel in the top bit, the missing ones drawn; and the atlas of each code
page against the Terminus font of that code page, whose glyph names say
which character each byte is.

Usage: atlas_test.py BUILD_ATLAS.py FONT_DIRECTORY CODE_PAGE.cpp GLYPHLIST.txt
"""
import gzip
import importlib.util
import os
import re
import struct
import subprocess
import sys
import tempfile
import unittest

BUILDER = FONTS = CODE_PAGES = GLYPH_LIST = None
CODE_PAGE_NUMBERS = (437, 850, 852, 855, 860, 863, 865, 866, 869)


def sizes(atlas):
    """{(width, height): [glyph rows as numbers, leftmost pixel the top bit]}"""
    out, at = {}, 0
    while at < len(atlas):
        width, height = atlas[at], atlas[at + 1]
        row_bytes = (width + 7) // 8
        data = atlas[at + 2:at + 2 + 256 * height * row_bytes]
        out[(width, height)] = [
            [int.from_bytes(data[(code * height + y) * row_bytes:
                                 (code * height + y + 1) * row_bytes], "big")
             >> (row_bytes * 8 - width) for y in range(height)]
            for code in range(256)]
        at += 2 + len(data)
    return out


class AtlasTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as directory:
            out = os.path.join(directory, "atlas.bin")
            subprocess.run([sys.executable, BUILDER, "--code-page", "437", FONTS, out],
                           check=True)
            with open(out, "rb") as f:
                cls.sizes = sizes(f.read())

    def test_the_sizes_from_6_x_12_to_16_x_32(self):
        self.assertEqual(sorted(self.sizes), [(6, 12), (8, 16), (10, 20), (11, 22), (12, 24),
                                              (14, 28), (16, 32)])

    def test_block_elements_fill_their_part_of_the_cell_at_every_size(self):
        for (width, height), glyphs in self.sizes.items():
            full, half = (1 << width) - 1, height // 2
            left = full ^ ((1 << (width - width // 2)) - 1)
            cases = {0xDB: [full] * height, 0xDC: [0] * half + [full] * half,
                     0xDF: [full] * half + [0] * half, 0xDD: [left] * height,
                     0xDE: [full ^ left] * height}
            for code, rows in cases.items():
                self.assertEqual(glyphs[code], rows, f"{code:02X}h at {width} x {height}")

    def test_every_code_but_the_blanks_has_a_glyph_at_every_size(self):
        for size, glyphs in self.sizes.items():
            for code in range(256):
                blank = not any(glyphs[code])
                self.assertEqual(blank, code in (0x00, 0x20, 0xFF), f"{code:02X}h at {size}")
            self.assertNotEqual(glyphs[ord("b")], glyphs[ord("d")])
            self.assertNotEqual(glyphs[0x0E], glyphs[0x0D])


def build_atlas(code_page):
    with tempfile.TemporaryDirectory() as directory:
        out = os.path.join(directory, "atlas.bin")
        subprocess.run([sys.executable, BUILDER, "--code-page", str(code_page), FONTS, out],
                       check=True)
        with open(out, "rb") as f:
            return sizes(f.read())


def upper_half(code_page):
    """The characters of 80h to FFh in the code page's table of code_page.cpp
    (None where it has none)."""
    with open(CODE_PAGES, encoding="utf-8") as f:
        source = f.read()
    m = re.search(r"HIGH_%d\[128\] = \{(.*?)\};" % code_page, source, re.S)
    values = [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{4})", m.group(1))]
    return [v or None for v in values]


def glyph_names(path):
    """{code: glyph name} of a PCF font."""
    data = gzip.open(path).read()
    tables = {}
    for i in range(struct.unpack_from("<I", data, 4)[0]):
        kind, _fmt, _size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset

    def table(kind):
        offset = tables[kind]
        order = ">" if struct.unpack_from("<I", data, offset)[0] & 4 else "<"
        return offset + 4, order
    at, order = table(1 << 7)
    count = struct.unpack_from(order + "I", data, at)[0]
    offsets = struct.unpack_from(order + "%dI" % count, data, at + 4)
    strings = at + 8 + 4 * count
    names = [data[strings + o:data.index(b"\0", strings + o)].decode() for o in offsets]
    at, order = table(1 << 5)
    first, last = struct.unpack_from(order + "2H", data, at)
    index = struct.unpack_from(order + "%dH" % (last - first + 1), data, at + 10)
    return {first + i: names[g] for i, g in enumerate(index) if g != 0xFFFF}


# Glyph names that stand for two characters drawn alike, the glyph list's
# and this one: Omega for the ohm sign and the Greek letter, mu for the
# micro sign and the letter, and so on.
SAME_GLYPH = {"Omega": 0x03A9, "Delta": 0x0394, "mu": 0x03BC, "periodcentered": 0x2219,
              "hyphen": 0x00AD, "space": 0x00A0, "scommaaccent": 0x015F,
              "Scommaaccent": 0x015E}


class CodePageAtlasTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.agl = {}
        with open(GLYPH_LIST, encoding="utf-8") as f:
            for line in f:
                if not line.startswith("#"):
                    name, values = line.strip().split(";")
                    if " " not in values:
                        cls.agl[name] = int(values, 16)
        cls.atlases = {n: build_atlas(n) for n in CODE_PAGE_NUMBERS}
        found = importlib.util.spec_from_file_location("build_atlas", BUILDER)
        cls.builder = importlib.util.module_from_spec(found)
        found.loader.exec_module(cls.builder)

    def characters(self, name):
        if re.fullmatch(r"uni[0-9A-F]{4}", name):
            return {int(name[3:], 16)}
        return {self.agl.get(name), SAME_GLYPH.get(name)}

    def test_the_upper_half_is_the_fonts_and_its_table_names_the_fonts_characters(self):
        for code_page in CODE_PAGE_NUMBERS:
            table = upper_half(code_page)
            for (width, height), glyphs in self.atlases[code_page].items():
                path = os.path.join(FONTS, f"ter-u{height}n_ibm{code_page}.pcf.gz")
                names = glyph_names(path)
                font = self.builder.read_font(path, width, height)
                for code in range(0x80, 0x100):
                    where = f"{code_page} {code:02X}h at {width} x {height}"
                    expected = table[code - 0x80]
                    if expected is None:
                        self.assertNotIn(code, names, where)
                        self.assertFalse(any(glyphs[code]), where + " is blank")
                        continue
                    self.assertIn(expected, self.characters(names[code]),
                                  where + " " + names[code])
                    self.assertEqual(glyphs[code], font[code], where)

    def test_the_picture_glyphs_and_ascii_are_those_of_437(self):
        shared = list(range(0x01, 0x20)) + [0x7F]
        for code_page in CODE_PAGE_NUMBERS[1:]:
            for size, glyphs in self.atlases[code_page].items():
                for code in shared:
                    self.assertEqual(glyphs[code], self.atlases[437][size][code],
                                     f"{code_page} {code:02X}h at {size}")
                self.assertNotEqual(glyphs[ord("b")], glyphs[ord("d")])


if __name__ == "__main__":
    BUILDER, FONTS, CODE_PAGES, GLYPH_LIST = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
