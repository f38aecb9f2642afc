#!/usr/bin/env python3
"""Renders a terminal screen, read into cells by selfdoc-screen-dump from
what `tmux capture-pane -p -e -N` prints, into a PNG picture with a PC
console bitmap font (a PSF file, gzipped or not).

    render_screen.py FONT.psf[.gz][,MORE.psf...] CELLS.txt OUT.png

A glyph missing from the first font is taken from the next that has it.
"""
import gzip
import struct
import sys
import zlib

# The 16 colours of the PC's text mode, in the terminal's colour numbering.
PALETTE16 = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]


def palette256(n):
    if n < 16:
        return PALETTE16[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    level = 8 + (n - 232) * 10
    return (level, level, level)


def load_psf(path):
    data = open(path, 'rb').read()
    if data[:2] == b'\x1f\x8b':
        data = gzip.decompress(data)
    glyphs = {}
    if data[:2] == b'\x36\x04':  # PSF 1
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        width, size, offset = 8, height, 4
        table = offset + count * size
        bitmaps = [data[offset + i * size:offset + (i + 1) * size] for i in range(count)]
        if mode & 2:
            glyph, at = 0, table
            while at + 1 < len(data) and glyph < count:
                (value,) = struct.unpack_from('<H', data, at)
                at += 2
                if value == 0xFFFF:
                    glyph += 1
                elif value != 0xFFFE:
                    glyphs.setdefault(value, bitmaps[glyph])
    elif data[:4] == b'\x72\xb5\x4a\x86':  # PSF 2
        _, _, header, flags, count, size, height, width = struct.unpack_from('<8I', data, 0)
        bitmaps = [data[header + i * size:header + (i + 1) * size] for i in range(count)]
        if flags & 1:
            at, glyph = header + count * size, 0
            text = data[at:]
            for entry in text.split(b'\xff')[:count]:
                for sequence in entry.split(b'\xfe')[:1]:
                    for ch in sequence.decode('utf-8', 'replace'):
                        glyphs.setdefault(ord(ch), bitmaps[glyph])
                glyph += 1
    else:
        raise SystemExit('not a PSF font: ' + path)
    return width, height, glyphs, bitmaps


DIRECT_COLOR = 1 << 24


def colour(number, default):
    if number < 0:
        return default
    if number & DIRECT_COLOR:
        return (number >> 16 & 0xFF, number >> 8 & 0xFF, number & 0xFF)
    return palette256(number)


def read_cells(text):
    """The cells of the screen, [row][column] of (glyph, foreground RGB,
    background RGB), from the lines of selfdoc-screen-dump."""
    lines = text.split('\n')
    columns, rows = (int(n) for n in lines[0].split())
    if len(lines) < 1 + columns * rows:
        raise SystemExit('the screen dump is cut short')
    cells = []
    for row in range(rows):
        cells.append([])
        for line in lines[1 + row * columns:1 + (row + 1) * columns]:
            code, fg, bg, bold, _blink, reverse = (int(n) for n in line.split())
            # Bold brightens the eight dark colours, as on the PC's screen.
            if bold and -1 <= fg < 8:
                fg = (7 if fg < 0 else fg) + 8
            f, b = colour(fg, PALETTE16[7]), colour(bg, PALETTE16[0])
            cells[-1].append((chr(code), b, f) if reverse else (chr(code), f, b))
    return cells


def render(cells, font):
    width, height, glyphs, bitmaps = font
    columns, rows = len(cells[0]), len(cells)
    row_bytes = (width + 7) // 8
    fallback = glyphs.get(ord('?'), bitmaps[0])
    lines = []
    for row in range(rows):
        for y in range(height):
            out = bytearray(b'\x00')  # PNG filter: none
            for ch, fg, bg in cells[row]:
                bitmap = glyphs.get(ord(ch), fallback)
                bits = bitmap[y * row_bytes:(y + 1) * row_bytes]
                for x in range(width):
                    on = bits[x // 8] >> (7 - x % 8) & 1
                    out += bytes(fg if on else bg)
            lines.append(bytes(out))
    return columns * width, rows * height, b''.join(lines)


def write_png(path, width, height, raw):
    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body +
                struct.pack('>I', zlib.crc32(kind + body) & 0xFFFFFFFF))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                  chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    fonts = [load_psf(path) for path in argv[1].split(',')]
    width, height, glyphs, bitmaps = fonts[0]
    for other in fonts[1:]:
        if other[:2] == (width, height):
            for code, bitmap in other[2].items():
                glyphs.setdefault(code, bitmap)
    font = (width, height, glyphs, bitmaps)
    width, height, raw = render(read_cells(open(argv[2]).read()), font)
    write_png(argv[3], width, height, raw)


if __name__ == '__main__':
    main(sys.argv)
