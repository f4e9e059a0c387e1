"""What a program that stopped making progress was doing, to tell with its timeout.

Only wine gives such a dump here: winedbg's backtrace of every thread of every program in the
prefix ("bt all"), the stalled program's among them. `winedbg --auto PID`, which wine runs when a
program crashes, shows only the thread it breaks in with when there is no crash to report.
"""
import os
import subprocess

import processes

WINE_LOADERS = ("wine", "wine64")


def dumper(emulator):
    """For programs run as EMULATOR + [PROGRAM, ...]: a function of the stalled process that
    returns the dump as text, for processes.run's dump; None where the emulator gives none."""
    loaders = [i for i, word in enumerate(emulator) if os.path.basename(word) in WINE_LOADERS]
    if not loaders:
        return None
    # The emulator's words up to the loader hold the prefix and the settings of the program's own.
    winedbg = list(emulator[:loaders[-1] + 1]) + ["winedbg", "--command", "bt all"]

    def dump(process):
        try:
            done = processes.run(winedbg, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            told = (done.stdout + done.stderr).decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            told = "(winedbg gave no answer in 120 s)\n"
        return "What every program of the wine prefix was doing (winedbg, bt all):\n" + told
    return dump
