#!/usr/bin/env python3
"""Measures a made selfdoc program against `less` on the same 1,000-line
document, side by side in one run, in a pseudo-terminal of 80 x 25 with
TERM=xterm-256color.

For each program: the time from start to the first complete screen, from the
quit key (Esc for ours, q for less) to exit, the bytes written for the first
screen and for one ArDn, ArUp, PgDn and End, the time from each key to the
end of its screen update, and the peak resident memory. Keys are sent as an
xterm sends them, in application cursor mode once a program has set it, and
both programs run with LESSHISTFILE=-. For ours alone: the size of the
viewer in the made file, and its start-up and memory against two floors,
static programs (over the GNU C library, and over the viewer's own) that
write our first screen's bytes in one write and wait for a key. Then, on the
largest document a program file holds with a word found on its last line
alone, the time from the Enter of the search (`/word` Enter in
both) to the end of the update. Every figure is the median of the runs; the
table goes to the terminal and to bench/results.md.
"""

import argparse
import datetime
import os
import platform
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from pty_run import ProgramFailed, PtyRun  # noqa: E402

ROWS, COLUMNS = 25, 80
DOCUMENT_LINES = 1000
TRAILER_SIZE = 16
TRAILER_MAGIC = b"SDOCIMG\x01"
VIEWER_BUDGET = 65536  # bytes, as the build checks this machine's viewer
FLOOR_GOAL = 1.15  # the first screen against a floor
LIBRARIES = {"glibc": "the GNU C library", "own": "the viewer's own C library"}

WORDS = ("the a of text line screen page key terminal document viewer byte row "
         "column status quick brown fox jumps over lazy dog and to in is it "
         "that with for on as by at from this").split()


def document_lines(count=DOCUMENT_LINES):
    """Lines of 0 to 78 characters, every one different, a few empty."""
    lines = []
    state = 12345
    for number in range(1, count + 1):
        if number % 41 == 0:
            lines.append("")
            continue
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        width = 20 + state % 59
        words = [f"{number:4d}"]
        while len(" ".join(words)) < width:
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            words.append(WORDS[state % len(WORDS)])
        lines.append(" ".join(words)[:width].rstrip())
    return lines


class Layout:
    """Where a program shows the document, and how it is told to quit."""

    def __init__(self, name, first_row, text_rows, quit_key, status=None):
        self.name = name
        self.first_row = first_row
        self.text_rows = text_rows
        self.quit_key = quit_key
        self.status = status  # (row, text for a top line) or None

    def shows(self, lines, top):
        """A predicate: the screen shows line `top` (1-based) on the first
        document row, the lines after it below, and the status for it."""
        wanted = [lines[top - 1 + i] if top - 1 + i < len(lines) else ""
                  for i in range(self.text_rows)]

        def holds(screen):
            for i, line in enumerate(wanted):
                if screen.text(self.first_row + i).rstrip() != line:
                    return False
            if self.status is not None:
                row, text_for = self.status
                if not screen.text(row).rstrip().endswith(text_for(top)):
                    return False
            return True

        return holds


LESS = Layout("less", 0, ROWS - 1, b"q")
OURS = Layout("ours", 1, ROWS - 2, b"\x1b", status=(ROWS - 1, lambda top: f"Ln ={top:5d}"))

# After start, from line 1: one line down, one up, a page down, to the end.
KEYS = ("down", "up", "page_down", "end")


# The most lines a document holds.
MAX_DOCUMENT_LINES = 99999

# The word on the last line alone of the largest document.
FIND_WORD = "zyzzyva"


def find_document_lines(capacity):
    """As many lines as `capacity` bytes hold with their CR LF, and no more
    than a document holds, the word on the last one."""
    lines, size = [], 0
    for line in document_lines(min(capacity // 2, MAX_DOCUMENT_LINES)):
        if size + len(line) + 2 > capacity:
            break
        lines.append(line)
        size += len(line) + 2
    last = f"{len(lines):4d} {FIND_WORD}"
    while size - len(lines[-1]) + len(last) > capacity:
        size -= len(lines.pop()) + 2
        last = f"{len(lines):4d} {FIND_WORD}"
    lines[-1] = last
    return lines


def largest_document(selfdoc, work):
    """The lines of the largest document a program file of this machine
    holds, and its made program: the tool says how many bytes fit."""
    text_path = os.path.join(work, "largest.txt")
    capacity = MAX_DOCUMENT_LINES * 82
    for _ in range(3):
        lines = find_document_lines(capacity)
        with open(text_path, "w") as out:
            out.write("".join(line + "\n" for line in lines))
        result = subprocess.run([selfdoc, "make", text_path, "-o", os.path.join(work, "largest")],
                                capture_output=True, text=True)
        if result.returncode == 0:
            return lines, text_path, os.path.join(work, "largest")
        fit = re.search(r"of the (\d+) bytes that fit", result.stderr)
        if not fit:
            raise ProgramFailed(f"selfdoc make failed: {result.stderr.strip()}")
        capacity = int(fit.group(1))
    raise ProgramFailed("selfdoc make took no document of the size it named")


def measure_find(argv, layout, lines, env):
    """From the Enter of `/word` to the end of the update that shows the
    word's line."""
    run = PtyRun(argv, env, ROWS, COLUMNS)
    rows = range(layout.first_row, layout.first_row + layout.text_rows)

    def found(screen):
        return any(FIND_WORD in screen.text(row) for row in rows)

    try:
        run.wait_for(layout.shows(lines, 1), timeout=30.0)
        run.settle()
        run.send(b"/" + FIND_WORD.encode())
        run.settle()
        sent = run.send(b"\r")
        shown = run.wait_for(found, timeout=30.0)
        end = run.settle() or shown
        run.send(layout.quit_key)
        run.wait_exit()
    finally:
        run.kill()
    return end - sent


def expected_tops(layout, count):
    """The top line after start and after each key: both programs page by
    the rows they show the document in, and End shows the last full page."""
    return {"first": 1, "down": 2, "up": 1, "page_down": 1 + layout.text_rows,
            "end": count - layout.text_rows + 1}


def clean_env(home):
    return {
        "TERM": "xterm-256color",
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
        "HOME": home,
        "PATH": "/usr/bin:/bin",
        "LESSHISTFILE": "-",
        "LESSSECURE": "1",
    }


def measure(argv, layout, lines, env, trace=None):
    """One run: start, each key of KEYS, quit. Returns the figures."""
    tops = expected_tops(layout, len(lines))
    run = PtyRun(argv, env, ROWS, COLUMNS)
    figures = {}
    rows = {}  # bytes by screen row, for the first screen and each key
    try:
        figures["first_screen_s"] = run.wait_for(layout.shows(lines, tops["first"]))
        run.settle()
        figures["first_screen_bytes"] = run.bytes_since(0)
        figures["first_screen"] = b"".join(data for _, data in run.chunks)
        rows["first"] = run.screen.row_bytes.copy()
        figures["application_cursor_keys"] = run.screen.application_cursor_keys
        for key in KEYS:
            run.screen.row_bytes.clear()
            sent = run.key(key)
            figures[key + "_sent"] = run.screen.key(key)
            shown = run.wait_for(layout.shows(lines, tops[key]))
            end = run.settle() or shown
            if not layout.shows(lines, tops[key])(run.screen):
                raise ProgramFailed(f"after {key} the screen changed again:\n" + run.dump())
            figures[key + "_bytes"] = run.bytes_since(sent)
            figures[key + "_s"] = end - sent
            # A bell: the program refused the key it was sent.
            figures[key + "_bells"] = sum(data.count(b"\a") for at, data in run.chunks
                                          if at >= sent)
            rows[key] = run.screen.row_bytes.copy()
        figures["peak_rss_kib"] = run.peak_rss_kib()
        sent = run.send(layout.quit_key)
        figures["exit_s"] = run.wait_exit() - sent
        if run.exit_status != 0:
            raise ProgramFailed(f"{argv[0]} ended with status {run.exit_status}")
    finally:
        run.kill()
        if trace is not None:
            write_trace(trace, run)
    if run.screen.unknown:
        figures["unknown"] = sorted(set(run.screen.unknown))

    # A line move against the same line drawn whole as part of a page: ArDn
    # brings in the line that PgDn then puts on the first document row, ArUp
    # the line the first screen has there.
    first, last = layout.first_row, layout.first_row + layout.text_rows - 1
    # (A program that scrolls its page in, as less does, draws every line on
    # one row; it gets no such figure.)
    for key, row, page in (("down", last, "page_down"), ("up", first, "first")):
        if rows[page][first] == 0:
            continue
        figures[key + "_row_bytes"] = rows[key][row]
        figures[key + "_whole_row_bytes"] = rows[page][first]
        figures[key + "_in_rows"] = figures[key + "_bytes"] / rows[page][first]
    for key in KEYS:
        figures[key + "_bottom_row_bytes"] = rows[key][ROWS - 1]
    return figures


def write_trace(path, run):
    with open(path, "w") as out:
        for at, data in run.chunks:
            out.write(f"{at * 1000:10.3f} ms {len(data):6d} {data!r}\n")


def measure_floor(argv, env, layout, lines):
    """The time to the floor's first complete screen, and its peak memory."""
    run = PtyRun(argv, env, ROWS, COLUMNS)
    try:
        shown = run.wait_for(layout.shows(lines, 1))
        peak = run.peak_rss_kib()
        run.send(b"\r")  # a line: the terminal is as the floor found it
        run.wait_exit()
    finally:
        run.kill()
    if run.exit_status != 0:
        raise ProgramFailed(f"{argv[0]} ended with status {run.exit_status}")
    return {"first_screen_s": shown, "peak_rss_kib": peak}


def viewer_size(path):
    """The viewer's bytes in a made program file: everything before its image."""
    with open(path, "rb") as made:
        made.seek(-TRAILER_SIZE, os.SEEK_END)
        trailer = made.read(TRAILER_SIZE)
    if trailer[:8] != TRAILER_MAGIC:
        return None
    offset, length = struct.unpack("<II", trailer[8:16])
    return {"file": os.path.getsize(path), "viewer": offset, "image": length}


def needed_libraries(path):
    """The shared libraries a program file's viewer names, as readelf reads them."""
    try:
        result = subprocess.run(["readelf", "-d", path], capture_output=True, text=True)
    except OSError:
        return None
    return [line.split("[", 1)[1].rstrip("]") for line in result.stdout.splitlines()
            if "(NEEDED)" in line and "[" in line]


# The made program.

def find_selfdoc(build):
    for candidate in ("src/maker/selfdoc", "selfdoc"):
        path = os.path.join(build, candidate)
        if os.access(path, os.X_OK):
            return path
    return None


def floor_programs(build):
    """The floors: statically linked over the GNU C library, and over the
    viewer's own C library (built with this machine's viewer)."""
    target = {"x86_64": "linux-x86_64", "aarch64": "linux-arm64"}.get(platform.machine(), "")
    return {"glibc": os.path.join(build, "bench", "selfdoc-bench-floor"),
            "own": os.path.join(build, target, "src", "platform", "linux", "selfdoc-bench-floor")}


def make_program(selfdoc, text_path, out_path):
    result = subprocess.run([selfdoc, "make", text_path, "-o", out_path],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise ProgramFailed(f"selfdoc make failed: {result.stderr.strip()}")
    return out_path


# Machine and report.

def machine():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as info:
            kib = int(info.readline().split()[1])
            memory = f", {kib / 1048576:.0f} GiB"
    except (OSError, ValueError, IndexError):
        pass
    return f"{model}, {os.cpu_count()} cores{memory}; {platform.system()} {platform.release()}"


def less_version(less):
    result = subprocess.run([less, "--version"], capture_output=True, text=True)
    return result.stdout.splitlines()[0] if result.stdout else "less"


def median(runs, key):
    values = [run[key] for run in runs if key in run]
    return statistics.median(values) if values else None


def ms(value):
    return "-" if value is None else f"{value * 1000:.2f} ms"


def count(value):
    return "-" if value is None else f"{value:,.0f}"


def ratio(ours, less):
    if ours is None or less is None or less == 0:
        return "-"
    return f"{ours / less:.2f}"


KEY_NAMES = {"down": "ArDn", "up": "ArUp", "page_down": "PgDn", "end": "End"}


def report(args, less_runs, our_runs, floor_times, size, notes, find_times=None):
    rows = []

    def add(label, key, shown):
        ours = median(our_runs, key) if our_runs else None
        less = median(less_runs, key)
        rows.append((label, shown(ours), shown(less), ratio(ours, less)))

    def add_time(label, key):
        """A time with the middle half of its runs."""
        def shown(runs):
            values = [run[key] for run in runs if key in run]
            if not values:
                return "-"
            if len(values) < 4:
                return ms(statistics.median(values))
            low, _, high = statistics.quantiles(values, n=4)
            return f"{ms(statistics.median(values))} ({low * 1000:.2f}-{high * 1000:.2f})"
        ours = median(our_runs, key) if our_runs else None
        rows.append((label, shown(our_runs), shown(less_runs), ratio(ours, median(less_runs, key))))

    add_time("start to first complete screen", "first_screen_s")
    add_time("quit key (Esc / q) to exit", "exit_s")
    add("bytes for the first screen", "first_screen_bytes", count)
    for key in KEYS:
        add(f"bytes for one {KEY_NAMES[key]}", key + "_bytes", count)
    for key in KEYS:
        add_time(f"{KEY_NAMES[key]} to end of update", key + "_s")
    for key in ("down", "up"):
        add(f"{KEY_NAMES[key]} bytes / that row redrawn whole", key + "_in_rows",
            lambda v: "-" if v is None else f"{v:.2f}")
    add("peak resident memory (KiB)", "peak_rss_kib", count)
    if find_times and find_times["less"]:
        less_find = statistics.median(find_times["less"])
        ours_find = statistics.median(find_times["ours"]) if find_times["ours"] else None
        rows.append((f"find's Enter to end of update (largest document, "
                     f"{find_times['lines']:,} lines; on the last)",
                     ms(ours_find) if ours_find is not None else "-", ms(less_find),
                     ratio(ours_find, less_find)))

    ours_alone = []
    if size is not None:
        verdict = "met" if size["viewer"] <= VIEWER_BUDGET else "not met"
        ours_alone.append((f"viewer in the made file (goal <= {VIEWER_BUDGET:,} bytes)",
                           f"{size['viewer']:,} bytes: {verdict}"))
        ours_alone.append(("made file (viewer, image, trailer)",
                           f"{size['file']:,} bytes (image {size['image']:,})"))
        if size.get("libraries") is not None:
            ours_alone.append(("shared libraries the viewer loads at start",
                               ", ".join(size["libraries"]) or "none"))
    for library, times in floor_times.items():
        if not times:
            continue
        floor = median(times, "first_screen_s")
        floor_peak = median(times, "peak_rss_kib")
        ours_alone.append((f"floor: our first screen in one write, static over {LIBRARIES[library]}",
                           f"{ms(floor)}, {count(floor_peak)} KiB at its peak"))
        first = median(our_runs, "first_screen_s") if our_runs else None
        if first is not None:
            got = first / floor
            verdict = "met" if got <= FLOOR_GOAL else "not met"
            ours_alone.append((f"start to first screen against the {library} floor "
                               f"(goal <= {FLOOR_GOAL:.2f})",
                               f"{got:.2f} x the floor ({ms(abs(first - floor))} "
                               f"{'more' if first >= floor else 'less'}): {verdict}"))
            peak = median(our_runs, "peak_rss_kib")
            ours_alone.append((f"peak resident memory against the {library} floor",
                               f"{peak / floor_peak:.2f} x the floor ({count(abs(peak - floor_peak))} KiB "
                               f"{'more' if peak >= floor_peak else 'less'})"))
    if our_runs:
        for key in ("down", "up"):
            got = median(our_runs, key + "_in_rows")
            verdict = "met" if got <= 1.2 else "not met"
            ours_alone.append((
                f"{KEY_NAMES[key]}: bytes / the same row redrawn whole (goal <= 1.2)",
                f"{count(median(our_runs, key + '_bytes'))} / "
                f"{count(median(our_runs, key + '_whole_row_bytes'))} = {got:.2f}: {verdict}"))
            ours_alone.append((
                f"{KEY_NAMES[key]}: on the new row / on the status row / elsewhere",
                " / ".join(count(v) for v in (
                    median(our_runs, key + "_row_bytes"),
                    median(our_runs, key + "_bottom_row_bytes"),
                    median(our_runs, key + "_bytes") - median(our_runs, key + "_row_bytes")
                    - median(our_runs, key + "_bottom_row_bytes")))))
        for key, label in (("first_screen_s", "start to first complete screen"),
                           ("peak_rss_kib", "peak resident memory")):
            got = median(our_runs, key) / median(less_runs, key)
            verdict = "met" if got <= 0.8 else "not met"
            ours_alone.append((f"{label} against less (goal <= 0.80)", f"{got:.2f}: {verdict}"))
        page = median(our_runs, "page_down_bytes")
        less_page = median(less_runs, "page_down_bytes")
        verdict = "met" if page <= less_page else "not met"
        ours_alone.append(("PgDn goal: no more bytes than less",
                           f"{page:,.0f} against {less_page:,.0f}: {verdict}"))

    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    lines = [
        "# selfdoc against less",
        "",
        f"Measured {now} by `make bench` on {machine()}.",
        f"Each figure is the median of {args.runs} runs of each program, interleaved, in a",
        f"pseudo-terminal of {COLUMNS} x {ROWS} with TERM=xterm-256color, on one "
        f"{DOCUMENT_LINES}-line document",
        f"({less_version(args.less)} on its text; ours is the program `selfdoc make` made of it).",
        "A screen is complete when the emulated terminal shows the expected lines; an",
        "update ends with the last byte before 150 ms of quiet. Times are medians with the",
        "middle half of the runs in brackets.",
        "",
        "| measure | ours | less | ours/less |",
        "|---|---:|---:|---:|",
    ]
    lines += [f"| {label} | {o} | {l} | {r} |" for label, o, l, r in rows]
    if ours_alone:
        lines += ["", "| ours alone | |", "|---|---:|"]
        lines += [f"| {label} | {value} |" for label, value in ours_alone]
    if notes:
        lines += [""] + [f"- {note}" for note in notes]
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--less", default=shutil.which("less") or "/usr/bin/less")
    parser.add_argument("--program", help="a made program file to measure instead of making one")
    parser.add_argument("--out", default=os.path.join(HERE, "results.md"))
    parser.add_argument("--trace", help="a directory for the bytes and times of the last runs")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    notes = []
    with tempfile.TemporaryDirectory(prefix="selfdoc-bench-") as work:
        lines = document_lines()
        text_path = os.path.join(work, "document.txt")
        with open(text_path, "w") as out:
            out.write("".join(line + "\n" for line in lines))
        env = clean_env(work)

        program = args.program
        if program is None:
            selfdoc = find_selfdoc(args.build)
            if selfdoc is None:
                notes.append("Ours was not measured: the build has no `selfdoc` tool yet.")
            else:
                program = make_program(selfdoc, text_path, os.path.join(work, "document"))
        floors = floor_programs(args.build)
        size = viewer_size(program) if program else None
        if size is not None:
            size["libraries"] = needed_libraries(program)

        less_runs, our_runs = [], []
        floor_times = {library: [] for library in floors}
        screen_path = os.path.join(work, "first-screen")
        for number in range(args.runs):
            last = number == args.runs - 1
            trace = (lambda name: os.path.join(args.trace, name) if args.trace and last else None)
            if args.trace:
                os.makedirs(args.trace, exist_ok=True)
            less_runs.append(measure([args.less, text_path], LESS, lines, env, trace("less.trace")))
            if program:
                try:
                    our_runs.append(measure([os.path.abspath(program)], OURS, lines, env,
                                            trace("ours.trace")))
                except ProgramFailed as failure:
                    notes.append(f"Ours could not be measured: {failure}")
                    program, our_runs, size = None, [], None
                    continue
                if not os.path.exists(screen_path):
                    with open(screen_path, "wb") as out:
                        out.write(our_runs[0]["first_screen"])
                for library, floor in floors.items():
                    if os.access(floor, os.X_OK):
                        floor_times[library].append(
                            measure_floor([os.path.abspath(floor), screen_path], env, OURS, lines))

        # Find on the largest document, both programs in turn.
        find_times = {"less": [], "ours": [], "lines": 0}
        selfdoc = find_selfdoc(args.build)
        find_program = None
        if selfdoc is not None:
            find_lines, find_path, find_program = largest_document(selfdoc, work)
        else:
            find_lines = find_document_lines(60000)
            find_path = os.path.join(work, "largest.txt")
            with open(find_path, "w") as out:
                out.write("".join(line + "\n" for line in find_lines))
        find_times["lines"] = len(find_lines)
        for _ in range(args.runs):
            find_times["less"].append(measure_find([args.less, find_path], LESS, find_lines, env))
            if find_program:
                find_times["ours"].append(
                    measure_find([os.path.abspath(find_program)], OURS, find_lines, env))

    for runs, name in ((less_runs, "less"), (our_runs, "ours")):
        if runs:
            mode = "application" if runs[0]["application_cursor_keys"] else "normal"
            sent = ", ".join(f"{KEY_NAMES[key]} {runs[0][key + '_sent']!r}" for key in KEYS)
            notes.append(f"{name} set {mode} cursor keys and was sent: {sent}.")
        bells = {KEY_NAMES[key] for run in runs for key in KEYS if run.get(key + "_bells")}
        if bells:
            notes.append(f"{name} rang the bell for {', '.join(sorted(bells))}: a refused key.")
        unknown = sorted({seq for run in runs for seq in run.get("unknown", [])})
        if unknown:
            notes.append(f"Sequences from {name} that the emulator ignored: {', '.join(unknown)}")

    text = report(args, less_runs, our_runs, floor_times, size, notes, find_times)
    with open(args.out, "w") as out:
        out.write(text)
    print(text, end="")


if __name__ == "__main__":
    try:
        main()
    except ProgramFailed as failure:
        print(f"bench: {failure}", file=sys.stderr)
        sys.exit(1)
