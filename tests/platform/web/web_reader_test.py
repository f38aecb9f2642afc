#!/usr/bin/env python3
"""The web page as its readers meet it, in headless Chromium: phones, tablets
and a desktop by device emulation, zoom, the rows as text (selection, the
browser's find, the accessibility tree), the whole text view, the browser's
own keys, the wheel, the browser's own print, and the accessibility rules of
axe-core.

Usage: web_reader_test.py SELFDOC CORE_SCREEN NPM_FOLDER
"""
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

if browser.available():
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions.wheel_input import ScrollOrigin
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

SELFDOC = CORE_SCREEN = NPM = None

# name, CSS width and height, device pixel ratio, a phone or tablet
DEVICES = [
    ("phone 360 x 740", 360, 740, 3, True),
    ("phone 390 x 844", 390, 844, 3, True),
    ("phone 412 x 915", 412, 915, 2.625, True),
    ("phone in landscape 740 x 360", 740, 360, 3, True),
    ("tablet 768 x 1024", 768, 1024, 2, True),
    ("desktop 1280 x 800", 1280, 800, 1, False),
]
LOADS = 10


def text_of(lines):
    return "".join(line + "\n" for line in lines)


LINES = [f"Line {n:3d}: the {'quick brown fox' if n % 2 else 'lazy dog'} "
         f"{'jumps' if n < 40 else 'sleeps'} word{n}" for n in range(1, 61)]


def make_page(directory, name, text):
    source = os.path.join(directory, name + ".txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    page = os.path.join(directory, name + ".html")
    subprocess.run([SELFDOC, "make", "--target", "html", source, "-o", page], check=True)
    return page


def core_cells(page, steps):
    out = subprocess.run([CORE_SCREEN, page] + steps, check=True,
                         capture_output=True).stdout.decode().split("\n")
    return bytes.fromhex(out[0])


# The glyphs of code page 437 as the page has them.
def glyphs():
    table = [chr(c) for c in range(256)]
    table[0] = " "
    low = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a" \
          "\u266b\u263c\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192" \
          "\u2190\u221f\u2194\u25b2\u25bc"
    for i, c in enumerate(low):
        table[i + 1] = c
    table[0x7F] = "\u2302"
    high = bytes(range(0x80, 0x100)).decode("cp437")
    for i, c in enumerate(high):
        table[0x80 + i] = c
    return table


GLYPHS = glyphs()


def row_text(cells, row):
    return "".join(GLYPHS[cells[(row * 80 + c) * 2]] for c in range(80))


@unittest.skipUnless(browser.available(), "headless Chromium with chromedriver and selenium")
class WebReaderTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="selfdoc-web-reader-")
        cls.browser = browser.Browser(width=1280, height=800)
        cls.driver = cls.browser.driver
        cls.page = make_page(cls.dir, "reader", text_of(LINES))

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def setUp(self):
        self.emulate(1280, 800, 1, False)

    def emulate(self, width, height, ratio, mobile):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": mobile})
        self.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": mobile})

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()
        self.browser.wait_idle()

    def screen_box(self):
        return self.browser.js("""
            const r = document.getElementById('sd-screen').getBoundingClientRect();
            const d = document.documentElement;
            return {left: r.left + scrollX, right: r.right + scrollX, top: r.top + scrollY,
                    bottom: r.bottom + scrollY, width: r.width, height: r.height,
                    room: d.clientWidth, roomHeight: innerHeight, scrollWidth: d.scrollWidth,
                    ratio: devicePixelRatio, canvas: selfdoc.layout().width,
                    glyph: selfdoc.layout().atlas.width * selfdoc.layout().scale};""")

    def assert_core_screen(self, steps, what):
        self.assertEqual(self.browser.cells(), core_cells(self.page, steps), what)

    def test_every_device_fits_the_80_columns_on_every_fresh_load(self):
        report = []
        for name, width, height, ratio, mobile in DEVICES:
            self.emulate(width, height, ratio, mobile)
            shares, rows = set(), set()
            for load in range(LOADS):
                fresh = os.path.join(self.dir, f"fresh-{load}.html")
                shutil.copyfile(self.page, fresh)
                self.browser.open(fresh)
                box = self.screen_box()
                what = f"{name}, load {load + 1}: {box}"
                # Inside the window, nothing to scroll sideways.
                self.assertGreaterEqual(box["left"], -0.01, what)
                self.assertLessEqual(box["right"], box["room"] + 0.01, what)
                self.assertLessEqual(box["scrollWidth"], box["room"], what)
                # The width, or the height where the width would not fit it.
                share = box["width"] / box["room"]
                self.assertTrue(share >= 0.95 or box["bottom"] <= box["roomHeight"] + 0.01, what)
                # A canvas pixel for each device pixel, glyphs near the cell.
                self.assertAlmostEqual(box["canvas"], box["width"] * box["ratio"], delta=1, msg=what)
                self.assertGreaterEqual(box["glyph"], box["canvas"] / 80 * 0.8, what)
                shares.add(round(share, 3))
                rows.add(round(box["height"] / 25, 2))
                if load == 0:
                    self.assert_core_screen([], what)
                os.remove(fresh)
            # Every load lays the page out alike.
            self.assertEqual(len(shares), 1, f"{name}: {shares}")
            if width <= 412:
                self.assertGreaterEqual(min(shares), 0.95, name)
            report.append(f"{name} at {ratio}: width share {min(shares):.1%}, "
                          f"row {min(rows)} CSS px, glyphs {box['glyph']} px wide")
        print("\n" + "\n".join(report), file=sys.stderr)

    def test_zoom_at_200_percent_makes_the_rows_twice_as_tall_and_the_page_pans(self):
        self.emulate(1280, 800, 1, False)
        self.browser.open(self.page)
        before = self.screen_box()
        # Browser zoom: half the CSS pixels across, each two device pixels.
        self.emulate(640, 400, 2, False)
        self.browser.js("return new Promise(r => requestAnimationFrame(() => setTimeout(r, 50)))")
        zoomed = self.screen_box()
        self.assertAlmostEqual(zoomed["height"] * zoomed["ratio"],
                               2 * before["height"] * before["ratio"], delta=2)
        self.assertGreater(zoomed["scrollWidth"], zoomed["room"])
        # Ctrl+0: the fitted size again.
        self.emulate(1280, 800, 1, False)
        self.browser.js("return new Promise(r => requestAnimationFrame(() => setTimeout(r, 50)))")
        self.assertEqual(self.screen_box()["height"], before["height"])

    def test_a_pinch_draws_the_cells_at_the_size_they_are_shown(self):
        self.emulate(360, 740, 3, True)
        self.browser.open(self.page)
        before = self.screen_box()
        for scale in (2.5, 1):
            self.driver.execute_cdp_cmd("Emulation.setPageScaleFactor",
                                        {"pageScaleFactor": scale})
            self.browser.js("return new Promise(r => requestAnimationFrame(() => setTimeout(r, 50)))")
            box = self.screen_box()
            # The layout stays; the canvas has a pixel for each pixel shown.
            self.assertEqual(box["width"], before["width"], scale)
            self.assertAlmostEqual(box["canvas"], before["canvas"] * scale, delta=2, msg=scale)
            self.assertGreaterEqual(box["glyph"], box["canvas"] / 80 * 0.8, scale)
        self.assert_core_screen([], "after the pinch")

    def test_the_shown_rows_are_text_to_select_find_and_hear(self):
        self.browser.open(self.page)
        cells = self.browser.cells()
        # In the page's own font of the PC's glyphs, a character over each
        # cell: a row's text is as wide as the screen.
        self.browser.js("""return new Promise((resolve) => { const check = () =>
            document.documentElement.classList.contains('sd-glyph-font') ? resolve() :
            setTimeout(check, 20); check(); })""")
        widths = self.browser.js("""
            const row = document.querySelectorAll('#sd-rows div')[3];
            const range = document.createRange();
            range.selectNodeContents(row);
            return [range.getBoundingClientRect().width,
                    document.getElementById('sd-screen').getBoundingClientRect().width,
                    [...document.fonts].filter(f => f.family === 'selfdoc-glyphs' &&
                                                    f.status === 'loaded').length];""")
        self.assertEqual(widths[2], 1)
        self.assertAlmostEqual(widths[0], widths[1], delta=1)
        # A drag across row 3 selects that row's text as it is shown.
        screen = self.driver.find_element(By.ID, "sd-screen")
        box = self.screen_box()
        row_y = int(box["height"] / 25 * 3.5 - box["height"] / 2)
        half = int(box["width"] / 2)
        ActionChains(self.driver).move_to_element_with_offset(screen, -half + 1, row_y) \
            .click_and_hold().move_to_element_with_offset(screen, half - 2, row_y) \
            .release().perform()
        selected = self.browser.js("return getSelection().toString()")
        self.assertEqual(selected.rstrip(), row_text(cells, 3).rstrip())
        self.browser.js("getSelection().removeAllRanges()")
        # The browser's find finds a word on the shown page, not one below it.
        self.assertTrue(self.browser.js("return window.find('word12')"))
        self.assertFalse(self.browser.js("getSelection().removeAllRanges();"
                                         "return window.find('word50')"))
        # The accessibility tree holds the shown rows, and the new ones
        # after PgDn, in a live region.
        self.assertIn(row_text(cells, 2).rstrip(), self.accessible_text())
        self.keys(Keys.PAGE_DOWN)
        moved = self.browser.cells()
        self.assertEqual(moved, core_cells(self.page, ["k:51"]))
        self.assertIn(row_text(moved, 1).rstrip(), self.accessible_text())
        self.assertEqual(self.browser.js(
            "return document.getElementById('sd-rows').getAttribute('aria-live')"), "polite")

    def accessible_text(self):
        tree = self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})
        return "\n".join(str(node.get("name", {}).get("value", "")) for node in tree["nodes"]
                         if node.get("role", {}).get("value") == "StaticText")

    def test_the_whole_text_view_and_back_to_the_screen_where_it_was(self):
        self.browser.open(self.page)
        self.keys(Keys.PAGE_DOWN, Keys.ARROW_DOWN)
        before = self.browser.cells()
        self.keys("t")
        whole = self.driver.find_element(By.ID, "sd-text")
        self.assertTrue(whole.is_displayed())
        self.assertEqual(whole.text.rstrip("\n"), "\n".join(LINES))
        self.assertTrue(self.browser.js("getSelection().removeAllRanges();"
                                        "return window.find('word50')"))
        self.assertIn("word50", self.accessible_text())
        self.keys("t")
        self.assertFalse(whole.is_displayed())
        self.assertEqual(self.browser.cells(), before)
        # The link does the same, and Esc returns.
        self.driver.find_element(By.ID, "sd-whole-link").click()
        self.assertTrue(whole.is_displayed())
        self.keys(Keys.ESCAPE)
        self.assertFalse(whole.is_displayed())
        self.keys(Keys.ARROW_DOWN)
        self.assert_core_screen(["k:51", "k:50", "k:50"], "ArDn after the whole text")

    def test_the_browsers_keys_are_not_cancelled_and_reach_no_command(self):
        self.browser.open(self.page)
        before = self.browser.cells()
        cancelled = self.browser.js("""
            const press = (init) => !document.getElementById('sd-screen').dispatchEvent(
                new KeyboardEvent('keydown', Object.assign({bubbles: true, cancelable: true}, init)));
            return {
                'Ctrl+F': press({code: 'KeyF', key: 'f', ctrlKey: true}),
                'Ctrl+P': press({code: 'KeyP', key: 'p', ctrlKey: true}),
                'Ctrl+plus': press({code: 'Equal', key: '+', ctrlKey: true}),
                'Ctrl+0': press({code: 'Digit0', key: '0', ctrlKey: true}),
                'Meta+C': press({code: 'KeyC', key: 'c', metaKey: true}),
                'Alt+Left': press({code: 'ArrowLeft', key: 'ArrowLeft', altKey: true}),
                'F5': press({code: 'F5', key: 'F5'}),
                'F12': press({code: 'F12', key: 'F12'}),
                'PgDn': press({code: 'PageDown', key: 'PageDown'}),
            };""")
        self.browser.wait_idle()
        self.assertEqual(cancelled, {"Ctrl+F": False, "Ctrl+P": False, "Ctrl+plus": False,
                                     "Ctrl+0": False, "Meta+C": False, "Alt+Left": False,
                                     "F5": False, "F12": False, "PgDn": True})
        # Only PgDn reached the viewer.
        self.assertNotEqual(self.browser.cells(), before)
        self.assert_core_screen(["k:51"], "the browser's keys, then PgDn")

    def test_a_wheel_notch_scrolls_three_lines_and_a_click_gives_the_focus(self):
        self.browser.open(self.page)
        self.browser.js("document.activeElement.blur()")
        screen = self.driver.find_element(By.ID, "sd-screen")
        ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(screen), 0, 100) \
            .perform()
        self.browser.wait_idle()
        self.assert_core_screen(["k:50"] * 3, "a notch down")
        ActionChains(self.driver).scroll_from_origin(ScrollOrigin.from_element(screen), 0, -100) \
            .perform()
        self.browser.wait_idle()
        self.assert_core_screen(["k:50"] * 3 + ["k:48"] * 3, "a notch up")
        screen.click()
        self.assertEqual(self.browser.js("return document.activeElement.id"), "sd-screen")

    def test_the_browsers_own_print_holds_every_word_of_the_document(self):
        if not shutil.which("pdftotext"):
            self.fail("pdftotext (poppler-utils) is needed")
        self.browser.open(self.page)
        self.browser.js("return new Promise(r => setTimeout(r, 100))")
        pdf = base64.b64decode(self.driver.execute_cdp_cmd(
            "Page.printToPDF", {"paperWidth": 8.27, "paperHeight": 11.69})["data"])
        path = os.path.join(self.dir, "print.pdf")
        with open(path, "wb") as f:
            f.write(pdf)
        text = subprocess.run(["pdftotext", "-layout", path, "-"], check=True,
                              capture_output=True, text=True).stdout
        words = set(" ".join(LINES).split())
        self.assertEqual(words - set(text.split()), set())
        # 60 lines: one sheet, as P then Y lays it out.
        self.assertEqual(text.count("\f"), 1)

    def test_axe_core_finds_no_violation_on_the_screen_or_in_the_whole_text(self):
        axe = os.path.join(NPM, "node_modules", "axe-core", "axe.min.js")
        if not os.path.exists(axe):
            self.fail(f"axe-core is not installed in {NPM} (make deps)")
        with open(axe, encoding="utf-8") as f:
            source = f.read()
        for name, width, height, ratio, mobile in (DEVICES[0], DEVICES[-1]):
            self.emulate(width, height, ratio, mobile)
            self.browser.open(self.page)
            for view in ("the screen", "the whole text"):
                if view == "the whole text":
                    self.keys("t")
                self.browser.js(source)
                result = self.driver.execute_async_script(
                    "const done = arguments[0];"
                    "axe.run(document).then(r => done(r.violations.map(v => "
                    "[v.id, v.impact, v.nodes.map(n => n.target.join(' '))])))")
                self.assertEqual(result, [], f"{name}, {view}")


def main():
    global SELFDOC, CORE_SCREEN, NPM
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    SELFDOC, CORE_SCREEN, NPM = sys.argv[1:]
    if not browser.available():
        print("skipped: no headless Chromium with chromedriver and selenium")
        sys.exit(77)
    program = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
