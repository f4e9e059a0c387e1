"""The bmpreport that a scenario script of the command runs, taken from the script's arguments:
SCRIPT BMPREPORT WORK_DIR [EMULATOR...], where EMULATOR (qemu, wine or node for a cross build)
goes before BMPREPORT on every run."""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "lib"))
from bmpwrite import bitmap  # noqa: E402,F401  the project's one bitmap writer for scripts
import processes  # noqa: E402  children that never outlive their test
import stall_dump  # noqa: E402

if len(sys.argv) < 3:
    sys.exit(sys.modules["__main__"].__doc__)
BMPREPORT = os.path.abspath(sys.argv[1])
WORK_DIR = os.path.abspath(sys.argv[2])
EMULATOR = [arg for arg in sys.argv[3:] if arg]
ON_WINDOWS = BMPREPORT.lower().endswith(".exe")  # the program under test, not the script
# A wasm32 build under node: no FIFOs, devices, descriptors or signals of its own, blocking FIFO
# reads, file names as UTF-8 strings.
UNDER_NODE = BMPREPORT.endswith(".js")
# A Linux build for another processor under qemu-user, which keeps the host's first real-time
# signal for itself: sent to the program, it ends qemu before the program sees it.
UNDER_QEMU = any(os.path.basename(word).startswith("qemu-") for word in EMULATOR)
SEP = "\\" if ON_WINDOWS else "/"  # between the parts of a path bmpreport builds
# What a run that times out was doing, told before it is killed (under wine).
DUMP = stall_dump.dumper(EMULATOR)


def without_emulator_notes(err):
    """Standard error as the program wrote it: qemu-user adds a line of its own when a signal
    whose default is a core dump ends the program ("qemu: uncaught target signal 3 (Quit) - core
    dumped")."""
    return re.sub(rb"(?m)^qemu: uncaught target signal \d+ \([^)\n]*\) - [^\n]*\n", b"", err)


def fold(data):
    """Windows text mode writes CR LF; the lines compare with LF."""
    return data.replace(b"\r\n", b"\n") if ON_WINDOWS else data


def run(args, cwd=None, stdin=None, timeout=60, preexec=None):
    """Runs bmpreport with the arguments (str or bytes); returns (status, stdout, stderr), folded."""
    done = processes.run(EMULATOR + [BMPREPORT] + list(args), input=stdin, capture_output=True,
                         cwd=cwd, timeout=timeout, preexec_fn=preexec, dump=DUMP)
    return done.returncode, fold(done.stdout), fold(done.stderr)


def started(args, **popen):
    """bmpreport with the arguments, started for a with block: however the block ends, the run
    (its emulator included) is stopped by then."""
    return processes.started(EMULATOR + [BMPREPORT] + list(args), dump=DUMP, **popen)


def fresh_folder(test):
    """A new folder below WORK_DIR, named after the test."""
    os.makedirs(WORK_DIR, exist_ok=True)
    return tempfile.mkdtemp(dir=WORK_DIR, prefix=test.id().rsplit(".", 1)[-1] + "-")
