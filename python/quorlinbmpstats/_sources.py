"""What a call is given to analyse: a path as os functions take it, or data with its name."""
from __future__ import annotations

import os
from typing import Optional, Tuple, Union

from . import _native

# A path as os functions take it; bytes keep every byte of a name, and a str holds the bytes of a
# name that is not UTF-8 as lone surrogates (surrogateescape), as os.listdir gives them.
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# Bytes in memory: bytes, bytearray, memoryview, an array or anything else of the buffer protocol.
Data = Union[bytes, bytearray, memoryview]


def path_bytes(path: PathLike) -> bytes:
    """The bytes of a path, as the file system takes them."""
    return os.fsencode(path)


def source_of(source: Optional[PathLike], data: Optional[Data],
              name: Optional[PathLike]) -> Tuple[bytes, Optional[Data]]:
    """The path, or the name with the data: (bytes, None) or (name bytes, data)."""
    if data is None:
        if source is None:
            raise TypeError("a path, or data= with name=, is needed")
        if name is not None:
            raise TypeError("name= goes with data=; a path names itself")
        return path_bytes(source), None
    if source is not None:
        raise TypeError("a path or data=, not both")
    if name is None:
        raise TypeError("data= needs name=, which the record shows as its path")
    return path_bytes(name), data


def render(source: Optional[PathLike], data: Optional[Data], name: Optional[PathLike],
           rendering: int, headers_only: bool) -> bytes:
    """One rendering of the source, as the library writes it."""
    path, data = source_of(source, data, name)
    if data is None:
        return _native.render_path(path, rendering, headers_only)
    return _native.render_bytes(path, data, rendering, headers_only)
