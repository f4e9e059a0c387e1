"""Exchanges pairs of names in a tight loop, as an attacker who can write in a folder would, with
renameat2(RENAME_EXCHANGE): each exchange is one step, so at any moment each name holds one of
the two things. The loop runs in a process of its own, which ends when the `with` block does, and
ends itself after a minute in any case, so that nothing outlives a test that was stopped."""
import ctypes
import os
import subprocess
import sys

_LOOP = r"""
import ctypes, os, sys, time
libc = ctypes.CDLL(None, use_errno=True)
exchange = libc.renameat2
exchange.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
pairs = [(os.fsencode(a), os.fsencode(b)) for a, b in zip(sys.argv[1::2], sys.argv[2::2])]
end = time.monotonic() + 60
swaps = 0
sys.stdout.write("ready\n")
sys.stdout.flush()
while time.monotonic() < end:
    for _ in range(200):
        for a, b in pairs:
            if exchange(-100, a, -100, b, 2) == 0:
                swaps += 1
"""


def can_exchange(folder):
    """True when the system and the file system of folder exchange two names."""
    libc = ctypes.CDLL(None, use_errno=True)
    if not hasattr(libc, "renameat2"):
        return False
    a, b = os.path.join(folder, ".exchange-a"), os.path.join(folder, ".exchange-b")
    for name in (a, b):
        open(name, "wb").close()
    try:
        return libc.renameat2(-100, os.fsencode(a), -100, os.fsencode(b), 2) == 0
    finally:
        os.unlink(a)
        os.unlink(b)


class Swapper:
    """with Swapper([(a, b), ...]): the names of each pair exchanged until the block ends."""

    def __init__(self, pairs):
        self.args = [os.fspath(name) for pair in pairs for name in pair]

    def __enter__(self):
        self.process = subprocess.Popen([sys.executable, "-c", _LOOP] + self.args,
                                        stdout=subprocess.PIPE)
        self.process.stdout.readline()  # the loop has started
        return self

    def __exit__(self, *exception):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        return False
