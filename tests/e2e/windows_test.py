"""End-to-end tests that only the Windows build has: drive letters, the
program file looked up by its name in any letter case and its folder by its
true name, long paths, files held open by other Windows programs, one run
per CTL file whatever its spelling, links and attributes of the CTL file,
the NUL device, named pipes, missing standard handles and Ctrl-C. Run under
Wine, with the program started as a Windows shell would start it
(launch.exe). What Wine cannot show (a real virus scanner, sessions, a stale
standard handle, a long start folder) is said at the test concerned."""

import contextlib
import errno
import os
import shutil
import signal
import subprocess
import time
import unittest

import e2e_support
from ctl_test import (GROUP_A, GROUP_B, added, area_line, block, division,
                      log_ok, velkorn_cfg)
from e2e_support import (CTL_HEADER, DIVISION_END, E2ETest, finished,
                         mask_log, native, opening, run_console, run_log,
                         writing)
from faults_test import many_areas

OLD_CTL = b"% the CTL file of the night before\r\n" * 100
BAD_NAME = b"Couldn't change to VELKORNs directory. Is the filename correct??"
# A drive letter of the shared Wine prefix that no other test maps.
DRIVE = "q"


@unittest.skipUnless(e2e_support.WINDOWS, "Windows only")
class WindowsTest(E2ETest):

    def setUp(self):
        super().setUp()
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A]))
        self.write("SQUISH.CFG", area_line(b"chat", b"A"))

    def install(self, folder, name="VELKORN.EXE"):
        """The program file and a good setup in |folder| (made if missing);
        returns the folder's full path."""
        folder = os.path.join(self.dir, folder)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(e2e_support.BINARY, os.path.join(folder, name))
        for config in ("VELKORN.CFG", "SQUISH.CFG"):
            shutil.copy(self.path(config), os.path.join(folder, config))
        return folder

    def assertConverted(self, result, folder, ctl=b"OUT.CTL"):
        self.assertEqual(result.stdout, run_console(
            e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
            writing(ctl) + added(1, 1) + b"\n\n"))
        self.assertEqual((result.code, result.stderr), (0, b""))
        with open(os.path.join(folder, ctl.decode()), "rb") as f:
            self.assertTrue(f.read().startswith(native(CTL_HEADER)))

    def assertRefused(self, result, folder):
        """The run stopped at the program folder: code 5, no CTL file."""
        self.assertEqual(result.stdout, run_console(BAD_NAME + b"\n", 5))
        self.assertEqual(result.code, 5)
        self.assertFalse(os.path.exists(os.path.join(folder, "OUT.CTL")))

    def map_drive(self, target):
        """Maps drive Q: of the Wine prefix to |target| until the test ends.
        File access through a new letter works at once, without a restart
        of the server."""
        link = os.path.join(e2e_support.wine_prefix(), "dosdevices",
                            DRIVE + ":")
        if os.path.lexists(link):
            os.remove(link)  # left by a test run that was killed
        os.symlink(target, link)
        self.addCleanup(os.remove, link)

    def test_program_on_another_drive_reads_and_writes_there(self):
        # Started from Z: by a path on Q:, the program makes Q: and its own
        # folder current: VELKORN.CFG, the Squish file and the CTL file are
        # the folder's; the log stays where the run started, on Z:.
        drive = self.install("drive")
        self.install(os.path.join("drive", "Sub Dir"))
        self.map_drive(drive)
        start = os.path.join(self.dir, "start")
        os.mkdir(start)
        self.write("start/VELKORN.CFG", b"SquishCFG Missing.Cfg\n")
        letter = DRIVE.upper()
        cases = [
            ("%s:\\VELKORN.EXE" % letter, drive),
            ("%s:\\Sub Dir\\velkorn.exe" % DRIVE, os.path.join(drive,
                                                                "Sub Dir")),
        ]
        for command, folder in cases:
            with self.subTest(command=command):
                result = e2e_support.run(start, ["NoLog"], name=command,
                                         program=None)
                self.assertConverted(result, folder)
                self.assertEqual(sorted(os.listdir(start)), ["VELKORN.CFG"])
        # The same folder through Z: gives the same text.
        with open(os.path.join(drive, "OUT.CTL"), "rb") as f:
            on_q = f.read()
        result = e2e_support.run(start, ["NoLog"], program=None,
                                 name=os.path.join(drive, "VELKORN.EXE"))
        self.assertConverted(result, drive)
        with open(os.path.join(drive, "OUT.CTL"), "rb") as f:
            self.assertEqual(f.read(), on_q)

    def test_program_file_found_by_its_name_in_any_letter_case(self):
        # The system finds the file in any letter case; the program knows
        # itself under any case of velkorn or velkorn.exe, as a bare name
        # (the current folder) or at the end of a path (its folder).
        prog = self.install("prog")
        shutil.copy(e2e_support.BINARY, os.path.join(prog, "VKN.EXE"))
        start = os.path.join(self.dir, "start")
        os.mkdir(start)
        self.write("start/VELKORN.CFG", b"SquishCFG Missing.Cfg\n")
        cases = [
            # where it starts, the command's first word, whether it runs
            (prog, "velkorn", True),
            (prog, "VELKORN.EXE", True),
            (prog, "Velkorn.Exe", True),
            (start, "..\\prog\\velkorn.exe", True),
            (start, e2e_support.windows_path(prog) + "\\VELKORN", True),
            (start, ".\\..\\PROG\\Velkorn", True),
            # Forward slashes are separators too, as for the system.
            (prog, "./VELKORN.EXE", True),
            (start, "../prog/velkorn", True),
            (start, e2e_support.windows_path(prog).replace("\\", "/") +
             "/Velkorn.exe", True),
            (start, "../prog/VKN.EXE", False),
            (prog, "VKN.EXE", False),
            (prog, "vkn", False),
            (start, "..\\prog\\VKN.EXE", False),
        ]
        for cwd, command, runs in cases:
            with self.subTest(command=command):
                if os.path.exists(os.path.join(prog, "OUT.CTL")):
                    os.remove(os.path.join(prog, "OUT.CTL"))
                result = e2e_support.run(cwd, ["NoLog"], name=command,
                                         program=None, as_given=True)
                if runs:
                    self.assertConverted(result, prog)
                    continue
                self.assertRefused(result, prog)

    def test_program_folder_by_its_true_name(self):
        # The folder comes from the program file's own path, which keeps
        # what the ANSI command line loses (Omega is not in code page 1252)
        # and has no length limit. The start folder's good setup must never
        # be used instead: a folder that cannot be made current (held by
        # another program without sharing) ends the run with code 5.
        start = os.path.join(self.dir, "start")
        os.mkdir(start)
        self.write("start/VELKORN.CFG", velkorn_cfg([GROUP_A]))
        self.write("start/SQUISH.CFG", area_line(b"chat", b"A"))
        long_folder = os.path.join(*["folder-%02d-%s" % (i, "d" * 40)
                                     for i in range(6)])
        cases = [
            # the program's folder, whether another program holds it
            ("prog-\u03a9", False),
            (long_folder, False),
            ("held", True),
        ]
        for folder, held in cases:
            with self.subTest(folder=folder[:20], held=held):
                prog = self.install(folder)
                program = os.path.join(prog, "VELKORN.EXE")
                if len(prog) > 260:
                    # Wine's CreateProcess finds no file by such a path;
                    # Wine itself starts it, by its full path.
                    with e2e_support.start_itself(program, ["NoLog"],
                                                  cwd=start) as proc:
                        out, err = proc.communicate(timeout=120)
                    result = e2e_support.Result(proc.returncode, out, err)
                else:
                    command = e2e_support.windows_path(program)
                    holding = (e2e_support.held_open(prog, "r", "-") if held
                               else contextlib.nullcontext())
                    with holding:
                        result = e2e_support.run(start, ["NoLog"],
                                                 name=command, program=None)
                self.assertEqual(sorted(os.listdir(start)),
                                 ["SQUISH.CFG", "VELKORN.CFG"])
                if not held:
                    self.assertConverted(result, prog)
                    continue
                self.assertRefused(result, prog)

    def test_folder_name_outside_the_code_page(self):
        # [configdir] and the environment come from the system as wide
        # text. Omega is not in code page 1252 (Wine's ANSI code page in
        # the C.UTF-8 locale, set here for the run): the folder's name is
        # never turned into a neighbour's ("prog-O"), it is shown with "?"
        # and ends the run where a path is made of it, as a variable does
        # where it goes into an area's tag or description. A run that
        # never uses them goes on.
        prog = os.path.join(self.dir, "prog-\u03a9")
        os.makedirs(prog)
        shutil.copy(e2e_support.BINARY, os.path.join(prog, "VELKORN.EXE"))
        neighbour = self.path("prog-O")
        os.mkdir(neighbour)
        for name in ("areas", "fido.cfg"):
            with open(os.path.join(neighbour, name), "wb") as f:
                f.write(b"EchoArea CHAT msg/chat -g A\n")
        start = self.path("start")
        os.mkdir(start)
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   SYSOP="\u03a9mega", FIDOCONFIG=e2e_support.windows_path(
                       os.path.join(prog, "fido.cfg")))
        folder = (e2e_support.windows_path(self.dir) + "\\prog-?\\").encode()

        def message(what, shown):
            return (what + b" " + shown +
                    b" cannot be written in this system's code page!")

        area = b"EchoArea CHAT msg/chat -g A\n"
        cases = [
            # the fidoconfig file, by FIDOCONFIG or an include; an area's
            # path, tag and description
            (b"", area, message(b"Path", folder + b"fido.cfg")),
            (b"fido.cfg", b"include [configdir]areas\n",
             message(b"Path", folder + b"areas")),
            (b"fido.cfg", b"EchoArea CHAT [configdir]msg -g A\n",
             message(b"Path", folder + b"msg")),
            (b"fido.cfg", b"EchoArea [SYSOP].CHAT msg/chat -g A\n",
             message(b"Tag", b"?mega.CHAT")),
            (b"fido.cfg",
             b'EchoArea CHAT msg/chat -g A -d "Chat with [SYSOP]"\n',
             message(b"Description", b"Chat with ?mega")),
            # the run's end: all are there, none is used
            (b"fido.cfg", area, None),
        ]
        for source, config, error in cases:
            with self.subTest(source=source, config=config):
                with open(os.path.join(prog, "VELKORN.CFG"), "wb") as f:
                    f.write(b"FidoConfig " + source +
                            b"\nEchoAreaFile OUT.CTL\n" +
                            b"NoDots\n" + b"GroupName A\n"
                            b"GroupStyle Pub Echo\n"
                            b"GroupDivision MsgDivisionBegin a Normal . A\n"
                            b"GroupOrigin 1:17/242\n")
                with open(os.path.join(prog, "fido.cfg"), "wb") as f:
                    f.write(config)
                result = e2e_support.run(
                    start, ["NoLog"], env=env, program=None,
                    name=e2e_support.windows_path(
                        os.path.join(prog, "VELKORN.EXE")))
                if error is None:
                    self.assertEqual(result.code, 0)
                    self.assertTrue(result.stdout.endswith(native(
                        added(1, 1) + b"\n\n" + finished(0) + b"\n\n")))
                    continue
                self.assertEqual(result.code, 1)
                self.assertTrue(result.stdout.endswith(native(
                    b"\n" + error + b"\n" + e2e_support.EXIT_NOTICE +
                    finished(1) + b"\n\n")), result.stdout)
                self.assertFalse(os.path.exists(os.path.join(prog,
                                                             "OUT.CTL")))

    def test_configured_files_in_folders_outside_the_code_page(self):
        # What the configuration names (the Squish file and its include,
        # the CTL file, a description in code page 1252) is its own bytes,
        # and the log's name is fixed: taken from the folders as the system
        # names them, where Omega stays what it is.
        prog = self.install("prog-\u03a9")
        start = self.path("start-\u03a9")
        os.mkdir(start)
        with open(os.path.join(prog, "SQUISH.CFG"), "wb") as f:
            f.write(b"Include more.cfg\n")
        with open(os.path.join(prog, "more.cfg"), "wb") as f:
            f.write(b'EchoArea CAFE msg/cafe -$gA -$n "Caf\xe9 talk"\n')
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        result = e2e_support.run(start, env=env, program=None,
                                 name=e2e_support.windows_path(
                                     os.path.join(prog, "VELKORN.EXE")))
        self.assertEqual((result.code, result.stderr), (0, b""))
        with open(os.path.join(prog, "OUT.CTL"), "rb") as f:
            self.assertEqual(f.read(), native(
                CTL_HEADER + division(GROUP_A, block(
                    GROUP_A, b"CAFE", b"msg/cafe", b"Caf\xe9 talk")) +
                DIVISION_END))
        with open(os.path.join(start, "VELKORN.LOG"), "rb") as f:
            self.assertEqual(mask_log(f.read()), log_ok(1, 1))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["SQUISH.CFG", "VELKORN.CFG", "prog-\u03a9",
                          "start-\u03a9"])

    def test_long_paths(self):
        # The system takes a path of any length in its \\?\ form. In a folder
        # of 242 characters the CTL file's path is short of 260 but not its
        # stand-in's; in one of 280 every path is past 260. (The log goes to
        # the start folder, which Wine cannot make that long: it starts no
        # program there. The log is opened as the other files are.)
        for length in (242, 280):
            with self.subTest(length=length):
                folder = self.path("long")
                while len(e2e_support.windows_path(folder)) < length - 10:
                    folder = os.path.join(folder, "d" * 9)
                folder += "x" * (length - len(e2e_support.windows_path(folder)))
                windows = e2e_support.windows_path(folder).encode()
                self.assertEqual(len(windows), length)
                os.makedirs(folder)
                shutil.copy(self.path("SQUISH.CFG"), folder)
                squish = windows + b"\\SQUISH.CFG"
                ctl = windows + b"\\OUT.CTL"
                self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], ctl=ctl)
                           .replace(b"SQUISH.CFG", squish))
                result = self.run_velkorn()
                self.assertEqual(result.stdout, run_console(
                    e2e_support.READING + opening(squish) + b".\n" +
                    writing(ctl) + added(1, 1) + b"\n\n"))
                self.assertEqual((result.code, result.stderr), (0, b""))
                with open(os.path.join(folder, "OUT.CTL"), "rb") as f:
                    self.assertTrue(f.read().startswith(native(CTL_HEADER)))
                self.assertEqual(sorted(os.listdir(folder)),
                                 ["OUT.CTL", "SQUISH.CFG"])
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 log_ok(1, 1))
                shutil.rmtree(self.path("long"))
                os.remove(self.path("VELKORN.LOG"))

    def test_run_without_standard_handles(self):
        # A missing standard handle gets the NUL device, so that no file the
        # run opens can take its place. Wine gives a child no stale handle
        # value (the case that would write the console into the log or the
        # CTL file), only none at all: the run then does its job, and its
        # files hold their own text alone.
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B]))
        self.write("SQUISH.CFG",
                   many_areas(3) + b"EchoArea NOGROUP msg/x\n")
        missing = (b"Missing group in line 4!\nEchoArea NOGROUP msg/x\n\n"
                   b"Line is beeing ignored!\n")
        launch = os.path.join(e2e_support.HELPERS, "launch.exe")
        proc = subprocess.run(
            [*e2e_support.LAUNCHER, launch, "-nostd",
             e2e_support.windows_path(self.dir), "VELKORN",
             e2e_support.windows_path(e2e_support.BINARY)],
            capture_output=True, timeout=120, check=False)
        self.assertEqual((proc.returncode, proc.stdout, proc.stderr),
                         (0, b"", b""))
        self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                         run_log([missing, added(3, 2)]))
        with open(self.path("OUT.CTL"), "rb") as f:
            text = f.read()
        self.assertTrue(text.startswith(native(CTL_HEADER)))
        for console in (b"Reading config file", b"finished (ErrorLevel"):
            self.assertNotIn(console, text)

    def test_stale_stand_in_under_another_letter_case(self):
        # The file system ignores case, and trims a name's trailing dots and
        # blanks: each stand-in below belongs to the CTL file named, and one
        # left by an ended run is swept. A name that is no stand-in's stays.
        cases = [
            # EchoAreaFile's value, the CTL file there before, the stand-in
            (b"echoarea.ctl", None, "ECHOAREA.CTL.velkorn-AbC123"),
            (b"echoarea.ctl", "ECHOAREA.CTL", "EchoArea.Ctl.velkorn-AbC123"),
            (b"ECHOAREA.CTL. .", None, "echoarea.ctl.velkorn-AbC123"),
        ]
        decoy = "ECHOAREA.CTL.velkorn-AbC1234"
        for value, before, stale in cases:
            with self.subTest(value=value, before=before, stale=stale):
                for name in os.listdir(self.dir):
                    if name.lower().startswith("echoarea"):
                        os.remove(self.path(name))
                self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], ctl=value))
                if before:
                    self.write(before, OLD_CTL)
                self.write(stale, b"left by a run that was killed\n")
                self.write(decoy, b"not a stand-in\n")
                result = self.run_velkorn("NoLog")
                self.assertEqual(result.stdout, run_console(
                    e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
                    writing(value) + added(1, 1) + b"\n\n"))
                self.assertEqual(result.code, 0)
                ctl = before or value.decode().rstrip(". ")
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted([ctl, decoy, "SQUISH.CFG",
                                         "VELKORN.CFG"]))
                self.assertTrue(self.read(ctl).startswith(native(CTL_HEADER)))

    def test_ctl_file_keeps_its_attributes(self):
        # As the Linux build keeps the old file's mode: the old file is
        # replaced (ReplaceFileW), which keeps its attributes and, on
        # Windows, its access list and owner; a new file is moved into
        # place with none. Wine stores no access lists, so they are not
        # shown here. Wine keeps a file's DOS attributes in the
        # user.DOSATTRIB extended attribute, in hex.
        hidden, system, archive = 0x2, 0x4, 0x20
        for attributes in (hidden | system | archive, hidden, system, None):
            with self.subTest(attributes=attributes):
                if os.path.exists(self.path("OUT.CTL")):
                    os.remove(self.path("OUT.CTL"))
                if attributes is not None:
                    self.write("OUT.CTL", OLD_CTL)
                    os.setxattr(self.path("OUT.CTL"), "user.DOSATTRIB",
                                b"0x%x" % attributes)
                result = self.run_velkorn("NoLog")
                self.assertEqual(result.code, 0)
                self.assertTrue(self.read("OUT.CTL").startswith(
                    native(CTL_HEADER)))
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG"])
                try:
                    kept = int(os.getxattr(self.path("OUT.CTL"),
                                           "user.DOSATTRIB").decode(), 16)
                except OSError as error:
                    if error.errno != errno.ENODATA:
                        raise
                    kept = 0  # none stored: none set
                self.assertEqual(kept & (hidden | system),
                                 (attributes or 0) & (hidden | system))

    def test_symbolic_link_at_the_ctl_path_stays_a_link(self):
        # The file the link points at gets the new text, through the stand-in
        # written beside it, and is made where it is missing; the link
        # itself is left as it is. (A Unix link
        # under Wine; Windows' own links resolve the same way.)
        os.mkdir(self.path("real"))
        cases = [
            # where the link points, whether a file is there yet
            ("ECHO.CTL", True),
            (os.path.join("real", "ECHO.CTL"), True),
            (self.path(os.path.join("real", "Other.Ctl")), True),
            ("ECHO.CTL", False),
            (os.path.join("real", "ECHO.CTL"), False),
        ]
        for pointed, exists in cases:
            with self.subTest(pointed=pointed, exists=exists):
                if os.path.lexists(self.path("OUT.CTL")):
                    os.remove(self.path("OUT.CTL"))
                target = os.path.join(self.dir, pointed)
                if exists:
                    with open(target, "wb") as f:
                        f.write(OLD_CTL)
                os.symlink(pointed, self.path("OUT.CTL"))
                result = self.run_velkorn("NoLog")
                self.assertEqual(result.code, 0)
                self.assertTrue(os.path.islink(self.path("OUT.CTL")))
                self.assertEqual(os.readlink(self.path("OUT.CTL")), pointed)
                with open(target, "rb") as f:
                    self.assertTrue(f.read().startswith(native(CTL_HEADER)))
                for folder in (self.dir, self.path("real")):
                    self.assertEqual([name for name in os.listdir(folder)
                                      if ".velkorn-" in name], [])
                os.remove(target)

    def test_device_form_naming_a_disk_file(self):
        # \\.\ names a device by its spelling only: what it opens decides.
        # A disk file there, or nothing yet, is replaced whole through the
        # stand-in (a new file, not the old one written over); \\.\NUL is
        # written as it is.
        windows = e2e_support.windows_path(self.dir).encode()
        cases = [
            # EchoAreaFile's value, the old text (None: no file)
            (b"\\\\.\\" + windows + b"\\OUT.CTL", OLD_CTL),
            (b"\\\\.\\" + windows + b"\\OUT.CTL", None),
            (b"\\\\.\\NUL", None),
        ]
        for value, old in cases:
            with self.subTest(value=value, old=old is not None):
                if os.path.exists(self.path("OUT.CTL")):
                    os.remove(self.path("OUT.CTL"))
                self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], ctl=value))
                before = None
                if old is not None:
                    before = os.stat(self.write("OUT.CTL", old)).st_ino
                result = self.run_velkorn("NoLog")
                self.assertEqual(result.stdout, run_console(
                    e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
                    writing(value) + added(1, 1) + b"\n\n"))
                self.assertEqual(result.code, 0)
                if value.endswith(b"NUL"):
                    self.assertEqual(sorted(os.listdir(self.dir)),
                                     ["SQUISH.CFG", "VELKORN.CFG"])
                    continue
                text = self.read("OUT.CTL")
                self.assertTrue(text.startswith(native(CTL_HEADER)))
                self.assertNotIn(b"night before", text)
                self.assertNotEqual(os.stat(self.path("OUT.CTL")).st_ino,
                                    before)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG"])

    @contextlib.contextmanager
    def read_only(self, path):
        """|path| read-only for Wine while the block runs: without write
        permission, and for root, whom permissions do not stop,
        immutable."""
        os.chmod(path, 0o444)
        if os.geteuid() != 0:
            yield
            return
        if shutil.which("chattr") is None:
            self.skipTest("root needs chattr for a read-only file")
        subprocess.run(["chattr", "+i", path], check=True)
        try:
            yield
        finally:
            subprocess.run(["chattr", "-i", path], check=True)

    def test_lock_file_that_cannot_be_used(self):
        # A leftover lock that is no file to open (a folder, a read-only
        # file from a restore) is named, so that the sysop can remove it;
        # another run's lock stays "Error creating file" (see the test of
        # one run per CTL file). The old CTL file stays either way.
        lock = "OUT.CTL.velkorn-lock"
        message = b"\nCannot use the lock file OUT.CTL.velkorn-lock!\n"
        for kind in ("folder", "read-only"):
            with self.subTest(kind=kind):
                for name in (lock, "VELKORN.LOG"):
                    if os.path.isdir(self.path(name)):
                        os.rmdir(self.path(name))
                    elif os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                self.write("OUT.CTL", OLD_CTL)
                if kind == "folder":
                    os.mkdir(self.path(lock))
                    result = self.run_velkorn()
                else:
                    with self.read_only(self.write(lock, b"")):
                        result = self.run_velkorn()
                self.assertEqual(result.stdout, run_console(
                    e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
                    writing(b"OUT.CTL") + message, 3))
                self.assertEqual((result.code, result.stderr), (3, b""))
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 run_log([message.strip()], 3))
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 sorted(["OUT.CTL", lock, "SQUISH.CFG",
                                         "VELKORN.CFG", "VELKORN.LOG"]))

    def test_ctl_file_held_open_by_another_program(self):
        # A writer that lets others read keeps the run from starting on the
        # CTL file; a reader that lets others write does not, but the system
        # refuses to replace a file that is open, so the finished text
        # cannot be put in place. Either way the old file stays, alone. The
        # move is tried again for about a second, no longer: the run ends
        # well within its timeout while the holder waits for that end.
        cases = [
            # hold_file's access and share letters, the console's error
            (("w", "r"), b"\nError creating file OUT.CTL\n"),
            (("r", "rw"), b"\nError writing file OUT.CTL\n"),
        ]
        for holder, error in cases:
            with self.subTest(holder=holder):
                self.write("OUT.CTL", OLD_CTL)
                with e2e_support.held_open(self.path("OUT.CTL"), *holder):
                    result = self.run_velkorn("NoLog", timeout=20)
                self.assertEqual(result.stdout, run_console(
                    e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
                    writing(b"OUT.CTL") + error, 3))
                self.assertEqual(result.code, 3)
                self.assertEqual(self.read("OUT.CTL"), OLD_CTL)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG"])

    def test_ctl_file_let_go_while_the_move_is_tried_again(self):
        # A virus scanner or an indexer holds a new file for a moment. A real
        # one cannot run under Wine; a reader that lets others write stands
        # in for it, on the target, and lets go just after the stand-in is
        # complete (its size known from a first run): the move, tried again
        # meanwhile, then goes through.
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B], b"NoDots"))
        self.write("SQUISH.CFG", many_areas(20_000))
        self.assertEqual(self.run_velkorn("NoLog").code, 0)
        new = self.read("OUT.CTL")
        self.write("OUT.CTL", OLD_CTL)
        with contextlib.ExitStack() as holding:
            holding.enter_context(
                e2e_support.held_open(self.path("OUT.CTL"), "r", "rw"))
            with e2e_support.start(self.dir, ["NoLog"]) as proc:
                complete = False
                while proc.poll() is None and not complete:
                    for name in os.listdir(self.dir):
                        try:
                            complete = complete or (
                                name.startswith("OUT.CTL.velkorn-") and
                                os.stat(self.path(name)).st_size == len(new))
                        except FileNotFoundError:
                            pass
                    time.sleep(0.001)
                time.sleep(0.2)
                holding.close()
                out, _ = proc.communicate(timeout=60)
        self.assertTrue(complete, "the run was not caught writing")
        self.assertEqual((proc.returncode, out.endswith(native(finished(0) +
                                                               b"\n\n"))),
                         (0, True))
        self.assertEqual(self.read("OUT.CTL"), new)

    def short_name(self, folder):
        """The 8.3 name that Wine gives |folder|, from DIR /X; None where it
        has none."""
        listing = subprocess.run(
            [*e2e_support.LAUNCHER, "cmd", "/c", "dir", "/x",
             e2e_support.windows_path(os.path.dirname(folder))],
            capture_output=True, timeout=60, check=True).stdout
        long_name = os.path.basename(folder).encode()
        for line in listing.splitlines():
            words = line.rstrip().split(b" " + long_name)
            if len(words) == 2 and not words[1]:
                short = words[0].split()[-1]
                return None if short == b"<DIR>" else short.decode()
        return None

    def test_one_run_per_ctl_file_whatever_its_spelling(self):
        # While run A is busy with the CTL file, run B names it another way:
        # in the \\?\ form, through another drive letter mapped to its
        # folder, or by the folder's short name. B gets "Error creating
        # file", code 3. A run is over in a blink, so A is kept busy for a
        # second: a reader that lets others write holds the old file, and A
        # tries its final move again while B runs. (Wine has no sessions; the
        # lock is a file beside the CTL file, which knows none either.)
        folder = self.path("Echo Area Files")
        os.mkdir(folder)
        self.map_drive(folder)
        windows = e2e_support.windows_path(folder)
        spellings = [b"\\\\?\\" + windows.encode() + b"\\OUT.CTL",
                     DRIVE.upper().encode() + b":\\out.ctl"]
        short = self.short_name(folder)
        if short:
            spellings.append(os.path.join(os.path.dirname(windows),
                                          short).encode() + b"\\OUT.CTL")
        self.write("VELKORN.CFG", velkorn_cfg(
            [GROUP_A, GROUP_B], b"NoDots", ctl=b"Echo Area Files\\OUT.CTL"))
        self.write("SQUISH.CFG", many_areas(20_000))
        self.assertEqual(self.run_velkorn("NoLog").code, 0)
        ctl = os.path.join(folder, "OUT.CTL")
        with open(ctl, "rb") as f:
            new = f.read()
        other = self.path("other")
        os.mkdir(other)
        with open(os.path.join(other, "SQUISH.CFG"), "wb") as f:
            f.write(area_line(b"chat", b"A"))
        for spelling in spellings:
            with self.subTest(spelling=spelling):
                with open(ctl, "wb") as f:
                    f.write(OLD_CTL)
                with open(os.path.join(other, "VELKORN.CFG"), "wb") as f:
                    f.write(velkorn_cfg([GROUP_A], ctl=spelling))
                with contextlib.ExitStack() as holding:
                    holding.enter_context(e2e_support.held_open(ctl, "r",
                                                                "rw"))
                    with e2e_support.start(self.dir, ["NoLog"]) as first:
                        complete = False
                        while first.poll() is None and not complete:
                            for name in os.listdir(folder):
                                try:
                                    complete = complete or (
                                        name.startswith("OUT.CTL.velkorn-")
                                        and os.stat(os.path.join(
                                            folder, name)).st_size ==
                                        len(new))
                                except FileNotFoundError:
                                    pass
                            time.sleep(0.001)
                        # A has let the old file go and tries its move.
                        time.sleep(0.2)
                        second = e2e_support.run(other, ["NoLog"])
                        holding.close()
                        first.communicate(timeout=60)
                self.assertTrue(complete, "run A was not caught writing")
                self.assertEqual(second.stdout, run_console(
                    e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
                    writing(spelling) + b"\nError creating file " +
                    spelling + b"\n", 3))
                self.assertEqual(second.code, 3)
                # A's move went through once the reader let go, unless B
                # outlasted A's second of trying.
                with open(ctl, "rb") as f:
                    self.assertEqual(f.read(), {0: new, 3: OLD_CTL}.get(
                        first.returncode))
                self.assertEqual(os.listdir(folder), ["OUT.CTL"])

    def test_named_pipe_that_nobody_reads_as_ctl_file(self):
        # Written as it is. Its server never reads, and once its buffer is
        # full a write makes no progress: after 10 s it fails, and the run
        # reports it and ends instead of waiting for ever (the run's timeout
        # is the bound).
        name = b"velkorn-test-%d" % os.getpid()
        ctl = b"\\\\.\\pipe\\" + name
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B], b"NoDots",
                                              ctl=ctl))
        self.write("SQUISH.CFG", many_areas(20_000))
        server = subprocess.Popen(
            [*e2e_support.LAUNCHER,
             os.path.join(e2e_support.HELPERS, "pipe_server.exe"), name],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        try:
            self.assertEqual(server.stdout.readline().strip(), b"ready")
            result = self.run_velkorn("NoLog", timeout=90)
        finally:
            server.stdin.close()
            server.wait(timeout=60)
            server.stdout.close()
        self.assertEqual(result.stdout, run_console(
            e2e_support.READING + opening(b"SQUISH.CFG") + writing(ctl) +
            b"\nError writing file " + ctl + b"\n", 3))
        self.assertEqual(result.code, 3)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["SQUISH.CFG", "VELKORN.CFG"])

    def test_named_pipe_read_slowly_as_ctl_file(self):
        # A reader that takes 75 bytes every 250 ms (300 bytes a second) is
        # slow, not stalled: it gets the whole text however long that
        # takes, as long as no 10 s pass without progress.
        name = b"velkorn-slow-%d" % os.getpid()
        ctl = b"\\\\.\\pipe\\" + name
        self.write("SQUISH.CFG", many_areas(40))
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B], b"NoDots"))
        self.assertEqual(self.run_velkorn("NoLog").code, 0)
        expected = self.read("OUT.CTL")
        os.remove(self.path("OUT.CTL"))
        self.assertGreater(len(expected), 8192)
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B], b"NoDots",
                                              ctl=ctl))
        server = subprocess.Popen(
            [*e2e_support.LAUNCHER,
             os.path.join(e2e_support.HELPERS, "pipe_server.exe"), name,
             "75", "250"],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        try:
            self.assertEqual(server.stdout.readline().strip(), b"ready")
            result = self.run_velkorn("NoLog", timeout=120)
            received, _ = server.communicate(timeout=60)
        finally:
            if server.poll() is None:
                server.kill()
                server.communicate()
        self.assertEqual(result.stdout, run_console(
            e2e_support.READING + opening(b"SQUISH.CFG") + writing(ctl) +
            added(40, 2) + b"\n\n"))
        self.assertEqual(result.code, 0)
        self.assertEqual(received, expected)

    def test_nul_device_as_ctl_file(self):
        # Written as it is, in any letter case: never a file, never a
        # stand-in beside it.
        for value in (b"NUL", b"nul", b"NUL "):
            with self.subTest(value=value):
                self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], ctl=value))
                result = self.run_velkorn("NoLog")
                self.assertEqual(result.stdout, run_console(
                    e2e_support.READING + opening(b"SQUISH.CFG") + b".\n" +
                    writing(value) + added(1, 1) + b"\n\n"))
                self.assertEqual(result.code, 0)
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["SQUISH.CFG", "VELKORN.CFG"])

    def test_ctrl_c_while_writing_removes_the_temporary_file(self):
        # Wine calls the console control handler for SIGINT to the program's
        # own process (started by Wine directly, not through launch.exe).
        # The default handler then ends it with 0 where Windows gives
        # STATUS_CONTROL_C_EXIT, so the exit code is not checked.
        prog = os.path.join(self.dir, "prog")
        os.mkdir(prog)
        shutil.copy(e2e_support.BINARY, os.path.join(prog, "VELKORN.EXE"))
        with open(os.path.join(prog, "VELKORN.CFG"), "wb") as f:
            f.write(velkorn_cfg([GROUP_A, GROUP_B], b"NoDots"))
        with open(os.path.join(prog, "SQUISH.CFG"), "wb") as f:
            f.write(many_areas(200_000))
        ctl = os.path.join(prog, "OUT.CTL")

        def stand_ins():
            return [name for name in os.listdir(prog)
                    if name.startswith("OUT.CTL.velkorn-")]

        def wait_for_write(proc, min_size):
            while proc.poll() is None:
                for name in stand_ins():
                    try:
                        if os.stat(os.path.join(prog, name)).st_size >= \
                                min_size:
                            return True
                    except FileNotFoundError:
                        pass
                time.sleep(0.0005)
            return False

        # A run the test cannot catch in the write (a very fast machine) is
        # tried again.
        for _ in range(5):
            with open(ctl, "wb") as f:
                f.write(OLD_CTL)
            proc = e2e_support.start_itself(os.path.join(prog, "VELKORN.EXE"),
                                            ["NoLog"])
            caught = wait_for_write(proc, 1 << 20)
            proc.send_signal(signal.SIGINT)
            out, _ = proc.communicate(timeout=120)
            if caught:
                break
        self.assertTrue(caught, "no run was caught writing")
        # Ended part way, nothing of the new text anywhere.
        self.assertNotIn(native(finished(0)), out)
        with open(ctl, "rb") as f:
            self.assertEqual(f.read(), OLD_CTL)
        self.assertEqual(sorted(os.listdir(prog)),
                         ["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG",
                          "VELKORN.EXE"])


if __name__ == "__main__":
    e2e_support.main()
