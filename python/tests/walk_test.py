"""walk() finds the bitmaps that bmpreport -r finds, in its order."""
import json
import os

from conftest import tool

import quorlinbmpstats


def _tool_paths(bmpreport, folder):
    lines = tool(bmpreport, "--format", "json", "-r", "-j", "1", "--headers-only", folder)
    return [os.fsencode(json.loads(line)["path"]) for line in lines.splitlines()]


def test_the_corpus_walks_as_the_tool_walks_it(bmpreport, corpus):
    folder = os.path.dirname(os.path.dirname(corpus[0]))
    assert list(quorlinbmpstats.walk(folder)) == _tool_paths(bmpreport, folder)


def test_names_kinds_and_links_as_the_tool_takes_them(bmpreport, tmp_path):
    root = os.fsencode(tmp_path / "scans")
    made = {
        # name order is byte order: upper case first, "a" before "a-b.bmp" before "a.bmp"
        b"B.BMP": "file", b"a.bmp": "file", b"a-b.bmp": "file", b"a": "folder",
        b"a/z.dib": "file", b"a/y.Rle": "file", b"a/notes.txt": "file", b"a/.bmp": "file",
        b"a/deeper": "folder", b"a/deeper/x.bmp": "file",
        b"caf\xe9.bmp": "file",                # not UTF-8
        b"fifo.bmp": "fifo",                   # no bitmap file, whatever its name
        b"link.bmp": "link to a.bmp", b"linked": "link to a",   # not followed
        b"bmp": "folder", b"bmp/.bmp.bmp": "file",
    }
    os.mkdir(root)
    for name, kind in made.items():
        path = os.path.join(root, name)
        if kind == "file":
            with open(path, "wb") as f:
                f.write(b"BM")
        elif kind == "folder":
            os.mkdir(path)
        elif kind == "fifo":
            os.mkfifo(path)
        else:
            os.symlink(kind.split()[-1], path)
    walked = list(quorlinbmpstats.walk(root))
    assert walked == _tool_paths(bmpreport, root)
    assert [path[len(root) + 1:] for path in walked] == [
        b"B.BMP", b"a/deeper/x.bmp", b"a/y.Rle", b"a/z.dib", b"a-b.bmp", b"a.bmp",
        b"bmp/.bmp.bmp", b"caf\xe9.bmp"]
    # A folder named with its separator: the paths join as the tool joins them.
    assert list(quorlinbmpstats.walk(root + b"/a/deeper/")) == [root + b"/a/deeper/x.bmp"]
