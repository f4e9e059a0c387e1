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

GROUPS = hasattr(os, "killpg")


def _in_own_group(preexec=None):
    def start():
        os.setpgid(0, 0)
        if preexec:
            preexec()
    return start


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
def started(args, preexec_fn=None, **popen):
    """Popen(args, ...) for a with block, at whose end the child is stopped unless it has ended."""
    if GROUPS:
        preexec_fn = _in_own_group(preexec_fn)
    process = subprocess.Popen(args, preexec_fn=preexec_fn, **popen)
    try:
        yield process
    finally:
        stop(process)


def communicate(process, input=None, timeout=None):
    """process.communicate(), but a timeout kills the child before it is raised, and the
    TimeoutExpired holds all the output of the child up to its end."""
    try:
        return process.communicate(input, timeout=timeout)
    except subprocess.TimeoutExpired:
        kill(process)
        out, err = process.communicate()
        raise subprocess.TimeoutExpired(process.args, timeout, out, err) from None


def run(args, input=None, capture_output=False, timeout=None, **popen):
    """subprocess.run(args, ...), whose child never outlives the call."""
    if input is not None:
        popen["stdin"] = subprocess.PIPE
    if capture_output:
        popen["stdout"] = popen["stderr"] = subprocess.PIPE
    with started(args, **popen) as process:
        out, err = communicate(process, input, timeout)
        return subprocess.CompletedProcess(process.args, process.wait(), out, err)
