#!/usr/bin/env python3
"""The tests of processes.py: however a wait ends, no child and nothing it started is left running."""
import contextlib
import io
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402

# A child that starts a grandchild in its own group, prints both process ids and a line of output,
# then waits for ever, as a hung bmpreport under its emulator would.
HANGS = [sys.executable, "-c", """
import subprocess, sys, time
grandchild = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(600)"])
print(grandchild.pid, flush=True)
sys.stderr.write("begun\\n"); sys.stderr.flush()
time.sleep(600)
"""]


def running(pid):
    """True while the process exists and is no zombie waiting for its parent."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def ended_soon(pid):
    deadline = time.monotonic() + 10
    while running(pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    return not running(pid)


def first_line(process):
    return int(process.stdout.readline())


@unittest.skipUnless(processes.GROUPS and os.path.isdir("/proc/self"), "needs process groups and /proc")
class Processes(unittest.TestCase):
    def test_a_run_that_times_out_is_killed_with_what_it_started_and_its_output_kept(self):
        with self.assertRaises(subprocess.TimeoutExpired) as stopped:
            processes.run(HANGS, capture_output=True, timeout=5)
        grandchild = int(stopped.exception.stdout)
        self.assertEqual(stopped.exception.stderr, b"begun\n")
        self.assertTrue(ended_soon(grandchild))

    def test_a_block_left_by_a_failure_or_a_timed_out_wait_stops_its_child(self):
        def fail_in_block():
            with processes.started(HANGS, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as p:
                pids.append(p.pid)
                pids.append(first_line(p))
                raise AssertionError("a failed check while the child runs")

        def time_out_in_wait():
            with processes.started(HANGS, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL) as p:
                pids.append(p.pid)
                pids.append(first_line(p))
                p.wait(timeout=0.2)

        def time_out_in_communicate():
            with processes.started(HANGS, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as p:
                pids.append(p.pid)
                pids.append(first_line(p))
                processes.communicate(p, timeout=0.2)

        for way, raised in ((fail_in_block, AssertionError), (time_out_in_wait, subprocess.TimeoutExpired),
                            (time_out_in_communicate, subprocess.TimeoutExpired)):
            with self.subTest(way.__name__):
                pids = []
                with self.assertRaises(raised):
                    way()
                for pid in pids:
                    self.assertTrue(ended_soon(pid), pid)

    def test_a_stall_is_told_with_what_the_child_was_doing_before_it_was_killed(self):
        seen = []

        def dump(process):
            seen.append(running(process.pid))
            return "waiting for ever\n"
        with self.assertRaises(processes.Stalled) as stalled:
            processes.run(HANGS, capture_output=True, timeout=5, dump=dump)
        self.assertEqual(seen, [True])
        self.assertTrue(str(stalled.exception).endswith("\nwaiting for ever\n"), stalled.exception)
        self.assertTrue(ended_soon(int(stalled.exception.stdout)))

    def test_a_block_that_a_timeout_ends_tells_what_the_child_was_doing(self):
        told = io.StringIO()
        with self.assertRaises(subprocess.TimeoutExpired), contextlib.redirect_stderr(told):
            with processes.started(HANGS, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                   dump=lambda p: "child %d waits\n" % p.pid) as process:
                grandchild = first_line(process)
                process.wait(timeout=0.2)
        self.assertEqual(told.getvalue(), "child %d waits\n" % process.pid)
        self.assertTrue(ended_soon(grandchild))

    def test_a_run_that_ends_gives_what_subprocess_run_gives(self):
        echo = [sys.executable, "-c", "import sys; d = sys.stdin.read(); print(d.upper()); sys.exit(3)"]
        done = processes.run(echo, input=b"abc", capture_output=True, timeout=60)
        self.assertEqual((done.returncode, done.stdout.strip(), done.stderr), (3, b"ABC", b""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
