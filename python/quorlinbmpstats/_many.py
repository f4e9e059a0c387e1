"""Many bitmaps, analysed on threads of the library's own and handed back in input order."""
from __future__ import annotations

import os
from typing import Iterable, Iterator, Optional

from . import _native
from ._analysis import Record
from ._sources import PathLike, path_bytes


def default_jobs() -> int:
    """One job per online processor, as bmpreport's -j."""
    return os.cpu_count() or 1


def renderings(paths: Iterable[PathLike], rendering: int, *, jobs: Optional[int] = None,
               headers_only: bool = False, starts: int = -1) -> Iterator[bytes]:
    """One rendering of each path, in the order of paths, made on jobs threads that never take
    the GIL. The paths are read as they are needed, a window of them ahead of the one handed
    back, so that memory stays bounded whatever their number. starts, for tests: at most that
    many threads start, the others refused as a system refuses them."""
    if jobs is None:
        jobs = default_jobs()
    if jobs < 1:
        raise ValueError("jobs must be at least 1")
    batch = _native.Batch(jobs, rendering, headers_only, starts)
    try:
        pending = 0
        for path in paths:
            if pending == batch.capacity:
                yield batch.next()
                pending -= 1
            batch.submit(path_bytes(path))
            pending += 1
        for _ in range(pending):
            yield batch.next()
    finally:
        # Also when the caller stops early: the workers end after the analyses in hand.
        batch.close()


def analyze_many(sources: Iterable[PathLike], *, jobs: Optional[int] = None,
                 headers_only: bool = False) -> Iterator[Record]:
    """The record of each path, as analyze() gives it, in the order of sources: an iterator
    (list() it for a list). jobs: the threads that analyse, one per online processor unless
    given, as bmpreport -j; the records are the same whatever their number. sources may be any
    iterable, read as the analyses go, with a bounded number of them in flight."""
    for line in renderings(sources, _native.RENDER_JSON, jobs=jobs, headers_only=headers_only):
        yield _native.load_record(line)
