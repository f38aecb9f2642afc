#!/usr/bin/env python3
"""Builds the code page 437 glyph atlas of the web page from an 8 x 16 PCF
bitmap font whose encoding is code page 437.

The atlas is 256 glyphs of 16 rows, one byte a row, the leftmost pixel in the
top bit: 4096 bytes, glyph n at byte 16 * n. Codes the font has no glyph for
are drawn here by hand (below); any other gap is an error.

Usage: build_atlas.py FONT.pcf.gz OUTPUT.bin
"""
import gzip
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

WIDTH, HEIGHT = 8, 16

# The glyphs the font lacks, drawn in its style: 07h the bullet (a larger
# F9h), 0Eh the beamed pair of eighth notes (two of its 0Dh).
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


def read_font(path):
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
        rows = [0] * HEIGHT
        base = bitmap_start + offsets[n]
        for r in range(ascent + descent):
            y = font_ascent - ascent + r
            line = data[base + r * stride: base + (r + 1) * stride]
            for x in range(width):
                byte = line[x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msbit_first else (byte >> (x % 8)) & 1
                column = lsb + x
                if bit and 0 <= y < HEIGHT and 0 <= column < WIDTH:
                    rows[y] |= 0x80 >> column
        return rows

    atlas = bytearray()
    for code in range(256):
        if code == 0x00:
            rows = [0] * HEIGHT  # blank on a PC; fonts put their missing-glyph mark here
        elif index.get(code, 0xFFFF) != 0xFFFF:
            rows = glyph_rows(index[code])
        elif code in HAND_DRAWN:
            rows = HAND_DRAWN[code]
        else:
            raise SystemExit(f"{path}: no glyph for {code:02X}h")
        atlas += bytes(rows)
    return atlas


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    atlas = read_font(sys.argv[1])
    with open(sys.argv[2], "wb") as out:
        out.write(atlas)


if __name__ == "__main__":
    main()
