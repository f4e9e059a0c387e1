#!/usr/bin/env python3
"""bmpreport while someone else exchanges names in the folders it reads and writes.

Usage: races_test.py BMPREPORT WORK_DIR [EMULATOR...]

Each case runs the command again and again for a few seconds while a process of the test
exchanges two names in a tight loop (name_swapper.py), a file or folder for a link to the outside,
an earlier report for the user's notes, and checks after every run that nothing outside the
folders changed (by hash), that nothing outside was read, that nothing was replaced but a report,
and that no temporary file is left. POSIX only: Windows exchanges no names in one step.
"""
import contextlib
import hashlib
import json
import os
import subprocess
import sys
import threading
import time
import unittest

from command_under_test import ON_WINDOWS, UNDER_NODE, WORK_DIR, bitmap, fresh_folder, run, started
from name_swapper import Swapper, can_exchange

RACE_SECONDS = 2.5
BANNER = b"\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n"
NOTES = b"notes of someone else, kept beside the reports\n"


def picture(width, height, blue):
    row = b"".join(bytes((x * 7 & 0xFF, x * 5 & 0xFF, blue)) for x in range(width))
    return bitmap(width, height, 24, pixels=(row + bytes(-len(row) % 4)) * height)


INSIDE = picture(4, 2, 10)
SECRET = picture(9, 5, 200)  # outside; its length shows if it was ever read


def racing(seconds=RACE_SECONDS):
    """Yields until the time is up, at least once."""
    end = time.monotonic() + seconds
    yield
    while time.monotonic() < end:
        yield


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def contents(folder):
    """The bytes of every regular file below folder, by path."""
    found = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    found[os.path.relpath(path, folder)] = f.read()
    return found


def leftovers(folder):
    return [path for path in contents(folder) if path.rsplit(os.sep, 1)[-1].startswith(".bmpreport-")]


@unittest.skipIf(ON_WINDOWS or UNDER_NODE or os.name != "posix", "needs POSIX names and links")
class Races(unittest.TestCase):
    def setUp(self):
        self.path = fresh_folder(self)
        if not can_exchange(self.path):
            self.skipTest("the system or its file system exchanges no names here")

    def at(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.at(name)), exist_ok=True)
        with open(self.at(name), "wb") as out:
            out.write(data)

    def run_command(self, *args, timeout=30):
        return run(args, cwd=self.path, timeout=timeout)

    def report_of(self, name):
        return self.run_command("-q", name)[1]

    def test_a_walk_never_reads_outside_its_folders(self):
        self.write("walk/x.bmp", INSIDE)
        self.write("walk/w.bmp", INSIDE)
        self.write("walk/sub/y.bmp", INSIDE)
        self.write("outside/secret.bmp", SECRET)
        self.write("outside/sub/y.bmp", SECRET)
        os.mkfifo(self.at("outside/fifo"))
        os.symlink("../outside/secret.bmp", self.at("walk/x-link"))
        os.symlink("../outside/fifo", self.at("walk/w-link"))
        os.symlink("../outside/sub", self.at("walk/sub-link"))
        # A writer waits in open() on the FIFO outside, which returns only once someone opens it
        # for reading: the walk never may.
        opened = threading.Event()

        def write_end():
            os.close(os.open(self.at("outside/fifo"), os.O_WRONLY))
            opened.set()
        writer = threading.Thread(target=write_end, daemon=True)
        writer.start()

        def release():
            reader = os.open(self.at("outside/fifo"), os.O_RDONLY | os.O_NONBLOCK)
            writer.join(10)
            os.close(reader)
        self.addCleanup(release)

        # sub-link is the folder inside whenever the exchange has put it under that name.
        inside = {"walk/x.bmp", "walk/w.bmp", "walk/sub/y.bmp", "walk/sub-link/y.bmp"}
        runs = 0
        with Swapper([(self.at("walk/x.bmp"), self.at("walk/x-link")),
                      (self.at("walk/w.bmp"), self.at("walk/w-link")),
                      (self.at("walk/sub"), self.at("walk/sub-link"))]):
            for _ in racing():
                for jobs in ("1", "4"):
                    status, out, err = self.run_command("--format", "json", "-j", jobs, "-r", "walk")
                    runs += 1
                    for line in out.splitlines():
                        record = json.loads(line)
                        self.assertIn(record["path"], inside)
                        self.assertNotEqual((record.get("file_header") or {}).get("file_size"),
                                            len(SECRET), record["path"])
                    self.assertNotIn(b"outside", err)
        self.assertFalse(opened.is_set(), "the FIFO outside was opened")
        self.assertGreater(runs, 2)

    def test_the_two_path_form_never_writes_through_a_link(self):
        self.write("a.bmp", INSIDE)
        self.write("outside/notes.txt", NOTES)
        os.symlink("/dev/null", self.at("report.txt"))
        os.symlink(self.at("outside/notes.txt"), self.at("other"))
        before = digest(self.at("outside/notes.txt"))
        with Swapper([(self.at("report.txt"), self.at("other"))]):
            for _ in racing():
                status, out, err = self.run_command("a.bmp", "report.txt")
                # A link is no place for a report: both paths are bitmaps, every time.
                self.assertEqual(status, 1)
                self.assertNotIn(BANNER, out)
                self.assertEqual(digest(self.at("outside/notes.txt")), before)
        self.assertEqual(sorted(os.listdir(self.path)), ["a.bmp", "other", "outside", "report.txt"])

    def check_notes_kept(self, folder, told):
        """Once the names stand still: the notes are still there, under some name."""
        found = contents(folder)
        self.assertIn(NOTES, found.values(), "the notes are gone: %s" % sorted(found))
        if leftovers(folder):
            # Only where the name changed twice between the two exchanges: then what came back
            # stays under the temporary name, and the run said so.
            self.assertTrue(told, leftovers(folder))

    def test_the_two_path_form_replaces_only_a_report_however_the_name_changes(self):
        # The name holds a newline: what the run tells of it stays one line each time.
        report = "report\n.txt"
        self.write("a.bmp", INSIDE)
        self.write("b.bmp", picture(5, 3, 99))
        self.write(report, self.report_of("b.bmp"))
        self.write("notes.txt", NOTES)
        told = False
        with Swapper([(self.at(report), self.at("notes.txt"))]):
            for _ in racing():
                status, out, err = self.run_command("a.bmp", report)
                told = told or b"is kept as" in err
                for line in err.splitlines():
                    self.assertTrue(line.startswith(b"bmpreport: "), err)
        self.check_notes_kept(self.path, told)

    def test_report_files_replace_only_reports_however_the_names_change(self):
        self.write("a.bmp", INSIDE)
        self.write("b.bmp", picture(5, 3, 99))
        self.write("outside/notes.txt", NOTES)
        self.write("out/a.bmp.txt", self.report_of("b.bmp"))
        self.write("out/notes.txt", NOTES)
        self.write("out/b.bmp.txt", self.report_of("a.bmp"))
        os.symlink(self.at("outside/notes.txt"), self.at("out/link"))
        before = digest(self.at("outside/notes.txt"))
        told = False
        with Swapper([(self.at("out/a.bmp.txt"), self.at("out/notes.txt")),
                      (self.at("out/b.bmp.txt"), self.at("out/link"))]):
            for _ in racing():
                status, out, err = self.run_command("-j", "2", "-o", "out", "a.bmp", "b.bmp")
                told = told or b"is kept as" in err
                self.assertEqual(digest(self.at("outside/notes.txt")), before)
        self.check_notes_kept(self.at("out"), told)
        links = [name for name in os.listdir(self.at("out")) if os.path.islink(self.at("out/" + name))]
        self.assertEqual(len(links), 1)
        self.assertEqual(os.readlink(self.at("out/" + links[0])), self.at("outside/notes.txt"))

    def test_runs_into_one_folder_at_once_never_refuse_each_others_reports(self):
        # Few names and many runs, so that their renames onto one name often meet.
        names = ["in/%03d.bmp" % i for i in range(24)]
        for name in names:
            self.write(name, INSIDE)
        self.write("list", "".join(name + "\n" for name in names).encode())
        args = ["-q", "-j", "2", "-o", "out", "--files-from", "list"]
        for _ in racing():
            with contextlib.ExitStack() as all_runs:
                runs = [all_runs.enter_context(started(args, cwd=self.path, stdout=subprocess.PIPE,
                                                       stderr=subprocess.PIPE))
                        for _ in range(6)]
                results = [(each.communicate(timeout=60), each.returncode) for each in runs]
            for (out, err), status in results:
                self.assertEqual((status, out, err), (0, b"", b""))
        self.assertEqual(leftovers(self.path), [])


if __name__ == "__main__":
    os.makedirs(WORK_DIR, exist_ok=True)
    unittest.main(argv=sys.argv[:1], verbosity=2)
