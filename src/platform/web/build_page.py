#!/usr/bin/env python3
"""Builds the template of the web page: the page's head, the glue script
with the viewer module, the glyph atlases (compressed with zlib, which the
browser's DecompressionStream undoes), the code page 437 table and the font's
licence notice as its arguments, and the tail before the document image. The
maker fills in @TITLE@, @DESCRIPTION@, @NAME@ and @IMAGE@ and appends the
image.

The head and tail are the glue's own PAGE_HEAD and PAGE_TAIL, so that a copy
the page saves of itself is the file the maker writes.

Usage: build_page.py GLUE.js VIEWER.wasm ATLAS.bin CP437.cpp FONT_COPYRIGHT OUTPUT
"""
import base64
import json
import re
import sys
import zlib


def js_constant(source, name):
    """The value of `const NAME = 'a' + 'b' ...;` in the glue."""
    m = re.search(r"const %s = (.*?);\n" % name, source, re.S)
    if not m:
        raise SystemExit(f"glue: no {name}")
    parts = re.findall(r"'((?:[^'\\]|\\.)*)'", m.group(1))
    escapes = {"n": "\n", "\\": "\\", "'": "'", "/": "/", '"': '"'}
    return "".join(re.sub(r"\\(.)", lambda e: escapes[e.group(1)], p) for p in parts)


def font_notice(copyright_file):
    """The licence notice of the page's glyphs, from the font package's
    copyright file (its packaging history left out)."""
    start = copyright_file.find("Terminus Font is licensed")
    text = copyright_file[start:] if start >= 0 else copyright_file
    # What follows the font's own licence is about other files of the package.
    text = text.split("\n=====")[0]
    return ("The glyphs of this page are those of Terminus Font, 6 x 12 to 16 x 32, code\n"
            "page 437, with 07h and 0Eh drawn to match. Its notice and licence:\n\n" +
            text.strip() + "\n")


def cp437_table(source):
    """The glyph of every byte: the LOW and HIGH_437 tables of code_page.cpp around
    ASCII and the house of 7Fh."""
    def table(name, size):
        m = re.search(r"%s\[%d\] = \{(.*?)\};" % (name, size), source, re.S)
        if not m:
            raise SystemExit(f"cp437: no table {name}")
        return [int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{4})", m.group(1))]
    values = table("LOW", 32) + list(range(0x20, 0x7F)) + [0x2302] + table("HIGH_437", 128)
    if len(values) != 256:
        raise SystemExit("cp437: the tables do not hold 256 glyphs")
    return "".join(chr(v) for v in values)


def main():
    if len(sys.argv) != 7:
        raise SystemExit(__doc__)
    glue_path, wasm_path, atlas_path, cp437_path, notice_path, out_path = sys.argv[1:]
    glue = open(glue_path, encoding="ascii").read()
    # Shipped without its comment lines and indentation.
    glue = "".join(line.strip() + "\n" for line in glue.splitlines()
                   if line.strip() and not line.strip().startswith("//"))
    head, tail = js_constant(glue, "PAGE_HEAD"), js_constant(glue, "PAGE_TAIL")
    notice = font_notice(open(notice_path, encoding="utf-8").read())
    for bad in ("</script", "<!--"):
        if bad in glue.lower():
            raise SystemExit(f"glue: {bad} would end the script")

    def string(text):
        # ASCII only, and nothing the HTML parser would take for a tag.
        return json.dumps(text, ensure_ascii=True).replace("<", "\\u003c")

    page = (head + glue +
            '"' + base64.b64encode(open(wasm_path, "rb").read()).decode() + '",\n' +
            '"' + base64.b64encode(zlib.compress(open(atlas_path, "rb").read(), 9)).decode() +
            '",\n' +
            string(cp437_table(open(cp437_path, encoding="utf-8").read())) + ",\n" +
            string(notice) + ",\n@NAME@,\n\"@IMAGE@\");\n" + tail)
    with open(out_path, "w", encoding="ascii", newline="\n") as out:
        out.write(page)


if __name__ == "__main__":
    main()
