#!/usr/bin/env python3
"""Renders a terminal screen, as `tmux capture-pane -p -e` prints it, into a
PNG picture with a PC console bitmap font (a PSF file, gzipped or not).

    render_screen.py FONT.psf[.gz][,MORE.psf...] SCREEN.txt OUT.png [COLUMNS ROWS]

A glyph missing from the first font is taken from the next that has it.
"""
import gzip
import re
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


SGR = re.compile(r'\x1b\[([0-9;:]*)m')


def parse_screen(text, columns, rows):
    default_fg, default_bg = PALETTE16[7], PALETTE16[0]
    cells = [[(' ', default_fg, default_bg)] * columns for _ in range(rows)]
    fg, bg, bold, reverse = None, None, False, False
    for row, line in enumerate(text.split('\n')[:rows]):
        column, at = 0, 0
        while at < len(line):
            match = SGR.match(line, at)
            if match:
                params = [int(p) if p else 0 for p in re.split('[;:]', match.group(1))]
                i = 0
                while i < len(params):
                    p = params[i]
                    if p == 0:
                        fg, bg, bold, reverse = None, None, False, False
                    elif p == 1:
                        bold = True
                    elif p == 22:
                        bold = False
                    elif p == 7:
                        reverse = True
                    elif p == 27:
                        reverse = False
                    elif 30 <= p <= 37:
                        fg = PALETTE16[p - 30]
                    elif 90 <= p <= 97:
                        fg = PALETTE16[p - 90 + 8]
                    elif 40 <= p <= 47:
                        bg = PALETTE16[p - 40]
                    elif 100 <= p <= 107:
                        bg = PALETTE16[p - 100 + 8]
                    elif p == 39:
                        fg = None
                    elif p == 49:
                        bg = None
                    elif p in (38, 48) and i + 1 < len(params):
                        if params[i + 1] == 5 and i + 2 < len(params):
                            colour = palette256(params[i + 2])
                            i += 2
                        elif params[i + 1] == 2 and i + 4 < len(params):
                            colour = tuple(params[i + 2:i + 5])
                            i += 4
                        else:
                            colour = None
                        if p == 38:
                            fg = colour
                        else:
                            bg = colour
                    i += 1
                at = match.end()
                continue
            if line[at] == '\x1b':  # another sequence: passed over
                end = re.match(r'\x1b\[[0-9;?]*[A-Za-z]', line[at:])
                at += end.end() if end else 1
                continue
            if column < columns:
                f = fg if fg is not None else default_fg
                if bold and f in PALETTE16[:8]:
                    f = PALETTE16[PALETTE16.index(f) + 8]
                b = bg if bg is not None else default_bg
                cells[row][column] = (line[at], b, f) if reverse else (line[at], f, b)
            column += 1
            at += 1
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
    if len(argv) not in (4, 6):
        raise SystemExit(__doc__)
    columns, rows = (int(argv[4]), int(argv[5])) if len(argv) == 6 else (80, 25)
    fonts = [load_psf(path) for path in argv[1].split(',')]
    width, height, glyphs, bitmaps = fonts[0]
    for other in fonts[1:]:
        if other[:2] == (width, height):
            for code, bitmap in other[2].items():
                glyphs.setdefault(code, bitmap)
    font = (width, height, glyphs, bitmaps)
    text = open(argv[2], encoding='utf-8', errors='replace').read()
    width, height, raw = render(parse_screen(text, columns, rows), font)
    write_png(argv[3], width, height, raw)


if __name__ == '__main__':
    main(sys.argv)
