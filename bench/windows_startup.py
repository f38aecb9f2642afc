#!/usr/bin/env python3
"""Measures the Windows program under wine: its size, the time from start to
the first complete screen in a pseudo-terminal of 80 x 25, from Esc to exit,
and a start with its output redirected (the document's text written, no
console), each the median of the runs; with a floor program that only ends,
for what wine's start costs by itself. Wine runs in a prefix of its own that
this run makes and removes.

    python3 bench/windows_startup.py --build build --runs 20
"""

import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from pty_run import PtyRun  # noqa: E402

TRAILER_SIZE = 16

# The smallest console program: ExitProcess(0), nothing else.
FLOOR_SOURCE = """
extern "C" __attribute__((dllimport)) void ExitProcess(unsigned);
extern "C" void floor_start() { ExitProcess(0); }
"""


def find(*names):
    for name in names:
        path = name if os.path.isabs(name) else shutil.which(name)
        if path and os.access(path, os.X_OK):
            return path
    sys.exit("windows_startup: " + names[0] + " is not installed")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=20)
    args = parser.parse_args()

    wine = find("/usr/lib/wine/wine64", "wine64")
    server = find("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver", "wineserver")
    mingw = find("x86_64-w64-mingw32-g++")
    tool = os.path.join(args.build, "selfdoc")

    work = tempfile.mkdtemp(prefix="selfdoc-wine-bench-")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all", LC_ALL="C.UTF-8",
               TERM="xterm-256color", WINEDLLOVERRIDES="mscoree,mshtml=")
    try:
        subprocess.run([wine, "wineboot", "--init"], env=env, capture_output=True, check=True)
        subprocess.run([server, "-w"], env=env, check=True)

        lines = ["Line %d of the benchmark document" % n for n in range(1, 1001)]
        document = os.path.join(work, "document.txt")
        with open(document, "w") as out:
            out.write("\n".join(lines) + "\n")
        program = os.path.join(work, "guide.exe")
        subprocess.run([tool, "make", "--target", "windows", document, "-o", program], check=True)
        with open(program, "rb") as made:
            data = made.read()
        viewer_size = struct.unpack("<I", data[-8:-4])[0]
        floor_program = os.path.join(work, "floor.exe")
        floor_source = os.path.join(work, "floor.cpp")
        with open(floor_source, "w") as out:
            out.write(FLOOR_SOURCE)
        subprocess.run([mingw, "-Os", "-nostdlib", "-nostartfiles", "-s", "-Wl,-e,floor_start",
                        floor_source, "-lkernel32", "-o", floor_program], check=True)

        def timed(argv, **kwargs):
            start = time.perf_counter()
            subprocess.run(argv, env=env, check=True, **kwargs)
            return time.perf_counter() - start

        first, quit_, redirected, floor = [], [], [], []
        for _ in range(args.runs):
            floor.append(timed([wine, floor_program]))
            with open(os.devnull, "wb") as sink:
                redirected.append(timed([wine, program], stdout=sink))
            run = PtyRun([wine, program], env)
            try:
                first.append(run.wait_for(
                    lambda s: s.text(1).startswith(lines[0]) and "Ln =    1" in s.text(24)))
                run.settle()
                sent = run.key("escape")
                quit_.append(run.wait_exit() - sent)
            finally:
                run.kill()

        def ms(values):
            return "%.1f ms" % (statistics.median(values) * 1000)

        print("Windows program under wine, median of %d runs" % args.runs)
        print("  viewer executable            %d bytes (%.1f KiB)" % (viewer_size, viewer_size / 1024))
        print("  program file, 1000 lines     %d bytes" % len(data))
        print("  floor program start to exit  " + ms(floor))
        print("  start to first screen        " + ms(first))
        print("  Esc to exit                  " + ms(quit_))
        print("  output redirected, to exit   " + ms(redirected))
    finally:
        subprocess.run([server, "-k"], env=env, capture_output=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
