#!/usr/bin/env python3
"""Holds the analysis library's renderings to bmpreport's, on the target the tests run on.

Usage: AnalysisRenderingsTest.py [--corpus DIR] [--crlf] [--no-pipe] WORK RENDERINGS BMPREPORT
                                 -- EMULATOR...

Over the project's own bitmaps (scripts/make-test-bitmaps) and the corpus files, the program
RENDERINGS (tests/AnalysisRenderings.c, over the library alone) must write on standard output, in
each format, the bytes `bmpreport --format FORMAT` (or `--check`) writes, and exit as it does; and
each picture it decodes must hash (rows bottom first) to its record's rgba_xxh128, and none be
missing where the record has a hash. Each of the own bitmaps read once forward through a reader
without seek must give the JSON line `bmpreport --format json -` writes for it piped into its
standard input (not with --no-pipe: under node a wasm32 program's standard input is not its own).
--crlf: bmpreport's standard output ends its lines with
CR LF (Windows), which is folded to LF first. EMULATOR (may be empty) runs the target's programs.
"""
import argparse
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from PictureHashes import check_pictures  # noqa: E402
FORMATS = {"text": ["--format", "text"], "json": ["--format", "json"],
           "csv": ["--format", "csv"], "check": ["--check"]}


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--corpus")
    parser.add_argument("--crlf", action="store_true")
    parser.add_argument("--no-pipe", action="store_true")
    parser.add_argument("work")
    parser.add_argument("renderings")
    parser.add_argument("bmpreport")
    parser.add_argument("emulator", nargs="*")
    args = parser.parse_args()

    inputs = os.path.join(args.work, "input")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(inputs)
    subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "make-test-bitmaps"),
                    os.path.join(inputs, "own")], check=True, stdout=subprocess.DEVNULL)
    if args.corpus and os.path.isdir(args.corpus):
        # Read in place, through a link.
        os.symlink(os.path.abspath(args.corpus), os.path.join(inputs, "corpus"))
    else:
        print("no corpus at %r: the own bitmaps alone" % args.corpus)
    names = sorted(os.path.relpath(os.path.join(folder, name), inputs)
                   for folder, _, files in os.walk(inputs, followlinks=True) for name in files)
    names = [name.replace(os.sep, "/") for name in names]
    listing = os.path.join(args.work, "inputs.list")
    with open(listing, "w") as f:
        f.write("".join(name + "\n" for name in names))

    def run(command, given=None):
        done = subprocess.run(args.emulator + command, cwd=inputs, capture_output=True,
                              input=given)
        return done.returncode, done.stdout

    failures = []
    records = None
    for name, option in FORMATS.items():
        status, ours = run([args.renderings, name, listing])
        expected_status, theirs = run([args.bmpreport] + option + ["-j", "1", "--files-from", listing])
        if args.crlf:
            theirs = theirs.replace(b"\r\n", b"\n") if name != "csv" else theirs
        if name == "json":
            records = theirs
        if ours != theirs or status != expected_status:
            at = next((i for i, (a, b) in enumerate(zip(ours, theirs)) if a != b),
                      min(len(ours), len(theirs)))
            failures.append("%s: differs from bmpreport's at byte %d (exit %d, bmpreport's %d):\n"
                            "  library:   %r\n  bmpreport: %r" % (name, at, status, expected_status,
                                                                 ours[max(at - 60, 0):at + 60],
                                                                 theirs[max(at - 60, 0):at + 60]))
    # A stream that cannot seek: the library's reader and bmpreport's standard input, a pipe.
    own = [name for name in names if name.startswith("own/")]
    own_listing = os.path.join(args.work, "own.list")
    with open(own_listing, "w") as f:
        f.write("".join(name + "\n" for name in own))
    _, streamed = run([args.renderings, "stream", own_listing])
    piped = b""
    if args.no_pipe:
        print("no pipe on this target: the forward reading is compared on the others")
        piped = streamed
    for name in own if not args.no_pipe else []:
        with open(os.path.join(inputs, name), "rb") as f:
            piped += run([args.bmpreport, "--format", "json", "-"], f.read())[1]
    if streamed != piped:
        lines = [pair for pair in zip(streamed.splitlines(), piped.splitlines()) if pair[0] != pair[1]]
        failures.append("stream: differs from bmpreport's reading of a pipe:\n  library:   %r\n"
                        "  bmpreport: %r" % (lines[0] if lines else (streamed[-200:], piped[-200:])))
    _, pictures = run([args.renderings, "pictures", listing])
    picture_failures, shown = check_pictures(pictures, records or b"")
    failures += ["pictures: " + failure for failure in picture_failures]
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("%d bitmaps: text, JSON, CSV and check as bmpreport writes them; %d pictures hash as "
              "their records; %d read forward as bmpreport reads a pipe" % (len(names), shown, len(own)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
