#!/usr/bin/env python3
"""Holds the installed analysis example to the installed bmpreport over a list of bitmaps.

Usage: check_analysis_example.py EXAMPLE BMPREPORT BITMAP...

The example's JSON lines must be byte for byte those of `bmpreport --format json` over the same
bitmaps, with the same exit status; and the XXH3-128 of each picture it decodes (rows bottom first)
must be the record's rgba_xxh128, for every record that has one, and none where the record has none.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from PictureHashes import check_pictures  # noqa: E402


def run(command):
    done = subprocess.run(command, capture_output=True)
    return done.returncode, done.stdout, done.stderr


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    example, bmpreport, bitmaps = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    status, got, err = run([example] + bitmaps)
    expected_status, expected, _ = run([bmpreport, "--format", "json", "-j", "1"] + bitmaps)
    if got != expected or status != expected_status:
        failures.append("the JSON lines differ from bmpreport's (exit %d, bmpreport's %d)\n%s"
                        % (status, expected_status, err.decode(errors="replace")))
        for ours, theirs in zip(got.splitlines(), expected.splitlines()):
            if ours != theirs:
                failures.append("  example:   %r\n  bmpreport: %r" % (ours[:300], theirs[:300]))
                break
    _, pictures, _ = run([example, "--pictures"] + bitmaps)
    picture_failures, shown = check_pictures(pictures, expected)
    failures += picture_failures
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("%d bitmaps: JSON lines as bmpreport writes them, %d pictures hash as their records"
              % (len(bitmaps), shown))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
