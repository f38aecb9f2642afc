#!/usr/bin/env python3
"""Builds the glyph atlases of the web page from the Terminus bitmap fonts of
one code page, at every size whose cell is twice as tall as wide (6 x 12 up
to 16 x 32), so that the page can draw from the size nearest the device's
pixels.

The output holds the sizes one after another, smallest first: a byte for the
width, a byte for the height, then 256 glyphs of `height` rows, each row
(width + 7) // 8 bytes with the leftmost pixel in the top bit of its first
byte. The picture glyphs of 01h to 1Fh and 7Fh come from the code page 437
font of each size, and the two it lacks are drawn here by hand (below); a
code of the upper half that the font lacks is blank (869 has no character
there); any other gap is an error.

Usage: build_atlas.py [--code-page N] FONT_DIRECTORY OUTPUT.bin
The fonts are FONT_DIRECTORY/ter-uHHn_ibmN.pcf.gz; N is 437 by default.
"""
import gzip
import os
import struct
import sys

PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_BYTE_MASK = 1 << 2  # most significant byte first
PCF_BIT_MASK = 1 << 3   # most significant bit first
PCF_COMPRESSED_METRICS = 0x100

# The heights of the sizes, each Terminus size whose width is half its height.
HEIGHTS = (12, 16, 20, 22, 24, 28, 32)

# The glyphs the fonts lack, drawn in their style at 8 x 16 and scaled to
# each size: 07h the bullet (a larger F9h), 0Eh the beamed pair of eighth
# notes (two of its 0Dh).
HAND_DRAWN = {
    0x07: [0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x3C,
           0x3C, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00],
    0x0E: [0x00, 0x00, 0x3E, 0x22, 0x3E, 0x22, 0x22, 0x22,
           0x22, 0x22, 0x22, 0xCC, 0x00, 0x00, 0x00, 0x00],
}


class Table:
    def __init__(self, data, offset):
        self.data = data
        self.format = struct.unpack_from("<I", data, offset)[0]
        self.pos = offset + 4
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"

    def read(self, kind):
        value = struct.unpack_from(self.order + kind, self.data, self.pos)[0]
        self.pos += struct.calcsize(kind)
        return value


def hand_drawn(code, width, height):
    """The 8 x 16 drawing of `code` scaled to `width` x `height`, nearest pixel."""
    rows = HAND_DRAWN[code]
    return [sum(1 << (width - 1 - x) for x in range(width)
                if rows[y * 16 // height] & 0x80 >> (x * 8 // width))
            for y in range(height)]


def read_font(path, width, height):
    data = gzip.open(path).read() if path.endswith(".gz") else open(path, "rb").read()
    if data[:4] != b"\x01fcp":
        raise SystemExit(f"{path}: not a PCF font")
    count = struct.unpack_from("<I", data, 4)[0]
    tables = {}
    for i in range(count):
        kind, _fmt, _size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = offset

    accel = Table(data, tables.get(PCF_BDF_ACCELERATORS, tables.get(PCF_ACCELERATORS)))
    accel.pos += 8  # flags, draw direction, padding
    font_ascent = accel.read("i")

    metrics = Table(data, tables[PCF_METRICS])
    glyph_metrics = []
    if metrics.format & PCF_COMPRESSED_METRICS:
        for _ in range(metrics.read("H")):
            lsb, rsb, width, ascent, descent = (metrics.read("B") - 0x80 for _ in range(5))
            glyph_metrics.append((lsb, rsb, ascent, descent))
    else:
        for _ in range(metrics.read("I")):
            lsb, rsb, width, ascent, descent, _attrs = (metrics.read("h") for _ in range(6))
            glyph_metrics.append((lsb, rsb, ascent, descent))

    bitmaps = Table(data, tables[PCF_BITMAPS])
    glyphs = bitmaps.read("I")
    offsets = [bitmaps.read("I") for _ in range(glyphs)]
    bitmaps.pos += 16  # the sizes of the four paddings
    bitmap_start = bitmaps.pos
    row_pad = 1 << (bitmaps.format & 3)
    msbit_first = bool(bitmaps.format & PCF_BIT_MASK)

    encodings = Table(data, tables[PCF_BDF_ENCODINGS])
    first, last = encodings.read("H"), encodings.read("H")
    byte1_first, byte1_last = encodings.read("H"), encodings.read("H")
    encodings.read("H")  # default character
    if byte1_first != 0 or byte1_last != 0:
        raise SystemExit(f"{path}: not a single-byte font")
    index = {code: encodings.read("H") for code in range(first, last + 1)}

    def glyph_rows(n):
        lsb, rsb, ascent, descent = glyph_metrics[n]
        width = rsb - lsb
        stride = (width + 7) // 8
        stride = (stride + row_pad - 1) // row_pad * row_pad
        rows = [0] * height
        base = bitmap_start + offsets[n]
        for r in range(ascent + descent):
            y = font_ascent - ascent + r
            line = data[base + r * stride: base + (r + 1) * stride]
            for x in range(width):
                byte = line[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msbit_first else (byte >> (x % 8)) & 1
                column = lsb + x
                if bit and 0 <= y < height and 0 <= column < width:
                    rows[y] |= 1 << (width - 1 - column)
        return rows

    return {code: glyph_rows(index[code]) for code in range(256)
            if index.get(code, 0xFFFF) != 0xFFFF}


def atlas_of(path, width, height, pictures=None):
    """One size's atlas from the font at `path`. The picture glyphs of 01h to
    1Fh and 7Fh are the same in every code page: `pictures`, the code page
    437 font of the size, gives them where it is not the font itself. A code
    of the upper half the font lacks has no character in its code page and
    stays blank."""
    glyphs = read_font(path, width, height)
    shared = read_font(pictures, width, height) if pictures else glyphs
    row_bytes = (width + 7) // 8
    atlas = bytearray([width, height])
    for code in range(256):
        source = shared if code < 0x20 or code == 0x7F else glyphs
        if code == 0x00:
            rows = [0] * height  # blank on a PC; fonts put their missing-glyph mark here
        elif code in source:
            rows = source[code]
        elif code in HAND_DRAWN:
            rows = hand_drawn(code, width, height)
        elif code >= 0x80:
            rows = [0] * height
        else:
            raise SystemExit(f"{path}: no glyph for {code:02X}h")
        for row in rows:
            atlas += (row << (row_bytes * 8 - width)).to_bytes(row_bytes, "big")
    return atlas


def build(font_directory, code_page=437):
    """Every size's atlas, smallest first, as one block of bytes."""
    out = bytearray()
    for height in HEIGHTS:
        path = os.path.join(font_directory, f"ter-u{height}n_ibm{code_page}.pcf.gz")
        pictures = os.path.join(font_directory, f"ter-u{height}n_ibm437.pcf.gz")
        out += atlas_of(path, height // 2, height, pictures if code_page != 437 else None)
    return bytes(out)


def main():
    args = sys.argv[1:]
    code_page = 437
    if len(args) == 4 and args[0] == "--code-page":
        code_page = int(args[1])
        args = args[2:]
    if len(args) != 2:
        raise SystemExit(__doc__)
    atlas = build(args[0], code_page)
    with open(args[1], "wb") as out:
        out.write(atlas)


if __name__ == "__main__":
    main()
