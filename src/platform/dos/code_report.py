#!/usr/bin/env python3
"""Where the bytes of the DOS viewer go: every piece from file offset 1DDh
on, from the linker's map, and for the compiled code the operand- and
address-size prefixes (66h, 67h) and the 6-byte calls that the 16-bit build
of 32-bit code carries, which true 16-bit code would not.

usage: code_report.py DIR    (DIR holds dos_viewer.bin and dos_viewer.map)
"""
import re
import subprocess
import sys

IMAGE_BASE = 0x100
VIEWER_CODE = 0x1DD


def pieces(map_path):
    """(address, size, name, kind) of each input section after 1DDh."""
    found = []
    for line in open(map_path):
        m = re.match(r"\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+1\s{9}(\S.*)$", line)
        if not m:
            continue
        address, size, name = int(m.group(1), 16), int(m.group(2), 16), m.group(3).strip()
        if address < IMAGE_BASE + VIEWER_CODE or size == 0 or name.startswith("."):
            continue
        if "_S.o:" in name:
            kind = "assembly"
        elif ".text" in name:
            kind = "compiled"
        else:
            kind = "data"
        found.append((address, size, name, kind))
    return found


def demangle(names):
    out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout
    return out.splitlines()


def instructions(binary, start, end):
    """(bytes, text) of each instruction from start to end."""
    dump = subprocess.run(
        ["objdump", "-D", "-b", "binary", "-m", "i8086", "--adjust-vma=0x100",
         f"--start-address={start}", f"--stop-address={end}", binary],
        capture_output=True, text=True, check=True).stdout
    result = []
    for line in dump.splitlines():
        m = re.match(r"\s*[0-9a-f]+:\t((?:[0-9a-f]{2} )+)\s*\t?(.*)$", line)
        if not m:
            continue
        code = m.group(1).split()
        if m.group(2):
            result.append([code, m.group(2)])
        elif result:  # the bytes of a long instruction go on on the next line
            result[-1][0] += code
    return result


def prefix_count(code):
    count = 0
    for byte in code:
        if byte in ("66", "67"):
            count += 1
        elif byte not in ("26", "2e", "36", "3e", "64", "65"):
            break
    return count


def main():
    directory = sys.argv[1]
    binary = f"{directory}/dos_viewer.bin"
    found = pieces(f"{directory}/dos_viewer.map")
    names = demangle([re.sub(r"^.*\(\.(?:text|rodata)\.?", "", n).rstrip(")").replace(".llvm.merged", "")
                      for _, _, n, _ in found])
    total = sum(size for _, size, _, _ in found)
    print(f"DOS viewer: {total} bytes from 1DDh")

    rows = []
    totals = {"compiled": [0, 0, 0], "assembly": [0, 0, 0], "data": [0, 0, 0]}
    for (address, size, raw, kind), name in zip(found, names):
        prefixes = calls = 0
        if kind == "compiled":
            for code, text in instructions(binary, address, address + size):
                prefixes += prefix_count(code)
                if text.startswith("calll") and "*" not in text:
                    calls += 1
        if kind == "data" and "<internal>" in raw:
            name = "texts (merged strings)"
        rows.append((size, prefixes, calls, kind, name or raw))
        totals[kind][0] += size
        totals[kind][1] += prefixes
        totals[kind][2] += calls

    print(f"{'bytes':>6} {'66/67':>6} {'calls':>5}  kind      piece")
    for size, prefixes, calls, kind, name in sorted(rows, reverse=True):
        print(f"{size:6} {prefixes:6} {calls:5}  {kind:9} {name[:70]}")
    compiled, assembly, data = totals["compiled"], totals["assembly"], totals["data"]
    print(f"\ncompiled code: {compiled[0]} bytes, of which {compiled[1]} are prefixes; "
          f"{compiled[2]} direct calls of 6 bytes")
    print(f"assembly: {assembly[0]} bytes; data: {data[0]} bytes")
    # As 16-bit code the same instructions would lose their prefixes, and
    # each call's 32-bit displacement would be a 16-bit one.
    floor = compiled[0] - compiled[1] - 2 * compiled[2]
    print(f"the compiled code as 16-bit code: about {floor} bytes; the whole viewer so about "
          f"{floor + assembly[0] + data[0]} bytes")


if __name__ == "__main__":
    main()
