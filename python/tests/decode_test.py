"""decode() gives the picture that the record hashes, top row first, or says why there is none."""
import json
import os
import struct

import pytest
from conftest import bitmap, require, row_size, tool_lines

import quorlinbmpstats


def test_every_corpus_picture_hashes_to_its_record(bmpreport, corpus, picture_hash):
    decoded = 0
    for path, line in zip(corpus, tool_lines(bmpreport, corpus)):
        record = json.loads(line)
        expected = (record["decoded"] or {}).get("rgba_xxh128")
        if expected is None:
            # No picture: a failed file, undecoded pixels, or too many to hand over.
            with pytest.raises((OSError, ValueError)):
                quorlinbmpstats.decode(path)
            continue
        picture = quorlinbmpstats.decode(path)
        assert len(picture.rgba) == picture.width * picture.height * 4
        assert (picture.width, picture.height) == (
            record["header"]["width"], abs(record["header"]["height"])), path
        assert picture_hash(picture) == expected, path
        decoded += 1
    assert decoded > len(corpus) // 2


# A 2 x 2 picture of four colors, stored bottom row first as bitmaps are: blue, green, red bytes.
_BOTTOM_UP = bytes((0, 0, 255, 0, 255, 0, 0, 0)) + bytes((255, 0, 0, 255, 255, 255, 0, 0))
_TOP_ROW = bytes((0, 0, 255, 255, 255, 255, 255, 255))  # the second row stored: blue, white


def test_the_top_row_comes_first():
    picture = quorlinbmpstats.decode(data=bitmap(2, 2, 24, b"", _BOTTOM_UP), name="four.bmp")
    assert (picture.width, picture.height) == (2, 2)
    assert picture.rgba[:8] == _TOP_ROW
    assert picture.rgba[8:] == bytes((255, 0, 0, 255, 0, 255, 0, 255))  # red, green


def test_to_numpy_is_height_by_width_by_four():
    numpy = require("numpy", "python3-numpy")
    picture = quorlinbmpstats.decode(data=bitmap(2, 1, 24, b"", bytes(range(6)) + bytes(2)),
                                     name="row.bmp")
    array = picture.to_numpy()
    assert array.shape == (1, 2, 4) and array.dtype == numpy.uint8
    assert array.tolist() == [[[2, 1, 0, 255], [5, 4, 3, 255]]]


def test_pixels_no_code_sets_are_zero():
    # RLE8: one pixel of color 1 and an end of bitmap; the other three are never set.
    palette = bytes((0, 0, 0, 0, 10, 20, 30, 0))
    data = bitmap(2, 2, 8, palette, bytes((1, 1, 0, 1)), compression=1, colors_used=2)
    picture = quorlinbmpstats.decode(data=data, name="rle.bmp")
    # The bottom row is the first that RLE writes, and the last that the picture holds.
    assert picture.rgba == bytes(8) + bytes((30, 20, 10, 255)) + bytes(4)


def _cases(folder):
    os.mkfifo(os.path.join(folder, "fifo.bmp"))
    os.mkdir(os.path.join(folder, "folder.bmp"))
    files = {
        "text.bmp": b"words, and no bitmap in them\n" * 3,
        "short.bmp": b"BM",
        "jpeg.bmp": bitmap(2, 2, 0, b"", b"\xff\xd8\xff\xe0" + bytes(12), compression=4),
        "big.bmp": bitmap(8, 8, 24, b"", bytes(row_size(8, 24) * 8)),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


@pytest.mark.parametrize("name, error, also", [
    ("missing.bmp", FileNotFoundError, OSError),
    ("fifo.bmp", quorlinbmpstats.NotARegularFileError, OSError),
    ("folder.bmp", quorlinbmpstats.NotARegularFileError, OSError),
    ("text.bmp", quorlinbmpstats.NotABitmapError, ValueError),
    ("short.bmp", quorlinbmpstats.NotABitmapError, ValueError),
    ("jpeg.bmp", quorlinbmpstats.NoPictureError, ValueError),
    ("big.bmp", quorlinbmpstats.PictureTooLargeError, ValueError),
])
def test_no_picture_raises_why(tmp_path, name, error, also):
    _cases(tmp_path)
    path = os.path.join(tmp_path, name)
    with pytest.raises(error) as raised:
        quorlinbmpstats.decode(path, pixel_limit=63)
    assert isinstance(raised.value, also)
    if isinstance(raised.value, OSError):
        assert raised.value.filename == path
    else:
        assert str(raised.value).startswith(path + ": ")
        assert raised.value.record == quorlinbmpstats.analyze(path)
    if name == "big.bmp":
        assert (raised.value.width, raised.value.height) == (8, 8)
        assert quorlinbmpstats.decode(path, pixel_limit=64).width == 8


@pytest.mark.parametrize("limit", [-1, 2**64])
def test_a_limit_that_is_no_count_of_pixels_is_refused(limit):
    with pytest.raises(ValueError):
        quorlinbmpstats.decode(data=bitmap(1, 1, 24, b"", bytes(4)), name="one.bmp", pixel_limit=limit)


def test_the_pixel_limit_never_limits_the_record():
    data = bitmap(8, 8, 24, b"", bytes(row_size(8, 24) * 8))
    record = quorlinbmpstats.analyze(data=data, name="big.bmp")
    with pytest.raises(quorlinbmpstats.PictureTooLargeError) as raised:
        quorlinbmpstats.decode(data=data, name="big.bmp", pixel_limit=1)
    assert raised.value.record == record
    assert record["decoded"]["pixels_set"] == 64
