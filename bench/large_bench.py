#!/usr/bin/env python3
"""Measures a document of 99,999 lines, the most a document holds: in a
pseudo-terminal of 80 x 25 our made program side by side with `less` on the
same text (the first complete screen, End, the peak resident memory after
End), our first screen against that of a 1,000-line document, and, where the
engines are installed, the web page's first screen in headless Chromium and
the Windows program's under wine against a 1,000-line one. Every figure is
the median of the runs; the table goes to the terminal and to
bench/large_results.md.
"""

import argparse
import datetime
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "platform", "web"))
sys.dont_write_bytecode = True

from bench import (COLUMNS, LESS, OURS, ROWS, ProgramFailed, clean_env, document_lines,  # noqa: E402
                   find_selfdoc, less_version, machine, measure, viewer_size)
from pty_run import PtyRun  # noqa: E402

LARGE = 99999
SMALL = 1000
FIRST_SCREEN_GOAL = 1.2  # the large document's first screen against the small one's
END_GOAL_S = 0.020
WEB_GOAL_MS = 300


def ms(value):
    return "-" if value is None else f"{value * 1000:.2f} ms"


def spread(values):
    if not values:
        return "-"
    if len(values) < 4:
        return ms(statistics.median(values))
    low, _, high = statistics.quantiles(values, n=4)
    return f"{ms(statistics.median(values))} ({low * 1000:.2f}-{high * 1000:.2f})"


def write_text(path, lines):
    with open(path, "w") as out:
        out.write("".join(line + "\n" for line in lines))


def make(selfdoc, source, out, target=None):
    argv = [selfdoc, "make", source, "-o", out] + (["--target", target] if target else [])
    result = subprocess.run(argv, capture_output=True, text=True)
    if result.returncode != 0:
        raise ProgramFailed(f"selfdoc make failed: {result.stderr.strip()}")
    return out


def memory_kib(pid):
    """VmHWM, RssAnon and RssFile of a running program, in KiB."""
    found = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name = line.split(":", 1)[0]
            if name in ("VmHWM", "RssAnon", "RssFile"):
                found[name] = int(line.split()[1])
    return found


def end_first(argv, layout, lines, env):
    """End as the first key after start: its time to the end of the update
    (for ours the rest of the line index is found then), and the memory
    after it."""
    run = PtyRun(argv, env, ROWS, COLUMNS)
    try:
        run.wait_for(layout.shows(lines, 1))
        run.settle()
        sent = run.key("end")
        top = len(lines) - layout.text_rows + 1
        shown = run.wait_for(layout.shows(lines, top))
        end = run.settle() or shown
        figures = {"end_first_s": end - sent}
        figures.update(memory_kib(run.pid))
        run.send(layout.quit_key)
        run.wait_exit()
    finally:
        run.kill()
    return figures


def terminal_runs(args, work, selfdoc):
    """Ours and less on both documents, interleaved run by run."""
    env = clean_env(work)
    figures = {}
    inputs = {}
    for count in (SMALL, LARGE):
        lines = document_lines(count)
        text = os.path.join(work, f"lines-{count}.txt")
        write_text(text, lines)
        program = make(selfdoc, text, os.path.join(work, f"lines-{count}"))
        inputs[count] = (lines, text, os.path.abspath(program))
        figures[count] = {"ours": [], "less": [], "ours_end": [], "less_end": [],
                          "text": os.path.getsize(text), "size": viewer_size(program)}
    for _ in range(args.runs):
        for count in (SMALL, LARGE):
            lines, text, program = inputs[count]
            figures[count]["ours"].append(measure([program], OURS, lines, env))
            figures[count]["less"].append(measure([args.less, text], LESS, lines, env))
            figures[count]["ours_end"].append(end_first([program], OURS, lines, env))
            figures[count]["less_end"].append(end_first([args.less, text], LESS, lines, env))
    return figures


def web_first_screen(args, work, selfdoc):
    """The large page's first complete screen in headless Chromium, in ms."""
    try:
        import browser
    except ImportError:
        return None
    if not browser.available():
        return None
    from web_bench import time_first_screen
    text = os.path.join(work, f"lines-{LARGE}.txt")
    page = make(selfdoc, text, os.path.join(work, "large.html"), "html")
    chromium = browser.Browser(width=1400, height=1100)
    try:
        shown, _, median = time_first_screen(chromium, page, work, args.runs)
    finally:
        chromium.close()
    return shown, median, os.path.getsize(page)


def wine_first_screens(args, work, selfdoc):
    """The Windows program's first screen under wine, 1,000 and 99,999 lines."""
    wine = shutil.which("wine64") or (os.path.exists("/usr/lib/wine/wine64") and
                                      "/usr/lib/wine/wine64")
    server = shutil.which("wineserver") or (os.path.exists("/usr/lib/wine/wineserver64") and
                                            "/usr/lib/wine/wineserver64")
    if not wine or not server:
        return None
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8",
               TERM="xterm-256color", WINEDLLOVERRIDES="mscoree,mshtml=")
    times = {}
    try:
        subprocess.run([wine, "wineboot", "--init"], env=env, capture_output=True, check=True)
        subprocess.run([server, "-w"], env=env, check=True)
        programs = {}
        for count in (SMALL, LARGE):
            text = os.path.join(work, f"lines-{count}.txt")
            programs[count] = make(selfdoc, text, os.path.join(work, f"lines-{count}.exe"),
                                   "windows")
            times[count] = []
        first_line = document_lines(SMALL)[0]
        for _ in range(args.runs):
            for count in (SMALL, LARGE):
                run = PtyRun([wine, programs[count]], env)
                try:
                    times[count].append(run.wait_for(
                        lambda s: s.text(1).startswith(first_line) and "Ln =    1" in s.text(24)))
                    run.settle()
                    run.key("escape")
                    run.wait_exit()
                finally:
                    run.kill()
    finally:
        subprocess.run([server, "-k"], env=env, capture_output=True)
    return times


def median(runs, key):
    values = [run[key] for run in runs if key in run]
    return statistics.median(values) if values else None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--less", default=shutil.which("less") or "/usr/bin/less")
    parser.add_argument("--out", default=os.path.join(HERE, "large_results.md"))
    args = parser.parse_args()
    selfdoc = find_selfdoc(args.build)
    if selfdoc is None:
        raise SystemExit("large bench: the build has no selfdoc tool yet")

    with tempfile.TemporaryDirectory(prefix="selfdoc-large-bench-") as work:
        figures = terminal_runs(args, work, selfdoc)
        web = web_first_screen(args, work, selfdoc)
        wine = wine_first_screens(args, work, selfdoc)

    large, small = figures[LARGE], figures[SMALL]
    first_large = median(large["ours"], "first_screen_s")
    first_small = median(small["ours"], "first_screen_s")
    end = median(large["ours_end"], "end_first_s")

    def row(label, key, shown, runs=""):
        ours, less = median(large["ours" + runs], key), median(large["less" + runs], key)
        ratio = "-" if not ours or not less else f"{ours / less:.2f}"
        return (f"| {label} | {shown(large['ours' + runs], key)} | "
                f"{shown(large['less' + runs], key)} | {ratio} |")

    def times(runs, key):
        return spread([run[key] for run in runs if key in run])

    def kib(runs, key):
        value = median(runs, key)
        return "-" if value is None else f"{value:,.0f}"

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = [
        f"# A document of {LARGE:,} lines", "",
        f"Measured {now} by `make bench` on {machine()}.",
        f"Each figure is the median of {args.runs} runs of each program, interleaved, in a",
        "pseudo-terminal of 80 x 25 with TERM=xterm-256color, with the middle half of the",
        f"runs in brackets; the document of {LARGE:,} lines is {large['text']:,} bytes of text",
        f"({less_version(args.less)} on it; ours is the program `selfdoc make` made of it,",
        f"{large['size']['file']:,} bytes). The memory is read after End as the first key.",
        "",
        "| measure | ours | less | ours/less |", "|---|---:|---:|---:|",
        row("start to first complete screen", "first_screen_s", times),
        row("End as the first key, to end of update", "end_first_s", times, "_end"),
        row("End after ArDn, ArUp and PgDn, to end of update", "end_s", times),
        row("peak resident memory after End (KiB)", "VmHWM", kib, "_end"),
        row("of it private (RssAnon, KiB)", "RssAnon", kib, "_end"),
        row("of it the file's pages (RssFile, KiB)", "RssFile", kib, "_end"),
        "",
        "| ours alone | |", "|---|---:|",
        f"| first complete screen, {SMALL:,} lines | {times(small['ours'], 'first_screen_s')} |",
        f"| first complete screen, {LARGE:,} lines | {times(large['ours'], 'first_screen_s')} |",
    ]
    if first_large and first_small:
        verdict = "met" if first_large <= FIRST_SCREEN_GOAL * first_small else "not met"
        lines.append(f"| {LARGE:,} lines against {SMALL:,} (goal <= {FIRST_SCREEN_GOAL}) | "
                     f"{first_large / first_small:.2f}: {verdict} |")
    if end is not None:
        verdict = "met" if end <= END_GOAL_S else "not met"
        lines.append(f"| End, {LARGE:,} lines (goal <= {END_GOAL_S * 1000:.0f} ms) | "
                     f"{ms(end)}: {verdict} |")
    lines.append(f"| peak resident memory after End, {SMALL:,} lines (KiB) | "
                 f"{kib(small['ours_end'], 'VmHWM')} |")
    if web is not None:
        shown, web_median, page_size = web
        verdict = "met" if web_median <= WEB_GOAL_MS else "not met"
        lines.append(f"| web page, load to first complete screen in headless Chromium "
                     f"(goal <= {WEB_GOAL_MS} ms) | {shown}: {verdict} |")
        lines.append(f"| web page of {LARGE:,} lines | {page_size:,} bytes |")
    else:
        lines += ["", "The web page was not measured: no headless Chromium with chromedriver."]
    if wine is not None:
        small_wine = statistics.median(wine[SMALL])
        large_wine = statistics.median(wine[LARGE])
        lines.append(f"| Windows program under wine, first screen, {SMALL:,} lines | "
                     f"{spread(wine[SMALL])} |")
        lines.append(f"| Windows program under wine, first screen, {LARGE:,} lines | "
                     f"{spread(wine[LARGE])} ({large_wine / small_wine:.2f} x) |")
    else:
        lines += ["", "The Windows program was not measured: no wine."]
    text = "\n".join(lines) + "\n"
    with open(args.out, "w") as out:
        out.write(text)
    print(text, end="")


if __name__ == "__main__":
    try:
        main()
    except ProgramFailed as failure:
        print(f"large bench: {failure}", file=sys.stderr)
        sys.exit(1)
