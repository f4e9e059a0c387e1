#!/usr/bin/env python3
"""The Python package's cost against bmpreport's, on many small bitmaps.

    PYTHONPATH=build/python/stage /usr/bin/python3 bench/PythonBench.py \
        --bmpreport build/tools/bmpreport/bmpreport --work build/bench-python [--dask] [--smoke]

Each round times, one after the other, the same necessary work over the same folder of COUNT
bitmaps (20,000 unless given): `bmpreport --format json -j 1 -r FOLDER` into /dev/null (the floor,
a whole process), and in this process quorlinbmpstats.analyze_many over quorlinbmpstats.walk of
the folder, with 1, 2, 4 and one job per processor, every record made a dict. The ratios are of
each round's times to that round's floor, so that a burst of load on the shared machine hits both;
the table gives their medians. Then:
  - analyze() on 2 and 4 Python threads at once, against one thread, over the same files and over
    400 bitmaps of 256 x 256 pixels: the GIL is released while the library works, so its part runs
    side by side; the record's objects are made with the GIL held, which for small files is a
    third of the work;
  - with --dask, quorlinbmpstats.dask.write_jsonl over a cluster of three worker processes of one
    thread each (LocalCluster, TCP on the loopback), per file, against bmpreport -j 1 and -j 3.
The bitmaps are written into WORK (kept for the next run) and read from the page cache."""
import argparse
import os
import random
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts", "lib"))
from bmpwrite import bitmap, row_size  # noqa: E402

import quorlinbmpstats  # noqa: E402


def make_folder(work, count, smallest=1, largest=32):
    """COUNT bitmaps of the common depths, SMALLEST to LARGEST pixels a side, 1000 to a folder,
    made once."""
    folder = os.path.join(work, "bitmaps-%d-%d-%d" % (count, smallest, largest))
    done = os.path.join(folder, ".complete")
    if os.path.exists(done):
        return folder
    rng = random.Random(27)
    for index in range(count):
        part = os.path.join(folder, "%03d" % (index // 1000))
        os.makedirs(part, exist_ok=True)
        width, height = rng.randrange(smallest, largest + 1), rng.randrange(smallest, largest + 1)
        bits = rng.choice((1, 4, 8, 24, 32))
        palette = rng.randbytes(4 << bits) if bits <= 8 else b""
        with open(os.path.join(part, "b%05d.bmp" % index), "wb") as f:
            f.write(bitmap(width, height, bits, palette, rng.randbytes(row_size(width, bits) * height)))
    open(done, "w").close()
    return folder


def time_tool(bmpreport, folder, jobs):
    started = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        subprocess.run([bmpreport, "--format", "json", "-j", str(jobs), "-r", folder], stdout=sink,
                       check=False)
    return time.perf_counter() - started


def time_many(folder, jobs):
    started = time.perf_counter()
    count = 0
    for _ in quorlinbmpstats.analyze_many(quorlinbmpstats.walk(folder), jobs=jobs):
        count += 1
    return time.perf_counter() - started


def time_threads(paths, threads):
    shares = [paths[index::threads] for index in range(threads)]

    def run(share):
        for path in share:
            quorlinbmpstats.analyze(path)

    workers = [threading.Thread(target=run, args=(share,)) for share in shares]
    started = time.perf_counter()
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()
    return time.perf_counter() - started


def median_ratios(rounds, floor, cases):
    """{case: (median seconds, median ratio to the floor)}, each case timed right after the floor
    in every round."""
    times = {name: [] for name in cases}
    floors = []
    ratios = {name: [] for name in cases}
    for _ in range(rounds):
        base = floor()
        floors.append(base)
        for name, case in cases.items():
            seconds = case()
            times[name].append(seconds)
            ratios[name].append(seconds / base)
    result = {name: (statistics.median(times[name]), statistics.median(ratios[name]))
              for name in cases}
    return statistics.median(floors), result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bmpreport", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--count", type=int, default=20000)
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--dask", action="store_true")
    parser.add_argument("--smoke", action="store_true", help="a few files, one round")
    arguments = parser.parse_args()
    if arguments.smoke:
        arguments.count, arguments.rounds = 200, 1
    folder = make_folder(arguments.work, arguments.count)
    paths = list(quorlinbmpstats.walk(folder))
    count = len(paths)
    processors = os.cpu_count() or 1
    tool = lambda: time_tool(arguments.bmpreport, folder, 1)  # noqa: E731
    tool(); time_many(folder, 1)  # the page cache and the code, warm

    jobs = sorted({1, 2, 4, processors})
    floor, many = median_ratios(arguments.rounds, tool,
                                {j: (lambda j=j: time_many(folder, j)) for j in jobs})
    print("%d bitmaps of 1 to 32 x 32 pixels, %d rounds, median of each round's ratio; %d processors"
          % (count, arguments.rounds, processors))
    print()
    print("| what | time | per file | ratio to the floor |")
    print("|---|---:|---:|---:|")
    print("| floor: `bmpreport --format json -j 1 -r` | %.3f s | %.1f µs | 1 |"
          % (floor, floor / count * 1e6))
    for j in jobs:
        seconds, ratio = many[j]
        print("| `analyze_many(walk(folder), jobs=%d)` | %.3f s | %.1f µs | %.2f |"
              % (j, seconds, seconds / count * 1e6, ratio))

    large = list(quorlinbmpstats.walk(make_folder(arguments.work, 400 if not arguments.smoke else 8,
                                                  256, 256)))
    for label, files in (("the same files", paths), ("%d of 256 x 256" % len(large), large)):
        single = lambda: time_threads(files, 1)  # noqa: E731
        one, threaded = median_ratios(arguments.rounds, single,
                                      {t: (lambda t=t: time_threads(files, t)) for t in (2, 4)})
        print("| `analyze()` on 1 Python thread, %s | %.3f s | %.1f µs | |"
              % (label, one, one / len(files) * 1e6))
        for t in (2, 4):
            seconds, ratio = threaded[t]
            print("| `analyze()` on %d Python threads, to 1 thread | %.3f s | %.1f µs | %.2f |"
                  % (t, seconds, seconds / len(files) * 1e6, ratio))

    if arguments.dask:
        bench_dask(arguments, folder, paths)


def bench_dask(arguments, folder, paths):
    import distributed

    import quorlinbmpstats.dask as qdask

    count = len(paths)
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True,
                                  host="127.0.0.1", dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        client.wait_for_workers(3)

        def run():
            started = time.perf_counter()
            with open(os.devnull, "wb") as sink:
                qdask.write_jsonl(paths, sink, client=client, partition_size=1000)
            return time.perf_counter() - started

        run()
        floor, result = median_ratios(arguments.rounds, lambda: time_tool(arguments.bmpreport, folder, 1),
                                      {"dask": run,
                                       "tool3": lambda: time_tool(arguments.bmpreport, folder, 3)})
    seconds, ratio = result["dask"]
    tool3, ratio3 = result["tool3"]
    print("| `dask.write_jsonl`, 3 workers of 1 thread, partitions of 1000 | %.3f s | %.1f µs | %.2f |"
          % (seconds, seconds / count * 1e6, ratio))
    print("| `bmpreport --format json -j 3 -r` | %.3f s | %.1f µs | %.2f |"
          % (tool3, tool3 / count * 1e6, ratio3))


if __name__ == "__main__":
    main()
