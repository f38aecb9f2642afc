#!/usr/bin/env python3
"""The glyph atlas built from the font: every glyph in its place, rows from
the top and the leftmost pixel in the top bit, the missing ones drawn.

Usage: atlas_test.py BUILD_ATLAS.py FONT
"""
import os
import subprocess
import sys
import tempfile
import unittest

BUILDER = FONT = None


class AtlasTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as directory:
            out = os.path.join(directory, "atlas.bin")
            subprocess.run([sys.executable, BUILDER, FONT, out], check=True)
            cls.atlas = open(out, "rb").read()

    def glyph(self, code):
        return list(self.atlas[code * 16:code * 16 + 16])

    def test_block_elements_fill_their_part_of_the_cell(self):
        cases = {0xDB: [0xFF] * 16, 0xDC: [0] * 8 + [0xFF] * 8, 0xDF: [0xFF] * 8 + [0] * 8,
                 0xDD: [0xF0] * 16, 0xDE: [0x0F] * 16}
        for code, rows in cases.items():
            self.assertEqual(self.glyph(code), rows, f"{code:02X}h")

    def test_every_code_but_the_blanks_has_a_glyph(self):
        self.assertEqual(len(self.atlas), 4096)
        for code in range(256):
            blank = not any(self.glyph(code))
            self.assertEqual(blank, code in (0x00, 0x20, 0xFF), f"{code:02X}h")
        self.assertNotEqual(self.glyph(ord("b")), self.glyph(ord("d")))
        self.assertNotEqual(self.glyph(0x0E), self.glyph(0x0D))


if __name__ == "__main__":
    BUILDER, FONT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
