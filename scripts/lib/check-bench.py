#!/usr/bin/env python3
"""bmpreport --check against cat over bitmaps of about 20 MB each, timed as whole processes.

check-bench.py BMPREPORT ROUNDS: writes the bitmaps into a fresh folder in /dev/shm (else /tmp),
then in every round runs `cat FILE > /dev/null`, `bmpreport --check -j 1 FILE > /dev/null` and
`bmpreport --check FILE > /dev/null` with the default jobs, and `bmpreport --format json FILE`
with -j 1 and with the default jobs (the full decoding, whose threads decode a large picture in
bands; a check decodes for its faults only) once each for every file, the files in an order that
turns with the round and the commands of a file in a random order, so that a burst of load on a
shared machine falls on all sides alike. Prints two Markdown tables: for the check, the medians,
the medians of the per-round ratios to cat, the check's throughput with the default jobs, and for
the uncompressed files whether that ratio is within the goal (1.5 for 8 bits, 2 for 24 and 32);
for the JSON record, the medians and their ratios to cat and of the default jobs to -j 1. A check that does not say "ok", or a record
(--format json) that is not the same with the default jobs as on one thread, stops the benchmark.

check-bench.py BMPREPORT ROUNDS BASELINE: the same, with another build's bmpreport (an earlier
commit's) timed in the same rounds, and a second table of the two checks' times.

--megabytes N before the other arguments makes bitmaps of about N MB instead (scripts/bench --smoke
starts the benchmark on small ones).
"""
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bmpwrite  # noqa: E402

WIDTH = 4000
BYTES = 20_000_000  # of pixel data in each bitmap; --megabytes sets it


def gray_palette():
    return b"".join(bytes((i, (i * 7) & 255, 255 - i, 0)) for i in range(256))


def rgb24_noise():
    stride = bmpwrite.row_size(WIDTH, 24)
    height = BYTES // stride
    return bmpwrite.bitmap(WIDTH, height, 24, pixels=random.randbytes(stride * height))


def rgb24_smooth():
    """Red across, green down, blue in bands: neighbouring pixels repeat, as in a photograph."""
    height = BYTES // bmpwrite.row_size(WIDTH, 24)
    rows = []
    for y in range(height):
        green = y * 256 // height
        rows.append(bytes(v for x in range(WIDTH)
                          for v in (((x + y) // 64) & 255, green, x * 256 // WIDTH)))
    return bmpwrite.bitmap(WIDTH, height, 24, pixels=b"".join(rows))


def rgb32_noise():
    height = BYTES // (WIDTH * 4)
    return bmpwrite.bitmap(WIDTH, height, 32, pixels=random.randbytes(WIDTH * 4 * height))


def pal8_noise():
    height = BYTES // WIDTH
    return bmpwrite.bitmap(WIDTH, height, 8, palette=gray_palette(),
                           pixels=random.randbytes(WIDTH * height))


def pal8_smooth():
    height = BYTES // WIDTH
    row = bytes((x // 16) & 255 for x in range(WIDTH))
    pixels = b"".join(row[y // 8 % 16:] + row[:y // 8 % 16] for y in range(height))
    return bmpwrite.bitmap(WIDTH, height, 8, palette=gray_palette(), pixels=pixels)


def rle8():
    """Runs of 1 to 16 pixels and literals of 3 to 18, about BYTES of codes."""
    codes = bytearray()
    rows = 0
    while len(codes) < BYTES:
        x = 0
        while x < WIDTH:
            left = WIDTH - x
            if random.random() < 0.5 or left < 3:
                n = min(left, random.randint(1, 16))
                codes += bytes((n, random.randrange(256)))
            else:
                n = min(left, random.randint(3, 18))
                codes += bytes((0, n)) + random.randbytes(n) + (b"\0" if n % 2 else b"")
            x += n
        codes += b"\0\0"
        rows += 1
    codes += b"\0\1"
    return bmpwrite.bitmap(WIDTH, rows, 8, palette=gray_palette(), pixels=bytes(codes),
                           compression=1, image_size=len(codes))


# Name, maker, the goal of the default jobs against cat (None: no goal, RLE is not decoded in
# bands).
FILES = [
    ("24-bit noise", rgb24_noise, 2.0),
    ("24-bit smooth", rgb24_smooth, 2.0),
    ("32-bit noise", rgb32_noise, 2.0),
    ("8-bit noise", pal8_noise, 1.5),
    ("8-bit smooth", pal8_smooth, 1.5),
    ("RLE8", rle8, None),
]


def timed(command, expect=None):
    # cat's bytes go to /dev/null, not through a pipe that this script would have to read.
    output = subprocess.DEVNULL if expect is None else subprocess.PIPE
    start = time.perf_counter()
    done = subprocess.run(command, stdout=output, check=True)
    elapsed = time.perf_counter() - start
    if expect is not None and not done.stdout.endswith(expect):
        sys.exit(f"check-bench: {' '.join(command)} said {done.stdout!r}")
    return elapsed


def ms(times):
    return f"{statistics.median(times) * 1e3:.2f} (min {min(times) * 1e3:.2f})"


def same_record(bmpreport, path):
    """The record with the default jobs is the one of one thread, byte for byte."""
    records = [subprocess.run([bmpreport, "--format", "json", *jobs, path], stdout=subprocess.PIPE,
                              check=True).stdout for jobs in (["-j", "1"], [])]
    if records[0] != records[1]:
        sys.exit(f"check-bench: {path}: the default jobs' record is not the one of -j 1")


def main():
    global BYTES
    args = sys.argv[1:]
    if args[:1] == ["--megabytes"]:
        BYTES = int(float(args[1]) * 1e6)
        args = args[2:]
    bmpreport, rounds = args[0], int(args[1])
    baseline = args[2] if len(args) > 2 else None
    random.seed(17)
    folder = tempfile.mkdtemp(prefix="qbs-check-bench-",
                              dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        paths = []
        for name, make, _ in FILES:
            path = os.path.join(folder, name.replace(" ", "-") + ".bmp")
            with open(path, "wb") as f:
                f.write(make())
            paths.append(path)
        for path in paths:
            same_record(bmpreport, path)
        json = [bmpreport, "--format", "json"]
        sides = {"cat": lambda path: timed(["cat", path]),
                 "one": lambda path: timed([bmpreport, "--check", "-j", "1", path], b": ok\n"),
                 "jobs": lambda path: timed([bmpreport, "--check", path], b": ok\n"),
                 "json one": lambda path: timed(json + ["-j", "1", path]),
                 "json jobs": lambda path: timed(json + [path])}
        times = {path: {side: [] for side in sides} for path in paths}
        before = {path: [] for path in paths}
        for round_ in range(rounds):
            turned = paths[round_ % len(paths):] + paths[:round_ % len(paths)]
            for path in turned:
                for side in random.sample(list(sides), len(sides)):
                    times[path][side].append(sides[side](path))
                if baseline is not None:
                    before[path].append(timed([baseline, "--check", "-j", "1", path], b": ok\n"))
        print("| File | Size (MB) | cat (ms) | --check -j 1 (ms) | -j 1 / cat "
              "| --check (ms) | --check / cat | Check MB/s | Goal | Met |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
        for (name, _, goal), path in zip(FILES, paths):
            side = times[path]
            size = os.path.getsize(path) / 1e6
            one_ratio = statistics.median(o / c for o, c in zip(side["one"], side["cat"]))
            ratio = statistics.median(j / c for j, c in zip(side["jobs"], side["cat"]))
            check = statistics.median(side["jobs"])
            shown = f"<= {goal:g}" if goal is not None else ""
            met = ("yes" if ratio <= goal else "no") if goal is not None else ""
            print(f"| {name} | {size:.1f} | {ms(side['cat'])} | {ms(side['one'])} | {one_ratio:.2f} "
                  f"| {ms(side['jobs'])} | {ratio:.2f} | {size / check:.0f} | {shown} | {met} |")
        # The full decoding (colors, sums and hash), which a check leaves out: there the bands run.
        print()
        print("| File | --format json -j 1 (ms) | -j 1 / cat | --format json (ms) | / cat "
              "| / -j 1 |")
        print("|---|---:|---:|---:|---:|---:|")
        for (name, _, _), path in zip(FILES, paths):
            side = times[path]
            print(f"| {name} | {ms(side['json one'])} "
                  f"| {statistics.median(o / c for o, c in zip(side['json one'], side['cat'])):.2f} "
                  f"| {ms(side['json jobs'])} "
                  f"| {statistics.median(j / c for j, c in zip(side['json jobs'], side['cat'])):.2f} "
                  f"| {statistics.median(j / o for j, o in zip(side['json jobs'], side['json one'])):.2f} |")
        if baseline is not None:
            print()
            print("| File | baseline --check -j 1 (ms) | this --check -j 1 (ms) | baseline / this |")
            print("|---|---:|---:|---:|")
            for (name, _, _), path in zip(FILES, paths):
                then, now = statistics.median(before[path]), statistics.median(times[path]["one"])
                print(f"| {name} | {then * 1e3:.2f} | {now * 1e3:.2f} | {then / now:.2f} |")
    finally:
        shutil.rmtree(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
