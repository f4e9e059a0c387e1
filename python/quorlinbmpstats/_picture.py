"""The decoded picture: RGBA bytes, top row first."""
from __future__ import annotations

import dataclasses
from typing import Any


@dataclasses.dataclass(frozen=True)
class Picture:
    """width x height pixels of 4 bytes (red, green, blue, alpha), the top row first, each row
    left to right. Pixels that no code set (RLE jumps, data cut short) are (0, 0, 0, 0)."""

    width: int
    height: int
    rgba: bytes = dataclasses.field(repr=False)

    def to_numpy(self) -> Any:
        """The pixels as a read-only numpy array of shape (height, width, 4), uint8, over the
        same bytes (no copy). Needs numpy."""
        import numpy

        return numpy.frombuffer(self.rgba, dtype=numpy.uint8).reshape(self.height, self.width, 4)
