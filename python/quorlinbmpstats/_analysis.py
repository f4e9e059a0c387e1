"""One bitmap: its record, its text report, its picture."""
from __future__ import annotations

import os
from typing import Any, Dict, Optional

from . import _errors, _native
from ._picture import Picture
from ._sources import Data, PathLike, render, source_of

Record = Dict[str, Any]

# The most pixels a picture may have unless the caller says otherwise: 2^26, 256 MiB of RGBA.
DEFAULT_PIXEL_LIMIT: int = _native.DEFAULT_PIXEL_LIMIT


def analyze(source: Optional[PathLike] = None, *, data: Optional[Data] = None,
            name: Optional[PathLike] = None, headers_only: bool = False) -> Record:
    """The JSON record of `bmpreport --format json` for the bitmap, as Python objects: for a path,
    or for data= (bytes in memory) shown under name=. A file that does not open, or is no bitmap,
    gets the tool's error record ("status": "error"). headers_only: no pixel is read ("decoded"
    is None), as with --headers-only."""
    record: Record = _native.load_record(render(source, data, name, _native.RENDER_JSON, headers_only))
    return record


def report(source: Optional[PathLike] = None, *, data: Optional[Data] = None,
           name: Optional[PathLike] = None) -> str:
    """The text report, as `bmpreport --format text` writes it (its one error line for a file
    that does not open or is no bitmap). A name that is not UTF-8 is in it surrogate-escaped:
    .encode("utf-8", "surrogateescape") gives the report's bytes."""
    text = render(source, data, name, _native.RENDER_TEXT, False)
    return text.decode("utf-8", "surrogateescape")


def decode(source: Optional[PathLike] = None, *, data: Optional[Data] = None,
           name: Optional[PathLike] = None, pixel_limit: int = DEFAULT_PIXEL_LIMIT) -> Picture:
    """The decoded picture, whose XXH3-128 with the rows bottom first is the record's
    decoded.rgba_xxh128. Raises an OSError where the file does not open (FileNotFoundError,
    PermissionError, ...; NotARegularFileError for a FIFO, a device or a folder), NotABitmapError
    where it is no bitmap, NoPictureError where its pixels are not decoded and
    PictureTooLargeError past pixel_limit pixels (all three ValueErrors)."""
    if not 0 <= pixel_limit < 2**64:
        raise ValueError("pixel_limit must be from 0 to 2**64 - 1")
    path, data = source_of(source, data, name)
    if data is None:
        answer = _native.decode_path(path, pixel_limit)
    else:
        answer = _native.decode_bytes(path, data, pixel_limit)
    state, width, height, rgba, kind, reason, errno, line = answer
    if state == "ok" and rgba is not None:
        return Picture(width, height, rgba)
    if kind == "cannot_open":
        raise _errors.open_error(errno, reason or "", path)
    record = _native.load_record(line)
    shown = os.fsdecode(path)
    if kind is not None:
        raise _errors.NotABitmapError("%s: %s" % (shown, reason), record)
    if state == "too_large":
        raise _errors.PictureTooLargeError(
            "%s: the picture has %d x %d pixels, more than the limit of %d"
            % (shown, width, height, pixel_limit), record, width, height)
    raise _errors.NoPictureError(
        "%s: no picture: %s"
        % (shown, _errors.failure_reason(record) or "its pixels are not handed over"), record)
