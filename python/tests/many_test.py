"""analyze_many(): every record, in the order of its sources, whatever the number of jobs, with a
bounded number of sources in flight."""
import os
import pathlib
import time

import pytest

import quorlinbmpstats
from quorlinbmpstats import _many, _native


@pytest.fixture(scope="module")
def mixed(corpus):
    """The corpus several times over, with paths that do not open in between, in every kind."""
    paths = []
    for round in range(12):
        for index, path in enumerate(corpus):
            kind = (round + index) % 3
            paths.append(path if kind == 0 else os.fsdecode(path) if kind == 1
                         else pathlib.Path(os.fsdecode(path)))
        paths.append("missing-%d.bmp" % round)
    return paths


@pytest.mark.parametrize("jobs", [1, 3, 16, None])
def test_records_come_in_input_order(mixed, jobs):
    expected = [quorlinbmpstats.analyze(path) for path in mixed]
    assert list(quorlinbmpstats.analyze_many(mixed, jobs=jobs)) == expected
    headers = [quorlinbmpstats.analyze(path, headers_only=True) for path in mixed[:200]]
    assert list(quorlinbmpstats.analyze_many(mixed[:200], jobs=jobs, headers_only=True)) == headers


@pytest.mark.parametrize("jobs, starts", [(1, 0), (8, 0), (8, 1), (8, 3)])
def test_threads_that_do_not_start_make_the_run_smaller(mixed, jobs, starts):
    # As when the system refuses a thread: the run goes on with those it has, or with none, on
    # the caller's thread.
    expected = [_native.render_path(os.fsencode(path), _native.RENDER_JSON, False) for path in mixed]
    before = len(os.listdir("/proc/self/task"))
    got, most = [], before
    for line in _many.renderings(mixed, _native.RENDER_JSON, jobs=jobs, starts=starts):
        got.append(line)
        most = max(most, len(os.listdir("/proc/self/task")))
    assert got == expected
    assert most - before == min(jobs, starts)


def test_sources_are_read_as_the_records_are_taken(corpus):
    read = []

    def sources():
        for index in range(100000):
            read.append(index)
            yield corpus[index % len(corpus)]

    records = quorlinbmpstats.analyze_many(sources(), jobs=2)
    assert next(records)["path"] == os.fsdecode(corpus[0])
    assert len(read) <= 2049  # a window of paths ahead of the one handed back, not all of them
    started = time.monotonic()
    records.close()  # the workers end after the analyses in hand
    assert time.monotonic() - started < 5
    assert len(read) <= 2049


def test_an_error_in_the_sources_ends_the_run(corpus):
    def sources():
        yield from corpus[:5]
        raise KeyError("no more")

    records = quorlinbmpstats.analyze_many(sources(), jobs=4)
    with pytest.raises(KeyError):
        list(records)


@pytest.mark.parametrize("sources, error", [
    (["a\0.bmp"], ValueError),
    ([3], TypeError),
])
def test_sources_that_are_no_paths_are_refused(sources, error):
    with pytest.raises(error):
        list(quorlinbmpstats.analyze_many(sources))


def test_no_jobs_is_refused():
    with pytest.raises(ValueError):
        list(quorlinbmpstats.analyze_many(["a.bmp"], jobs=0))
