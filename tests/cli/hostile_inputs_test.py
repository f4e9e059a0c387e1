#!/usr/bin/env python3
"""bmpreport on inputs that someone else prepared: links in walked folders, FIFOs in place of
files, path lists that are not lists, closed standard descriptors, names made to forge lines.

Usage: hostile_inputs_test.py BMPREPORT WORK_DIR [EMULATOR...]

Every setup is built here in a fresh folder. Each case asserts the exit status and both streams,
and that the run ends: anything that could wait forever runs under a timeout.
"""
import os
import resource
import subprocess
import sys
import unittest

from command_under_test import (BMPREPORT, EMULATOR, ON_WINDOWS, UNDER_NODE, WORK_DIR, bitmap, fold,
                                fresh_folder, processes, run)

POSIX_ONLY = unittest.skipIf(ON_WINDOWS or UNDER_NODE or os.name != "posix",
                             "needs POSIX files and descriptors")

GOOD = bitmap(4, 2, 24, pixels=bytes(range(24)))
SHORT = b"BM short"  # fewer than the 14 bytes of a file header
NUL_MESSAGE = b"contains a NUL byte: is the list NUL-separated? use -0\n"


class Folder:
    def __init__(self, test):
        self.path = fresh_folder(test)

    def write(self, name, data):
        path = os.path.join(os.fsencode(self.path), os.fsencode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def read(self, name):
        with open(os.path.join(self.path, name), "rb") as f:
            return f.read()

    def join(self, name):
        return os.path.join(self.path, name)

    def run(self, *args, **kwargs):
        return run(args, self.path, **kwargs)


@POSIX_ONLY
class WalkedLinks(unittest.TestCase):
    def test_links_in_a_walked_folder_are_left_out_unless_L(self):
        folder = Folder(self)
        folder.write("up/real.bmp", GOOD)
        folder.write("elsewhere/secret.bmp", GOOD)
        folder.write("elsewhere/not-a-bitmap.bmp", b"root:x:0:0::/root:/bin/sh\n")
        os.symlink("../elsewhere/secret.bmp", folder.join("up/file-link.bmp"))
        os.symlink("../elsewhere/not-a-bitmap.bmp", folder.join("up/passwd.bmp"))
        os.symlink("../elsewhere", folder.join("up/folder-link"))
        cases = [
            (["-r"], (0, b"up/real.bmp: ok\n", b"")),
            (["-r", "-L"], (1, b"up/file-link.bmp: ok\n"
                               b"up/folder-link/not-a-bitmap.bmp: ",
                            None)),
        ]
        for options, (status, out, err) in cases:
            with self.subTest(options=options):
                got = folder.run("--check", *options, "up")
                self.assertEqual(got[0], status)
                self.assertTrue(got[1].startswith(out), got[1])
                if err is not None:
                    self.assertEqual(got[2], err)
        # With -L each file is reported once, under the first path that reaches it: secret.bmp
        # as file-link.bmp, not again below folder-link/; not-a-bitmap.bmp not again as passwd.bmp.
        lines = folder.run("--check", "-r", "-L", "up")[1].splitlines()
        self.assertEqual([line.split(b": ")[0] for line in lines],
                         [b"up/file-link.bmp", b"up/folder-link/not-a-bitmap.bmp", b"up/real.bmp"])

    def test_a_link_named_on_the_command_line_or_in_a_list_is_followed(self):
        folder = Folder(self)
        folder.write("elsewhere/secret.bmp", GOOD)
        os.symlink("elsewhere/secret.bmp", folder.join("named.bmp"))
        folder.write("list", b"named.bmp\n")
        self.assertEqual(folder.run("--check", "named.bmp"), (0, b"named.bmp: ok\n", b""))
        self.assertEqual(folder.run("--check", "--files-from", "list"), (0, b"named.bmp: ok\n", b""))

    def test_a_walk_that_finds_no_bitmap_is_told(self):
        folder = Folder(self)
        folder.write("empty/notes.txt", b"no bitmaps here\n")
        os.symlink("../elsewhere.bmp", folder.join("empty/dangling.bmp"))
        self.assertEqual(folder.run("-r", "empty"),
                         (1, b"", b"bmpreport: empty: no bitmap found (*.bmp, *.dib, *.rle)\n"))


@POSIX_ONLY
class NoRegularFile(unittest.TestCase):
    def test_a_fifo_in_place_of_a_listed_file_is_refused_not_waited_for(self):
        folder = Folder(self)
        folder.write("a.bmp", GOOD)
        os.mkfifo(folder.join("x.bmp"))
        folder.write("list", b"x.bmp\na.bmp\n")
        # A writer that holds the FIFO open but never writes: a blocking read would wait forever.
        held = os.open(folder.join("x.bmp"), os.O_RDWR | os.O_NONBLOCK)
        self.addCleanup(os.close, held)
        for form in ([], ["-j", "1"]):
            with self.subTest(form=form):
                status, out, err = folder.run("--check", "--files-from", "list", *form, timeout=20)
                self.assertEqual(status, 1)
                lines = out.splitlines()
                self.assertEqual(len(lines), 2)
                self.assertTrue(lines[0].startswith(b"x.bmp: "), lines)
                self.assertNotEqual(lines[0], b"x.bmp: ok")
                self.assertEqual(lines[1], b"a.bmp: ok")
        self.assertEqual(folder.run("-q", "-o", "out", "--files-from", "list", timeout=20)[0], 1)
        self.assertEqual(folder.run("--files-from", "list", timeout=20)[2],
                         b"bmpreport: x.bmp: not a regular file\n"
                         b"bmpreport: 1 of 2 bitmaps failed\n")

    def test_a_device_is_no_bitmap_file(self):
        folder = Folder(self)
        status, out, err = folder.run("/dev/null", timeout=20)
        self.assertEqual((status, err), (1, b"bmpreport: /dev/null: not a regular file\n"))


class PathLists(unittest.TestCase):
    def setUp(self):
        self.folder = Folder(self)
        self.folder.write("a.bmp", GOOD)
        self.folder.write("b.bmp", GOOD)

    def test_records_that_are_no_paths_are_told_and_the_rest_read(self):
        long_line = b"x" * 200000
        cases = [
            # A NUL-separated list read as lines: one record, no path in it.
            ("nul without -0", b"a.bmp\0b.bmp\0", [], [b"list:1: " + NUL_MESSAGE], 1),
            ("a NUL inside a line", b"a.bmp\nx\0y\nb.bmp\n", [b"a.bmp", b"b.bmp"],
             [b"list:2: " + NUL_MESSAGE], 1),
            ("lines written on Windows", b"a.bmp\r\nb.bmp\r\n", [b"a.bmp", b"b.bmp"], [], 0),
            ("empty lines and no last newline", b"\n\na.bmp\n\n\nb.bmp", [b"a.bmp", b"b.bmp"], [], 0),
            ("a line longer than any path", long_line + b"\na.bmp\n" + long_line, [b"a.bmp"],
             [b"list:1: longer than the longest path (", b"list:3: longer than the longest path ("],
             1),
        ]
        for name, content, reported, told, status in cases:
            with self.subTest(name):
                self.folder.write("list", content)
                got = self.folder.run("--check", "--files-from", "list")
                self.assertEqual(got[0], status)
                self.assertEqual(got[1], b"".join(path + b": ok\n" for path in reported))
                err = got[2].splitlines(keepends=True)
                if told and len(err) > len(told):
                    self.assertRegex(err[-1], b"^bmpreport: [0-9]+ bitmaps?: [0-9]+ ok, .*; ")
                    err = err[:-1]
                self.assertEqual(len(err), len(told), got[2])
                for line, start in zip(err, told):
                    self.assertTrue(line.startswith(b"bmpreport: " + start), line)

    @POSIX_ONLY
    def test_nul_separated_lists_keep_every_byte_but_nul(self):
        self.folder.write("a\r.bmp", GOOD)
        self.folder.write("list", b"a.bmp\0a\r.bmp\0\0b.bmp")
        self.assertEqual(self.folder.run("--check", "-0", "--files-from", "list"),
                         (0, b"a.bmp: ok\na\\r.bmp: ok\nb.bmp: ok\n", b""))

    def test_several_lists_are_read_in_order(self):
        self.folder.write("one", b"b.bmp\n")
        self.folder.write("two", b"a.bmp\0")
        self.assertEqual(self.folder.run("--check", "--files-from", "one", "--files-from", "two"),
                         (1, b"b.bmp: ok\n", b"bmpreport: two:1: " + NUL_MESSAGE +
                          b"bmpreport: 1 bitmap: 1 ok, 0 warnings, 0 errors, 0 failed; 1 other problem\n"))
        self.assertEqual(self.folder.run("--check", "a.bmp", "--files-from", "one",
                                         "--files-from", "one"),
                         (0, b"a.bmp: ok\nb.bmp: ok\nb.bmp: ok\n", b""))

    def test_a_folder_as_a_list_says_so(self):
        os.makedirs(self.folder.join("lists"))
        status, out, err = self.folder.run("--files-from", "lists")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"bmpreport: lists: Is a directory\n")

    @POSIX_ONLY
    def test_an_endless_list_is_never_silent(self):
        # As lines: one record that never ends, told at its first NUL byte.
        try:
            got = self.folder.run("--check", "--files-from", "/dev/zero", timeout=3)
            err = got[2]
        except subprocess.TimeoutExpired as stopped:
            err = stopped.stderr or b""
        self.assertTrue(err.startswith(b"bmpreport: /dev/zero:1: " + NUL_MESSAGE), err)
        # NUL-separated: nothing but empty records, so the reading stops.
        status, out, err = self.folder.run("--check", "-0", "--files-from", "/dev/zero", timeout=60)
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"bmpreport: /dev/zero:65536: 65536 empty records in a row: "
                              b"no path list, not read on\n")

    @POSIX_ONLY
    def test_a_huge_line_is_never_held_whole(self):
        # Written in pieces, so that this process, whose memory a child counts until it runs the
        # command, holds none of it.
        with open(self.folder.join("huge"), "wb") as out:
            piece = b"y" * (1 << 20)
            for _ in range(64):
                out.write(piece)
            out.write(b"\na.bmp\n")
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        status, out, err = self.folder.run("--check", "--files-from", "huge")
        self.assertEqual((status, out), (1, b"a.bmp: ok\n"))
        self.assertTrue(err.startswith(b"bmpreport: huge:1: longer than the longest path ("), err)
        # Kilobytes on Linux: a copy of the line would take 64 MB.
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        if peak > before:
            self.assertLess(peak, 32 << 10)


@POSIX_ONLY
class ClosedDescriptors(unittest.TestCase):
    def test_a_closed_standard_descriptor_receives_nothing(self):
        folder = Folder(self)
        folder.write("a.bmp", GOOD)
        folder.write("list", b"a.bmp\n")
        expected_report = run(["a.bmp"], folder.path)[1]
        error_line = b"Error: Cannot open file 'missing.bmp'\n"

        def closing(fd):
            return lambda: os.close(fd)
        # Standard error closed: the message of the missing bitmap must not land in a report.
        status, out, _ = folder.run("-o", "out", "missing.bmp", "a.bmp", preexec=closing(2))
        self.assertEqual(status, 1)
        self.assertEqual(folder.read("out/a.bmp.txt"), expected_report)
        self.assertEqual(folder.read("out/missing.bmp.txt"), error_line)
        # Standard output closed: the reports go nowhere, and writing them is no failure.
        status, _, err = folder.run("a.bmp", preexec=closing(1))
        self.assertEqual((status, err), (0, b""))
        # Standard input closed: '--files-from -' reads nothing, never a bitmap opened in its place.
        status, out, err = folder.run("--check", "a.bmp", "--files-from", "-", preexec=closing(0))
        self.assertEqual((status, out, err), (0, b"a.bmp: ok\n", b""))


@POSIX_ONLY
class ShownNames(unittest.TestCase):
    def test_a_name_never_forges_a_line_or_reaches_the_terminal_raw(self):
        folder = Folder(self)
        folder.write("d/a.bmp\nd/b.bmp", SHORT)
        folder.write("d/\x1b[31mred.bmp", SHORT)
        status, out, err = folder.run("--check", "-r", "d")
        self.assertEqual(status, 1)
        lines = out.splitlines()
        self.assertEqual(len(lines), 2, out)
        self.assertTrue(lines[0].startswith(b"d/\\x1b[31mred.bmp: "), lines)
        self.assertTrue(lines[1].startswith(b"d/a.bmp\\nd/b.bmp: "), lines)
        self.assertNotIn(b": ok", out)
        status, out, err = folder.run("-r", "d")
        self.assertEqual(err, b"bmpreport: d/\\x1b[31mred.bmp: Cannot read BMP file header\n"
                              b"bmpreport: d/a.bmp\\nd/b.bmp: Cannot read BMP file header\n"
                              b"bmpreport: 2 of 2 bitmaps failed\n")
        # The report itself keeps the name as it is.
        self.assertEqual(out, b"Error: Cannot read BMP file header\n" * 2)
        status, out, err = folder.run("--format", "json", "-r", "d")
        self.assertIn(b'"path":"d/a.bmp\\u000ad/b.bmp"', out)

    def test_a_name_cannot_pass_for_another_in_a_check_line(self):
        folder = Folder(self)
        folder.write("d/evil.bmp", SHORT)
        folder.write("d/evil.bmp: z.bmp", GOOD)
        folder.write("d/\u202egnp.bmp", GOOD)  # shown reversed, as if it ended in .png
        status, out, err = folder.run("--check", "-r", "d")
        self.assertEqual((status, out, err),
                         (1, b"d/evil.bmp: failed: Cannot read BMP file header\n"
                             b"d/evil.bmp:\\x20z.bmp: ok\n"
                             b"d/\\xe2\\x80\\xaegnp.bmp: ok\n",
                          b"bmpreport: 3 bitmaps: 2 ok, 0 warnings, 0 errors, 1 failed\n"))
        # Read as a check line is read, each name ending at its line's first ": ", the broken one
        # never passes.
        passed = [line.split(b": ", 1)[0] for line in out.splitlines() if line.endswith(b": ok")]
        self.assertNotIn(b"d/evil.bmp", passed)
        # With -Z each name is as stored, and ends at its NUL byte.
        status, out, err = folder.run("--check", "-Z", "-r", "d")
        self.assertEqual((status, out), (1, b"d/evil.bmp\0failed: Cannot read BMP file header\n"
                                            b"d/evil.bmp: z.bmp\0ok\n"
                                            b"d/\xe2\x80\xaegnp.bmp\0ok\n"))
        status, out, err = folder.run("-Z", "d/evil.bmp")
        self.assertEqual((status, out), (2, b""))
        self.assertTrue(err.startswith(b"bmpreport: -Z goes with --check\n"), err)


class StandardInput(unittest.TestCase):
    @unittest.skipIf(UNDER_NODE, "a wasm32 build under node cannot read a pipe")
    def test_a_bitmap_of_dash_is_standard_input(self):
        folder = Folder(self)
        folder.write("a.bmp", GOOD)
        report = run(["a.bmp"], folder.path)[1]
        # The path as given, "-", in the report's File: line.
        expected = report.replace(b"\nFile: a.bmp", b"\nFile: -", 1)
        self.assertNotEqual(expected, report)
        self.assertEqual(folder.run("-", stdin=GOOD), (0, expected, b""))
        with open(folder.join("a.bmp"), "rb") as redirected:
            done = processes.run(EMULATOR + [BMPREPORT, "--check", "a.bmp", "-"], stdin=redirected,
                                 capture_output=True, cwd=folder.path, timeout=60)
        self.assertEqual((done.returncode, fold(done.stdout), fold(done.stderr)),
                         (0, b"a.bmp: ok\n-: ok\n", b""))
        self.assertEqual(folder.run("-", stdin=SHORT),
                         (1, b"Error: Cannot read BMP file header\n",
                          b"bmpreport: -: Cannot read BMP file header\n"))

    def test_standard_input_is_read_once(self):
        folder = Folder(self)
        status, out, err = folder.run("--files-from", "-", "-", stdin=b"")
        self.assertEqual((status, out), (2, b""))
        self.assertTrue(err.startswith(b"bmpreport: standard input ('-') can be read only once\n"))


class Told(unittest.TestCase):
    def test_what_the_command_cannot_do_is_told_and_counted(self):
        folder = Folder(self)
        folder.write("a.bmp", GOOD)
        status, out, err = folder.run("--check", "--format", "json", "a.bmp")
        self.assertEqual((status, out), (2, b""))
        self.assertTrue(err.startswith(b"bmpreport: --check writes its own lines, so it takes no "
                                       b"--format\n"), err)
        os.makedirs(folder.join("empty"))
        self.assertEqual(folder.run("-r", "a.bmp", "missing.bmp", "empty")[2],
                         b"bmpreport: missing.bmp: No such file or directory\n"
                         b"bmpreport: empty: no bitmap found (*.bmp, *.dib, *.rle)\n"
                         b"bmpreport: 1 of 2 bitmaps failed; 1 other problem\n")

    @unittest.skipIf(not os.path.exists("/dev/full"), "no /dev/full here")
    def test_help_and_version_that_cannot_be_written_fail(self):
        folder = Folder(self)
        for option in ("--help", "--version"):
            with self.subTest(option=option):
                with open("/dev/full", "wb") as full:
                    done = processes.run(EMULATOR + [BMPREPORT, option], stdout=full,
                                         stderr=subprocess.PIPE, cwd=folder.path, timeout=60)
                self.assertEqual(done.returncode, 1)
                self.assertEqual(fold(done.stderr),
                                 b"bmpreport: standard output: No space left on device\n")


if __name__ == "__main__":
    os.makedirs(WORK_DIR, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
