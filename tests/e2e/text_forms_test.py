"""End-to-end tests of the forms of text every input may come in (a UTF-8
byte-order mark, old Macintosh line ends, UTF-16) and of the inputs that are
no text file at all: FIFOs, devices, directories, files the system will not
open. VELKORN.CFG, the Squish configuration and fidoconfig files with their
includes all go through the same reading code; each is shown here."""

import contextlib
import errno
import os
import resource

import e2e_support
import fidoconfig_test
import readers_test
from e2e_support import READING, WINDOWS, E2ETest, linux_only

SQUISH_CFG = readers_test.CFG
FIDO_CFG = fidoconfig_test.CFG
MARK = b"\xef\xbb\xbf"
OLD_CTL = b"% the old CTL file\r\n"


def squish_run(areas):
    """Console and log of a Squish run that adds |areas| areas."""
    body = (READING + readers_test.opening() + b"." * areas + b"\n" +
            readers_test.writing(areas))
    return body, [readers_test.added(areas)]


def fido_run(areas):
    body = (READING + fidoconfig_test.opening() + b"." * areas + b"\n" +
            fidoconfig_test.writing(areas, 1))
    return body, [b"Added %d Areas in 1 different divisions." % areas]


def utf16(text, order):
    """|text| as Windows Notepad saves "Unicode": a mark, then UTF-16."""
    if order == "le":
        return b"\xff\xfe" + text.decode("latin-1").encode("utf-16-le")
    return b"\xfe\xff" + text.decode("latin-1").encode("utf-16-be")


class TextFormsTest(E2ETest):

    def run_files(self, files, body, logged=(), level=0, old_ctl=None):
        """Writes |files| (name: bytes), runs and checks console, beeps, exit
        code and log; returns the CTL file's bytes or None."""
        for name in ("VELKORN.LOG", "Echo.Ctl"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        if old_ctl is not None:
            self.write("Echo.Ctl", old_ctl)
        for name, data in files.items():
            self.write(name, data)
        return self.run_checked(body, logged, level,
                                env=fidoconfig_test.environment())

    def test_utf8_mark_is_skipped_in_every_file(self):
        squish = b"EchoArea a Msg/A -$gA\nEchoArea b Msg/B -$gA\n"
        cases = [
            # Each first line matters: SquishCFG, an area, a variable that
            # the paths need, an include with its areas.
            ("VELKORN.CFG", {"VELKORN.CFG": MARK + SQUISH_CFG,
                             "Squish.Cfg": squish}, squish_run(2),
             [b"A", b"B"], [b"Msg/A", b"Msg/B"]),
            ("Squish", {"VELKORN.CFG": SQUISH_CFG,
                        "Squish.Cfg": MARK + squish}, squish_run(2),
             [b"A", b"B"], [b"Msg/A", b"Msg/B"]),
            ("fidoconfig", {"VELKORN.CFG": MARK + FIDO_CFG,
                            "config": MARK + b"set base=/msg\n"
                                             b"EchoArea a [base]/a -g F\n"
                                             b"include more\n",
                            "more": MARK + b"EchoArea b [base]/b -g F\n"},
             fido_run(2), [b"A", b"B"], [b"/msg/a", b"/msg/b"]),
        ]
        for name, files, (body, logged), tags, paths in cases:
            with self.subTest(name):
                ctl = self.run_files(files, body, logged)
                self.assertEqual(readers_test.ctl_field(ctl, b"Tag"), tags)
                self.assertEqual(readers_test.ctl_field(ctl, b"Path"), paths)

    def test_only_one_mark_is_skipped(self):
        # A second mark is part of the first line, which is then no area.
        squish = (MARK + MARK + b"EchoArea a Msg/A -$gA\n"
                  b"EchoArea b Msg/B -$gA\n")
        body, logged = squish_run(1)
        ctl = self.run_files({"VELKORN.CFG": SQUISH_CFG, "Squish.Cfg": squish},
                             body, logged)
        self.assertEqual(readers_test.ctl_field(ctl, b"Tag"), [b"B"])

    def test_old_macintosh_line_ends(self):
        def mac(text):
            return text.replace(b"\n", b"\r")
        squish = b"EchoArea a Msg/A -$gA\nEchoArea b Msg/B -$gA\n"
        cases = [
            ("Squish", {"VELKORN.CFG": mac(SQUISH_CFG),
                        "Squish.Cfg": mac(squish)}, squish_run(2),
             [b"A", b"B"]),
            # CR LF and LF in a file that began with CR end lines too.
            ("Squish mixed", {"VELKORN.CFG": SQUISH_CFG,
                              "Squish.Cfg": b"; old\rEchoArea a Msg/A -$gA"
                                            b"\r\nEchoArea b Msg/B -$gA\n"},
             squish_run(2), [b"A", b"B"]),
            ("fidoconfig", {"VELKORN.CFG": FIDO_CFG,
                            "config": mac(b"EchoArea a /a -g F\n"
                                          b"include more\n"
                                          b"EchoArea c /c -g F\n"),
                            "more": mac(b"EchoArea b /b -g F -d \"B\"\n")},
             fido_run(3), [b"A", b"B", b"C"]),
        ]
        for name, files, (body, logged), tags in cases:
            with self.subTest(name):
                ctl = self.run_files(files, body, logged)
                self.assertEqual(readers_test.ctl_field(ctl, b"Tag"), tags)
                self.assertNotIn(b"\r\r", ctl)

    def test_utf16_is_refused(self):
        def refused(path):
            return b"File %s is UTF-16 text; save it as UTF-8 or ANSI!" % path
        squish = b"EchoArea a Msg/A -$gA\n"
        cases = [
            ("VELKORN.CFG", {"VELKORN.CFG": utf16(SQUISH_CFG, "le"),
                             "Squish.Cfg": squish},
             READING, refused(b"VELKORN.CFG")),
            ("Squish", {"VELKORN.CFG": SQUISH_CFG,
                        "Squish.Cfg": utf16(squish, "be")},
             READING + readers_test.opening(), refused(b"Squish.Cfg")),
            ("fidoconfig include", {"VELKORN.CFG": FIDO_CFG,
                                    "config": b"include more\n"
                                              b"EchoArea a /a -g F\n",
                                    "more": utf16(b"EchoArea b /b -g F\n",
                                                  "le")},
             READING + fidoconfig_test.opening(), refused(b"more")),
        ]
        for name, files, head, message in cases:
            with self.subTest(name):
                self.run_files(files, head + b"\n" + message + b"\n",
                               [message], level=1, old_ctl=OLD_CTL)
                self.assertEqual(self.read("Echo.Ctl"), OLD_CTL)

    def test_inputs_must_be_regular_files(self):
        """A FIFO nobody writes, an endless device, a directory: each is
        refused at once, whichever file it stands for."""
        def refused(path):
            return b"File %s is not a regular file!" % path
        squish = b"EchoArea a Msg/A -$gA\n"
        cases = [
            # What is made, the files, the console before the message, the
            # path named.
            ("directory", "more", {"VELKORN.CFG": FIDO_CFG,
                                   "config": b"include more\n"},
             READING + fidoconfig_test.opening(), b"more"),
        ]
        if WINDOWS:
            cases += [
                (None, None, {"VELKORN.CFG": b"SquishCFG NUL\n"
                              b"EchoAreaFile Echo.Ctl\n" + readers_test.GROUP},
                 READING + readers_test.opening(b"NUL"), b"NUL"),
            ]
        else:
            cases += [
                ("fifo", "VELKORN.CFG", {"Squish.Cfg": squish},
                 READING, b"VELKORN.CFG"),
                ("fifo", "Squish.Cfg", {"VELKORN.CFG": SQUISH_CFG},
                 READING + readers_test.opening(), b"Squish.Cfg"),
                ("fifo", "more", {"VELKORN.CFG": FIDO_CFG,
                                  "config": b"EchoArea a /a -g F\n"
                                            b"include more\n"},
                 READING + fidoconfig_test.opening() + b".", b"more"),
                (None, None, {"VELKORN.CFG": b"SquishCFG /dev/zero\n"
                              b"EchoAreaFile Echo.Ctl\n" + readers_test.GROUP},
                 READING + readers_test.opening(b"/dev/zero"), b"/dev/zero"),
            ]
        for kind, name, files, head, path in cases:
            with self.subTest(kind=kind, name=name), \
                    contextlib.ExitStack() as stack:
                if name and os.path.lexists(self.path(name)):
                    os.remove(self.path(name))
                if kind == "fifo":
                    os.mkfifo(self.path(name))
                    stack.callback(os.remove, self.path(name))
                elif kind == "directory":
                    os.mkdir(self.path(name))
                    stack.callback(os.rmdir, self.path(name))
                # A FIFO that blocked the open would outlast the timeout.
                self.run_files(files, head + b"\n" + refused(path) + b"\n",
                               [refused(path)], level=1, old_ctl=OLD_CTL)
                self.assertEqual(self.read("Echo.Ctl"), OLD_CTL)

    @linux_only("a limit on open files")
    def test_a_file_that_cannot_be_opened_is_not_missing(self):
        self.write("VELKORN.CFG", SQUISH_CFG)
        self.write("Squish.Cfg", b"EchoArea a Msg/A -$gA\n")
        self.write("Echo.Ctl", OLD_CTL)
        # Room for the standard streams and the log, none for one more.
        with e2e_support.start(
                self.dir, preexec_fn=lambda: resource.setrlimit(
                    resource.RLIMIT_NOFILE, (4, 4))) as proc:
            out, _ = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 1)
        fixed = b"\nFile VELKORN.CFG cannot be opened: "
        self.assertIn(fixed + os.strerror(errno.EMFILE).encode() + b"!\n", out)
        self.assertIn(fixed[1:], self.read("VELKORN.LOG"))
        self.assertEqual(self.read("Echo.Ctl"), OLD_CTL)


if __name__ == "__main__":
    e2e_support.main()
