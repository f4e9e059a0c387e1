"""Many bitmaps on a Dask cluster (dask.distributed): the records of bmpreport --format json, in
partitions of many files per task.

    from dask.distributed import Client
    import quorlinbmpstats.dask

    client = Client("tcp://scheduler:8786")
    records = quorlinbmpstats.dask.analyze("/shared/scans", client=client)   # a dask.bag.Bag
    with open("scans.jsonl", "wb") as out:
        quorlinbmpstats.dask.write_jsonl("/shared/scans", out, client=client)

Every worker needs the package and the bitmaps under the same paths (a shared or replicated file
system). A task analyses its partition on one thread of the library's (bmpreport -j 1): the
cluster's threads are the parallelism. A worker that is lost has its tasks run again elsewhere,
so no record is lost and none is doubled.
"""
from __future__ import annotations

import os
from typing import Any, BinaryIO, Iterable, Iterator, List, Optional, Union

import dask.bag

from . import _native
from ._many import renderings
from ._sources import PathLike, path_bytes
from ._walk import walk

# Paths a task analyses: enough that a task's cost is the files', not the scheduler's.
DEFAULT_PARTITION_SIZE = 1000

Paths = Union[PathLike, Iterable[PathLike]]


def _list(paths: Paths, client: Any) -> List[bytes]:
    """The paths as bytes: a folder's walk (on a worker of client, which sees the files as the
    tasks will, where one is given), or the paths given, each as it is."""
    if not isinstance(paths, (str, bytes, os.PathLike)):
        return [path_bytes(path) for path in paths]
    folder = path_bytes(paths)
    if client is not None:
        walked: List[bytes] = client.submit(_walked, folder, pure=False).result()
        return walked
    return _walked(folder)


def _walked(folder: bytes) -> List[bytes]:
    return list(walk(folder))


def _partition_lines(paths: List[bytes], headers_only: bool) -> List[bytes]:
    return list(renderings(paths, _native.RENDER_JSON, jobs=1, headers_only=headers_only))


def _lines(paths: Paths, client: Any, partition_size: int, headers_only: bool) -> dask.bag.Bag:
    if partition_size < 1:
        raise ValueError("partition_size must be at least 1")
    listed = _list(paths, client)
    if not listed:
        return dask.bag.from_sequence([], npartitions=1)
    return dask.bag.from_sequence(listed, partition_size=partition_size).map_partitions(
        _partition_lines, headers_only)


def analyze(paths: Paths, *, client: Any = None, partition_size: int = DEFAULT_PARTITION_SIZE,
            headers_only: bool = False) -> dask.bag.Bag:
    """A bag of the records (dicts, as quorlinbmpstats.analyze gives them) of paths, in their
    order: a list of paths, each analysed as named (a folder among them gets its error record),
    or one folder, walked as bmpreport -r walks it. The folder is listed on a worker of client
    where one is given, else here. The bag is lazy: compute it as any bag (bag.compute(), or
    client.compute(bag))."""
    return _lines(paths, client, partition_size, headers_only).map(_native.load_record)


def _default_client() -> Any:
    try:
        from distributed import default_client
    except ImportError:
        return None
    try:
        return default_client()  # type: ignore[no-untyped-call]
    except ValueError:
        return None


def write_jsonl(paths: Paths, out: BinaryIO, *, client: Any = None,
                partition_size: int = DEFAULT_PARTITION_SIZE, headers_only: bool = False) -> int:
    """Writes the records of paths (as analyze() takes them) into out, a binary file, as JSON
    Lines: the bytes of bmpreport --format json over the same paths, in their order. Runs on
    client, or the default client; without one, in this process on the library's threads.
    Returns the number of records written."""
    if client is None:
        client = _default_client()
    if client is None:
        return _write(out, renderings(_list(paths, None), _native.RENDER_JSON,
                                      headers_only=headers_only))
    parts = client.compute(_lines(paths, client, partition_size, headers_only).to_delayed())
    return _write(out, _in_order(parts))


def _in_order(parts: List[Any]) -> Iterator[bytes]:
    """The lines of each partition's future in turn, each released once written, so that the
    cluster holds only what is not written yet."""
    for index, part in enumerate(parts):
        yield from part.result()
        part.release()
        parts[index] = None


def _write(out: BinaryIO, lines: Iterable[bytes]) -> int:
    count = 0
    for line in lines:
        out.write(line)
        count += 1
    return count
