#!/usr/bin/env python3
"""Builds the template of the web page: the page's head, the glue script
with the viewer module, the places of the glyph atlases and the glyph table
of the document's code page, and the font's licence notice as its arguments,
and the page's end. The maker fills in @TITLE@, @DESCRIPTION@, @TEXT@ (the
document as the page's text), @ATLAS@, @GLYPHS@, @NAME@, @HEADER@ and @TAIL@
(the rest of the image in hexadecimal), and appends the closing comment that
says where they are.

The page around the script is the glue's own PAGE_HEAD, PAGE_MIDDLE and
PAGE_TAIL, so that a copy the page saves of itself is the file the maker
writes.

Usage: build_page.py GLUE.js VIEWER.wasm FONT_COPYRIGHT OUTPUT
       build_page.py --atlases OUTPUT ATLAS.bin...
The second form writes the atlases of the code pages (cpN_atlas.bin) for the
maker, a line for each: the code page's number, a space, the atlases
compressed with zlib (which the browser's DecompressionStream undoes) in
base64.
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

    def unescape(e):
        return chr(int(e.group(1), 16)) if e.group(1) else escapes[e.group(2)]
    return "".join(re.sub(r"\\(?:u([0-9a-fA-F]{4})|(.))", unescape, p) for p in parts)


def font_notice(copyright_file):
    """The licence notice of the page's glyphs, from the font package's
    copyright file (its packaging history left out)."""
    start = copyright_file.find("Terminus Font is licensed")
    text = copyright_file[start:] if start >= 0 else copyright_file
    # What follows the font's own licence is about other files of the package.
    text = text.split("\n=====")[0]
    return ("The glyphs of this page are those of Terminus Font, 6 x 12 to 16 x 32, in\n"
            "the code page of its document, with 07h and 0Eh drawn to match. Its notice\n"
            "and licence:\n\n" +
            text.strip() + "\n")


def write_atlases(out_path, atlas_paths):
    with open(out_path, "w", encoding="ascii", newline="\n") as out:
        for path in atlas_paths:
            number = re.search(r"cp(\d+)_atlas\.bin$", path).group(1)
            packed = base64.b64encode(zlib.compress(open(path, "rb").read(), 9)).decode()
            out.write(f"{number} {packed}\n")


def main():
    if len(sys.argv) > 3 and sys.argv[1] == "--atlases":
        write_atlases(sys.argv[2], sys.argv[3:])
        return
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    glue_path, wasm_path, notice_path, out_path = sys.argv[1:]
    glue = open(glue_path, encoding="ascii").read()
    # Shipped without its comment lines and indentation.
    glue = "".join(line.strip() + "\n" for line in glue.splitlines()
                   if line.strip() and not line.strip().startswith("//"))
    head, middle, tail = (js_constant(glue, name)
                          for name in ("PAGE_HEAD", "PAGE_MIDDLE", "PAGE_TAIL"))
    notice = font_notice(open(notice_path, encoding="utf-8").read())
    for bad in ("</script", "<!--"):
        if bad in glue.lower():
            raise SystemExit(f"glue: {bad} would end the script")

    def string(text):
        # ASCII only, and nothing the HTML parser would take for a tag.
        return json.dumps(text, ensure_ascii=True).replace("<", "\\u003c")

    page = (head + "@TEXT@" + middle + glue +
            '"' + base64.b64encode(open(wasm_path, "rb").read()).decode() + '",\n' +
            '"@ATLAS@",\n@GLYPHS@,\n' +
            string(notice) + ",\n@NAME@,\n\"@HEADER@\",\n\"@TAIL@\");\n" + tail)
    with open(out_path, "w", encoding="utf-8", newline="\n") as out:
        out.write(page)


if __name__ == "__main__":
    main()
