"""Faults caused for real while the CTL file is written: a full disk,
kills and interrupts part way, runs at the same time, files the running
user may not touch. Whatever happens, the CTL file is the complete old one
or the complete new one, and no temporary file is left behind."""

import os
import resource
import signal
import subprocess
import time

import e2e_support
from ctl_test import GROUP_A, GROUP_B, added, area_line, log_ok, velkorn_cfg
from e2e_support import (BANNER, READING, E2ETest, mask_log, native, opening,
                         run_console, run_log, writing)

OLD_CTL = b"% the CTL file of the night before\r\n" * 100
INPUTS = ["SQUISH.CFG", "VELKORN.CFG", "VELKORN.LOG"]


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
                self.assertEqual(result.stderr, b"\a")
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
                # Nothing can remove a file after SIGKILL; the next test
                # case starts clean.
                for name in self.temporaries():
                    os.remove(self.path(name))
        self.assertIn(False, seen, "no kill came before the rename")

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
            self.assertEqual(err, b"\a" * ((code != 0) + (not log_open)))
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


class NoRootTest(E2ETest):
    """Files the running user may not read or write. Permissions do not
    bind root, so a test run as root runs the program as nobody."""

    def setUp(self):
        super().setUp()
        self.as_user = None
        if os.geteuid() == 0:
            self.as_user = 65534
            os.chmod(self.dir, 0o777)

    def run_restricted(self):
        def drop_root():
            if self.as_user is not None:
                os.setgroups([])
                os.setgid(self.as_user)
                os.setuid(self.as_user)

        try:
            return self.run_velkorn(preexec_fn=drop_root)
        except (PermissionError, subprocess.SubprocessError) as error:
            self.skipTest("cannot run the program as nobody: %s" % error)

    def test_files_without_permission(self):
        old = b"% kept as it was\r\n"
        squish = opening(b"SQUISH.CFG")
        ctl = squish + b".\n" + writing(b"sub/OUT.CTL")
        no_config = b"Config file VELKORN.CFG not found!"
        no_squish = b"Squish config file SQUISH.CFG not found!"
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
                result = self.run_restricted()
                self.assertEqual(result.stdout,
                                 run_console(READING + body, code))
                self.assertEqual(result.code, code)
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 run_log([message], code))
                self.assertEqual(self.read("sub/OUT.CTL"), old)
                self.assertEqual(os.listdir(self.path("sub")), ["OUT.CTL"])
                os.chmod(self.path(locked), 0o777)


if __name__ == "__main__":
    e2e_support.main()
