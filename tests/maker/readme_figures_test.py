#!/usr/bin/env python3
"""The figures the README (and the guide) state, measured again with the tool of
this build:
the made file's size of each target (the guide, a one-line text, what a file
costs besides its text), the largest document of each target (in lines, or
in bytes of text for DOS), and the web page's sizes.

Usage: readme_figures_test.py SELFDOC README GUIDE BENCH_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

tool, readme_path, guide, bench_dir = sys.argv[1:5]
sys.path.insert(0, bench_dir)
from bench import document_lines  # noqa: E402

readme = open(readme_path, encoding="utf-8").read()
failures = []


def check(what, stated, measured):
    if stated != measured:
        failures.append(f"{what}: the README states {stated}, the build makes {measured}")


def make(source, out, target):
    subprocess.run([tool, "make", "--target", target, source, "-o", out], check=True,
                   stderr=subprocess.DEVNULL)
    return os.path.getsize(out)


def limit_of(target, work):
    """The largest document of `target`, "99,999 lines" or "58,125 bytes", as
    make says when refusing one too large (of 100,001 empty lines)."""
    big = os.path.join(work, "big.txt")
    with open(big, "w") as f:
        f.write("\n" * 100001)
    made = subprocess.run([tool, "make", "--target", target, big, "-o", os.path.join(work, "big")],
                          capture_output=True, text=True)
    found = re.search(r"more than the ([\d,]+ (?:bytes|lines)) that the " + target, made.stderr)
    if found is None:
        failures.append(f"{target}: no limit in {made.stderr!r}")
        return None
    return found.group(1)


def number(figure):
    return int(figure.replace(",", ""))


built = {}
listed = subprocess.run([tool, "--targets"], capture_output=True, text=True, check=True).stdout
for line in listed.splitlines():
    found = re.match(r"  ([a-z0-9_-]+)\s", line)
    if found:
        built[found.group(1)] = "[not built" not in line

with tempfile.TemporaryDirectory() as work:
    one = os.path.join(work, "one.txt")
    with open(one, "w") as f:
        f.write("Hello\n")

    # The size table: | `target` | guide | one-line | besides |
    rows = re.findall(r"^\| `([a-z0-9_-]+)` \| (\d+) \| (\d+) \| (\d+) \|$", readme, re.M)
    if not rows:
        failures.append("no size table in the README")
    for target, guide_size, one_size, besides in rows:
        if not built.get(target, False):
            print(f"{target}: not built into this selfdoc, its sizes not checked")
            continue
        check(f"{target}, the guide", int(guide_size), make(guide, os.path.join(work, "g"), target))
        one_made = make(one, os.path.join(work, "o"), target)
        check(f"{target}, a one-line text", int(one_size), one_made)
        # Besides the text: its lines in CR LF ("Hello" CR LF) and the closing 1Ah.
        check(f"{target}, besides the text", int(besides), one_made - len("Hello\r\n") - 1)

    # The limits: the table's "The largest document" of each target, "A
    # document holds up to N lines of text (a DOS program up to N bytes)", "A
    # Linux program holds up to N lines", the DOS program's "It holds up to N".
    limits = {target: limit_of(target, work) for target in built if built[target]}
    table = re.findall(r"^\| `([a-z0-9_-]+)` \| [^|]+ \| ([\d,]+ (?:lines|bytes)) \|$", readme, re.M)
    if not table:
        failures.append("no table of the largest documents in the README")
    for target, figure in table:
        if built.get(target, False):
            check(f"{target}, the largest document", figure, limits[target])
    stated = re.findall(r"A document holds up to ([\d,]+) lines", readme)
    stated += re.findall(r"A Linux\s+program holds up to ([\d,]+) lines", readme)
    if not stated:
        failures.append("no limit of a Linux document in the README")
    for figure in stated:
        for target in ("linux-x86_64", "linux-arm64"):
            if built.get(target, False):
                check(f"{target}, the lines of text", figure + " lines",
                      limits[target])
    # The guide states the limit of this machine's documents too.
    for figure in re.findall(r"A document holds up to ([\d,]+) lines", open(guide).read()):
        check("the guide, the lines of text", figure + " lines", limits["linux-x86_64"])
    dos = re.findall(r"It holds up to (\d+) bytes of text", readme)
    dos += re.findall(r"a DOS program up to\s+(\d+)\s+bytes", readme)
    if len(dos) < 2:
        failures.append("no limit of a DOS document in the README")
    for figure in dos:
        check("dos, the bytes of text", number(figure), number(limits["dos"].split()[0]))

    # The web page's sizes.
    if built.get("html", False):
        empty = os.path.join(work, "empty.txt")
        open(empty, "w").close()
        thousand = os.path.join(work, "thousand.txt")
        with open(thousand, "w") as f:
            f.write("\n".join(document_lines()) + "\n")
        pages = {
            r"the page without a document \(an empty text\)": empty,
            r"the guide, docs/guide.txt \(([\d,]+) bytes of text\)": guide,
            r"a 1000-line document \(([\d,]+) bytes of text\)": thousand,
        }
        for label, source in pages.items():
            found = re.search(r"^\| " + label + r" \| ([\d,]+) \|$", readme, re.M)
            if found is None:
                failures.append(f"no web page row '{label}' in the README")
                continue
            if found.lastindex == 2:
                check(f"{source}, bytes of text", int(found.group(1).replace(",", "")),
                      os.path.getsize(source))
            page = make(source, os.path.join(work, "notes.html"), "html")
            check(f"the web page of {os.path.basename(source)}",
                  int(found.group(found.lastindex).replace(",", "")), page)

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
