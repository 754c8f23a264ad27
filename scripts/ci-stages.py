#!/usr/bin/env python3
"""Prints the stages of CI runs timed by scripts/time-ci.sh, in minutes, as a
Markdown table with a column for each log:

    scripts/ci-stages.py /tmp/kelpo-ci-runs/before.log /tmp/kelpo-ci-runs/after.log

A stage runs from the line that ends the one before it to the first line
that ends it; "-" for a stage the run did not reach, "beside" for the fuzz
runs of a run that has them beside the Wine runs (scripts/wine-and-fuzz.sh),
whose stage then holds them."""
import os
import re
import sys


def read(path):
    lines = []
    for line in open(path, errors="replace"):
        m = re.match(r"\s*([\d.]+) (.*)", line)
        if m:
            lines.append((float(m.group(1)), m.group(2)))
    return lines


def first(lines, matches, after=0.0):
    if after is None:
        return None
    return next((t for t, text in lines if t >= after and matches(text)), None)


def stages(path):
    lines = read(path)
    plain_tests = first(lines, lambda s: "Test project" in s and s.rstrip().endswith("/build"))
    test_end = first(lines, lambda s: s.startswith("== step test.sh end"))
    asan_tests = first(lines, lambda s: "Test project" in s and "build-asan" in s)
    asan_end = first(lines, lambda s: "Total Test time" in s, asan_tests)
    fuzz = first(lines, lambda s: s.startswith("fuzz") or "fuzz.sh" in s, asan_end)
    sanitize_end = first(lines, lambda s: s.startswith("== step sanitize.sh end"))
    libraries = first(lines, lambda s: "dependencies built in" in s or "dependencies from" in s)
    windows_end = first(lines, lambda s: s.startswith("== step build-windows.sh end"))
    end = first(lines, lambda s: s.startswith(("== step test-windows.sh end",
                                               "== step wine-and-fuzz.sh end")))
    beside = first(lines, lambda s: s.startswith("== step wine-and-fuzz.sh begin")) is not None
    tsan_end = sanitize_end if beside else fuzz
    fuzz_runs = (fuzz, sanitize_end) if not beside else ("beside", None)
    return [
        ("`scripts/test.sh`: build", 0.0, plain_tests),
        ("`scripts/test.sh`: tests", plain_tests, test_end),
        ("`scripts/sanitize.sh`: the AddressSanitizer build", test_end, asan_tests),
        ("the AddressSanitizer tests", asan_tests, asan_end),
        ("the ThreadSanitizer build and runs, then the fuzz targets' build (if not beside the Wine runs)",
         asan_end, tsan_end),
        ("the fuzz runs", *fuzz_runs),
        ("`scripts/build-windows.sh`: the Windows libraries", sanitize_end, libraries),
        ("`kelpo.exe` and its tests, cross-built", libraries, windows_end),
        ("the Wine runs (`scripts/test-windows.sh`), or with the fuzz targets beside them "
         "(`scripts/wine-and-fuzz.sh`)", windows_end, end),
        ("total", 0.0, end),
    ]


def main(paths):
    runs = [stages(p) for p in paths]
    names = [os.path.basename(p).removesuffix(".log") for p in paths]
    print("| stage (minutes) | " + " | ".join(names) + " |")
    print("|---" * (len(names) + 1) + "|")
    for i, (stage, _, _) in enumerate(runs[0]):
        cells = []
        for run in runs:
            _, begin, end = run[i]
            if isinstance(begin, str):
                cells.append(begin)
            elif begin is None or end is None:
                cells.append("-")
            else:
                cells.append("%.1f" % ((end - begin) / 60))
        print(f"| {stage} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
