#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/.

The layout of each target's input is described at the top of its source."""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

K = {name: 0x80 + i for i, name in enumerate(
    "ESC P W C S INSERT G PGDN PGUP END DOWN UP HOME Y N ENTER".split())}


def keys(*names):
    return bytes(K[n] for n in names)


def line(text, digits=False):
    return bytes([len(text) | (0x10 if digits else 0)]) + text.encode("latin-1")


def seed(how, faults, body, script):
    return bytes([how, faults]) + struct.pack("<H", len(body)) + body + script


def bare_image(document):
    """An image as delivered, around a document given as it is."""
    image = bytearray(0x7AF)
    image[0:3] = b"\xE9\xDA\x01"
    image[3:9] = bytes([0x30, 0, 0x1F, 0xA0, 0x30, 0])
    for offset, length in ((0x5D, 67), (0xA1, 80), (0xF2, 31), (0x112, 31), (0x132, 80)):
        image[offset:offset + length] = b" " * length
        image[offset + length] = 0x0D
    image[0x1C4:0x1C6] = struct.pack("<H", 0x1274 - (0x100 + 0x7AF))
    return bytes(image) + document


def numbered(n):
    return "".join(f"Line {i}\n" for i in range(1, n + 1)).encode()


VIEWER_SEEDS = {
    "hundred_lines_every_key": seed(
        2, 0, numbered(100),
        keys("PGDN", "DOWN", "PGDN", "END", "DOWN", "UP", "PGUP", "HOME", "UP", "G") + line("50") +
        keys("G") + line("79") + keys("C", "UP", "PGDN", "ESC", "INSERT", "INSERT", "P", "Y",
                                      "P", "N", "W") + line("OUT.TXT") + keys("S", "END", "ESC")),
    "short_document": seed(
        2, 0, b"one\ntwo\n\nfour, after an empty line\n" + b"x" * 80 + b"\n",
        keys("PGDN", "END", "DOWN", "G", "C", "DOWN", "ESC", "W") + line("") + keys("ESC")),
    "repeated_to_thousands_of_lines": seed(
        0x62, 0, b"a\nbb\n\nccc\n",
        keys("END", "PGUP", "PGUP", "UP", "G") + line("9999", True) + keys("G") +
        line("1\b2") + keys("PGDN", "HOME")),
    "failing_files_and_printer": seed(
        2 | 0x08, 0x0C, numbered(30),
        keys("W") + line("A.TXT") + keys("DOWN", "S", "DOWN", "P", "Y", "INSERT", "INSERT", "P",
                                         "Y", "W") + line("B.TXT")),
    "malformed_document": seed(
        1 | 0x04, 0, b"cr\ralone\nlf alone\n" + b"y" * 200 + b"\r\n\x1aafter the end\r\n",
        keys("DOWN", "END", "PGUP", "W") + line("C.TXT") + keys("P", "Y")),
    "bare_image_without_end_mark": seed(
        0, 0, bare_image(b"".join(b"row %d\r\n" % i for i in range(40)) + b"no end"),
        keys("END", "DOWN", "DOWN", "PGUP", "G") + line("18") + keys("HOME", "ESC")),
}


CODE_PAGES = (437, 850, 852, 855, 860, 863, 865, 866, 869)


def options(cp437=False, replace=False, no_wrap=False, tab_size=8, latin1=False, strict=False,
            code_page=437):
    return bytes([cp437 | replace << 1 | no_wrap << 2 | latin1 << 3 | strict << 4,
                  CODE_PAGES.index(code_page) * 17 + tab_size])


MAKER_SEEDS = {
    "plain_lines": options() + b"one\ntwo\n\nfour\n",
    "utf8_glyphs_and_bom": options() + "\ufeff\u2554\u2550\u2557 caf\u00e9 \u00bd\r\n".encode(),
    "tabs_and_line_ends": options(tab_size=4) + b"a\tb\r\nc\rd\n\te\x1a",
    "long_line_wrapped": options() + b"word " * 40 + b"\n" + b"x" * 170,
    "long_line_refused": options(no_wrap=True) + b"y" * 81 + b"\n",
    "no_glyph_replaced": options(replace=True) + "smile \U0001F600 and \u20ac\n".encode(),
    "no_glyph_refused": options() + "\u20ac\n".encode(),
    "invalid_utf8": options() + b"ok\n\xc3\x28 bad\n",
    "cp437_bytes": options(cp437=True, tab_size=0) + bytes(range(1, 256)).replace(b"\x1a", b""),
    "end_mark_inside": options() + b"before\x1aafter\n",
    "line_end_glyphs_replaced": options(replace=True, no_wrap=True)
    + "a \u266a b \u25d9 c \u2192 d \u25cb e\n".encode() * 3,
    "line_end_glyph_refused": options() + "a \u266a b\n".encode(),
    "typography": options() + "\u201cq\u201d \u2014 it\u2019s\u2026 \u00a9 \u2122 \u2010\n".encode(),
    "typography_strict": options(strict=True) + "it\u2019s\n".encode(),
    "latin1": options(latin1=True) + b"caf\xe9 \xa9 \xbd\n\x85\n",
    "latin_letters": options() + "Ond\u0159ej H\u00f8gsberg Vernoo\u0133 \u03b2 \u01fa\n".encode(),
    "printout_controls": options() + b"page\x0cN\x08NA\x08A _\x08x \x1b[1mbold\x1b[0m \x1b]0;t\x07\n",
    "printout_controls_strict": options(strict=True) + b"a\x0cb\x08b\x1b[m\n",
    "code_page_866": options(code_page=866) + "\u0421\u044a\u0435\u0448\u044c \u2554\u2550\u2557 \u266a\n".encode(),
    "code_page_869_bytes": options(cp437=True, code_page=869) + bytes(range(0x80, 0x100)) + b"\n",
    "code_page_850_pictures": options(cp437=True, code_page=850) + b"\x14\x15\xf4\xf5\n",
}

def chunk(data):
    """Bytes that arrive at once (at most 64)."""
    return bytes([len(data) - 1]) + data


def wait(ms):
    return bytes([0x40 + ms]) if ms < 64 else bytes([0x80 + ms // 16])


TAKE = b"\xc0"


def key_string(ss3, params, final, scan):
    return bytes([(0x80 if ss3 else 0) | len(params)]) + bytes(
        p - 0x30 for p in params) + bytes([final - 0x40, scan])


KEYS_SEEDS = {
    "arrows_and_pages": bytes([25, 0]) + chunk(b"\x1b[B\x1bOA\x1b[6~\x1b[5~\x1bOF\x1b[H") + TAKE,
    "lone_escape_then_arrow": bytes([25, 0]) + chunk(b"\x1b") + wait(30) + chunk(b"\x1b[A") +
    wait(30) + TAKE,
    "sequence_split_by_time": bytes([25, 0]) + chunk(b"\x1b") + wait(5) + chunk(b"[") + wait(5) +
    chunk(b"1;5B") + wait(40) + TAKE,
    "alt_and_ctrl_letters": bytes([25, 0]) + chunk(b"\x1bw\x17W") + wait(30) + TAKE,
    "utf8_and_typed_digits": bytes([25, 0]) + chunk("12\u00e9\u2591\r\x7f".encode()) + TAKE,
    "kitty_and_modify_other_keys": bytes([25, 0]) + chunk(b"\x1b[?1u\x1b[27u\x1b[119;5u") +
    chunk(b"\x1b[27;5;119~\x1b[57399u") + wait(30) + TAKE,
    "terminfo_strings": bytes([10, 2]) + key_string(True, b"", ord("B"), 0x50) +
    key_string(False, b"6", ord("~"), 0x51) + chunk(b"\x1bOB\x1b[6~") + wait(11) + TAKE,
    "console_and_rxvt_forms": bytes([25, 0]) + chunk(b"\x1b[[A\x1b[2^\x1b[a\x1bOp\x1bOy") +
    wait(30) + TAKE,
    "zero_delay": bytes([0, 0]) + chunk(b"\x1b") + wait(0) + chunk(b"[B") + wait(1) + TAKE,
}


def compiled_entry(source):
    """A terminal description compiled by tic (with its extended names)."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "source.ti")
        with open(path, "w") as out:
            out.write(source)
        subprocess.run(["tic", "-x", "-o", work, path], check=True, capture_output=True)
        name = source.split("|", 1)[0]
        with open(os.path.join(work, name[0], name), "rb") as entry:
            return entry.read()


TERMINFO_SEEDS = {
    "ansi_colours_and_keys": compiled_entry(
        "seedansi|a terminal of ANSI colours,\n\tam, bce, xenl, colors#8, cols#80, lines#25,"
        " pairs#64,\n\tcup=\\E[%i%p1%d;%p2%dH, csr=\\E[%i%p1%d;%p2%dr, el=\\E[K,"
        " setaf=\\E[3%p1%dm,\n\tsetab=\\E[4%p1%dm, kf12=\\E[24~, smcup=\\E[?1049h$<5>,"
        " Ss=\\E[%p1%d q, Se=\\E[2 q, Tc,\n"),
    "wide_numbers_and_conditions": compiled_entry(
        "seedwide|numbers past 16 bits,\n\tcolors#0x1000000, pairs#0x10000, cols#80,\n"
        "\tsetaf=\\E[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m,\n"
        "\tcup=\\E=%p1%' '%+%c%p2%{32}%+%c, hpa=\\E[%p1%{1}%+%03dG, Xn#3,\n"),
}

def ipp_attribute(tag, name, value):
    return bytes([tag]) + struct.pack(">H", len(name)) + name + struct.pack(">H", len(value)) + value


def ipp_message(status, *groups):
    body = bytes([2, 0]) + struct.pack(">HI", status, 1)
    for group_tag, attributes in groups:
        body += bytes([group_tag]) + b"".join(attributes)
    return body + b"\x03"


OPERATION = [ipp_attribute(0x47, b"attributes-charset", b"utf-8"),
             ipp_attribute(0x48, b"attributes-natural-language", b"en")]
DEFAULT_PRINTER = ipp_message(0, (1, OPERATION), (4, [
    ipp_attribute(0x42, b"printer-name", b"Office"),
    ipp_attribute(0x22, b"printer-is-accepting-jobs", b"\x01"),
    ipp_attribute(0x21, b"queued-job-count", b"\x00\x00\x00\x02"),
    ipp_attribute(0x44, b"printer-state-reasons", b"none"),
    ipp_attribute(0x44, b"", b"paused")]))


def http(body, chunked=False, length=True, status=b"200 OK"):
    head = b"HTTP/1.1 " + status + b"\r\nContent-Type: application/ipp\r\n"
    if chunked:
        parts = [body[:7], body[7:]]
        chunks = b"".join(b"%x\r\n" % len(p) + p + b"\r\n" for p in parts if p)
        return head + b"Transfer-Encoding: chunked\r\n\r\n" + chunks + b"0\r\n\r\n"
    if length:
        head += b"Content-Length: %d\r\n" % len(body)
    return head + b"\r\n" + body


# The first byte: bit 0 the connection ended, the rest where a first read ends.
IPP_SEEDS = {
    "default_printer_by_length": bytes([0x40]) + http(DEFAULT_PRINTER),
    "default_printer_in_chunks": bytes([0x81]) + http(DEFAULT_PRINTER, chunked=True),
    "to_the_end_of_the_connection": bytes([0x21]) + http(DEFAULT_PRINTER, length=False),
    "not_found": bytes([0x01]) + http(ipp_message(0x0406, (1, OPERATION))),
    "not_accepting": bytes([0x01]) + http(ipp_message(0x0506, (1, OPERATION), (4, [
        ipp_attribute(0x22, b"printer-is-accepting-jobs", b"\x00")]))),
    "cut_off": bytes([0x01]) + http(DEFAULT_PRINTER)[:-9],
    "refused": bytes([0x00]) + b"HTTP/1.0 401 Unauthorized\r\nContent-Length: 0\r\n\r\n",
    "name_with_language": bytes([0x41]) + http(ipp_message(0, (4, [
        ipp_attribute(0x36, b"printer-name", b"\x00\x02en\x00\x04lpt2")]))),
    "too_large": bytes([0x81]) + http(ipp_message(0, (4, [
        ipp_attribute(0x41, b"printer-info", b"x" * 60000),
        ipp_attribute(0x41, b"printer-location", b"y" * 10000)])), chunked=True),
}

TARGETS = {"viewer": VIEWER_SEEDS, "maker": MAKER_SEEDS, "keys": KEYS_SEEDS,
           "terminfo": TERMINFO_SEEDS, "ipp": IPP_SEEDS}


def main():
    for target, seeds in TARGETS.items():
        out_dir = os.path.join(HERE, "corpus", target)
        os.makedirs(out_dir, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(out_dir, name), "wb") as out:
                out.write(data)


if __name__ == "__main__":
    main()
