"""quorlinbmpstats.dask on a real cluster: a scheduler and three workers started as separate
programs (dask scheduler, dask worker) over TCP on the loopback, as on three hosts, over the
corpus and 20,000 bitmaps made here; a worker killed in the middle of a run loses no record and
doubles none.

Every process started here is ended and reaped, whatever happens, and dies with the test's own
process if that is killed; every wait is bounded."""
import ctypes
import io
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time

import pytest
from conftest import bitmap, require, row_size, tool

import quorlinbmpstats

WAIT = 60  # seconds for anything the cluster does; the test takes a few


def _die_with_the_test():
    """In the child: SIGKILL when the test's process ends, however it ends (a timeout's kill),
    so that no scheduler or worker outlives it."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def _stop(process):
    """Ends the process's group, politely then not, and reaps it."""
    if process.poll() is None:
        for sig, patience in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:
                break
            try:
                process.wait(patience)
                break
            except subprocess.TimeoutExpired:
                continue
    process.wait(10)


class Cluster:
    def __init__(self, folder):
        self.folder = folder
        self.processes = {}
        self.client = None

    def start(self, name, *arguments):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        process = subprocess.Popen([sys.executable, "-m", "dask", *arguments],
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True, cwd=self.folder,
                                   preexec_fn=_die_with_the_test)
        log.close()
        self.processes[name] = process
        return process

    def log(self, name):
        with open(os.path.join(self.folder, name + ".log"), errors="replace") as f:
            return f.read()

    def stop(self):
        if self.client is not None:
            self.client.close(timeout=10)
        for process in self.processes.values():
            _stop(process)


@pytest.fixture(scope="module")
def cluster(tmp_path_factory):
    distributed = require("distributed", "python3-distributed")
    cluster = Cluster(str(tmp_path_factory.mktemp("cluster")))
    address_file = os.path.join(cluster.folder, "scheduler.json")
    try:
        # Port 0: a free port, which the scheduler writes into its file once it listens.
        scheduler = cluster.start("scheduler", "scheduler", "--host", "127.0.0.1", "--port", "0",
                                  "--no-dashboard", "--scheduler-file", address_file)
        deadline = time.monotonic() + WAIT
        while not os.path.exists(address_file):
            if scheduler.poll() is not None or time.monotonic() > deadline:
                pytest.fail("the scheduler did not start:\n" + cluster.log("scheduler"))
            time.sleep(0.05)
        for index in range(3):
            name = "worker-%d" % index
            cluster.start(name, "worker", "--scheduler-file", address_file, "--host", "127.0.0.1",
                          "--name", name, "--nthreads", "2", "--no-nanny", "--no-dashboard",
                          "--local-directory", os.path.join(cluster.folder, name),
                          "--death-timeout", str(WAIT))
        cluster.client = distributed.Client(scheduler_file=address_file, timeout=WAIT,
                                            set_as_default=False)
        cluster.client.wait_for_workers(3, timeout=WAIT)
        yield cluster
    finally:
        cluster.stop()


@pytest.fixture(scope="module")
def generated(tmp_path_factory):
    """20,000 small bitmaps of every common depth, 1000 to a folder."""
    folder = os.fsencode(tmp_path_factory.mktemp("generated"))
    rng = random.Random(24)
    paths = []
    for index in range(20000):
        if index % 1000 == 0:
            part = os.path.join(folder, b"%02d" % (index // 1000))
            os.mkdir(part)
        width, height, bits = rng.randrange(1, 9), rng.randrange(1, 9), rng.choice((1, 4, 8, 24, 32))
        palette = rng.randbytes(4 << bits) if bits <= 8 else b""
        path = os.path.join(part, b"%05d.bmp" % index)
        with open(path, "wb") as f:
            f.write(bitmap(width, height, bits, palette, rng.randbytes(row_size(width, bits) * height)))
        paths.append(path)
    return paths


def _tool_lines_of_list(bmpreport, paths):
    listed = b"".join(path + b"\0" for path in paths)
    done = subprocess.run([bmpreport, "--format", "json", "-j", "1", "-0", "--files-from", "-"],
                          input=listed, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return done.stdout


class _HeldOut:
    """A file whose first write waits until it is let go, so that the cluster runs on, holding
    partitions that are not written yet."""

    def __init__(self):
        self.chunks = []
        self.written = threading.Event()
        self.go = threading.Event()

    def write(self, data):
        if not self.written.is_set():
            self.written.set()
            self.go.wait(WAIT)
        self.chunks.append(bytes(data))


def test_a_killed_worker_loses_no_record_and_doubles_none(cluster, bmpreport, corpus, generated):
    import quorlinbmpstats.dask as qdask

    paths = corpus + generated
    expected = _tool_lines_of_list(bmpreport, paths)
    out = _HeldOut()
    counted = []
    writer = threading.Thread(target=lambda: counted.append(
        qdask.write_jsonl(paths, out, client=cluster.client, partition_size=100)))
    writer.start()
    try:
        assert out.written.wait(WAIT), "no partition came back"
        # The worker that holds the most partitions not written yet, killed as a host dies.
        held = cluster.client.has_what()
        victim = max(held, key=lambda address: len(held[address]))
        assert held[victim], "no worker holds anything: the kill would lose nothing"
        name = cluster.client.scheduler_info()["workers"][victim]["name"]
        os.killpg(cluster.processes[name].pid, signal.SIGKILL)
        cluster.processes[name].wait(WAIT)
    finally:
        out.go.set()
        writer.join(2 * WAIT)
    assert not writer.is_alive(), "the run did not end"
    assert len(cluster.client.scheduler_info()["workers"]) == 2
    assert counted == [len(paths)]
    assert b"".join(out.chunks) == expected


def test_a_folder_gives_the_tools_records_of_its_walk(cluster, bmpreport, corpus):
    import quorlinbmpstats.dask as qdask

    folder = os.path.dirname(os.path.dirname(corpus[0]))
    bag = qdask.analyze(folder, client=cluster.client, partition_size=7)
    assert bag.npartitions > 3
    records = cluster.client.compute(bag).result(WAIT)
    lines = tool(bmpreport, "--format", "json", "-j", "1", "-r", folder).splitlines()
    assert records == [json.loads(line) for line in lines]
    out = io.BytesIO()
    assert qdask.write_jsonl(folder, out, client=cluster.client, partition_size=7) == len(lines)
    assert out.getvalue().splitlines() == lines


def test_without_a_cluster_the_lines_are_written_here(bmpreport, corpus):
    qdask = require("quorlinbmpstats.dask", "python3-dask")
    out = io.BytesIO()
    assert qdask.write_jsonl(corpus, out) == len(corpus)
    assert out.getvalue() == _tool_lines_of_list(bmpreport, corpus)
