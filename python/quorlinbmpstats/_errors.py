"""Why decode() gives no picture: the file does not open (an OSError), or what it holds is no
bitmap, has no picture the decoder hands over, or a picture over the limit (ValueErrors)."""
from __future__ import annotations

import os
from typing import Any, Dict, Optional


class NotARegularFileError(OSError):
    """The path names a FIFO, a device or a folder: it is refused without waiting for it. It has
    no errno: it is no error of the system's."""

    def __str__(self) -> str:
        return "%s: %r" % (self.strerror, self.filename)


class BitmapError(ValueError):
    """Base of the errors of what a file holds. record is the JSON record, as analyze() gives it."""

    def __init__(self, message: str, record: Dict[str, Any]) -> None:
        super().__init__(message)
        self.record = record


class NotABitmapError(BitmapError):
    """The file opens, but it is no bitmap: too short for its headers, or another magic number."""


class NoPictureError(BitmapError):
    """The bitmap's pixels are not decoded (a JPEG or PNG payload, an unknown compression: the
    record's decoded.reason says why), or not handed over."""


class PictureTooLargeError(BitmapError):
    """The picture has more pixels than the pixel limit."""

    def __init__(self, message: str, record: Dict[str, Any], width: int, height: int) -> None:
        super().__init__(message, record)
        self.width = width
        self.height = height


def open_error(errno: int, reason: str, path: bytes) -> OSError:
    """The OSError of an open that failed: FileNotFoundError, PermissionError and the others by
    the errno, as open() raises them."""
    filename = os.fsdecode(path)
    if errno == 0:
        return NotARegularFileError(None, reason, filename)
    return OSError(errno, reason, filename)


def failure_reason(record: Dict[str, Any]) -> Optional[str]:
    """Why the record has no picture, in its own words."""
    decoded = record.get("decoded")
    if isinstance(decoded, dict):
        return decoded.get("reason")
    return None
