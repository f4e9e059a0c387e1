#!/usr/bin/env python3
"""The test of stall_dump.py under wine: a program that waits for ever is told with its backtrace.

Usage: stall_dump_test.py BMPREPORT EMULATOR...   (a Windows build's bmpreport and its wine command)
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import processes  # noqa: E402
import stall_dump  # noqa: E402

BMPREPORT = sys.argv[1]
EMULATOR = sys.argv[2:]


class StallDump(unittest.TestCase):
    def test_a_program_waiting_for_its_list_is_told_with_where_it_waits(self):
        # Its list comes from a pipe whose writer stays open and never writes.
        reader, writer = os.pipe()
        self.addCleanup(os.close, writer)
        with self.assertRaises(processes.Stalled) as stalled:
            try:
                processes.run(EMULATOR + [BMPREPORT, "--files-from", "-"], stdin=reader,
                              capture_output=True, timeout=10, dump=stall_dump.dumper(EMULATOR))
            finally:
                os.close(reader)
        # Its thread's backtrace, which waits in a read of standard input (ReadFile on 64-bit
        # Windows, the C library's _read on 32-bit).
        own = stalled.exception.dump.split("bmpreport.exe):\n", 1)
        self.assertEqual(len(own), 2, stalled.exception.dump)
        backtrace = own[1].split("\n\n", 1)[0]
        self.assertRegex(backtrace, r"\b(ReadFile|_read)\+", backtrace)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
