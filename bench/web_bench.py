#!/usr/bin/env python3
"""Measures the web page that `selfdoc make --target html` makes, in headless
Chromium: the time from the start of the page's load to its first complete
screen, and the sizes of the made files.

Each run opens a fresh copy of the file from file://, so that nothing the
browser cached of an earlier run is used. The first screen is complete when
the viewer has drawn all its cells on the canvas and waits for a key; the
first frame is the browser's next paint after that. Times are the medians of
the runs with the middle half in brackets; the table goes to the terminal and
to bench/web_results.md.
"""
import argparse
import datetime
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "platform", "web"))
sys.dont_write_bytecode = True

import browser  # noqa: E402
from bench import document_lines  # noqa: E402


def spread(values):
    values = sorted(values)
    q = statistics.quantiles(values, n=4) if len(values) > 1 else values * 3
    return f"{statistics.median(values):.1f} ms ({q[0]:.1f}-{q[2]:.1f})"


def make(selfdoc, source, out):
    subprocess.run([selfdoc, "make", "--target", "html", source, "-o", out], check=True)
    return os.path.getsize(out)


def time_first_screen(chromium, page, work, runs):
    screens, frames = [], []
    for run in range(runs):
        fresh = os.path.join(work, f"run-{run}.html")
        shutil.copyfile(page, fresh)
        chromium.open(fresh)
        chromium.js("return new Promise(r => requestAnimationFrame(() => setTimeout(r, 0)))")
        state = chromium.js("return selfdoc.state")
        screens.append(state["firstScreen"])
        frames.append(state["firstFrame"])
        os.remove(fresh)
    return spread(screens), spread(frames), statistics.median(screens)


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return " ".join(line.split(":", 1)[1].split()[:2])
    except OSError:
        pass
    return platform.machine()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--output", default=os.path.join(HERE, "web_results.md"))
    args = parser.parse_args()
    if not browser.available():
        raise SystemExit("web bench: needs chromium, chromium-driver and python3-selenium")
    selfdoc = os.path.join(args.build, "selfdoc")
    root = os.path.join(HERE, "..")

    work = tempfile.mkdtemp(prefix="selfdoc-web-bench-")
    chromium = browser.Browser(width=1280, height=800)
    try:
        empty_txt = os.path.join(work, "empty.txt")
        open(empty_txt, "w").close()
        big_txt = os.path.join(work, "big.txt")
        with open(big_txt, "w") as f:
            f.write("\n".join(document_lines()) + "\n")
        pages = {}
        guide_txt = os.path.join(root, "docs", "guide.txt")
        for key, source in (("empty", empty_txt), ("guide", guide_txt), ("big", big_txt)):
            out = os.path.join(work, key + ".html")
            pages[key] = (out, make(selfdoc, source, out))
        # The most a page of the 16-bit image holds: 62,000 bytes of UTF-8,
        # frames and letters beyond ASCII among them.
        full_txt = os.path.join(work, "full.txt")
        line = "\u2551 caf\u00e9 na\u00efve \u2592\u2593 <markup> & more text on the line \u2551"
        with open(full_txt, "w", encoding="utf-8") as f:
            text, n = "", 0
            while len(text.encode()) < 62000 - 100:
                text += f"{n:5d} {line}\n"
                n += 1
            f.write(text + "x" * (62000 - len(text.encode()) - 1) + "\n")
        out = os.path.join(work, "full.html")
        pages["full"] = (out, make(selfdoc, full_txt, out))
        guide_text = os.path.getsize(os.path.join(root, "docs", "guide.txt"))
        big_text = os.path.getsize(big_txt)

        timed = {key: time_first_screen(chromium, pages[key][0], work, args.runs)
                 for key in ("guide", "big", "full")}
    finally:
        chromium.close()
        shutil.rmtree(work, ignore_errors=True)

    version = subprocess.run([browser.find_chromium(), "--version"], capture_output=True,
                             text=True).stdout.strip()
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    goal = "met" if all(timed[key][2] < 50 for key in timed) else "not met"
    lines = [
        "# The web page in headless Chromium", "",
        f"Measured {now} by `make bench` on {cpu_name()}, {os.cpu_count()} cores, load average "
        f"{os.getloadavg()[0]:.1f} as it began; {version}; a window of 1280 x 800.",
        f"Each time is the median of {args.runs} loads of a fresh copy of the file from",
        "file://, with the middle half of the runs in brackets, counted from the start of",
        "the page's load (navigation start).", "",
        "| measure | the guide | a 1000-line document | 62,000 bytes of UTF-8 |",
        "|---|---:|---:|---:|",
        f"| load to first complete screen (all cells drawn) | {timed['guide'][0]} | "
        f"{timed['big'][0]} | {timed['full'][0]} |",
        f"| load to the first frame painted after it | {timed['guide'][1]} | {timed['big'][1]} | "
        f"{timed['full'][1]} |",
        "", f"Goal: the first complete screen under 50 ms: {goal}.", "",
        "| file | bytes |", "|---|---:|",
        f"| the page without the document (an empty text) | {pages['empty'][1]:,} |",
        f"| the guide, docs/guide.txt ({guide_text:,} bytes of text) | {pages['guide'][1]:,} |",
        f"| a 1000-line document ({big_text:,} bytes of text) | {pages['big'][1]:,} |",
        f"| 62,000 bytes of UTF-8 text | {pages['full'][1]:,} |",
        "", f"The 62,000-byte page is {pages['full'][1] - pages['empty'][1]:,} bytes larger than "
        f"the page without a document: {(pages['full'][1] - pages['empty'][1]) / 62000:.2f} times "
        "its text.",
    ]
    report = "\n".join(lines) + "\n"
    print(report)
    with open(args.output, "w") as f:
        f.write(report)


if __name__ == "__main__":
    main()
