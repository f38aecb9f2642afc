#!/usr/bin/env python3
"""The screenshot's path end to end on a small screen: a tmux capture read
into cells by selfdoc-screen-dump, drawn by render_screen.py with a font of
one solid glyph, and the colour of every cell read back from the PNG.

    render_screen_test.py SCREEN_DUMP_TOOL RENDER_SCREEN_PY
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

# A PSF 2 font of 8 x 1 pixels: glyph 0 blank, glyph 1 solid, for '#'.
def write_font(path):
    bitmaps = b'\x00\xff'
    table = b'\xff' + b'#\xff'
    header = struct.pack('<8I', 0x864AB572, 0, 32, 1, 2, 1, 1, 8)
    with open(path, 'wb') as out:
        out.write(header + bitmaps + table)


def png_pixels(path):
    data = open(path, 'rb').read()
    at, idat, width, height = 8, b'', 0, 0
    while at < len(data):
        (length,), kind = struct.unpack_from('>I', data, at), data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            width, height = struct.unpack_from('>II', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 3 * width
    return [[tuple(raw[y * stride + 1 + 3 * x:y * stride + 4 + 3 * x]) for x in range(width)]
            for y in range(height)]


# Each cell and the colour its first pixel must have: '#' shows the
# foreground, a blank the background.
CASES = [
    ('#', (0xAA, 0xAA, 0xAA), 'the default foreground'),
    ('\x1b[1m#\x1b[0m', (0xFF, 0xFF, 0xFF), 'bold brightens the default'),
    ('\x1b[1;31m#\x1b[0m', (0xFF, 0x55, 0x55), 'bold brightens a dark colour'),
    ('\x1b[94m#\x1b[0m', (0x55, 0x55, 0xFF), 'a bright colour'),
    ('\x1b[38;5;196m#\x1b[0m', (0xFF, 0x00, 0x00), 'a colour of the 256'),
    ('\x1b[38;5;244m#\x1b[0m', (0x80, 0x80, 0x80), 'a grey of the 256'),
    ('\x1b[38;2;1;2;3m#\x1b[0m', (1, 2, 3), 'a direct colour'),
    (' ', (0, 0, 0), 'the default background'),
    ('\x1b[46m \x1b[0m', (0x00, 0xAA, 0xAA), 'a background'),
    ('\x1b[7;32;44m#\x1b[0m', (0x00, 0x00, 0xAA), 'reverse shows the background'),
    ('\x1b[7;32;44m \x1b[0m', (0x00, 0xAA, 0x00), 'reverse fills with the foreground'),
]


def main(tool, renderer):
    columns, rows = len(CASES), 2
    capture = ''.join(cell for cell, _, _ in CASES) + '\n\x1b[31m#\n'
    with tempfile.TemporaryDirectory() as work:
        font, cells, picture = (os.path.join(work, name) for name in ('font.psf', 'cells.txt', 'out.png'))
        write_font(font)
        with open(cells, 'wb') as out:
            subprocess.run([tool, str(columns), str(rows)], input=capture.encode(), stdout=out, check=True)
        subprocess.run([sys.executable, renderer, font, cells, picture], check=True)
        pixels = png_pixels(picture)
    failures = []
    if (len(pixels), len(pixels[0])) != (rows, columns * 8):
        failures.append(f'picture of {len(pixels[0])} x {len(pixels)} pixels')
    else:
        shown = [(pixels[0][column * 8], CASES[column][1], CASES[column][2]) for column in range(columns)]
        shown.append((pixels[1][0], (0xAA, 0x00, 0x00), 'the colour kept on the next row'))
        shown.append((pixels[1][8], (0, 0, 0), 'the rest of a row blank'))
        failures = [f'{what}: {got} for {want}' for got, want, what in shown if got != want]
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2]))
