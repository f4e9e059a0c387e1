#!/usr/bin/env python3
"""bmpreport's forms for people and pipelines, run as a user runs them.

Usage: bmpreport_test.py BMPREPORT WORK_DIR [EMULATOR...]

Every case runs the command in a fresh folder of bitmaps written here and checks its exit status
and both output streams. A report on standard output must be byte for byte the report file that
the two-path form (one call of the library) writes for the same bitmap.
"""
import itertools
import os
import select
import signal
import subprocess
import sys
import unittest

from command_under_test import (BMPREPORT, EMULATOR, ON_WINDOWS, SEP, UNDER_NODE, WORK_DIR, bitmap,
                                fold, fresh_folder, processes, run, started)

RULE = b"=" * 80


def native(path):
    """A path as bmpreport spells the ones it builds while walking a folder."""
    return path.replace("/", SEP)


def gradient(width, height):
    rows = []
    for y in range(height):
        row = b"".join(bytes((x * 16 & 0xFF, y * 30 & 0xFF, 128)) for x in range(width))
        rows.append(row + bytes(-len(row) % 4))
    return bitmap(width, height, 24, pixels=b"".join(rows))


BITMAPS = {
    "a.bmp": gradient(16, 8),
    "b.bmp": bitmap(2, 2, 8, bytes(range(12)), bytes(8), colors_used=3),
    "c.bmp": gradient(3, 3),
}


class Folder:
    """A fresh folder under the work folder, with the bitmaps of BITMAPS and more."""

    def __init__(self, test):
        self.path = fresh_folder(test)
        for name, data in BITMAPS.items():
            self.write(name, data)

    def write(self, name, data):
        path = os.path.join(self.path, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        return path

    def read(self, name, raw=False):
        with open(os.path.join(self.path, name), "rb") as f:
            data = f.read()
        return data if raw else fold(data)

    def run(self, *args, **kwargs):
        return run(args, cwd=self.path, **kwargs)

    def report_file(self, name, raw=False):
        """The report of the two-path form: one call of the library."""
        status, out, err = self.run(name, "two-path-report.txt")
        assert (status, err) == (0, b""), (status, out, err)
        report = self.read("two-path-report.txt", raw)
        os.remove(os.path.join(self.path, "two-path-report.txt"))
        return report


class StandardOutput(unittest.TestCase):
    def test_one_bitmap_goes_to_standard_output_as_its_report_file_holds_it(self):
        folder = Folder(self)
        for args in (["a.bmp"], ["a.bmp", "-"], ["--", "a.bmp"]):
            with self.subTest(args=args):
                self.assertEqual(folder.run(*args), (0, folder.report_file("a.bmp"), b""))

    def test_a_report_that_fails_is_its_error_line_and_status_1(self):
        folder = Folder(self)
        folder.write("text.bmp", b"XY not a bitmap")
        # The report is the error line; standard error says why, in the system's words where
        # there are some.
        cases = [
            ("missing.bmp", b"Error: Cannot open file 'missing.bmp'\n",
             b"bmpreport: missing.bmp: No such file or directory\n"),
            ("text.bmp", b"Error: File is not a valid BMP file (magic number: 0x5958)\n",
             b"bmpreport: text.bmp: File is not a valid BMP file (magic number: 0x5958)\n"),
        ]
        for name, line, told in cases:
            with self.subTest(name=name):
                self.assertEqual(folder.run(name), (1, line, told))
                self.assertEqual(folder.run("-q", name), (1, line, b""))

    def test_several_bitmaps_follow_one_another_in_the_order_given(self):
        folder = Folder(self)
        expected = folder.report_file("c.bmp") + folder.report_file("a.bmp") + \
            folder.report_file("b.bmp")
        self.assertEqual(folder.run("c.bmp", "a.bmp", "b.bmp"), (0, expected, b""))

    def test_a_failure_among_several_is_summed_up_on_standard_error(self):
        folder = Folder(self)
        expected = folder.report_file("a.bmp") + b"Error: Cannot open file 'gone.bmp'\n" + \
            folder.report_file("b.bmp")
        self.assertEqual(folder.run("a.bmp", "gone.bmp", "b.bmp"),
                         (1, expected, b"bmpreport: gone.bmp: No such file or directory\n"
                                       b"bmpreport: 1 of 3 bitmaps failed\n"))
        self.assertEqual(folder.run("-q", "a.bmp", "gone.bmp", "b.bmp"), (1, expected, b""))

    def test_two_bitmaps_are_both_reported_and_the_second_is_not_replaced(self):
        folder = Folder(self)
        expected = folder.report_file("a.bmp") + folder.report_file("b.bmp")
        self.assertEqual(folder.run("a.bmp", "b.bmp"), (0, expected, b""))
        self.assertEqual(folder.read("b.bmp"), BITMAPS["b.bmp"])

    def test_two_paths_whose_second_is_an_earlier_report_replace_it(self):
        folder = Folder(self)
        folder.write("old-report.txt", folder.report_file("b.bmp"))
        banner = b"\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n"
        self.assertEqual(folder.run("a.bmp", "old-report.txt"), (0, banner, b""))
        self.assertTrue(folder.read("old-report.txt").startswith(b"\n" + RULE + b"\n"))


class Folders(unittest.TestCase):
    def make_tree(self, folder):
        folder.write("scans/a.bmp", BITMAPS["a.bmp"])
        folder.write("scans/B.DIB", BITMAPS["b.bmp"])
        folder.write("scans/c.Rle", BITMAPS["c.bmp"])
        folder.write("scans/not-chosen.txt", BITMAPS["a.bmp"])
        folder.write("scans/sub/deep/e.bmp", BITMAPS["c.bmp"])
        return [native(name) for name in
                ("scans/B.DIB", "scans/a.bmp", "scans/c.Rle", "scans/sub/deep/e.bmp")]

    def test_a_folder_is_walked_only_with_r(self):
        folder = Folder(self)
        chosen = self.make_tree(folder)
        expected = b"".join(folder.report_file(name) for name in chosen)
        self.assertEqual(folder.run("-r", "scans"), (0, expected, b""))
        self.assertEqual(folder.run("scans"),
                         (1, b"", b"bmpreport: scans: Is a directory (use -r to walk it)\n"))

    def test_a_file_named_on_the_command_line_is_reported_whatever_its_name(self):
        folder = Folder(self)
        self.make_tree(folder)
        self.assertEqual(folder.run("-r", "scans/not-chosen.txt"),
                         (0, folder.report_file("scans/not-chosen.txt"), b""))

    @unittest.skipIf(ON_WINDOWS or not hasattr(os, "mkfifo"), "no FIFOs for Windows programs")
    @unittest.skipIf(UNDER_NODE, "node opens a FIFO with a blocking call")
    def test_a_fifo_never_stalls_the_run(self):
        folder = Folder(self)
        self.make_tree(folder)
        os.mkfifo(os.path.join(folder.path, "scans", "fifo.bmp"))
        status, out, err = folder.run("-r", "scans", timeout=20)
        self.assertEqual((status, err), (0, b""))
        self.assertNotIn(b"fifo.bmp", out)
        # Named on its own, a FIFO is no bitmap file either: refused, not waited for.
        self.assertEqual(folder.run("scans/fifo.bmp", timeout=20),
                         (1, b"Error: Cannot open file '" + native("scans/fifo.bmp").encode() +
                          b"'\n", b"bmpreport: " + native("scans/fifo.bmp").encode() +
                          b": not a regular file\n"))

    @unittest.skipIf(ON_WINDOWS or not hasattr(os, "symlink"), "no symbolic links here")
    def test_links_to_folders_are_followed_only_with_L_and_a_cycle_once(self):
        folder = Folder(self)
        chosen = self.make_tree(folder)
        os.symlink("..", os.path.join(folder.path, "scans", "sub", "up"))
        os.makedirs(os.path.join(folder.path, "elsewhere"))
        folder.write("elsewhere/far.bmp", BITMAPS["b.bmp"])
        os.symlink(os.path.join("..", "elsewhere"), os.path.join(folder.path, "scans", "link"))
        reports = {name: folder.report_file(name) for name in chosen + ["scans/link/far.bmp"]}
        self.assertEqual(folder.run("-r", "scans"),
                         (0, b"".join(reports[name] for name in chosen), b""))
        followed = ["scans/B.DIB", "scans/a.bmp", "scans/c.Rle", "scans/link/far.bmp",
                    "scans/sub/deep/e.bmp"]
        self.assertEqual(folder.run("-r", "-L", "scans"),
                         (1, b"".join(reports[name] for name in followed),
                          b"bmpreport: scans/sub/up: symbolic link cycle, not followed\n"
                          b"bmpreport: 0 of 5 bitmaps failed; 1 other problem\n"))


class ReportFolder(unittest.TestCase):
    def test_one_report_file_per_bitmap_with_folders_mirrored(self):
        folder = Folder(self)
        folder.write("scans/x.bmp", BITMAPS["b.bmp"])
        folder.write("scans/sub/y.bmp", BITMAPS["c.bmp"])
        # Byte for byte, CR LF on Windows included. The folder as given, "scans/", then the path
        # below it.
        expected = {
            "out/a.bmp.txt": folder.report_file("a.bmp", raw=True),
            "out/scans/x.bmp.txt": folder.report_file("scans/x.bmp", raw=True),
            "out/scans/sub/y.bmp.txt": folder.report_file("scans/" + native("sub/y.bmp"), raw=True),
        }
        for attempt in ("first run", "second run replaces"):
            with self.subTest(attempt):
                self.assertEqual(folder.run("-r", "-o", "out", "a.bmp", "scans/"), (0, b"", b""))
                written = {}
                for top, _, files in os.walk(os.path.join(folder.path, "out")):
                    for name in files:
                        relative = os.path.relpath(os.path.join(top, name), folder.path)
                        written[relative.replace(os.sep, "/")] = folder.read(relative, raw=True)
                self.assertEqual(written, expected)

    def test_the_second_of_two_bitmaps_with_one_report_is_a_collision(self):
        folder = Folder(self)
        folder.write("x/same.bmp", BITMAPS["a.bmp"])
        folder.write("y/same.bmp", BITMAPS["b.bmp"])
        status, out, err = folder.run("-o", "out", "x/same.bmp", "y/same.bmp")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"bmpreport: will not overwrite just-created 'out" + SEP.encode() +
                         b"same.bmp.txt' with the report of 'y/same.bmp'\n"
                         b"bmpreport: 1 of 2 bitmaps failed\n")
        self.assertEqual(folder.read("out/same.bmp.txt"), folder.report_file("x/same.bmp"))

    def test_a_report_never_replaces_a_bitmap_or_an_input(self):
        folder = Folder(self)
        folder.write("q.bmp.txt", BITMAPS["c.bmp"])  # a bitmap where the report of q.bmp would go
        folder.write("q.bmp", BITMAPS["a.bmp"])
        folder.write("notes.txt", b"some notes, named as an input\n")
        folder.write("notes", BITMAPS["b.bmp"])
        for names, target in ((["q.bmp"], "q.bmp.txt"), (["notes.txt", "notes"], "notes.txt")):
            with self.subTest(target=target):
                before = folder.read(target)
                status, out, err = folder.run("-q", "-o", ".", *names)
                self.assertEqual(status, 1)
                self.assertIn(b": is not a report of bmpreport, not replaced\n", err)
                self.assertEqual(folder.read(target), before)

    def test_a_report_folder_that_is_a_file_fails_the_run_at_once(self):
        folder = Folder(self)
        self.assertEqual(folder.run("-o", "a.bmp", "b.bmp", "c.bmp"),
                         (1, b"", b"bmpreport: a.bmp: Not a directory\n"))
        self.assertEqual(folder.read("a.bmp"), BITMAPS["a.bmp"])


class PathLists(unittest.TestCase):
    def test_newline_and_nul_lists_from_a_file_and_standard_input(self):
        folder = Folder(self)
        expected = folder.report_file("c.bmp") + folder.report_file("a.bmp")
        folder.write("list.txt", b"c.bmp\na.bmp\n")
        folder.write("list.nul", b"c.bmp\0a.bmp")
        cases = [
            (["--files-from", "list.txt"], None),
            (["-0", "--files-from", "list.nul"], None),
            (["--files-from", "-"], b"c.bmp\n\na.bmp"),
            (["--null", "--files-from=-"], b"c.bmp\0a.bmp\0"),
        ]
        for args, stdin in cases:
            with self.subTest(args=args):
                self.assertEqual(folder.run(*args, stdin=stdin), (0, expected, b""))

    @unittest.skipIf(ON_WINDOWS, "not under wine, whose pipes this test cannot pace")
    def test_the_first_report_appears_before_the_list_ends(self):
        folder = Folder(self)
        for jobs in ("1", "4"):
            with self.subTest(jobs=jobs):
                with started(["-j", jobs, "--files-from", "-"], cwd=folder.path,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE) as process:
                    process.stdin.write(b"a.bmp\n")
                    process.stdin.flush()
                    first = b""
                    while not first.endswith(RULE + b"\n\n"):
                        ready, _, _ = select.select([process.stdout], [], [], 30)
                        self.assertTrue(ready, "no report within 30 s: %r" % first[-200:])
                        chunk = os.read(process.stdout.fileno(), 65536)
                        self.assertTrue(chunk, "the report ended early")
                        first += chunk
                    process.stdin.write(b"b.bmp\n")
                    process.stdin.close()
                    rest = process.stdout.read()
                    process.stdout.close()
                    self.assertEqual(process.wait(timeout=30), 0)
                self.assertEqual(first + rest,
                                 folder.report_file("a.bmp") + folder.report_file("b.bmp"))


class Threads(unittest.TestCase):
    def test_any_number_of_jobs_gives_the_same_bytes(self):
        folder = Folder(self)
        for i in range(40):
            data = [BITMAPS["a.bmp"], BITMAPS["b.bmp"], b"BM short", gradient(i + 1, 5)][i % 4]
            folder.write("many/%02d.bmp" % i, data)
        for form in ([], ["--format", "json"], ["--format", "csv"], ["--check"]):
            with self.subTest(form=form):
                one = folder.run("-q", "-j", "1", "-r", "many", *form)
                self.assertEqual(one[0], 1)
                for jobs in ("2", "8"):
                    self.assertEqual(folder.run("-q", "-j", jobs, "-r", "many", *form), one)


@unittest.skipIf(ON_WINDOWS or not hasattr(signal, "SIGPIPE"), "no closed-pipe signal here")
@unittest.skipIf(UNDER_NODE, "a wasm32 program raises no signal")
class ClosedPipe(unittest.TestCase):
    def test_a_pipe_closed_early_ends_the_run_quietly(self):
        folder = Folder(self)
        for i in range(200):
            folder.write("many/%03d.bmp" % i, BITMAPS["a.bmp"])
        for ignore_pipe, progress in itertools.product((False, True), ([], ["--progress"])):
            with self.subTest(sigpipe_ignored=ignore_pipe, progress=progress):
                preexec = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) if ignore_pipe \
                    else None
                with started([*progress, "-r", "many"], cwd=folder.path, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=preexec) as process:
                    process.stdout.read(100)
                    process.stdout.close()
                    err = process.stderr.read()
                    self.assertEqual(process.wait(timeout=30), -signal.SIGPIPE)
                if progress:
                    # Shown or not yet, it is not left on the line.
                    self.assertTrue(err == b"" or err.endswith(b" \r"), err)
                else:
                    self.assertEqual(err, b"")


class Usage(unittest.TestCase):
    def test_usage_errors_exit_2_with_a_message(self):
        cases = [
            (["--bogus", "a.bmp"], b"bmpreport: unknown option '--bogus'\n"),
            (["-j", "0", "a.bmp"], b"bmpreport: invalid number of jobs '0' (1 to 1024)\n"),
            (["--jobs"], b"bmpreport: option '--jobs' needs a value\n"),
            (["--format", "xml", "a.bmp"], b"bmpreport: unknown format 'xml' (text, json or csv)\n"),
            (["-0", "a.bmp"], b"bmpreport: -0 goes with --files-from\n"),
            (["--check", "-o", "out", "a.bmp"], b"bmpreport: --check writes no reports, so it takes no -o\n"),
            (["-r"], b"bmpreport: no bitmap given\n"),
        ]
        folder = Folder(self)
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = folder.run(*args)
                self.assertEqual((status, out), (2, b""))
                self.assertTrue(err.startswith(message + b"Usage: bmpreport [OPTIONS] BITMAP...\n"), err)


@unittest.skipIf(ON_WINDOWS or sys.platform == "win32", "file names are UTF-16 on Windows")
@unittest.skipIf(UNDER_NODE, "node hands a wasm32 program its file names as UTF-8 strings")
class FileNameBytes(unittest.TestCase):
    def test_a_latin1_name_is_opened_and_shown_as_stored(self):
        folder = Folder(self)
        name = b"caf\xe9.bmp"
        with open(os.path.join(folder.path.encode(), name), "wb") as out:
            out.write(BITMAPS["a.bmp"])
        status, out, err = run([name], cwd=folder.path)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(b"\nFile: caf\xe9.bmp\n", out)
        self.assertEqual(out.replace(b"caf\xe9.bmp", b"a.bmp"), folder.report_file("a.bmp"))
        # The two-path form passes it through the library's UTF-16 interface and back.
        self.assertEqual(run([name, b"r\xe9port.txt"], cwd=folder.path)[0], 0)
        with open(os.path.join(folder.path.encode(), b"r\xe9port.txt"), "rb") as f:
            self.assertEqual(f.read(), out)
        self.assertEqual(run(["-o", "out", name], cwd=folder.path), (0, b"", b""))
        self.assertTrue(os.path.exists(os.path.join(folder.path.encode(), b"out", name + b".txt")))


@unittest.skipIf(ON_WINDOWS, "no terminals for wine here")
class Progress(unittest.TestCase):
    def test_progress_only_on_a_terminal_or_when_asked_and_erased_at_the_end(self):
        folder = Folder(self)
        status, out, err = folder.run("--progress", "a.bmp", "b.bmp")
        self.assertEqual(status, 0)
        self.assertNotIn(b"bitmaps", out)
        self.assertRegex(err, rb"^\rbmpreport: [0-2] of 2 bitmaps \((0|50|100)%\)")
        self.assertTrue(err.endswith(b"\r") and err.rstrip(b"\r").endswith(b" "), err)
        self.assertEqual(folder.run("a.bmp", "b.bmp")[2], b"")  # standard error is a pipe
        if hasattr(os, "openpty"):
            main, terminal = os.openpty()
            for args, shown in ((["a.bmp", "b.bmp"], True), (["--no-progress", "a.bmp", "b.bmp"], False)):
                done = processes.run(EMULATOR + [BMPREPORT] + args, cwd=folder.path,
                                     stdout=subprocess.DEVNULL, stderr=terminal, timeout=60)
                self.assertEqual(done.returncode, 0)
                os.write(terminal, b"|")  # a mark, so that the read below never waits
                seen = b""
                while not seen.endswith(b"|"):
                    seen += os.read(main, 4096)
                self.assertEqual(b"of 2 bitmaps" in seen, shown, seen)
            os.close(main)
            os.close(terminal)


if __name__ == "__main__":
    os.makedirs(WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]], verbosity=2)
