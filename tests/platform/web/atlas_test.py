#!/usr/bin/env python3
"""The glyph atlases built from the fonts: every size whose cell is twice as
tall as wide, every glyph in its place, rows from the top and the leftmost
pixel in the top bit, the missing ones drawn.

Usage: atlas_test.py BUILD_ATLAS.py FONT_DIRECTORY
"""
import os
import subprocess
import sys
import tempfile
import unittest

BUILDER = FONTS = None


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


if __name__ == "__main__":
    BUILDER, FONTS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
