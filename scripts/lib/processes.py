"""Child processes that never outlive the script that waits for them.

subprocess kills nothing when Popen.communicate or Popen.wait times out, nor when the script fails
or is interrupted while a child runs: the child goes on, and a bmpreport -j 2 over thousands of
bitmaps spins for minutes after its test is over. So every child runs in a process group of its own,
which holds whatever an emulator (wine, qemu) starts for it too, and started() kills that group and
reaps the child whenever its block ends with the child still running, however the block ends.
run() is subprocess.run, and on a timeout raises subprocess.TimeoutExpired with all that the child
wrote before it was killed.
"""
import contextlib
import os
import signal
import subprocess
import sys

GROUPS = hasattr(os, "killpg")


def kill(process):
    """Kills the child and the rest of its process group."""
    try:
        if GROUPS:
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
    except ProcessLookupError:  # the whole group has ended already
        pass


def stop(process):
    """Kills the child (and its group) if it still runs, closes its pipes and reaps it."""
    if process.poll() is None:
        kill(process)
    for stream in (process.stdin, process.stdout, process.stderr):
        if stream:
            try:
                stream.close()
            except OSError:  # what was left to flush into the pipe of a killed child
                pass
    process.wait()


@contextlib.contextmanager
def started(args, dump=None, **popen):
    """Popen(args, ...) for a with block, at whose end the child is stopped unless it has ended.
    When a timeout ends the block, dump(process), where given, is written to standard error first:
    what the child was doing."""
    # A session of its own is a process group of its own, made without running Python in the
    # child, which a preexec_fn would and which may deadlock there when the caller has threads.
    process = subprocess.Popen(args, start_new_session=GROUPS, **popen)
    try:
        yield process
    except subprocess.TimeoutExpired:
        if dump and process.poll() is None:
            sys.stderr.write(dump(process))
        raise
    finally:
        stop(process)


class Stalled(subprocess.TimeoutExpired):
    """A timeout, told with what the child was doing when it came (dump)."""

    def __init__(self, cmd, timeout, output, stderr, dump):
        super().__init__(cmd, timeout, output, stderr)
        self.dump = dump

    def __str__(self):
        return super().__str__() + "\n" + self.dump


def communicate(process, input=None, timeout=None, dump=None):
    """process.communicate(), but a timeout kills the child before it is raised, and the
    TimeoutExpired holds all the output of the child up to its end. dump(process), where given,
    says what the child was doing before it is killed; the exception is then a Stalled."""
    try:
        return process.communicate(input, timeout=timeout)
    except subprocess.TimeoutExpired:
        told = dump(process) if dump else None
        kill(process)
        out, err = process.communicate()
        if told is None:
            raise subprocess.TimeoutExpired(process.args, timeout, out, err) from None
        raise Stalled(process.args, timeout, out, err, told) from None


def run(args, input=None, capture_output=False, timeout=None, dump=None, **popen):
    """subprocess.run(args, ...), whose child never outlives the call; dump as for communicate()."""
    if input is not None:
        popen["stdin"] = subprocess.PIPE
    if capture_output:
        popen["stdout"] = popen["stderr"] = subprocess.PIPE
    with started(args, **popen) as process:
        out, err = communicate(process, input, timeout, dump)
        return subprocess.CompletedProcess(process.args, process.wait(), out, err)
