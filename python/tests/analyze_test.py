"""analyze() and report() hold to bmpreport: the same record and text, for every kind of source."""
import json
import os
import pathlib
import threading

import pytest
from conftest import bitmap, tool, tool_lines

import quorlinbmpstats


def test_records_are_the_tools_on_every_corpus_file(bmpreport, corpus):
    for options, headers_only in (((), False), (("--headers-only",), True)):
        expected = [json.loads(line) for line in tool_lines(bmpreport, corpus, *options)]
        assert len(expected) == len(corpus)
        for path, record in zip(corpus, expected):
            assert quorlinbmpstats.analyze(path, headers_only=headers_only) == record, path


def test_bytes_in_memory_give_the_record_of_the_file(corpus):
    for path in corpus:
        with open(path, "rb") as f:
            data = f.read()
        for given in (data, bytearray(data), memoryview(data)):
            assert quorlinbmpstats.analyze(data=given, name=path) == quorlinbmpstats.analyze(path)
        assert quorlinbmpstats.report(data=data, name=path) == quorlinbmpstats.report(path)


def test_text_reports_are_the_tools_byte_for_byte(bmpreport, corpus):
    for path in corpus:
        text = quorlinbmpstats.report(path)
        assert text.encode("utf-8", "surrogateescape") == tool(bmpreport, "--", path), path


@pytest.fixture
def named(tmp_path):
    """A small bitmap under a name that is not UTF-8, and under one that is."""
    folder = os.fsencode(tmp_path)
    data = bitmap(2, 2, 24, b"", bytes(range(16)))
    paths = {}
    for key, name in (("latin1", b"caf\xe9.bmp"), ("utf8", "café.bmp".encode())):
        paths[key] = os.path.join(folder, name)
        with open(paths[key], "wb") as f:
            f.write(data)
    return paths


def test_every_kind_of_path_names_the_same_file(bmpreport, named):
    for path in named.values():
        expected = json.loads(tool_lines(bmpreport, [path])[0])
        text = os.fsdecode(path)  # a non-UTF-8 byte as a lone surrogate
        for given in (path, text, pathlib.Path(text), pathlib.PurePath(text)):
            record = quorlinbmpstats.analyze(given)
            assert record == expected, given
            assert os.fsencode(record["path"]) == path
        report = quorlinbmpstats.report(text)
        assert report.encode("utf-8", "surrogateescape") == tool(bmpreport, "--", path)


def test_data_shows_its_name_as_the_path(named):
    with open(named["latin1"], "rb") as f:
        data = f.read()
    for name in (b"caf\xe9.bmp", "caf\udce9.bmp", pathlib.Path("caf\udce9.bmp")):
        record = quorlinbmpstats.analyze(data=data, name=name)
        assert record["path"] == "caf\udce9.bmp"
        assert record["status"] == "ok"


def test_files_that_give_no_report_get_the_tools_error_record(bmpreport, tmp_path):
    os.mkfifo(tmp_path / "fifo.bmp")  # refused without waiting for a writer
    (tmp_path / "empty.bmp").write_bytes(b"")
    (tmp_path / "short.bmp").write_bytes(b"BM\x10\x00")
    (tmp_path / "text.bmp").write_bytes(b"not a bitmap at all, just some words\n" * 4)
    (tmp_path / "folder").mkdir()
    cases = ["missing.bmp", "fifo.bmp", "empty.bmp", "short.bmp", "text.bmp", "folder"]
    for case in cases:
        path = str(tmp_path / case)
        record = quorlinbmpstats.analyze(path)
        report = quorlinbmpstats.report(path)
        if case == "folder":
            # The tool names a folder without -r on standard error alone; here it is refused as
            # any other path that is no regular file, the FIFO's way.
            assert record["error"]["kind"] == "cannot_open"
            assert report == "Error: Cannot open file '%s'\n" % path
            continue
        assert record == json.loads(tool_lines(bmpreport, [path])[0]), case
        assert record["status"] == "error", case
        assert report == tool(bmpreport, "--", path).decode(), case


@pytest.mark.parametrize("arguments, error", [
    (dict(), TypeError),                                            # nothing to analyse
    (dict(source="a.bmp", data=b"BM"), TypeError),                  # both
    (dict(data=b"BM"), TypeError),                                  # data without its name
    (dict(source="a.bmp", name="b.bmp"), TypeError),                # a name for a path
    (dict(source="a\0.bmp"), ValueError),                           # no path holds a NUL
    (dict(data=b"BM", name=b"a\0.bmp"), ValueError),
    (dict(source=3), TypeError),                                    # a descriptor is no path
    (dict(data="BM", name="a.bmp"), TypeError),                     # text is no bytes
])
def test_arguments_that_name_no_source_are_refused(arguments, error):
    for call in (quorlinbmpstats.analyze, quorlinbmpstats.report, quorlinbmpstats.decode):
        with pytest.raises(error):
            call(**arguments)


def test_threads_at_once_get_what_one_thread_gets(corpus):
    expected = [quorlinbmpstats.analyze(path) for path in corpus]
    results = [None] * 8

    def run(index):
        results[index] = [quorlinbmpstats.analyze(path) for path in corpus]

    threads = [threading.Thread(target=run, args=(index,)) for index in range(len(results))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == [expected] * len(results)
