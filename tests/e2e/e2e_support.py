"""Shared helpers for the end-to-end tests: run the built program in a
temporary directory and compare exact bytes.

Expected output is written with bare line feeds and turned into the form
the build under test writes by native(). VELKORN_PLATFORM picks that form:
"linux" (the default) or "windows"; the Windows build is started through
VELKORN_LAUNCHER (Wine) and the helpers in VELKORN_WINDOWS_HELPERS."""

import contextlib
import datetime
import fcntl
import os
import re
import subprocess
import tempfile
import threading
import unittest
from dataclasses import dataclass

BINARY = os.environ.get("VELKORN_BINARY", "")
SANITIZED = os.environ.get("VELKORN_SANITIZED", "0") in ("1", "ON", "TRUE")
# For a Windows build: the emulator's words (Wine) and the directory of the
# helper programs (launch.exe, hold_file.exe).
LAUNCHER = [word for word in os.environ.get("VELKORN_LAUNCHER", "").split("|")
            if word]
HELPERS = os.environ.get("VELKORN_WINDOWS_HELPERS", "")


@dataclass(frozen=True)
class Profile:
    line_end: bytes  # the text line end
    mark: bytes      # the block opening a progress line, in the console's
                     # character set
    system: bytes    # the system name of the version text
    beep: bytes      # what a beep leaves on stderr: Windows sounds a tone


_PROFILES = {
    "linux": Profile(b"\n", "■".encode(), b"Linux", b"\a"),
    "windows": Profile(b"\r\n", b"\xfe", b"Win32", b""),
}
PLATFORM = os.environ.get("VELKORN_PLATFORM", "linux")
if PLATFORM not in _PROFILES:
    raise SystemExit("VELKORN_PLATFORM must be one of %s, not %r" %
                     (", ".join(_PROFILES), PLATFORM))
PROFILE = _PROFILES[PLATFORM]
LINE_END, MARK, SYSTEM, BEL = (PROFILE.line_end, PROFILE.mark, PROFILE.system,
                               PROFILE.beep)
WINDOWS = PLATFORM == "windows"
VERSION = b"v1.11 " + SYSTEM

NOTICE = b"Squish echo areas to Maximus message areas"
BANNER = b"VELKORN " + VERSION + b" -- " + NOTICE
CTL_HEADER = b"% File created by " + BANNER + b"\n\n\n"
DASHES = b"% " + b"-" * 73 + b"\n"
DIVISION_END = b"MsgDivisionEnd\n" + DASHES + b"\n"


def native(text):
    """Expected output written with bare line feeds, in the text form of the
    build under test. Bytes quoted from an input pass as they are; only
    their line feeds, which the program writes, change."""
    return text.replace(b"\n", LINE_END)


def progress(text):
    """A progress line of the console (LF form)."""
    return MARK + b" " + text + b"\n"


READING = progress(b"Reading config file VELKORN.CFG")
SORTING = progress(b"Sorting the areas now")


def opening(path):
    return progress(b"Opening Squish config file " + path)


def writing(path):
    return progress(b"Writing Maximus CTL file " + path)


def no_areas(path):
    """The message of a run without areas, as logged (no line end)."""
    return MARK + b" No ECHOAREAs found in " + path


# A log entry starts with a 24-character stamp and two blanks.
STAMP = re.compile(
    rb"^(Sun|Mon|Tue|Wed|Thu|Fri|Sat) "
    rb"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
    rb"[ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}  ",
    re.MULTILINE)


def crlf(text):
    """An input in DOS form: every LF as CR LF."""
    if isinstance(text, str):
        text = text.encode("latin-1")
    return text.replace(b"\n", b"\r\n")


def mask_log(data):
    """Replaces each stamp by '<stamp>  '."""
    return STAMP.sub(b"<stamp>  ", data)


def finished(level):
    return b"VELKORN " + VERSION + b" finished (ErrorLevel: %d)!" % level


@dataclass
class Result:
    code: int
    stdout: bytes
    stderr: bytes


def windows_path(path):
    """A path of this machine as a Windows program names it (Wine shows the
    root as drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def program_name(name):
    """The test's program name in the form of the system under test: on
    Windows an absolute path gets its drive and every / becomes \\."""
    if not WINDOWS:
        return name
    if name.startswith("/"):
        return windows_path(name) + ("\\" if name.endswith("/") else "")
    return name.replace("/", "\\")


def wine_prefix():
    """The Wine prefix of the launcher (tools/wine-env.sh DIR run: DIR/prefix),
    which holds drive C: and the drive letters."""
    if len(LAUNCHER) < 2:
        raise unittest.SkipTest("VELKORN_LAUNCHER names no Wine directory")
    return os.path.join(LAUNCHER[1], "prefix")


def _helper(name):
    if not HELPERS:
        raise unittest.SkipTest("VELKORN_WINDOWS_HELPERS is not set")
    return os.path.join(HELPERS, name)


def start(cwd, args=(), name="VELKORN", stdout=subprocess.PIPE, env=None,
          preexec_fn=None, program=BINARY, as_given=False):
    """Starts |program| in |cwd| under the program name |name| (argv[0];
    Linux form, see program_name()) and returns its Popen; stdin is empty,
    stderr a pipe. Every test starts the program here.

    The bare name VELKORN keeps the current directory; a path makes its
    directory current.

    On Windows launch.exe starts it with the command line |name| |args|,
    byte for byte, and ends it when killed itself. |program| None lets the
    command line's first word find the file, as a Windows shell would.
    |as_given| keeps |name| as it is, forward slashes and all."""
    if not WINDOWS:
        return subprocess.Popen([name, *args], executable=program, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=stdout,
                                stderr=subprocess.PIPE, env=env,
                                preexec_fn=preexec_fn)
    command_line = subprocess.list2cmdline(
        [name if as_given else program_name(name), *args])
    files = [] if program is None else [windows_path(program)]
    return subprocess.Popen(
        [*LAUNCHER, _helper("launch.exe"), windows_path(cwd), command_line,
         *files],
        cwd=cwd, stdin=subprocess.DEVNULL, stdout=stdout,
        stderr=subprocess.PIPE, env=env, preexec_fn=preexec_fn)


def start_itself(path, args=(), stdout=subprocess.PIPE, cwd=None):
    """Windows: the program file |path| started by the emulator itself, so
    that the process is the program's own and a signal reaches it. Its name
    is then its full path: its directory becomes current. It starts in
    |cwd|, by default that directory. (Unlike launch.exe, the emulator also
    starts a program whose path is longer than 260 characters.)"""
    return subprocess.Popen([*LAUNCHER, path, *args],
                            cwd=cwd or os.path.dirname(path),
                            stdin=subprocess.DEVNULL, stdout=stdout,
                            stderr=subprocess.PIPE)


@contextlib.contextmanager
def held_open(path, access="w", share="r"):
    """|path| held open for writing by another process, as a program that
    writes it holds it: an exclusive flock on Linux; on Windows
    hold_file.exe's handle, which lets others read but not write. Windows
    also takes hold_file's other |access| and |share| letters."""
    if not WINDOWS:
        assert (access, share) == ("w", "r"), "a flock knows no share modes"
        fd = os.open(path, os.O_RDWR)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            yield
        finally:
            os.close(fd)
        return
    holder = subprocess.Popen(
        [*LAUNCHER, _helper("hold_file.exe"), windows_path(path), access,
         share],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        # A holder that never says "ready" fails the test, not hangs it.
        lines = []
        reader = threading.Thread(
            target=lambda: lines.append(holder.stdout.readline()),
            daemon=True)
        reader.start()
        reader.join(30)
        if not lines or lines[0].strip() != b"ready":
            raise AssertionError("hold_file did not hold %s: %r" %
                                 (path, lines))
        yield
    finally:
        holder.stdin.close()
        if holder.wait(timeout=60) != 0:
            raise AssertionError("hold_file ended with %d" % holder.returncode)
        holder.stdout.close()


def linux_only(reason):
    """Skips a test or class on Windows: |reason| says what it needs that
    only POSIX has."""
    return unittest.skipIf(WINDOWS, "Linux only: " + reason)


def run(cwd, args=(), name="VELKORN", env=None, preexec_fn=None, timeout=120,
        stdout=subprocess.PIPE, program=BINARY, as_given=False):
    """Runs the program to its end (see start()). A run that outlasts
    |timeout| seconds is killed and raises subprocess.TimeoutExpired.
    Result.stdout is None where |stdout| is not a pipe."""
    with start(cwd, args, name, stdout, env, preexec_fn, program,
               as_given) as proc:
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.communicate()
            raise
    return Result(proc.returncode, out, err)


class E2ETest(unittest.TestCase):
    """Gives each test a fresh temporary directory, self.dir."""

    maxDiff = None

    def setUp(self):
        if not BINARY:
            self.skipTest("VELKORN_BINARY is not set")
        self._tmp = tempfile.TemporaryDirectory()
        self.dir = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        full = self.path(name)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        return full

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_velkorn(self, *args, **kwargs):
        return run(self.dir, args, **kwargs)

    def run_checked(self, body, logged=(), level=0, beeps=0, env=None):
        """Runs the program and checks the console (|body| inside the banner
        and the closing lines), the beeps (|beeps| plus one for an error
        exit), the exit code and the log. Returns the bytes of Echo.Ctl, or
        None when there is none."""
        since = datetime.datetime.now()
        result = self.run_velkorn(env=env)
        self.assertEqual(result.stdout, run_console(body, level))
        self.assertEqual(result.stderr, BEL * (beeps + (level != 0)))
        self.assertEqual(result.code, level)
        self.assertLog(self.read("VELKORN.LOG"), run_log(logged, level),
                       since)
        if os.path.exists(self.path("Echo.Ctl")):
            return self.read("Echo.Ctl")
        return None

    def assertNativeLineEnds(self, data, what):
        """|data| is not empty and holds CR and LF bytes only as the
        platform's line end."""
        self.assertTrue(data.endswith(LINE_END), "%s ends %r" %
                        (what, data[-80:]))
        for match in re.finditer(rb"\r\n|\r|\n", data):
            if match.group() != LINE_END:
                self.fail("%s: %r at byte %d, in %r" % (
                    what, match.group(), match.start(),
                    data[max(0, match.start() - 80):match.end() + 20]))

    def assertLog(self, data, expected, since):
        """The log |data| masked equals |expected|, and every stamp is a
        well-formed local time between |since| and now."""
        self.assertEqual(mask_log(data), expected)
        now = datetime.datetime.now()
        # time() reads the kernel's coarse clock, which trails the one
        # datetime reads by up to a tick: a stamp may show the second before.
        earliest = (since - datetime.timedelta(milliseconds=50)).replace(
            microsecond=0)
        for stamp in log_stamps(data):
            self.assertGreaterEqual(stamp, earliest)
            self.assertLessEqual(stamp, now)


# A whole run as the console and the log show it.

EXIT_NOTICE = b"\nExiting with error(s) ...\n"


def run_console(body, level=0):
    """Standard output of a run: the banner, |body| (LF line ends), the error
    notice when |level| is not 0, and the final line; in native form."""
    text = BANNER + b"\n\n" + body
    if level:
        text += EXIT_NOTICE
    return native(text + finished(level) + b"\n\n")


def run_log(messages=(), level=0):
    """The masked log entries of one run that logs |messages| between its
    banner and its final line, with the empty separator line; in native
    form."""
    text = b""
    for message in (BANNER, *messages, finished(level)):
        text += b"<stamp>  " + message + b"\n"
    return native(text + b"\n")


_DAY_NAMES = (b"Mon", b"Tue", b"Wed", b"Thu", b"Fri", b"Sat", b"Sun")
_MONTH_NAMES = (b"Jan", b"Feb", b"Mar", b"Apr", b"May", b"Jun", b"Jul",
                b"Aug", b"Sep", b"Oct", b"Nov", b"Dec")
_STRICT_STAMP = re.compile(
    rb"([A-Z][a-z]{2}) ([A-Z][a-z]{2}) ( [1-9]|[12][0-9]|3[01]) "
    rb"([01][0-9]|2[0-3]):([0-5][0-9]):([0-5][0-9]) ([0-9]{4})  ")


def log_stamps(data):
    """The stamps of |data|'s entries as datetimes. Raises AssertionError
    for a stamp with a wrong field, padding or day name."""
    stamps = []
    for loose in STAMP.finditer(data):
        text = loose.group(0)
        strict = _STRICT_STAMP.fullmatch(text)
        if not strict or strict.group(2) not in _MONTH_NAMES:
            raise AssertionError("malformed stamp %r" % text)
        day, month, mday, hour, minute, second, year = strict.groups()
        stamp = datetime.datetime(
            int(year), _MONTH_NAMES.index(month) + 1, int(mday), int(hour),
            int(minute), int(second))
        if _DAY_NAMES[stamp.weekday()] != day:
            raise AssertionError("wrong day name in stamp %r" % text)
        stamps.append(stamp)
    return stamps


def main():
    unittest.main(verbosity=2)
