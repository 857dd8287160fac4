"""Faults caused for real while the CTL file is written: a full disk,
kills and interrupts part way, runs at the same time, files the running
user may not touch. Whatever happens, the CTL file is the complete old one
or the complete new one, and no temporary file is left behind."""

import errno
import os
import pwd
import resource
import shutil
import signal
import subprocess
import time
import unittest

import e2e_support
from ctl_test import GROUP_A, GROUP_B, added, area_line, log_ok, velkorn_cfg
from e2e_support import (BANNER, BEL, EXIT_NOTICE, READING, WINDOWS, E2ETest,
                         finished, linux_only, mask_log, native, opening,
                         run_console, run_log, writing)

OLD_CTL = b"% the CTL file of the night before\r\n" * 100
INPUTS = ["SQUISH.CFG", "VELKORN.CFG", "VELKORN.LOG"]
NO_MEMORY = b"Not enough memory!"
LOG_WRITE_FAILED = b"Error writing log file (VELKORN.LOG)!\n\n"


def many_areas(count):
    """|count| area lines in two groups: a CTL file of some 200 bytes an
    area, large enough that its writing takes a while."""
    return b"".join(
        area_line(b"area.%d" % i, b"AB"[i % 2:i % 2 + 1])
        for i in range(count))


class FaultsTest(E2ETest):

    def setUp(self):
        super().setUp()
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B], b"NoDots"))

    def start(self, preexec_fn=None):
        return e2e_support.start(self.dir, preexec_fn=preexec_fn)

    def temporaries(self):
        return [name for name in os.listdir(self.dir)
                if name.startswith("OUT.CTL.")]

    def new_ctl(self, count):
        """The CTL file a complete run writes for |count| areas."""
        self.write("SQUISH.CFG", many_areas(count))
        result = self.run_velkorn("NoLog")
        self.assertEqual(result.code, 0)
        new = self.read("OUT.CTL")
        self.write("OUT.CTL", OLD_CTL)
        return new

    def wait_for_write(self, proc, min_size):
        """Polls until the run's temporary file holds |min_size| bytes;
        False when the run ended first."""
        while proc.poll() is None:
            for name in self.temporaries():
                try:
                    if os.stat(self.path(name)).st_size >= min_size:
                        return True
                except FileNotFoundError:
                    pass
            time.sleep(0.0005)
        return False

    @linux_only("a file-size limit (setrlimit, SIGXFSZ)")
    def test_write_failure_keeps_the_old_ctl(self):
        # A file-size limit makes the writes fail part way, as a full disk
        # would; the limit's signal is the program's to handle, whether the
        # parent ignored it or not.
        self.write("SQUISH.CFG", many_areas(3000))
        console = (READING + opening(b"SQUISH.CFG") + writing(b"OUT.CTL") +
                   b"\nError writing file OUT.CTL\n")
        for handler in (signal.SIG_IGN, signal.SIG_DFL):
            with self.subTest(sigxfsz=handler):
                self.write("OUT.CTL", OLD_CTL)
                if os.path.exists(self.path("VELKORN.LOG")):
                    os.remove(self.path("VELKORN.LOG"))

                def limit_file_size(handler=handler):
                    signal.signal(signal.SIGXFSZ, handler)
                    resource.setrlimit(resource.RLIMIT_FSIZE,
                                       (100_000, 100_000))

                result = self.run_velkorn(preexec_fn=limit_file_size)
                self.assertEqual(result.code, 3)
                self.assertEqual(result.stdout, run_console(console, 3))
                self.assertEqual(result.stderr, BEL)
                self.assertEqual(
                    mask_log(self.read("VELKORN.LOG")),
                    run_log([b"Error writing file OUT.CTL\n"], 3))
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(INPUTS + ["OUT.CTL"]))

    def test_killed_part_way_leaves_the_old_or_the_new_file(self):
        count = 200_000
        new = self.new_ctl(count)
        # Killed while reading, at three points of the write, and at the end
        # (or later, where the run is faster than the test).
        points = [None, 1, len(new) // 3, len(new) * 9 // 10, len(new)]
        seen = set()
        for point in points:
            with self.subTest(bytes_written=point):
                self.write("OUT.CTL", OLD_CTL)
                proc = self.start()
                if point is not None:
                    self.wait_for_write(proc, point)
                proc.kill()
                proc.communicate()
                ctl = self.read("OUT.CTL")
                self.assertIn(ctl, (OLD_CTL, new), "a torn CTL file")
                seen.add(ctl == new)
        self.assertIn(False, seen, "no kill came before the rename")

        # One more killed in the middle leaves its temporary file for good.
        for _ in range(5):
            proc = self.start()
            caught = self.wait_for_write(proc, len(new) // 2)
            proc.kill()
            proc.communicate()
            if caught and self.temporaries():
                break
        stale = self.temporaries()
        self.assertEqual(len(stale), 1, "no kill left a temporary file")
        self.assertTrue(stale[0].startswith("OUT.CTL.velkorn-"), stale)

        # The next whole run sweeps up what the killed ones left, and
        # nothing else: not a file of a like name, not a link of the very
        # form, not one that a live run (held open, here by the test) holds.
        decoys = ["OUT.CTL.velkorn-abc12", "OUT.CTL.velkorn-ABCDEF.bak",
                  "OUT.CTL.velkorn-ab_def", "OUT.CTL.a1b2c3",
                  "OTHER.CTL.velkorn-ABCDEF", "OUT.CTL.velkorn-"]
        for name in decoys:
            self.write(name, b"keep me\n")
        kept = decoys + ["OUT.CTL.velkorn-Live01"]
        if not WINDOWS:
            # Wine shows a symbolic link as the file it points to.
            os.symlink("OUT.CTL", self.path("OUT.CTL.velkorn-Link01"))
            kept.append("OUT.CTL.velkorn-Link01")
        self.write("OUT.CTL.velkorn-Live01", b"a live run's\n")
        with e2e_support.held_open(self.path("OUT.CTL.velkorn-Live01")):
            self.assertEqual(self.run_velkorn("NoLog").code, 0)
        self.assertEqual(self.read("OUT.CTL"), new)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(INPUTS + ["OUT.CTL"] + kept))
        for name in decoys:
            self.assertEqual(self.read(name), b"keep me\n")

    @linux_only("POSIX signals; Ctrl-C on Windows is in windows_test.py")
    def test_interrupted_run_removes_its_temporary_file(self):
        count = 200_000
        new = self.new_ctl(count)
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                self.write("OUT.CTL", OLD_CTL)
                # A run the test cannot catch in the write (a very fast
                # machine) is tried again.
                for _ in range(5):
                    proc = self.start()
                    caught = self.wait_for_write(proc, len(new) // 4)
                    proc.send_signal(sig)
                    proc.communicate()
                    if caught and proc.returncode == -sig:
                        break
                    self.write("OUT.CTL", OLD_CTL)
                # Ended as the signal ends a program, nothing of the new
                # text anywhere.
                self.assertTrue(caught, "no run was caught writing")
                self.assertEqual(proc.returncode, -sig)
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(INPUTS + ["OUT.CTL"]))

        # A hangup ignored from the start (nohup) does not stop the run.
        def ignore_hangup():
            signal.signal(signal.SIGHUP, signal.SIG_IGN)

        proc = self.start(preexec_fn=ignore_hangup)
        self.wait_for_write(proc, len(new) // 4)
        proc.send_signal(signal.SIGHUP)
        proc.communicate()
        self.assertEqual(proc.returncode, 0)
        self.assertEqual(self.read("OUT.CTL"), new)

    def test_concurrent_runs(self):
        count = 30_000
        new = self.new_ctl(count)
        procs = [self.start() for _ in range(8)]
        results = [(proc.returncode, out, err)
                   for proc in procs
                   for out, err in [proc.communicate()]]

        reading = READING + opening(b"SQUISH.CFG") + writing(b"OUT.CTL")
        done = added(count, 2) + b"\n\n"
        cannot = b"\nError creating file OUT.CTL\n"
        no_log = b"Error opening log file (VELKORN.LOG)!\n\n"
        logged = []
        for code, out, err in results:
            # The log and the CTL file each serve one run at a time; a run
            # that finds one in use says so and goes on, or ends with 3.
            self.assertIn(code, (0, 3))
            log_open = not out.startswith(native(BANNER + b"\n\n" + no_log))
            body = reading + (done if code == 0 else cannot)
            expected = run_console(body, code)
            if not log_open:
                expected = expected.replace(
                    native(BANNER + b"\n\n"),
                    native(BANNER + b"\n\n" + no_log), 1)
            self.assertEqual(out, expected)
            self.assertEqual(err, BEL * ((code != 0) + (not log_open)))
            if log_open:
                logged.append(code)
        self.assertIn(0, [code for code, _, _ in results])
        self.assertEqual(self.read("OUT.CTL"), new)
        self.assertEqual(self.temporaries(), [])

        # The log holds whole runs one after the other, in some order.
        log = mask_log(self.read("VELKORN.LOG"))
        entries = {
            0: log_ok(count, 2),
            3: run_log([b"Error creating file OUT.CTL\n"], 3),
        }
        found = []
        while log:
            code = next((c for c, entry in entries.items()
                         if log.startswith(entry)), None)
            self.assertIsNotNone(code, "a torn log entry: %r" % log[:300])
            found.append(code)
            log = log[len(entries[code]):]
        self.assertEqual(sorted(found), sorted(logged))

    @linux_only("read errors injected by strace")
    def test_read_error_stops_the_run(self):
        # A failing read is injected for real into the program's reads of
        # one file; the program runs under its own name from the directory.
        strace = shutil.which("strace")
        if strace is None:
            self.fail("strace not found; run tools/setup.sh first")
        shutil.copy(e2e_support.BINARY, self.path("velkorn"))
        self.write("SQUISH.CFG", many_areas(40_000))  # more than one read
        opened = READING + opening(b"SQUISH.CFG")
        cases = [
            # The file, which of its reads fails, the console after the
            # banner.
            ("VELKORN.CFG", 1, READING + b"\nError reading file VELKORN.CFG"),
            ("SQUISH.CFG", 1, opened + b"\nError reading file SQUISH.CFG"),
            ("SQUISH.CFG", 2, opened + b"\nError reading file SQUISH.CFG"),
        ]
        for name, when, body in cases:
            with self.subTest(file=name, read=when):
                self.write("OUT.CTL", OLD_CTL)
                self.write("VELKORN.LOG", b"")
                proc = subprocess.run(
                    [strace, "-f", "-qq", "-o", "/dev/null",
                     "-P", self.path(name), "-e", "trace=read",
                     "-e", "inject=read:error=EIO:when=%d" % when,
                     "./velkorn"], cwd=self.dir, stdin=subprocess.DEVNULL,
                    capture_output=True, timeout=120)
                if proc.returncode != 1 and b"ptrace" in proc.stderr:
                    self.skipTest("strace cannot trace here: %r" % proc.stderr)
                self.assertEqual(proc.stdout, run_console(body, 1))
                self.assertEqual(proc.returncode, 1)
                message = b"Error reading file " + name.encode()
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 run_log([message], 1))
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(INPUTS + ["OUT.CTL", "velkorn"]))

    def test_memory_limit_ends_the_run_never_hangs(self):
        # A data-segment limit (which Wine honours too) makes memory run out
        # for real in a run of a million areas, at a different point for
        # each limit: reading, sorting, composing or while the writer
        # thread starts its work. Every run ends, with the whole new CTL
        # file or with "Not enough memory!" and the old file untouched;
        # none hangs. The limits span the range from "runs out reading" to
        # "has enough" for this machine's build; Wine's own needs come on
        # top on Windows.
        if e2e_support.SANITIZED:
            self.skipTest("a sanitizer's own reservations fail under the "
                          "limit before the program runs")
        limits = range(100, 220, 10) if WINDOWS else range(40, 160, 10)
        self.write("SQUISH.CFG", many_areas(1_000_000))
        outcomes = set()
        for megabytes in limits:
            with self.subTest(megabytes=megabytes):
                self.write("OUT.CTL", OLD_CTL)
                limit = megabytes << 20

                def limited():
                    resource.setrlimit(resource.RLIMIT_DATA, (limit, limit))

                result = self.run_velkorn("NoLog", preexec_fn=limited,
                                          timeout=300)
                outcomes.add(result.code)
                self.assertIn(result.code, (0, 5))
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG"])
                if result.code == 5:
                    self.assertTrue(result.stdout.endswith(native(
                        b"\n" + NO_MEMORY + b"\n" + EXIT_NOTICE +
                        finished(5) + b"\n\n")))
                    self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                else:
                    self.assertTrue(result.stdout.endswith(native(
                        added(1_000_000, 2) + b"\n\n" + finished(0) +
                        b"\n\n")))
        # The range reaches both ends, or it tests nothing of the sort.
        self.assertEqual(outcomes, {0, 5})

    def test_out_of_memory_at_any_point(self):
        # A failing allocator makes every allocation fail from a chosen
        # point of the run on, as when memory runs out for real: the
        # out-of-memory path itself must then need none. On Linux it is
        # preloaded; on Windows a test build of the program has it linked in.
        shim = os.environ.get("VELKORN_FAILING_ALLOC", "")
        if not shim:
            self.skipTest("no allocation shim in a sanitized build")
        new = self.new_ctl(20_000)
        count_file = self.path("count")

        def run_failing(*args, env, **kwargs):
            if WINDOWS:
                return self.run_velkorn(*args, env=env, program=shim,
                                        **kwargs)
            return self.run_velkorn(*args, env=dict(env, LD_PRELOAD=shim),
                                    **kwargs)

        def allocations(*args):
            """Counted allocations of a run that may allocate freely."""
            result = run_failing(*args, env=dict(
                os.environ, VELKORN_ALLOC_COUNT_FILE=count_file))
            with open(count_file) as f:
                count = int(f.read())
            os.remove(count_file)
            return result, count

        # What the program holds before its run starts is its own; from
        # there to the end every point is fair.
        _, before_run = allocations("--version")
        result, whole = allocations()
        self.assertEqual(result.code, 0)
        self.assertEqual(self.read("OUT.CTL"), new)
        self.assertGreater(whole, before_run + 4)
        points = sorted({before_run + (whole - before_run) * i // 6
                         for i in range(6)} | {whole - 2, whole - 1})
        ended_writing = set()
        for point in points:
            # A closed console is Linux's; Windows gives a missing handle
            # the NUL device (see windows_test.py).
            for closed in (False,) if WINDOWS else (False, True):
                with self.subTest(fail_after=point, stdout_closed=closed):
                    self.write("OUT.CTL", OLD_CTL)
                    self.write("VELKORN.LOG", b"")
                    env = dict(os.environ, VELKORN_FAIL_AFTER=str(point))
                    # With the console closed, no file the run opens may
                    # take its place, the CTL file least of all.
                    result = run_failing(
                        env=env,
                        preexec_fn=(lambda: os.close(1)) if closed else None)
                    self.assertIn(result.code, (0, 5), result.stderr)
                    self.assertEqual(self.temporaries(), [])
                    log = mask_log(self.read("VELKORN.LOG"))
                    if result.code == 0:
                        self.assertEqual(self.read("OUT.CTL"), new)
                        self.assertEqual(log, log_ok(20_000, 2))
                        continue
                    self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                    # Unless memory ran out as the log was being opened.
                    if log:
                        self.assertTrue(log.endswith(native(
                            b"<stamp>  " + NO_MEMORY + b"\n"
                            b"<stamp>  " + finished(5) + b"\n\n")), log)
                    if not closed:
                        self.assertTrue(result.stdout.endswith(native(
                            b"\n" + NO_MEMORY + b"\n" + EXIT_NOTICE +
                            finished(5) + b"\n\n")), result.stdout)
                        ended_writing.add(
                            native(writing(b"OUT.CTL")) in result.stdout)
        # Memory ran out before the writing and during it.
        self.assertEqual(ended_writing, {False, True})

    @linux_only("an allocator preloaded with LD_PRELOAD")
    def test_out_of_memory_from_the_first_allocation(self):
        # Memory short before the run's own handling starts, when even the
        # exception cannot be made: the run still ends with its message and
        # ErrorLevel 5, not in an abort with a core file.
        shim = os.environ.get("VELKORN_FAILING_ALLOC", "")
        if not shim:
            self.skipTest("no allocation shim in a sanitized build")
        self.write("SQUISH.CFG", many_areas(2))
        self.write("OUT.CTL", OLD_CTL)
        early = []
        for point in range(10):
            with self.subTest(fail_after=point):
                env = dict(os.environ, LD_PRELOAD=shim,
                           VELKORN_FAIL_AFTER=str(point),
                           VELKORN_FAIL_SIZE="0")
                result = self.run_velkorn("NoLog", env=env)
                self.assertEqual(result.code, 5, result.stderr)
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                if result.stdout == native(b"\n" + NO_MEMORY + b"\n"):
                    self.assertEqual(result.stderr, b"")
                    early.append(point)
                    continue
                # From here on the run's own handling takes over.
                self.assertTrue(result.stdout.endswith(native(
                    b"\n" + NO_MEMORY + b"\n" + EXIT_NOTICE + finished(5) +
                    b"\n\n")), result.stdout)
        self.assertEqual(early, list(range(len(early))))
        self.assertIn(0, early)
        self.assertLess(len(early), 10)

    def test_out_of_memory_near_the_end(self):
        # Whatever is reported once the new CTL file is in place was
        # composed before: memory that runs out at any allocation of the
        # run's last stretch either keeps the old file (5) or ends well (0).
        shim = os.environ.get("VELKORN_FAILING_ALLOC", "")
        if not shim:
            self.skipTest("no allocation shim in a sanitized build")
        # Areas the BBS compiler would misread, and a change to report.
        squish = b"".join(
            b'EchoArea odd.%d msg/odd%d -$gA -$n"%d%% off"\n' % (i, i, i)
            for i in range(30)) + area_line(b"chat", b"B")
        old = OLD_CTL + b"Tag gone\n"
        count_file = self.path("count")

        def run(env):
            # Preloaded on Linux, linked into a test build on Windows.
            if WINDOWS:
                return self.run_velkorn(env=env, program=shim)
            return self.run_velkorn(env=dict(env, LD_PRELOAD=shim))

        # A folder whose name does not fit in a short string's own room.
        folder = "a-folder-with-a-long-name"
        ctl = folder + "/OUT.CTL"
        for switches in ((b"NoDots",), (b"NoDots", b"ReportChanges")):
            with self.subTest(switches=switches):
                self.write("VELKORN.CFG",
                           velkorn_cfg([GROUP_A, GROUP_B], *switches,
                                       ctl=ctl.encode()))
                self.write("SQUISH.CFG", squish)
                self.write(ctl, old)
                env = dict(os.environ, VELKORN_FAIL_SIZE="1")
                result = run(dict(env, VELKORN_ALLOC_COUNT_FILE=count_file))
                self.assertEqual(result.code, 0)
                new = self.read(ctl)
                complete = result.stdout
                with open(count_file) as f:
                    whole = int(f.read())
                codes = set()
                for point in range(whole - 80, whole + 1):
                    self.write(ctl, old)
                    result = run(dict(env, VELKORN_FAIL_AFTER=str(point)))
                    codes.add(result.code)
                    self.assertEqual(os.listdir(self.path(folder)),
                                     ["OUT.CTL"])
                    if result.code == 0:
                        self.assertEqual(self.read(ctl), new)
                        self.assertEqual(result.stdout, complete, point)
                    else:
                        self.assertEqual(result.code, 5, result.stderr)
                        self.assertEqual(self.read(ctl), old, point)
                self.assertEqual(codes, {0, 5})

    def test_console_pipe_that_nobody_reads(self):
        # The progress dots fill the pipe (some 64 KiB) long before the run
        # ends. A write that makes no progress for 10 s fails: the run does
        # its job, lets the Squish file go and ends as it would, with the
        # log complete. The run's timeout is the bound.
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B]))
        self.write("SQUISH.CFG", many_areas(100_000))
        self.write("OUT.CTL", OLD_CTL)
        read_end, write_end = os.pipe()
        try:
            result = self.run_velkorn(stdout=write_end, timeout=90)
        finally:
            os.close(read_end)
            os.close(write_end)
        self.assertEqual((result.code, result.stderr), (0, b""))
        self.assertTrue(self.read("OUT.CTL").startswith(
            native(e2e_support.CTL_HEADER)))
        self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                         log_ok(100_000, 2))

    @linux_only("closed descriptors 0 to 2")
    def test_standard_streams_closed(self):
        # The log, opened first, must not become the console.
        self.write("SQUISH.CFG", many_areas(3) + b"EchoArea NOGROUP msg/x\n")
        missing = (b"Missing group in line 4!\nEchoArea NOGROUP msg/x\n\n"
                   b"Line is beeing ignored!\n")
        for closed in ([0], [1], [2], [0, 1, 2]):
            with self.subTest(closed=closed):
                self.write("OUT.CTL", OLD_CTL)
                self.write("VELKORN.LOG", b"")

                def close_streams(closed=closed):
                    for fd in closed:
                        os.close(fd)

                result = self.run_velkorn(preexec_fn=close_streams)
                self.assertEqual(result.code, 0)
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 run_log([missing, added(3, 2)]))
                self.assertTrue(self.read("OUT.CTL").startswith(
                    native(e2e_support.CTL_HEADER)))
                self.assertEqual(result.stdout == b"", 1 in closed)

    @linux_only("a FIFO as log")
    def test_log_that_cannot_take_the_text(self):
        # A log that is a pipe nobody reads, or one nobody empties: the run
        # does its job, says so once, and ends as it would.
        few = many_areas(2)
        lots = few + b"".join(b"EchoArea NOGROUP.%d msg/%s\n" % (i, b"x" * 100)
                              for i in range(1000))
        cases = [
            # The Squish file, whether a reader holds the pipe, what the
            # console says of the log.
            (few, False, b"Error opening log file (VELKORN.LOG)!\n\n"),
            (lots, True, LOG_WRITE_FAILED),
        ]
        for squish, held, said in cases:
            with self.subTest(held=held):
                self.write("SQUISH.CFG", squish)
                self.write("OUT.CTL", OLD_CTL)
                if os.path.lexists(self.path("VELKORN.LOG")):
                    os.remove(self.path("VELKORN.LOG"))
                os.mkfifo(self.path("VELKORN.LOG"))
                reader = None
                if held:
                    # Held open and never read, the pipe fills (it holds
                    # some 64 KiB; the log text is more).
                    reader = os.open(self.path("VELKORN.LOG"),
                                     os.O_RDONLY | os.O_NONBLOCK)
                try:
                    result = self.run_velkorn("NoDots", timeout=90)
                finally:
                    if reader is not None:
                        os.close(reader)
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stdout.count(native(said)), 1)
                self.assertIn(native(added(2, 2)), result.stdout)
                self.assertEqual(result.stderr, BEL)
                self.assertTrue(self.read("OUT.CTL").startswith(
                    native(e2e_support.CTL_HEADER)))

    @linux_only("a file-size limit (setrlimit)")
    def test_log_write_failure_takes_back_the_torn_entry(self):
        # A file-size limit just past the old log and the new run's banner
        # entry: the next entry is cut short by the limit, every later one
        # fails.
        old_log = native(b"Mon Apr 12 06:30:01 1993  an older run\n\n") * 100
        banner_entry = len(native(b"<stamp>  " + BANNER + b"\n")) - 7 + 24
        limit = len(old_log) + banner_entry + 10
        self.write("SQUISH.CFG", many_areas(2))
        self.write("VELKORN.LOG", old_log)
        self.write("OUT.CTL", OLD_CTL)

        def limit_file_size():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        result = self.run_velkorn(preexec_fn=limit_file_size)
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout, run_console(
            READING + opening(b"SQUISH.CFG") + writing(b"OUT.CTL") +
            added(2, 2) + b"\n\n" + LOG_WRITE_FAILED))
        self.assertEqual(result.stderr, BEL)
        # The log ends after its last whole entry, the banner's.
        log = self.read("VELKORN.LOG")
        self.assertTrue(log.startswith(old_log))
        self.assertEqual(mask_log(log[len(old_log):]),
                         native(b"<stamp>  " + BANNER + b"\n"))
        self.assertTrue(self.read("OUT.CTL").startswith(
            native(e2e_support.CTL_HEADER)))

    def test_ctl_path_that_names_no_file_or_a_descriptor(self):
        expected = self.new_ctl(1)
        full = self.path("console.txt")
        cases = [
            # EchoAreaFile's value, where standard output goes.
            (b"", "pipe"),
            (b"   ", "pipe"),
            (b"/dev/stdout", "pipe"),
            (b"/dev/stdout", "file"),
            (b"/dev/fd/1", "file"),
            (b"/proc/self/fd/1", "pipe"),
        ]
        if WINDOWS:
            # The descriptor paths are POSIX ones; NUL is in windows_test.py.
            cases = [case for case in cases if not case[0].strip()]
        for value, stdout in cases:
            with self.subTest(value=value, stdout=stdout):
                self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B],
                                                      b"NoDots", ctl=value))
                self.write("console.txt", b"")
                before = sorted(os.listdir(self.dir))
                if stdout == "file":
                    with open(full, "wb") as out:
                        inode = os.fstat(out.fileno()).st_ino
                        result = self.run_velkorn("NoLog", stdout=out)
                    # Written through, never renamed over.
                    self.assertEqual(os.stat(full).st_ino, inode)
                    console = self.read("console.txt")
                else:
                    result = self.run_velkorn("NoLog")
                    console = result.stdout
                self.assertEqual(sorted(os.listdir(self.dir)), before)
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                head = READING + opening(b"SQUISH.CFG") + writing(value.strip())
                if not value.strip():
                    self.assertEqual(result.code, 3)
                    self.assertEqual(console, run_console(
                        head + b"\nError creating file \n", 3))
                    continue
                # The CTL text stands where the descriptor points, in its
                # place among the console's lines.
                self.assertEqual(result.code, 0)
                self.assertEqual(
                    console,
                    native(BANNER + b"\n\n" + head) + expected +
                    native(added(1, 1) + b"\n\n" + finished(0) + b"\n\n"))


@linux_only("permissions, running as nobody, symbolic links")
class NoRootTest(E2ETest):
    """Files the running user may not read or write. Permissions do not
    bind root, so a test run as root runs the program as nobody."""

    def setUp(self):
        super().setUp()
        self.as_user = None
        self.program = e2e_support.BINARY
        if os.geteuid() != 0:
            return
        try:
            self.as_user = pwd.getpwnam("nobody").pw_uid
        except KeyError:
            return
        os.chmod(self.dir, 0o777)
        # The checkout may sit in a folder nobody cannot enter (root's home):
        # nobody runs a copy in a folder of the test's own.
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        os.chmod(bin_dir, 0o755)
        self.program = os.path.join(bin_dir, "velkorn")
        shutil.copy(e2e_support.BINARY, self.program)
        os.chmod(self.program, 0o755)

    def run_as(self, groups, *args):
        """Runs the program as self.as_user (when root) in |groups|."""
        if os.geteuid() == 0 and self.as_user is None:
            self.skipTest("no user nobody to run as: permissions do not "
                          "bind root")

        def drop_root():
            if self.as_user is not None:
                os.setgroups(groups)
                os.setgid(self.as_user)
                os.setuid(self.as_user)

        return self.run_velkorn(*args, preexec_fn=drop_root,
                                program=self.program)

    def test_files_without_permission(self):
        old = b"% kept as it was\r\n"
        squish = opening(b"SQUISH.CFG")
        ctl = squish + b".\n" + writing(b"sub/OUT.CTL")
        # An input that is there but not readable is not called missing.
        denied = os.strerror(errno.EACCES).encode()
        no_config = b"File VELKORN.CFG cannot be opened: %s!" % denied
        no_squish = b"File SQUISH.CFG cannot be opened: %s!" % denied
        no_ctl = b"Error creating file sub/OUT.CTL\n"
        cases = [
            # What is locked away, the console after the first line, the
            # message logged, the exit code.
            ("VELKORN.CFG", b"\n" + no_config + b"\n", no_config, 1),
            ("SQUISH.CFG", squish + b"\n" + no_squish + b"\n", no_squish, 1),
            ("sub/OUT.CTL", ctl + b"\n" + no_ctl, no_ctl, 3),
            ("sub", ctl + b"\n" + no_ctl, no_ctl, 3),
        ]
        for locked, body, message, code in cases:
            with self.subTest(locked=locked):
                for name in os.listdir(self.dir):
                    if os.path.isfile(self.path(name)):
                        os.remove(self.path(name))
                os.makedirs(self.path("sub"), exist_ok=True)
                os.chmod(self.path("sub"), 0o777)
                self.write("VELKORN.CFG",
                           velkorn_cfg([GROUP_A], ctl=b"sub/OUT.CTL"))
                self.write("SQUISH.CFG", area_line(b"chat", b"A"))
                self.write("sub/OUT.CTL", old)
                for name in ("VELKORN.CFG", "SQUISH.CFG", "sub/OUT.CTL"):
                    os.chmod(self.path(name), 0o666)
                # Readable, not writable: the directory too, so that no
                # file can be put beside the CTL file.
                os.chmod(self.path(locked),
                         0o555 if locked == "sub" else
                         0o444 if locked.endswith("CTL") else 0o000)
                result = self.run_as([])
                self.assertEqual(result.stdout,
                                 run_console(READING + body, code))
                self.assertEqual(result.code, code)
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 run_log([message], code))
                self.assertEqual(self.read("sub/OUT.CTL"), old)
                self.assertEqual(os.listdir(self.path("sub")), ["OUT.CTL"])
                os.chmod(self.path(locked), 0o777)

    def test_links_planted_in_a_shared_directory(self):
        # A sticky, world-writable directory, as /tmp is: a link there that
        # another user made is not followed by a root run, as the kernel's
        # protected-symlinks rule would have it; one of the running user's
        # own, or one in an ordinary directory, is.
        if os.geteuid() != 0:
            self.skipTest("needs root to plant links as another user")
        nobody = 65534
        shared = self.path("shared")
        plain = self.path("plain")
        for directory, mode in ((shared, 0o1777), (plain, 0o755)):
            os.mkdir(directory)
            os.chmod(directory, mode)
        secret = b"root's own file\n"
        cases = [
            # Where the link is, whose it is, where it points (a file of
            # root's or nothing), whether it is followed.
            ("shared", nobody, "secret", False),
            ("shared", nobody, "nothing", False),
            ("shared", 0, "secret", True),
            ("plain", nobody, "secret", True),
        ]
        self.write("SQUISH.CFG", area_line(b"chat", b"A"))
        for where, owner, points_to, followed in cases:
            with self.subTest(where=where, owner=owner, points_to=points_to):
                self.write("secret", secret)
                os.chmod(self.path("secret"), 0o600)
                target = self.path(points_to)
                link = os.path.join(self.path(where), "OUT.CTL")
                os.symlink(target, link)
                os.lchown(link, owner, owner)
                self.write("VELKORN.CFG", velkorn_cfg(
                    [GROUP_A], ctl=where.encode() + b"/OUT.CTL"))
                result = self.run_velkorn("NoLog")
                self.assertTrue(os.path.islink(link))
                if followed:
                    self.assertEqual(result.code, 0)
                    self.assertTrue(self.read(points_to).startswith(
                        native(e2e_support.CTL_HEADER)))
                else:
                    self.assertEqual(result.code, 3)
                    self.assertIn(native(b"\nError creating file " +
                                         where.encode() + b"/OUT.CTL\n"),
                                  result.stdout)
                    self.assertEqual(self.read("secret"), secret)
                    self.assertFalse(os.path.exists(self.path("nothing")))
                self.assertEqual(os.listdir(self.path(where)), ["OUT.CTL"])
                os.remove(link)
                if os.path.exists(self.path("nothing")):
                    os.remove(self.path("nothing"))

    def test_replaced_file_keeps_its_group(self):
        # Someone else's CTL file that the running user may write through
        # its group: the new file cannot keep the owner, but keeps the group
        # and the permissions.
        if self.as_user is None:
            self.skipTest("needs root and a user nobody, to run as nobody in "
                          "a group of its own")
        group = 4242
        os.makedirs(self.path("sub"))
        os.chmod(self.path("sub"), 0o777)
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], ctl=b"sub/OUT.CTL"))
        self.write("SQUISH.CFG", area_line(b"chat", b"A"))
        self.write("sub/OUT.CTL", b"% the old one\n")
        os.chown(self.path("sub/OUT.CTL"), 0, group)
        os.chmod(self.path("sub/OUT.CTL"), 0o664)
        for name in ("VELKORN.CFG", "SQUISH.CFG"):
            os.chmod(self.path(name), 0o644)

        result = self.run_as([group], "NoLog")
        self.assertEqual(result.code, 0)
        st = os.stat(self.path("sub/OUT.CTL"))
        self.assertEqual((st.st_uid, st.st_gid, st.st_mode & 0o7777),
                         (self.as_user, group, 0o664))
        self.assertTrue(self.read("sub/OUT.CTL").startswith(
            native(e2e_support.CTL_HEADER)))


if __name__ == "__main__":
    e2e_support.main()
