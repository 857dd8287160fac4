#!/usr/bin/env python3
"""The Windows test helpers do what the tests that lean on them assume.

usage: helpers_test.py HOLD_FILE SHARE_PROBE LAUNCH [EMULATOR...]

Each helper runs through EMULATOR (tools/wine-env.sh DIR run, under Wine).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

# Win32 error codes as the helpers print them.
ERROR_PATH_NOT_FOUND = 3
ERROR_ACCESS_DENIED = 5
ERROR_SHARING_VIOLATION = 32

HOLD_FILE = SHARE_PROBE = LAUNCH = None
EMULATOR = []
TIMEOUT = 60
READY_TIMEOUT = 30  # a cold Wine start takes about 3 s


def windows_path(path):
    """The path as a Windows program names it (Wine shows / as drive Z:)."""
    path = os.path.abspath(path)
    return path if os.name == "nt" else "Z:" + path.replace("/", "\\")


def run(exe, *args, cwd=None):
    return subprocess.run(EMULATOR + [exe, *args], capture_output=True,
                          cwd=cwd, timeout=TIMEOUT, check=False)


def printed(result):
    return result.stdout.decode("ascii").strip()


class Holder:
    """hold_file running, from its "ready" until release()."""

    def __init__(self, path, *args):
        self.process = subprocess.Popen(
            EMULATOR + [HOLD_FILE, windows_path(path), *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # A holder that never says "ready" fails the test, not hangs it.
        lines = []
        reader = threading.Thread(
            target=lambda: lines.append(self.process.stdout.readline()),
            daemon=True)
        reader.start()
        reader.join(READY_TIMEOUT)
        if reader.is_alive():
            self.process.kill()
            reader.join()
        self.first_line = lines[0] if lines else b""

    def release(self):
        self.process.stdin.close()
        self.process.stdout.close()
        return self.process.wait(timeout=TIMEOUT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.release()


class TempDirTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="velkorn-win-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()


class HoldFileTest(TempDirTest):
    # What a second program may do to the file that hold_file holds. Reads
    # and writes come twice: sharing only reading, as a careful reader or
    # writer does, and sharing everything, which leaves only the holder's
    # share mode to decide.
    OPERATIONS = ["read", "read_any", "write", "write_any", "replace_over",
                  "move_away", "delete"]
    # hold_file's access and share letters -> for each operation None for
    # success or the Win32 error.
    SV, AD = ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED
    SHARING = {
        ("w", "r"): [SV, None, SV, SV, AD, SV, SV],
        ("w", "-"): [SV, SV, SV, SV, AD, SV, SV],
        ("r", "r"): [None, None, SV, SV, AD, SV, SV],
        ("r", "rw"): [None, None, None, None, AD, SV, SV],
        ("r", "rwd"): [None, None, None, None, AD, None, None],
        ("rw", "rwd"): [SV, None, SV, None, AD, None, None],
    }
    DEFAULT = ("w", "r")

    def probe(self, operation):
        held = windows_path(self.path("held.ctl"))
        other = windows_path(self.path("other.tmp"))
        args = {"read": ["read", held],
                "read_any": ["read", held, "rwd"],
                "write": ["write", held],
                "write_any": ["write", held, "rwd"],
                "replace_over": ["replace", other, held],
                "move_away": ["replace", held, other],
                "delete": ["delete", held]}[operation]
        return run(SHARE_PROBE, *args)

    def fresh_files(self):
        for name in os.listdir(self.dir):
            os.remove(self.path(name))
        self.write("held.ctl", b"held\r\n")
        self.write("other.tmp", b"other\r\n")

    def check_sharing(self, holder_args, errors):
        for operation, error in zip(HoldFileTest.OPERATIONS, errors):
            self.fresh_files()
            with Holder(self.path("held.ctl"), *holder_args) as h:
                # Outside the subtest: a holder that never got ready would
                # make every later case wait as long again.
                self.assertEqual(h.first_line.strip(), b"ready", holder_args)
                result = self.probe(operation)
                code = h.release()
            with self.subTest(holder=holder_args, operation=operation):
                self.assertEqual(code, 0)
                expected = ("ok", 0) if error is None else (f"error {error}", 1)
                self.assertEqual((printed(result), result.returncode), expected)

    def test_free_file_allows_everything(self):
        # Without a holder every probe works: the failures below are the
        # holder's doing, not the paths'.
        for operation in HoldFileTest.OPERATIONS:
            with self.subTest(operation=operation):
                self.fresh_files()
                result = self.probe(operation)
                self.assertEqual((printed(result), result.returncode),
                                 ("ok", 0))

    def test_sharing(self):
        for holder_args, errors in HoldFileTest.SHARING.items():
            self.check_sharing(holder_args, errors)

    def test_default_is_write_access_sharing_read(self):
        self.check_sharing((), HoldFileTest.SHARING[HoldFileTest.DEFAULT])
        self.check_sharing(("w",), HoldFileTest.SHARING[HoldFileTest.DEFAULT])

    def test_held_file_keeps_its_bytes_and_a_missing_one_is_made(self):
        self.write("held.ctl", b"keep\r\n\xfe\x1a")
        for name in ("held.ctl", "new.ctl"):
            with Holder(self.path(name)) as h:
                self.assertEqual(h.first_line.strip(), b"ready")
                self.assertEqual(h.release(), 0)
        self.assertEqual(self.read("held.ctl"), b"keep\r\n\xfe\x1a")
        self.assertEqual(self.read("new.ctl"), b"")

    def test_a_line_on_stdin_ends_the_hold(self):
        self.fresh_files()
        with Holder(self.path("held.ctl")) as h:
            self.assertEqual(h.first_line.strip(), b"ready")
            h.process.stdin.write(b"go\n")
            h.process.stdin.flush()
            self.assertEqual(h.process.wait(timeout=TIMEOUT), 0)
        result = self.probe("write")
        self.assertEqual(printed(result), "ok")

    def test_failures(self):
        cases = [
            ([windows_path(self.path("no/such/dir.ctl"))], 1,
             f"error {ERROR_PATH_NOT_FOUND}"),
            ([], 2, "usage"),
            ([windows_path(self.path("x")), "x"], 2, "usage"),
            ([windows_path(self.path("x")), "w", "q"], 2, "usage"),
            ([windows_path(self.path("x")), "w", ""], 2, "usage"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                result = run(HOLD_FILE, *args)
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stdout, b"")
                self.assertIn(message, result.stderr.decode("ascii"))


    def test_probe_usage(self):
        held = windows_path(self.path("held.ctl"))
        for args in (["read"], ["read", held, "q"], ["write", held, ""],
                     ["frob", held], ["replace", held], ["delete"]):
            with self.subTest(args=args):
                result = run(SHARE_PROBE, *args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage", result.stderr.decode("ascii"))


class LaunchTest(TempDirTest):
    def setUp(self):
        super().setUp()
        # share_probe as the program started, from a directory of its own.
        os.mkdir(self.path("dir"))
        shutil.copy(SHARE_PROBE, self.path("dir/PROBE.EXE"))
        self.write("dir/data.txt", b"x")

    def test_relative_names_resolve_in_the_given_directory(self):
        cases = [
            # The program's name and its argument are both relative to DIR.
            ("PROBE read data.txt", 0, "ok"),
            ("probe.exe read data.txt", 0, "ok"),
            (".\\PROBE.EXE read .\\data.txt", 0, "ok"),
            ("\"PROBE.EXE\" read \"data.txt\"", 0, "ok"),
            # The child's own exit code and error come back unchanged.
            ("PROBE read missing.txt", 1, "error 2"),
            ("PROBE frobnicate", 2, ""),
        ]
        for command_line, code, output in cases:
            with self.subTest(command_line=command_line):
                result = run(LAUNCH, windows_path(self.path("dir")),
                             command_line)
                self.assertEqual((result.returncode, printed(result)),
                                 (code, output))

    def test_program_file_runs_whatever_the_command_line_names(self):
        # As exec's argv[0]: the first word need not name any file.
        probe = windows_path(self.path("dir/PROBE.EXE"))
        for command_line in ("NOSUCH read data.txt", "vkn read data.txt",
                             "..\\elsewhere\\x.exe read data.txt"):
            with self.subTest(command_line=command_line):
                result = run(LAUNCH, windows_path(self.path("dir")),
                             command_line, probe)
                self.assertEqual((result.returncode, printed(result)),
                                 (0, "ok"))

    def test_killed_launcher_takes_the_child_along(self):
        # The child holds a file; once the launcher is killed, the file is
        # free again: the child is gone, not left running on its own.
        os.mkdir(self.path("hold"))
        shutil.copy(HOLD_FILE, self.path("hold/HOLD.EXE"))
        held = windows_path(self.path("held.ctl"))
        launcher = subprocess.Popen(
            EMULATOR + [LAUNCH, windows_path(self.path("hold")),
                        "HOLD.EXE " + held],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(launcher.stdout.readline().strip(), b"ready")
            self.assertEqual(printed(run(SHARE_PROBE, "write", held)),
                             "error %d" % ERROR_SHARING_VIOLATION)
        finally:
            launcher.kill()
            launcher.communicate(timeout=TIMEOUT)
        self.assertEqual(printed(run(SHARE_PROBE, "write", held)), "ok")

    def test_without_a_directory_the_launcher_one_counts(self):
        result = run(LAUNCH, "-", "PROBE.EXE read data.txt",
                     cwd=self.path("dir"))
        self.assertEqual((result.returncode, printed(result)), (0, "ok"))
        result = run(LAUNCH, "-", "PROBE.EXE read data.txt", cwd=self.dir)
        self.assertEqual(result.returncode, 125)

    def test_failures(self):
        cases = [
            ([windows_path(self.path("nowhere")), "PROBE read data.txt"],
             125, "cannot enter"),
            ([windows_path(self.path("dir")), "NOSUCH.EXE"], 125,
             "cannot start"),
            ([windows_path(self.path("dir"))], 2, "usage"),
            ([windows_path(self.path("dir")), "PROBE", "PROBE.EXE", "x"], 2,
             "usage"),
            ([windows_path(self.path("dir")), "PROBE read data.txt",
              windows_path(self.path("dir/NOSUCH.EXE"))], 125,
             "cannot start"),
        ]
        for args, code, message in cases:
            with self.subTest(args=args):
                result = run(LAUNCH, *args)
                self.assertEqual(result.returncode, code)
                self.assertIn(message, result.stderr.decode("ascii"))


if __name__ == "__main__":
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    HOLD_FILE, SHARE_PROBE, LAUNCH = sys.argv[1:4]
    EMULATOR = sys.argv[4:]
    unittest.main(argv=sys.argv[:1])
