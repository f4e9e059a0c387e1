#!/usr/bin/env python3
"""bmpreport's report files against an output tree that someone else prepared.

Usage: report_files_test.py BMPREPORT WORK_DIR [EMULATOR...]

Each case builds its hostile setup in a fresh folder, runs the command and checks the exit status,
the message, and that every file outside the report folder and every file that is not a report is
left byte for byte as it was. Cases that need symbolic links, FIFOs, signals or a mount of their
own are skipped where the platform or the user cannot make them.
"""
import contextlib
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

from command_under_test import (BMPREPORT, EMULATOR, ON_WINDOWS, SEP, UNDER_NODE, UNDER_QEMU,
                                WORK_DIR, bitmap, fold, fresh_folder, processes, run, started,
                                without_emulator_notes)

POSIX = not ON_WINDOWS and not UNDER_NODE and os.name == "posix"
BANNER = b"\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n"


def picture(width, height):
    row = b"".join(bytes((x * 7 & 0xFF, x * 5 & 0xFF, 99)) for x in range(width))
    return bitmap(width, height, 24, pixels=(row + bytes(-len(row) % 4)) * height)


A_BMP = picture(16, 8)
B_BMP = picture(5, 3)
NOTES = b"notes of someone else, kept beside the reports\n"
PATH_LIST = b"a.bmp\nb.bmp\n"


def put(path, data):
    with open(path, "wb") as out:
        out.write(data)


class Folder:
    def __init__(self, test):
        self.path = fresh_folder(test)
        self.write("a.bmp", A_BMP)
        self.write("b.bmp", B_BMP)

    def at(self, name):
        return os.path.join(self.path, name)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.at(name)), exist_ok=True)
        with open(self.at(name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(self.at(name), "rb") as f:
            return f.read()

    def read_report(self, name):
        """A report file as standard output holds it: on Windows its lines end in CR LF."""
        return fold(self.read(name))

    def run(self, *args, timeout=60):
        return run(args, cwd=self.path, timeout=timeout)

    def csv_header(self):
        return self.run("--format", "csv", "a.bmp")[1].split(b"\r\n")[0] + b"\r\n"

    def report(self, name):
        """The report on standard output, as a report file holds it."""
        status, out, err = self.run("-q", name)
        assert err == b"", err
        return out

    def leftovers(self, top="."):
        """Temporary files left anywhere below top."""
        found = []
        for folder, _, files in os.walk(self.at(top)):
            found += [os.path.join(folder, name) for name in files if name.endswith(".tmp")]
        return found


def snapshot(path):
    """What a test must find unchanged: the kind of file, and the bytes of a regular one."""
    status = os.lstat(path)
    if os.path.islink(path):
        return ("link", os.readlink(path))
    if os.path.isdir(path):
        return ("folder", sorted(os.listdir(path)))
    if not os.path.isfile(path):
        return ("other", status.st_mode)
    with open(path, "rb") as f:
        return ("file", f.read())


@unittest.skipUnless(POSIX, "links, FIFOs and hard links are made here with POSIX calls")
class HostileReportPaths(unittest.TestCase):
    """What someone left where out/a.bmp.txt goes; `outside` is a file that must stay as it is."""

    def setups(self, folder):
        return [
            # name, how the thing is made, the message (None: the report replaces it)
            ("symlink to a file", lambda p: os.symlink(folder.at("outside.txt"), p),
             b"is a symbolic link, not replaced"),
            ("symlink to nowhere", lambda p: os.symlink(folder.at("nowhere"), p),
             b"is a symbolic link, not replaced"),
            ("FIFO", os.mkfifo, b"is not a regular file, not replaced"),
            ("folder", os.mkdir, b"is not a regular file, not replaced"),
            ("notes", lambda p: put(p, NOTES), b"is not a report of bmpreport, not replaced"),
            ("a bitmap", lambda p: put(p, B_BMP), b"is not a report of bmpreport, not replaced"),
            ("a path list", lambda p: put(p, PATH_LIST),
             b"is not a report of bmpreport, not replaced"),
            ("an empty file", lambda p: put(p, b""), b"is not a report of bmpreport, not replaced"),
            ("hard link to notes", lambda p: os.link(folder.at("outside.txt"), p),
             b"is not a report of bmpreport, not replaced"),
            ("hard link to a report", lambda p: os.link(folder.at("earlier.txt"), p), None),
            # Files that only begin as a report does, or hold several.
            ("JSON that begins as a line does", lambda p: put(p, b'{"path":"a.bmp","mine":1}\n'),
             b"is not a report of bmpreport, not replaced"),
            ("notes that begin with an error line",
             lambda p: put(p, b"Error: Cannot open file 'x.bmp'\nand my notes\n"),
             b"is not a report of bmpreport, not replaced"),
            ("a table that begins with the header",
             lambda p: put(p, folder.csv_header() + b"my,own,table\r\n"),
             b"is not a report of bmpreport, not replaced"),
            ("reports saved from standard output",
             lambda p: put(p, folder.report("a.bmp") + folder.report("b.bmp")),
             b"is not a report of bmpreport, not replaced"),
            ("a report and notes after it", lambda p: put(p, folder.report("b.bmp") + NOTES),
             b"is not a report of bmpreport, not replaced"),
            ("an error line", lambda p: put(p, b"Error: Cannot read BMP info header\n"), None),
            ("a JSON line", lambda p: put(p, folder.run("--format", "json", "b.bmp")[1]), None),
            ("a CSV report", lambda p: put(p, folder.run("--format", "csv", "b.bmp")[1]), None),
        ]

    def test_only_a_report_is_replaced_and_never_written_through(self):
        for case in range(len(self.setups(None))):
            folder = Folder(self)
            name, make, message = self.setups(folder)[case]
            with self.subTest(setup=name):
                expected = folder.report("a.bmp")
                folder.write("outside.txt", NOTES)
                folder.write("earlier.txt", folder.report("b.bmp"))
                os.mkdir(folder.at("out"))
                make(folder.at("out/a.bmp.txt"))
                before = {path: snapshot(folder.at(path)) for path in ("outside.txt", "earlier.txt")}
                placed = snapshot(folder.at("out/a.bmp.txt"))
                status, out, err = folder.run("-o", "out", "a.bmp", "b.bmp", timeout=20)
                self.assertEqual({path: snapshot(folder.at(path)) for path in before}, before)
                self.assertEqual(folder.read_report("out/b.bmp.txt"), folder.report("b.bmp"))
                if message is None:
                    self.assertEqual((status, out, err), (0, b"", b""))
                    self.assertEqual(folder.read_report("out/a.bmp.txt"), expected)
                else:
                    self.assertEqual((status, out), (1, b""))
                    self.assertEqual(err, b"bmpreport: out/a.bmp.txt: " + message + b"\n"
                                     b"bmpreport: 1 of 2 bitmaps failed\n")
                    self.assertEqual(snapshot(folder.at("out/a.bmp.txt")), placed)
                self.assertEqual(folder.leftovers(), [])

    def test_a_link_where_a_mirrored_folder_goes_is_never_entered(self):
        for link in ("out/scans", "out/scans/sub"):
            with self.subTest(link=link):
                folder = Folder(self)
                folder.write("scans/x.bmp", A_BMP)
                folder.write("scans/sub/y.bmp", B_BMP)
                os.makedirs(folder.at("elsewhere"))
                os.makedirs(os.path.dirname(folder.at(link)), exist_ok=True)
                os.symlink(folder.at("elsewhere"), folder.at(link))
                status, out, err = folder.run("-r", "-o", "out", "scans")
                self.assertEqual((status, out), (1, b""))
                self.assertIn(b"bmpreport: " + link.encode() + b": is a symbolic link, not followed\n",
                              err)
                self.assertEqual(os.listdir(folder.at("elsewhere")), [])
                self.assertTrue(os.path.islink(folder.at(link)))

    def test_the_report_folder_itself_may_be_a_link(self):
        folder = Folder(self)
        os.makedirs(folder.at("real-out"))
        os.symlink("real-out", folder.at("out"))
        self.assertEqual(folder.run("-o", "out", "a.bmp"), (0, b"", b""))
        self.assertEqual(folder.read_report("real-out/a.bmp.txt"), folder.report("a.bmp"))

    def test_a_report_folder_that_is_no_folder_fails_at_once(self):
        folder = Folder(self)
        folder.write("notes.txt", NOTES)
        os.mkfifo(folder.at("fifo"))
        os.symlink("notes.txt", folder.at("link"))
        for target in ("notes.txt", "fifo", "link"):
            with self.subTest(target=target):
                before = snapshot(folder.at(target))
                self.assertEqual(folder.run("-o", target, "a.bmp", "b.bmp", timeout=20),
                                 (1, b"", b"bmpreport: " + target.encode() + b": Not a directory\n"))
                self.assertEqual(snapshot(folder.at(target)), before)


def write_list_with_one_name_far_apart(folder):
    """x/same.bmp and y/same.bmp in "list", with three times the 192 jobs that two threads hold
    at once between them."""
    folder.write("x/same.bmp", A_BMP)
    folder.write("y/same.bmp", B_BMP)
    names = ["x/same.bmp"] + ["many/%04d.bmp" % i for i in range(600)] + ["y/same.bmp"]
    for name in names[1:-1]:
        folder.write(name, B_BMP)
    folder.write("list", "\n".join(names).encode() + b"\n")


class Collisions(unittest.TestCase):
    def test_two_bitmaps_far_apart_with_one_report_name_collide(self):
        folder = Folder(self)
        write_list_with_one_name_far_apart(folder)
        status, out, err = folder.run("-q", "-j", "2", "-o", "out", "--files-from", "list")
        self.assertEqual((status, out), (1, b""))
        self.assertEqual(err, b"bmpreport: will not overwrite just-created 'out" + SEP.encode() +
                         b"same.bmp.txt' with the report of 'y/same.bmp'\n")
        self.assertEqual(folder.read_report("out/same.bmp.txt"), folder.report("x/same.bmp"))

    @unittest.skipUnless(POSIX and hasattr(os, "geteuid") and os.geteuid() == 0,
                         "mounting a file system of its own takes root")
    def test_on_a_file_system_with_one_second_times_too(self):
        # ext2 with 128-byte inodes keeps whole seconds: a run and the next, or two reports of one
        # run, fall in the same second.
        folder = Folder(self)
        image, mount = folder.at("ext2.img"), folder.at("coarse")
        os.mkdir(mount)
        with open(image, "wb") as f:
            f.truncate(24 << 20)
        if not shutil.which("mkfs.ext2") or not shutil.which("mount"):
            self.skipTest("no mkfs.ext2 or mount here")
        made = subprocess.run(["mkfs.ext2", "-q", "-F", "-I", "128", "-N", "8192", image],
                              capture_output=True)
        if made.returncode != 0 or subprocess.run(["mount", "-o", "loop", image, mount],
                                                  capture_output=True).returncode != 0:
            self.skipTest("cannot make and mount a small ext2 file system here")
        self.addCleanup(subprocess.run, ["umount", mount])
        self.assertEqual(folder.run("-o", "coarse/out", "a.bmp"), (0, b"", b""))
        self.assertEqual(folder.run("-o", "coarse/out", "a.bmp"), (0, b"", b""))
        write_list_with_one_name_far_apart(folder)
        status, out, err = folder.run("-q", "-j", "2", "-o", "coarse/out", "--files-from", "list")
        self.assertEqual((status, out, err), (1, b"", b"bmpreport: will not overwrite just-created "
                                              b"'coarse/out/same.bmp.txt' with the report of 'y/same.bmp'\n"))
        self.assertEqual(folder.read_report("coarse/out/same.bmp.txt"), folder.report("x/same.bmp"))

    def test_the_first_of_two_bitmaps_in_flight_together_keeps_the_report(self):
        folder = Folder(self)
        names = []
        for i in range(150):
            folder.write("x/%03d.bmp" % i, A_BMP)
            folder.write("y/%03d.bmp" % i, B_BMP)
            names += ["x/%03d.bmp" % i, "y/%03d.bmp" % i]
        folder.write("list", "\n".join(names).encode() + b"\n")
        first = folder.report("x/000.bmp")
        expected = b"".join(b"bmpreport: will not overwrite just-created 'out" + SEP.encode() +
                            b"%03d.bmp.txt' with the report of 'y/%03d.bmp'\n" % (i, i)
                            for i in range(150))
        for attempt in range(3):
            status, out, err = folder.run("-q", "-j", "8", "-o", "out", "--files-from", "list")
            self.assertEqual((status, out, err), (1, b"", expected))
            for i in range(150):
                self.assertEqual(folder.read_report("out/%03d.bmp.txt" % i),
                                 first.replace(b"x/000.bmp", b"x/%03d.bmp" % i))
            self.assertEqual(folder.leftovers(), [])

    def test_a_rerun_replaces_its_own_reports_without_a_collision(self):
        folder = Folder(self)
        for attempt in range(2):
            self.assertEqual(folder.run("-o", "out", "a.bmp", "b.bmp"), (0, b"", b""))
        self.assertEqual(folder.read_report("out/a.bmp.txt"), folder.report("a.bmp"))


class ReportsStayWhole(unittest.TestCase):
    @unittest.skipUnless(POSIX, "file-size limits are set here with setrlimit")
    def test_a_file_size_limit_leaves_the_earlier_report_whole(self):
        import resource
        folder = Folder(self)
        earlier = folder.report("b.bmp")
        folder.write("out/a.bmp.txt", earlier)
        limit = len(earlier) // 2
        done = run(["-o", "out", "a.bmp"], cwd=folder.path,
                   preexec=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual(done, (1, b"", b"bmpreport: out/a.bmp.txt: File too large\n"))
        self.assertEqual(folder.read_report("out/a.bmp.txt"), earlier)
        self.assertEqual(folder.leftovers(), [])

    @unittest.skipUnless(POSIX and not EMULATOR, "address-space limits are set here with setrlimit")
    def test_a_limit_on_address_space_never_aborts_the_run_or_leaves_a_file(self):
        import resource
        folder = Folder(self)
        names = ["many/%04d.bmp" % i for i in range(1500)]
        for name in names:
            folder.write(name, A_BMP)
        model = folder.report(names[0])
        # 40 MB, as `ulimit -v 40000`: room for a few threads of 8 MB stacks, not for eight. And a
        # limit so tight that memory runs out.
        for kilobytes in (40000, 9000):
            def limit():
                resource.setrlimit(resource.RLIMIT_AS, (kilobytes << 10, kilobytes << 10))
            version = processes.run([BMPREPORT, "--version"], capture_output=True, timeout=60,
                                    preexec_fn=limit)
            if version.returncode != 0:
                self.skipTest("the command does not start under %d KB (a sanitizer build?)" % kilobytes)
            shutil.rmtree(folder.at("out"), ignore_errors=True)
            done = processes.run([BMPREPORT, "-j", "8", "-r", "-o", "out", "many"], cwd=folder.path,
                                 capture_output=True, timeout=120, preexec_fn=limit)
            with self.subTest(kilobytes=kilobytes):
                self.assertIn(done.returncode, (0, 1), done.stderr[-300:])
                if kilobytes == 40000:
                    self.assertEqual((done.returncode, done.stderr), (0, b""))
                    self.assertEqual(len(os.listdir(folder.at("out/many"))), len(names))
                if done.returncode == 1:
                    self.assertEqual(done.stderr, b"bmpreport: out of memory\n")
                self.assertEqual(folder.leftovers(), [])
                for name in os.listdir(folder.at("out/many")):
                    self.assertEqual(folder.read_report("out/many/" + name),
                                     model.replace(names[0].encode(), b"many/" + name[:-4].encode()))

    def test_two_runs_into_one_folder_never_splice_their_reports(self):
        folder = Folder(self)
        names = ["%03d.bmp" % i for i in range(300)]
        for name in names:
            folder.write("one/" + name, A_BMP)
            folder.write("two/" + name, b"BM but no more")
        for side in ("one", "two"):
            folder.write(side + ".list", "".join(side + "/" + name + "\n" for name in names).encode())
        with contextlib.ExitStack() as both:
            runs = [both.enter_context(started(["-q", "-o", "out", "--files-from", side + ".list"],
                                               cwd=folder.path, stdout=subprocess.PIPE,
                                               stderr=subprocess.PIPE))
                    for side in ("one", "two")]
            for one_run in runs:
                out, err = one_run.communicate(timeout=120)
                self.assertEqual(err, b"")
        whole = {side: folder.report(side + "/" + names[0]) for side in ("one", "two")}
        for name in names:
            report = folder.read_report("out/" + name + ".txt")
            self.assertIn(report, [whole[side].replace(names[0].encode(), name.encode())
                                   for side in whole], name)
        self.assertEqual(folder.leftovers(), [])


def no_core_dump():
    import resource
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


@unittest.skipUnless(POSIX and hasattr(signal, "SIGTERM"), "no signals to send here")
class Kill(unittest.TestCase):
    def setUp(self):
        self.folder = Folder(self)
        self.names = ["big/%04d.bmp" % i for i in range(2500)]
        for name in self.names:
            self.folder.write(name, picture(64, 48))
        self.model = self.folder.report(self.names[0])

    def check_whole_and_nothing_left(self, missing=()):
        """Every report file is the whole report of its bitmap, or the error line of a missing
        one, and no temporary file is left."""
        self.assertEqual(self.folder.leftovers(), [])
        for top, _, files in os.walk(self.folder.at("out")):
            for name in files:
                bitmap_name = name[:-len(".txt")]
                if "missing/" + bitmap_name in missing:
                    expected = b"Error: Cannot open file 'missing/" + bitmap_name.encode() + b"'\n"
                else:
                    expected = self.model.replace(self.names[0].encode(), b"big/" + bitmap_name.encode())
                with open(os.path.join(top, name), "rb") as f:
                    self.assertEqual(fold(f.read()), expected, name)

    def test_a_kill_leaves_no_temporary_file_and_no_partial_report(self):
        # Every signal whose default ends the process, and that a handler can take.
        signals = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                   signal.SIGUSR2, signal.SIGALRM, signal.SIGPIPE, signal.SIGXCPU]
        if not UNDER_QEMU:
            signals.append(signal.SIGRTMIN)
        killed = False
        for delay in (0.05, 0.2, 0.02):
            for signal_number in signals:
                # The second run and those after it are re-runs over complete reports.
                with started(["-j", "2", "-r", "-o", "out", "big"], cwd=self.folder.path,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             preexec_fn=no_core_dump) as process:
                    time.sleep(delay)
                    process.send_signal(signal_number)
                    _, err = process.communicate(timeout=60)
                    status = process.returncode
                self.assertIn(status, (0, -signal_number))
                # The reports still in flight when the signal came are no failures to tell.
                self.assertEqual(without_emulator_notes(err), b"")
                killed = killed or status == -signal_number
                self.check_whole_and_nothing_left()
        if not killed:
            self.skipTest("every run ended before its signal came")

    def test_a_closed_standard_error_ends_the_run_with_nothing_left(self):
        # Past the first thousand every other bitmap is missing, so problems are told while the
        # threads have reports in flight; the first one meets the closed pipe.
        listed = [name if i < 1000 or i % 2 else "missing/%04d.bmp" % i
                  for i, name in enumerate(self.names)]
        self.folder.write("list", "".join(name + "\n" for name in listed).encode())
        for attempt in range(3):
            with started(["-j", "2", "-o", "out", "--files-from", "list"], cwd=self.folder.path,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) as process:
                process.stderr.close()
                status = process.wait(timeout=60)
            self.assertIn(status, (-signal.SIGPIPE, 1))
            self.check_whole_and_nothing_left(set(listed) - set(self.names))


@unittest.skipUnless(POSIX and hasattr(signal, "SIGHUP"), "no signals to send here")
class IgnoredSignal(unittest.TestCase):
    def test_a_signal_that_the_parent_ignores_stays_ignored(self):
        # As under nohup: a hang-up does not end the run, whose reports are all written.
        folder = Folder(self)
        process = subprocess.Popen(EMULATOR + [BMPREPORT, "-o", "out", "--files-from", "-"],
                                   cwd=folder.path, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE,
                                   preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        try:
            process.stdin.write(b"a.bmp\n")
            process.stdin.flush()
            # The first report in place: the run has taken its signals and waits for the list.
            deadline = time.monotonic() + 30
            while not os.path.exists(folder.at("out/a.bmp.txt")) and time.monotonic() < deadline:
                time.sleep(0.01)
            process.send_signal(signal.SIGHUP)
            _, err = process.communicate(b"b.bmp\n", timeout=60)
        finally:
            process.kill()
            process.wait()
        self.assertEqual((process.returncode, err), (0, b""))
        self.assertEqual(folder.read_report("out/b.bmp.txt"), folder.report("b.bmp"))


@unittest.skipUnless(POSIX, "devices and FIFOs are POSIX files here")
class TwoPathForm(unittest.TestCase):
    def test_a_character_device_is_written_as_named(self):
        folder = Folder(self)
        self.assertEqual(folder.run("a.bmp", "/dev/null"), (0, BANNER, b""))
        if os.path.exists("/dev/full"):
            self.assertEqual(folder.run("a.bmp", "/dev/full"),
                             (1, BANNER + b"Error: Cannot write report file '/dev/full'\n", b""))
        # Standard output into a pipe is no device, but it is this run's own: written as named.
        status, out, err = folder.run("a.bmp", "/dev/stdout", timeout=20)
        self.assertEqual((status, err), (0, b""))
        self.assertIn(out, (BANNER + folder.report("a.bmp"), folder.report("a.bmp") + BANNER))

    def test_what_is_no_report_is_never_replaced_and_both_are_bitmaps(self):
        folder = Folder(self)
        folder.write("outside.txt", NOTES)
        setups = [
            ("notes", lambda p: put(p, NOTES)),
            ("FIFO", os.mkfifo),
            ("symlink", lambda p: os.symlink(folder.at("outside.txt"), p)),
            ("hard link to notes", lambda p: os.link(folder.at("outside.txt"), p)),
            ("empty", lambda p: put(p, b"")),
        ]
        for name, make in setups:
            with self.subTest(setup=name):
                target = "second-" + name.replace(" ", "-")
                make(folder.at(target))
                before = snapshot(folder.at(target)), snapshot(folder.at("outside.txt"))
                status, out, err = folder.run("a.bmp", target, timeout=20)
                self.assertEqual(status, 1)
                self.assertTrue(out.startswith(folder.report("a.bmp")), out)
                self.assertNotIn(BANNER, out)
                self.assertEqual((snapshot(folder.at(target)), snapshot(folder.at("outside.txt"))),
                                 before)

    def test_a_report_named_as_its_own_bitmap_is_left_as_it_was(self):
        folder = Folder(self)
        earlier = folder.report("b.bmp")
        folder.write("earlier.txt", earlier)
        os.link(folder.at("earlier.txt"), folder.at("linked.txt"))
        for report in ("earlier.txt", "./earlier.txt", "linked.txt"):
            with self.subTest(report=report):
                self.assertEqual(folder.run("earlier.txt", report),
                                 (1, BANNER + b"Error: Report file '" + report.encode() +
                                  b"' is the input file\n", b""))
                self.assertEqual(folder.read("earlier.txt"), earlier)
        self.assertEqual(folder.leftovers(), [])

    def test_a_report_is_replaced_as_a_name_and_its_other_links_keep_it(self):
        folder = Folder(self)
        earlier = folder.report("b.bmp")
        folder.write("earlier.txt", earlier)
        os.link(folder.at("earlier.txt"), folder.at("report.txt"))
        self.assertEqual(folder.run("a.bmp", "report.txt"), (0, BANNER, b""))
        self.assertEqual(folder.read_report("report.txt"), folder.report("a.bmp"))
        self.assertEqual(folder.read("earlier.txt"), earlier)
        self.assertEqual(folder.leftovers(), [])


@unittest.skipUnless(POSIX and hasattr(os, "geteuid") and os.geteuid() == 0,
                     "mounting a small file system takes root")
class FullFileSystem(unittest.TestCase):
    def setUp(self):
        self.folder = Folder(self)
        self.mount = self.folder.at("small")
        os.mkdir(self.mount)
        if not shutil.which("mount"):
            self.skipTest("no mount here")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.mount],
                              capture_output=True)
        if done.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + done.stderr.decode(errors="replace").strip())
        self.addCleanup(subprocess.run, ["umount", self.mount])

    def fill(self):
        fd = os.open(os.path.join(self.mount, "filler"), os.O_WRONLY | os.O_CREAT)
        try:
            while os.write(fd, bytes(512)) > 0:
                pass
        except OSError:
            pass
        os.close(fd)

    def test_a_full_disk_leaves_earlier_reports_whole_and_no_empty_files(self):
        folder = self.folder
        earlier = folder.report("b.bmp")
        os.mkdir(os.path.join(self.mount, "out"))
        put(os.path.join(self.mount, "out", "a.bmp.txt"), earlier)
        put(os.path.join(self.mount, "two-path.txt"), earlier)
        self.fill()
        names = ["a.bmp"] + ["many/%02d.bmp" % i for i in range(40)]
        for name in names[1:]:
            folder.write(name, A_BMP)
        status, out, err = folder.run("-q", "-o", "small/out", *names)
        self.assertEqual((status, out), (1, b""))
        self.assertIn(b"bmpreport: small/out/a.bmp.txt: No space left on device\n", err)
        self.assertEqual(sorted(os.listdir(os.path.join(self.mount, "out"))), ["a.bmp.txt"])
        with open(os.path.join(self.mount, "out", "a.bmp.txt"), "rb") as f:
            self.assertEqual(f.read(), earlier)
        # The two-path form tells it as it always did, and keeps the earlier report too.
        self.assertEqual(folder.run("a.bmp", "small/two-path.txt"),
                         (1, BANNER + b"Error: Cannot write report file 'small/two-path.txt'\n", b""))
        with open(os.path.join(self.mount, "two-path.txt"), "rb") as f:
            self.assertEqual(f.read(), earlier)
        self.assertEqual(folder.leftovers("small"), [])


if __name__ == "__main__":
    os.makedirs(WORK_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]], verbosity=2)
