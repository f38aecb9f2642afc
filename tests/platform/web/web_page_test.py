#!/usr/bin/env python3
"""The web page in headless Chromium, opened from file://: every screen is
read back from the page's cells and compared, cell by cell and with the
cursor, with the screen the in-memory core draws after the same keys.

Usage: web_page_test.py SELFDOC CORE_SCREEN ATLAS_DIRECTORY SAMPLES.h
ATLAS_DIRECTORY holds the built atlases of the code pages (cpN_atlas.bin);
SAMPLES.h the tests' line of text for each code page.
"""
import base64
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

if browser.available():
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

SELFDOC = CORE_SCREEN = ATLASES = SAMPLES = None


def numbered(lines):
    return "".join(f"Line {n} of the test document\n" for n in range(1, lines + 1))


def make_page(directory, name, text, *options):
    source = os.path.join(directory, name + ".txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    page = os.path.join(directory, name + ".html")
    subprocess.run([SELFDOC, "make", "--target", "html", source, "-o", page, *options],
                   check=True)
    return page


def document_of(page):
    """The document's bytes, as W writes them."""
    return subprocess.run([SELFDOC, "text", "--raw", page], check=True,
                          capture_output=True).stdout


def core_screen(page, steps, color=None):
    """The core's cells, cursor and whether it ended, after `steps`."""
    args = [CORE_SCREEN, page] + (["--color", color] if color else []) + steps
    out = subprocess.run(args, check=True, capture_output=True).stdout.decode().split("\n")
    visible, row, column = (int(v) for v in out[1].split()[1:])
    return bytes.fromhex(out[0]), (visible, row, column), out[2] == "ended 1"


def page_layout(page_bytes):
    """{part: (offset, length)} from the page's closing comment."""
    m = re.search(rb"<!--SDOCHTML 1 header (\d+) (\d+) text (\d+) (\d+) tail (\d+) (\d+)-->\n$",
                  page_bytes)
    assert m, page_bytes[-100:]
    n = [int(v) for v in m.groups()]
    return {"header": (n[0], n[1]), "text": (n[2], n[3]), "tail": (n[4], n[5])}


def with_color(page_bytes, color):
    """The page with the colour's two digits changed, as S changes them."""
    at = page_layout(page_bytes)["header"][0] + 2 * 3
    return page_bytes[:at] + f"{color:02x}".encode() + page_bytes[at + 2:]


def code_page_samples():
    """[(code page, text, whether make chooses it by itself)] of the tests'
    samples (tests/support/code_page_samples.h)."""
    with open(SAMPLES, encoding="utf-8") as f:
        source = f.read()
    return [(int(n), re.sub(r"\\u([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)),
                             text).replace("\\n", "\n"), chosen == "true")
            for n, text, chosen in re.findall(r'\{(\d+), "(.*?)", (true|false)\}', source)]


def built_atlas(code_page, height):
    """The rows of the glyphs of the atlas of `height` of the code page, as
    the page holds them: a number for each, the leftmost pixel in bit
    width - 1."""
    with open(os.path.join(ATLASES, f"cp{code_page}_atlas.bin"), "rb") as f:
        data = f.read()
    at = 0
    while at < len(data):
        width, rows = data[at], data[at + 1]
        row_bytes = (width + 7) // 8
        size = 256 * rows * row_bytes
        if rows == height:
            block = data[at + 2:at + 2 + size]
            return [int.from_bytes(block[i:i + row_bytes], "big") >> (row_bytes * 8 - width)
                    for i in range(0, size, row_bytes)]
        at += 2 + size
    raise AssertionError(f"no atlas of height {height}")


@unittest.skipUnless(browser.available(), "headless Chromium with chromedriver and selenium")
class WebPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="selfdoc-web-test-")
        cls.browser = browser.Browser(width=1400, height=1100)
        cls.driver = cls.browser.driver

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()
        self.browser.wait_idle()

    def chord(self, modifier, key):
        ActionChains(self.driver).key_down(modifier).send_keys(key).key_up(modifier).perform()
        self.browser.wait_idle()

    def assert_screen(self, page, steps, what, color=None):
        cells, cursor, ended = core_screen(page, steps, color)
        shown = self.browser.cells()
        packed = self.browser.js("return selfdoc.cursor()")
        shown_cursor = (packed >> 16 & 1, packed >> 8 & 0xFF, packed & 0xFF)
        differences = [
            f"row {i // 160} column {i % 160 // 2}: page {shown[i]:02x} {shown[i + 1]:02x}, "
            f"core {cells[i]:02x} {cells[i + 1]:02x}"
            for i in range(0, 4000, 2) if shown[i:i + 2] != cells[i:i + 2]]
        self.assertEqual(differences[:5], [], f"after {what}: {len(differences)} cells differ")
        self.assertEqual(shown_cursor, cursor, f"cursor after {what}")
        self.assertEqual(self.browser.js("return selfdoc.state.ended"), ended, what)

    def test_every_move_and_go_to_match_the_core(self):
        page = make_page(self.dir, "moves", numbered(100))
        self.browser.open(page)
        # What the page is sent, and the same keys for the core.
        script = [
            ("start", lambda: None, []),
            ("PgDn", lambda: self.keys(Keys.PAGE_DOWN), ["k:51"]),
            ("PgDn", lambda: self.keys(Keys.PAGE_DOWN), ["k:51"]),
            ("ArDn", lambda: self.keys(Keys.ARROW_DOWN), ["k:50"]),
            ("keypad 2 with NumLock on", lambda: self.keys(Keys.NUMPAD2), ["k:50"]),
            ("ArUp", lambda: self.keys(Keys.ARROW_UP), ["k:48"]),
            ("End", lambda: self.keys(Keys.END), ["k:4f"]),
            ("ArDn on the last page", lambda: self.keys(Keys.ARROW_DOWN), ["k:50"]),
            ("PgUp", lambda: self.keys(Keys.PAGE_UP), ["k:49"]),
            ("Home", lambda: self.keys(Keys.HOME), ["k:47"]),
            ("the PgDn button", lambda: self.driver.execute_script(
                "document.querySelector('#sd-keys button[data-scan=\"81\"]').click()") or
             self.browser.wait_idle(), ["k:51"]),
            ("G typing", lambda: self.keys("g", "1", "2"), ["k:22", "t:12"]),
            ("G 12, Backspace twice, 5", lambda: self.keys(
                Keys.BACKSPACE, Keys.BACKSPACE, "5", Keys.ENTER), ["l:12\b\b5"]),
            ("G 12, Esc, 7", lambda: self.keys("g", "1", "2", Keys.ESCAPE, "7", Keys.ENTER),
             ["k:22", "l:12\x1b7"]),
            ("G 79, beyond the last page", lambda: self.keys("G", "7", "9", Keys.ENTER),
             ["k:22", "l:79"]),
            ("G and Enter at once", lambda: self.keys("g", Keys.ENTER), ["k:22", "l:"]),
            ("G 78 on the keypad", lambda: self.keys(
                "g", Keys.NUMPAD7, Keys.NUMPAD8, Keys.ENTER), ["k:22", "l:78"]),
            ("G, a fifth digit refused", lambda: self.keys(
                "g", "1", "2", "3", "4", "5", Keys.ENTER), ["k:22", "l:12345"]),
            ("Alt+W, then Enter", lambda: (self.chord(Keys.ALT, "w"), self.keys(Keys.ENTER)),
             ["k:11", "l:"]),
            ("P, then N", lambda: self.keys("p", "n"), ["k:19", "k:31"]),
            ("Insert", lambda: self.keys(Keys.INSERT), ["k:52"]),
            ("Insert", lambda: self.keys(Keys.INSERT), ["k:52"]),
            ("Insert", lambda: self.keys(Keys.INSERT), ["k:52"]),
            ("colour mode", lambda: self.keys("c", Keys.ARROW_UP, Keys.PAGE_DOWN),
             ["k:2e", "k:48", "k:51"]),
            ("colour mode's Esc, then PgDn", lambda: self.keys(Keys.ESCAPE, Keys.PAGE_DOWN),
             ["k:01", "k:51"]),
        ]
        steps = []
        for what, act, core_steps in script:
            act()
            self.assert_screen(page, steps + core_steps, what)
            # Characters typed so far (t:) come again in the line that ends.
            steps += [step for step in core_steps if not step.startswith("t:")]
        # Keys the browser would scroll with or act on are the viewer's.
        self.assertEqual(self.browser.js("return window.scrollY"), 0)

        self.keys(Keys.ESCAPE)
        self.assert_screen(page, steps + ["k:01"], "Esc")
        message = self.driver.find_element(By.ID, "sd-ended")
        self.assertTrue(message.is_displayed())
        self.assertIn("Reload", message.text)
        # Nothing more reaches the viewer, and reloading starts it again.
        ActionChains(self.driver).send_keys(Keys.PAGE_DOWN).perform()
        self.assertEqual(self.browser.js("return selfdoc.state.ended"), True)
        self.driver.refresh()
        self.browser.wait_idle()
        self.assert_screen(page, [], "reload")

    def test_touch_buttons_swipe_and_the_on_screen_keyboard(self):
        page = make_page(self.dir, "touch", numbered(60))
        self.browser.open(page)

        def button(scan):
            self.browser.js(f"document.querySelector('#sd-keys button[data-scan=\"{scan}\"]')"
                            ".click()")
            self.browser.wait_idle()

        def swipe(rows):
            # A finger moving up (down for negative `rows`) by that many rows'
            # heights and half a row more.
            self.browser.js("""
                const canvas = document.getElementById('sd-screen');
                const rect = canvas.getBoundingClientRect();
                const touch = (y) => new Touch({identifier: 1, target: canvas,
                                                clientX: rect.left + 10, clientY: y});
                const fire = (type, y) => canvas.dispatchEvent(new TouchEvent(type, {
                    touches: type === 'touchend' ? [] : [touch(y)], cancelable: true,
                    bubbles: true}));
                const start = rect.top + rect.height * 0.8;
                const rows = arguments[0];
                const end = start - rect.height / 25 * (Math.abs(rows) + 0.5) * Math.sign(rows);
                fire('touchstart', start);
                fire('touchmove', (start + end) / 2);
                fire('touchmove', end);
                fire('touchend', end);""", rows)
            self.browser.wait_idle()

        def type_on_screen(*inputs):
            for kind, data in inputs:
                self.browser.js("document.getElementById('sd-entry').dispatchEvent("
                                "new InputEvent('beforeinput', {inputType: arguments[0], "
                                "data: arguments[1], cancelable: true}))", kind, data)
            self.browser.wait_idle()

        steps = []
        for what, act, core_steps in [
                ("the PgDn and End buttons", lambda: (button(0x51), button(0x4F)),
                 ["k:51", "k:4f"]),
                ("the Home button", lambda: button(0x47), ["k:47"]),
                ("a swipe up of three rows", lambda: swipe(3), ["k:50", "k:50", "k:50"]),
                ("a swipe down of one row", lambda: swipe(-1), ["k:48"]),
                ("G, then 17 and Enter on the on-screen keyboard", lambda: (
                    button(0x22), type_on_screen(("insertText", "1"), ("insertText", "72"),
                                                 ("deleteContentBackward", None),
                                                 ("insertLineBreak", None))),
                 ["k:22", "l:17"]),
                ("the Find button, then Line 4 and Enter on the on-screen keyboard",
                 lambda: (button(0x35), type_on_screen(("insertText", "LINE 4"),
                                                       ("insertLineBreak", None))),
                 ["k:35", "l:LINE 4"]),
                ("the Find button and Enter again: the same text from the next line", lambda: (
                    button(0x35), type_on_screen(("insertLineBreak", None))),
                 ["k:35", "l:"]),
                ("P, then y on the on-screen keyboard", lambda: (
                    self.browser.js("window.print = () => {};"), button(0x19),
                    type_on_screen(("insertText", "y"))), ["k:19", "k:15"]),
                ("the Esc button", lambda: button(0x01), ["k:01"])]:
            act()
            steps += core_steps
            self.assert_screen(page, steps, what)

    def test_served_by_a_web_server_that_names_another_charset(self):
        # The page's byte order mark says UTF-8 whatever the server says.
        page = make_page(self.dir, "served", numbered(40) + "caf\u00e9 \u2554\u2550\u2557 \u00bd\n")
        directory = self.dir

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=directory, **kwargs)

            def guess_type(self, path):
                return "text/html; charset=iso-8859-1"

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            self.driver.get(f"http://127.0.0.1:{server.server_port}/served.html")
            self.browser.wait_idle()
            self.assertEqual(self.browser.js("return document.characterSet"), "UTF-8")
            self.assert_screen(page, [], "start")
            self.keys(Keys.END)
            self.assert_screen(page, ["k:4f"], "End")
        finally:
            server.shutdown()
            server.server_close()

    def test_without_javascript_the_page_shows_the_whole_text(self):
        text = numbered(30) + "a <b>bold</b> & caf\u00e9 \u2592\n"
        page = make_page(self.dir, "noscript", text)
        self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": True})
        try:
            self.driver.get("file://" + page)
            body = self.driver.find_element(By.TAG_NAME, "body").text
            shown = self.driver.find_element(By.ID, "sd-text")
            self.assertTrue(shown.is_displayed())
            self.assertEqual(shown.text + "\n", text)
            # One line before the text says what the paging viewer needs.
            self.assertIn("needs JavaScript", body)
            self.assertEqual(body[body.index("needs JavaScript"):].split("\n")[1],
                             "Line 1 of the test document")
        finally:
            self.driver.execute_cdp_cmd("Emulation.setScriptExecutionDisabled", {"value": False})

    def test_a_browser_the_viewer_cannot_run_in_shows_the_whole_text(self):
        text = numbered(30)
        page = make_page(self.dir, "old-browser", text)
        # A browser without the stream that unpacks the glyphs.
        script = self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {
            "source": "delete window.DecompressionStream;"})
        try:
            self.driver.get("file://" + page)
            shown = self.driver.find_element(By.ID, "sd-text")
            for _ in range(100):
                if shown.is_displayed():
                    break
                time.sleep(0.05)
            self.assertEqual(shown.text + "\n", text)
            self.assertIn("here is the whole text",
                          self.driver.find_element(By.ID, "sd-ended").text)
        finally:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": script["identifier"]})

    def test_a_short_document_and_every_glyph(self):
        # Every byte value but the line ends, as the document's own bytes.
        glyphs = bytes(b for b in range(256) if b not in (0x0A, 0x0D, 0x1A))
        source = os.path.join(self.dir, "glyphs.txt")
        with open(source, "wb") as f:
            f.write(glyphs[:64] + b"\n" + glyphs[64:128] + b"\n" + glyphs[128:192] + b"\n" +
                    glyphs[192:] + b"\n")
        page = os.path.join(self.dir, "glyphs.html")
        # A name that would end the script or its string if it went in as it is.
        name = '"</script>\\'
        subprocess.run([SELFDOC, "make", "--target", "html", "--input-encoding", "cp437",
                        "--name", name, source, "-o", page], check=True)
        self.browser.open(page)
        self.assert_screen(page, [], "start")
        # Not scrollable: the moves and G do nothing.
        self.keys(Keys.PAGE_DOWN, Keys.END, "g")
        self.assert_screen(page, ["k:51", "k:4f", "k:22"], "moves in a short document")

    def glyph_pixels(self, row, column, count):
        """What the canvas should hold for `count` cells from (row, column):
        for each pixel line, whether each pixel is ink, from the atlas the
        page chose: the glyph centred in its cell, enlarged by whole pixels,
        its first and last lines and columns repeated over the rest."""
        layout = self.browser.js("const l = selfdoc.layout(); return [l.width, l.height, "
                                 "l.atlas.width, l.atlas.height, l.scale, "
                                 "Array.from(l.atlas.rows)]")
        width, height, glyph_width, glyph_height, scale, rows = layout

        def span(cells, pixels, cell, size):
            start, end = cell * pixels // cells, (cell + 1) * pixels // cells
            left = (end - start - size * scale) >> 1
            return start, [min(size - 1, max(0, (x - left) // scale)) for x in range(end - start)]
        cells = self.browser.cells()
        y0, lines = span(25, height, row, glyph_height)
        x0, _ = span(80, width, column, glyph_width)
        x1 = (column + count) * width // 80
        expected = []
        for line in lines:
            ink = []
            for c in range(column, column + count):
                _, columns = span(80, width, c, glyph_width)
                bits = rows[cells[(row * 80 + c) * 2] * glyph_height + line]
                ink += [bool(bits >> (glyph_width - 1 - gx) & 1) for gx in columns]
            expected.append(ink)
        self.glyph_lines = (lines, glyph_height)
        return (x0, y0, x1 - x0, len(lines)), expected

    def test_canvas_draws_the_glyphs_of_a_size_near_the_cells_in_pc_colours(self):
        page = make_page(self.dir, "pixels", "Ag\u2591\n", "--color", "1e")
        self.browser.open(page)
        # A canvas pixel for each device pixel, and a glyph size that fills
        # most of the cell.
        box = self.browser.js("const r = document.getElementById('sd-screen')"
                              ".getBoundingClientRect(); return [r.width, devicePixelRatio]")
        layout = self.browser.js("const l = selfdoc.layout(); return [l.width, l.atlas.width, l.scale]")
        self.assertAlmostEqual(layout[0], box[0] * box[1], delta=1)
        self.assertGreater(layout[1] * layout[2], layout[0] / 80 * 0.8)
        # Row 1's first three cells against the atlas, yellow on blue.
        (x, y, w, h), expected = self.glyph_pixels(1, 0, 3)
        pixels = self.browser.js(
            "const c = document.querySelector('#sd-screen canvas').getContext('2d');"
            "return Array.from(c.getImageData(...arguments).data)", x, y, w, h)
        yellow, blue = (0xFF, 0xFF, 0x55), (0x00, 0x00, 0xAA)
        for line in range(h):
            for i in range(w):
                at = (line * w + i) * 4
                self.assertEqual(tuple(pixels[at:at + 3]), yellow if expected[line][i] else blue,
                                 f"line {line} pixel {i}")

    def test_a_document_of_each_code_page_shows_its_glyphs_and_its_text(self):
        samples = code_page_samples()
        self.assertEqual(len(samples), 9)
        for code_page, text, chosen in samples:
            options = [] if chosen else ["--code-page", str(code_page)]
            page = make_page(self.dir, f"cp{code_page}", text, *options)
            self.browser.open(page)
            self.assert_screen(page, [], f"start of {code_page}")
            # The page's atlases are its code page's.
            shown = self.browser.js("return Array.from(selfdoc.atlases()"
                                    ".find(a => a.height === 16).rows)")
            self.assertEqual(shown, built_atlas(code_page, 16), f"atlas of {code_page}")
            # Row 1 on the canvas, from the atlas the page chose.
            (x, y, w, h), expected = self.glyph_pixels(1, 0, len(text) - 1)
            pixels = self.browser.js(
                "const c = document.querySelector('#sd-screen canvas').getContext('2d');"
                "return Array.from(c.getImageData(...arguments).data)", x, y, w, h)
            ink = [[pixels[(line * w + i) * 4 + 2] < 0x80 for i in range(w)]
                   for line in range(h)]
            self.assertEqual(ink, expected, f"row 1 of {code_page}")
            # The whole text view and W's download are the text.
            self.keys("t")
            self.assertEqual(self.driver.find_element(By.ID, "sd-text").text, text.rstrip("\n"))
            self.keys("t")

    def test_bit_7_blinks_and_the_cursor_is_an_underline_that_blinks(self):
        page = make_page(self.dir, "blink", numbered(30))
        self.browser.open(page)
        # The write prompt: black on green with bit 7, the cursor at column 32.
        self.keys("w")
        (x, y, w, h), _ = self.glyph_pixels(24, 1, 1)
        (cx, cy, cw, ch), _ = self.glyph_pixels(24, 32, 1)
        # The cursor's pixel lines: the glyph's lines 13 and 14 of 16, and
        # one of the line above them.
        lines, glyph_height = self.glyph_lines
        under = [y for y, line in enumerate(lines)
                 if glyph_height * 13 // 16 <= line < glyph_height * 15 // 16]
        above = [y for y, line in enumerate(lines) if line == glyph_height * 13 // 16 - 1]
        cursor_lines = [cy + above[0], cy + under[0], cy + under[-1]]
        seen = set()
        for _ in range(10):
            seen.add(tuple(self.browser.js("""
                const c = document.querySelector('#sd-screen canvas').getContext('2d');
                const [x, y, w, h, cx, cw, above, first, last] = arguments;
                // The dark pixels of a pixel line.
                const dark = (left, top, width) => {
                    const d = c.getImageData(left, top, width, 1).data;
                    let n = 0;
                    for (let i = 0; i < d.length; i += 4) n += d[i + 1] === 0 ? 1 : 0;
                    return n;
                };
                // 'E' of "Enter" at column 1, a third down; the cursor's
                // lines (13 and 14 of 16) and the line above them.
                let letter = 0;
                for (let line = 0; line < h; ++line) letter += dark(x, y + line, w);
                return [letter > 0, dark(cx, above, cw) === 0,
                        dark(cx, first, cw) === cw, dark(cx, last, cw) === cw];""",
                x, y, w, h, cx, cw, *cursor_lines)))
            time.sleep(0.15)
        # The letter's ink shows and hides; the cursor is full lines, on and
        # off, and the line above it never has ink.
        self.assertEqual({s[0] for s in seen}, {True, False})
        self.assertEqual({s[1:] for s in seen}, {(True, True, True), (True, False, False)})

    def test_s_keeps_the_colour_across_a_reload_and_in_a_saved_copy(self):
        page = make_page(self.dir, "colour", numbered(30))
        self.browser.open(page)
        self.keys("c", Keys.ARROW_UP, Keys.ARROW_UP, Keys.ESCAPE, "s")
        self.assert_screen(page, ["k:2e", "k:48", "k:48", "k:01", "k:1f"], "S")

        # The saved copy is the file with the colour's digits changed, and
        # nothing else.
        self.driver.find_element(By.ID, "sd-copy").click()
        copy = self.browser.download("colour.html")
        with open(page, "rb") as f:
            original = f.read()
        self.assertEqual(copy, with_color(original, 0x32))
        copy_path = os.path.join(self.dir, "copy.html")
        with open(copy_path, "wb") as f:
            f.write(copy)
        self.assertEqual(document_of(copy_path), document_of(page))

        self.driver.refresh()
        self.browser.wait_idle()
        self.assert_screen(page, [], "reload after S", color="32")
        # Another document does not share the colour.
        other = make_page(self.dir, "other", numbered(31))
        self.browser.open(other)
        self.assert_screen(other, [], "another document")

    def test_the_colour_in_the_file_shows(self):
        # As `selfdoc view` stores it with S: the digits of the image's byte 3.
        page = make_page(self.dir, "stored", numbered(10))
        with open(page, "rb") as f:
            original = f.read()
        for stored in (0x4E, 0x00, 0x80, 0x9F, 0x0D):
            patched = os.path.join(self.dir, f"stored-{stored:02x}.html")
            with open(patched, "wb") as f:
                f.write(with_color(original, stored))
            self.browser.open(patched)
            self.assert_screen(page, [], f"colour {stored:02X}h in the file",
                               color=f"{stored:02x}")

    def test_w_downloads_the_text_of_the_largest_document_as_selfdoc_text_gives_it(self):
        # 62,238 bytes of the 62,288 an image holds, lines of 80 characters,
        # some of them not ASCII.
        text = "".join(f"{n:5d} caf\u00e9 \u2592\u2593 " + "x" * 66 + "\n" for n in range(759))
        page = make_page(self.dir, "write", text)
        self.assertEqual(len(document_of(page)), 62238)
        self.browser.open(page)
        self.keys(Keys.END, "w", "o", "u", "t", ".", "t", "x", "t")
        self.assert_screen(page, ["k:4f", "k:11", "t:out.txt"], "W typing")
        self.keys(Keys.ENTER)
        self.assert_screen(page, ["k:4f", "k:11", "l:out.txt"], "W")
        # UTF-8 with LF line ends, as `selfdoc text` writes it.
        as_text = subprocess.run([SELFDOC, "text", page], check=True, capture_output=True).stdout
        self.assertEqual(as_text, text.encode())
        self.assertEqual(self.browser.download("out.txt"), as_text)

    def test_a_document_of_99999_lines(self):
        page = make_page(self.dir, "large", numbered(99999))
        self.browser.open(page)
        steps = []
        for what, act, core_steps in [
                ("start", lambda: None, []),
                ("End", lambda: self.keys(Keys.END), ["k:4f"]),
                ("Home", lambda: self.keys(Keys.HOME), ["k:47"]),
                ("G 99977, the last page's top line", lambda: self.keys(
                    "g", "9", "9", "9", "7", "7", Keys.ENTER), ["k:22", "l:99977"]),
                ("PgUp", lambda: self.keys(Keys.PAGE_UP), ["k:49"])]:
            act()
            steps += core_steps
            self.assert_screen(page, steps, what)
        self.keys("w", "b", "i", "g", ".", "t", "x", "t", Keys.ENTER)
        self.assert_screen(page, steps + ["k:11", "l:big.txt"], "W")
        as_text = subprocess.run([SELFDOC, "text", page], check=True, capture_output=True).stdout
        self.assertEqual(as_text, numbered(99999).encode())
        self.assertEqual(self.browser.download("big.txt"), as_text)

    def test_failures_show_on_the_status_row_until_the_next_key(self):
        page = make_page(self.dir, "failures", numbered(30))
        # What the browser refuses, and the same failure on the in-memory
        # platform: S with the storage blocked or full, P without a dialog.
        cases = [
            ("storage blocked", "Storage.prototype.setItem = () => {"
             " throw new DOMException('blocked', 'SecurityError'); };", ["f:close:permission denied", "k:1f"]),
            ("storage full", "Storage.prototype.setItem = () => {"
             " throw new DOMException('full', 'QuotaExceededError'); };", ["f:close:disk full", "k:1f"]),
            ("no print dialog", "window.print = undefined;", ["p:0:no print service", "k:19", "k:15"]),
        ]
        for what, breaking, core_steps in cases:
            self.browser.open(page)
            self.browser.js(breaking)
            self.keys(*["s"] if "k:1f" in core_steps else ["p", "y"])
            self.assert_screen(page, core_steps, what)
            self.keys(Keys.ARROW_DOWN)
            self.assert_screen(page, core_steps + ["k:50"], what + ", then ArDn")

    def test_p_lays_out_the_whole_text_for_paper(self):
        lines = 150
        page = make_page(self.dir, "print", numbered(lines))
        self.browser.open(page)
        # The dialog stubbed at first: printing the page to PDF shows the
        # sheets the dialog would print.
        self.browser.js("window.prints = 0; window.dialog = window.print;"
                        "window.print = () => { ++window.prints; };")
        self.keys(Keys.INSERT, "p")
        self.assert_screen(page, ["k:52", "k:19"], "the print prompt")
        self.keys("y")
        self.assertEqual(self.browser.js("return window.prints"), 1)
        self.assert_screen(page, ["k:52", "k:19", "k:15"], "P, Y")
        sheets = self.browser.js(
            "return Array.from(document.querySelectorAll('#sd-print pre'), p => p.textContent)")
        self.assertEqual([len(s.split("\n")) for s in sheets], [66, 66, 18])
        self.assertEqual("\n".join(sheets) + "\n", numbered(lines))
        self.assertEqual(self.browser.js("return document.getElementById('sd-print')"
                                         ".dataset.printer"), "2")
        pdf = base64.b64decode(self.driver.execute_cdp_cmd(
            "Page.printToPDF", {"paperWidth": 8.27, "paperHeight": 11.69})["data"])
        self.assertEqual(len(re.findall(rb"/Type\s*/Page[^s]", pdf)), 3)

        # The real dialog, once: headless Chromium refuses a second one.
        self.browser.js("window.print = window.dialog;")
        self.keys("p", "y")
        self.assert_screen(page, ["k:52", "k:19", "k:15", "k:19", "k:15"], "P, Y, the dialog")


def main():
    global SELFDOC, CORE_SCREEN, ATLASES, SAMPLES
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    SELFDOC, CORE_SCREEN, ATLASES, SAMPLES = sys.argv[1:5]
    if not browser.available():
        print("skipped: no headless Chromium with chromedriver and selenium")
        sys.exit(77)
    program = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
