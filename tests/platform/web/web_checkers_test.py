#!/usr/bin/env python3
"""The web page as the web's own tools see it: the Nu Html Checker, `file`,
its size against the text it holds, and Lighthouse's scores with the page
served from the loopback.

Usage: web_checkers_test.py SELFDOC NPM_FOLDER
"""
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import browser  # noqa: E402

SELFDOC = NPM = None

# A text of 62,000 bytes of UTF-8, with the characters that need care in a
# page: markup, references, frames, letters beyond ASCII, a no-break space.
LINE = "\u2551 <b>caf\u00e9</b> & \u00bd \u2592\u2593 \"quoted\" 'x' \u00a0a>b"


def big_text():
    lines, size, n = [], 0, 0
    while size < 62000 - 100:
        line = f"{n:5d} {LINE}"
        lines.append(line)
        size += len(line.encode()) + 1
        n += 1
    text = "\n".join(lines) + "\n"
    return text + "x" * (62000 - len(text.encode()) - 1) + "\n"


def make_page(directory, name, text, *options):
    source = os.path.join(directory, name + ".txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write(text)
    page = os.path.join(directory, name + ".html")
    subprocess.run([SELFDOC, "make", "--target", "html", source, "-o", page, *options],
                   check=True)
    return page


class WebCheckersTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="selfdoc-web-checkers-")
        cls.text = big_text()
        cls.page = make_page(cls.dir, "big", cls.text)
        cls.empty = make_page(cls.dir, "empty", "")
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                               "docs", "guide.txt"), encoding="utf-8") as f:
            cls.guide = make_page(cls.dir, "guide", f.read())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_the_page_holds_the_text_once_and_gives_it_back(self):
        self.assertEqual(len(self.text.encode()), 62000)
        page, empty = os.path.getsize(self.page), os.path.getsize(self.empty)
        self.assertLessEqual(page, empty + 1.5 * 62000, f"{page} bytes, {empty} without text")
        out = subprocess.run([SELFDOC, "text", self.page], check=True, capture_output=True).stdout
        self.assertEqual(out.decode(), self.text)

    def test_the_title_and_the_description_come_from_the_document(self):
        cases = [
            ("the first line with a word", "\n  \u2554\u2550\u2550\u2557\n\u2551 Notes on caf\u00e9s \u2551\n"
             "=====\nMore text.\n", [], "Notes on caf&#xE9;s", "Notes on caf&#xE9;s More text."),
            ("the title row's title", "Hello\nworld\n", ["--title", "A <title> & more"],
             "A &#x3C;title&#x3E; &#x26; more", "Hello world"),
            ("a text of another code page", "\u041f\u0440\u0438\u0432\u0435\u0442\n", [],
             "&#x41F;&#x440;&#x438;&#x432;&#x435;&#x442;", None),
            ("no word at all: the name", "\n\u2500\u2500\n", ["--name", "NOTES.COM"], "NOTES.COM", ""),
        ]
        for what, text, options, title, description in cases:
            page = make_page(self.dir, "titled", text, *options)
            with open(page, "rb") as f:
                head = f.read(2000).decode()
            self.assertIn(f"<title>{title}</title>", head, what)
            self.assertIn(f'<h1 class="sd-hidden">{title}</h1>', head, what)
            if description is not None:
                self.assertIn(f'<meta name="description" content="{description}">', head, what)
            out = subprocess.run([SELFDOC, "text", page], check=True, capture_output=True).stdout
            self.assertEqual(out.decode(), text, what)

    def test_file_calls_it_html(self):
        for page in (self.page, self.empty):
            out = subprocess.run(["file", "-b", page], check=True, capture_output=True,
                                 text=True).stdout
            self.assertTrue(out.startswith("HTML document"), out)

    def test_the_nu_html_checker_finds_no_error(self):
        vnu = os.path.join(NPM, "node_modules", "vnu-jar", "build", "dist", "vnu.jar")
        if not os.path.exists(vnu) or not shutil.which("java"):
            self.fail("the Nu Html Checker needs vnu-jar (make deps) and Java")
        run = subprocess.run(["java", "-jar", vnu, "--errors-only", self.page, self.empty,
                              self.guide],
                             capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stderr + run.stdout), (0, ""))

    @unittest.skipUnless(browser.available(), "headless Chromium")
    def test_lighthouse_scores_100_in_accessibility_best_practices_and_seo(self):
        lighthouse = os.path.join(NPM, "node_modules", ".bin", "lighthouse")
        if not os.path.exists(lighthouse):
            self.fail(f"Lighthouse is not installed in {NPM} (make deps)")
        guide = self.guide
        directory = self.dir

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=directory, **kwargs)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        profile = tempfile.mkdtemp(prefix="selfdoc-lighthouse-")
        report = os.path.join(self.dir, "lighthouse.json")
        flags = ["--headless=new", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        try:
            run = subprocess.run(
                [lighthouse, f"http://127.0.0.1:{server.server_port}/{os.path.basename(guide)}",
                 "--only-categories=performance,accessibility,best-practices,seo",
                 "--chrome-flags=" + " ".join(flags), "--output=json",
                 f"--output-path={report}", "--quiet"],
                capture_output=True, text=True, timeout=240,
                env=dict(os.environ, CHROME_PATH=browser.find_chromium()))
        finally:
            server.shutdown()
            server.server_close()
            shutil.rmtree(profile, ignore_errors=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(report, encoding="utf-8") as f:
            result = json.load(f)
        scores = {name: category["score"] for name, category in result["categories"].items()}
        failing = [f"{audit['id']} {audit['score']}" for audit in result["audits"].values()
                   if audit.get("score") is not None and audit["score"] < 1 and
                   audit.get("scoreDisplayMode") in ("binary", "numeric")]
        print(f"\nLighthouse: {scores}; below 1: {failing}", file=sys.stderr)
        self.assertEqual({name: scores[name] for name in ("accessibility", "best-practices",
                                                          "seo")},
                         {"accessibility": 1, "best-practices": 1, "seo": 1}, failing)


def main():
    global SELFDOC, NPM
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    SELFDOC, NPM = sys.argv[1:]
    program = unittest.main(argv=sys.argv[:1], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
