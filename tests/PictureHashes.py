"""Holds the picture lines of a program over the analysis library to bmpreport's JSON records.

A picture line is "PATH: WIDTHxHEIGHT HASH" (the XXH3-128 of the picture's RGBA, rows bottom
first) or "PATH: no picture: WHY". Each hash must be its record's rgba_xxh128, and a record with a
hash must have its picture.
"""
import json
import re


def check_pictures(pictures, records):
    """Returns the failures and the number of pictures hashed, for the bytes of both outputs."""
    hashes = {}
    for line in records.splitlines():
        record = json.loads(line)
        hashes[record["path"]] = (record.get("decoded") or {}).get("rgba_xxh128")
    failures, shown = [], 0
    for line in pictures.decode(errors="surrogateescape").splitlines():
        decoded = re.fullmatch(r"(.*): \d+x\d+ ([0-9a-f]{32})", line)
        missing = re.fullmatch(r"(.*): no picture: .*", line)
        if not decoded and not missing:
            failures.append("not a picture line: %r" % line)
            continue
        path, picture_hash = decoded.groups() if decoded else (missing.group(1), None)
        if hashes.get(path) != picture_hash:
            failures.append("%s: the picture hashes to %s, its record's rgba_xxh128 is %s"
                            % (path, picture_hash, hashes.get(path)))
        shown += picture_hash is not None
    return failures, shown
