"""The bitmaps below a folder, in the order `bmpreport -r` reports them."""
from __future__ import annotations

import os
from typing import Iterator, List, Tuple

from ._sources import PathLike, path_bytes

# The names a walk takes for bitmaps, in any case, after a name of at least one byte.
_EXTENSIONS = (b".bmp", b".dib", b".rle")


def _is_bitmap_name(name: bytes) -> bool:
    return len(name) > 4 and name[-4:].lower() in _EXTENSIONS


def _join(folder: bytes, name: bytes) -> bytes:
    return folder + name if folder.endswith(b"/") or not folder else folder + b"/" + name


def walk(folder: PathLike) -> Iterator[bytes]:
    """The paths, as bytes, of the bitmap files (*.bmp, *.dib, *.rle, in any case) below folder:
    depth first, each folder's entries in the order of their names' bytes, as bmpreport -r walks.
    Symbolic links are not followed, nor FIFOs, devices and sockets taken, whatever their names:
    someone else may have filled the folder. A folder that cannot be listed raises its OSError."""
    root = path_bytes(folder)
    # Each folder on the way down: its path, its entries (name, is a folder, is a regular file)
    # and the next entry to take.
    stack: List[Tuple[bytes, List[Tuple[bytes, bool, bool]], int]] = []

    def enter(path: bytes) -> None:
        with os.scandir(path) as entries:
            # The kind of the entry itself: a link is neither.
            listed = [(entry.name, entry.is_dir(follow_symlinks=False),
                       entry.is_file(follow_symlinks=False)) for entry in entries]
        listed.sort()
        stack.append((path, listed, 0))

    enter(root)
    while stack:
        path, listed, index = stack.pop()
        if index == len(listed):
            continue
        stack.append((path, listed, index + 1))
        name, is_folder, is_file = listed[index]
        child = _join(path, name)
        if is_folder:
            enter(child)
        elif is_file and _is_bitmap_name(name):
            yield child
