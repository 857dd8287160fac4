"""End-to-end tests of a whole run: console, beeps, log, parameters, exit
codes, the program directory, a closed console and running out of memory."""

import contextlib
import datetime
import os
import resource
import shutil

import e2e_support
from e2e_support import (BANNER, BEL, CTL_HEADER, DASHES, NOTICE, READING,
                         VERSION, E2ETest, Result, crlf, linux_only, native,
                         opening, run_console, run_log, writing)

CFG = (b"SquishCFG Squish.Cfg\n"
       b"EchoAreaFile Echo.Ctl\n"
       b"GroupName A\n"
       b"GroupStyle Pub Echo\n"
       b"GroupDivision Begin fido Transient Echo areas\n"
       b"GroupOrigin Somewhere in the net\n")
SQUISH = b"EchoArea fido.test Msg/Test -$gA\n"

ADDED = b"Added 1 Areas in 1 different divisions."
# What a good run with CFG and SQUISH prints between banner and final line.
BODY = (READING + opening(b"Squish.Cfg") + b".\n" + writing(b"Echo.Ctl") +
        ADDED + b"\n\n")
CTL = native(CTL_HEADER + DASHES +
             b"Begin fido Transient Echo areas\n"
             b"\n"
             b"MsgArea FIDO_TEST\n"
             b"        ACS     Transient\n"
             b"        Desc    FIDO.TEST\n"
             b"        Path    Msg/Test\n"
             b"        Origin  Somewhere in the net\n"
             b"        Tag     FIDO.TEST\n"
             b"        Style   Pub Echo\n"
             b"End MsgArea\n"
             b"\n"
             b"MsgDivisionEnd\n" + DASHES + b"\n")

MISSING_SQUISH = b"Squish config file Squish.Cfg not found!"
MISSING_GROUP = (b"Missing group in line 2!\n"
                 b"EchoArea nogroup Msg/N -$nx\n"
                 b"\nLine is beeing ignored!\n")
MISSING_SQUISH_BODY = (READING + opening(b"Squish.Cfg") + b"\n" +
                       MISSING_SQUISH + b"\n")

BAD_NAME = b"Couldn't change to VELKORNs directory. Is the filename correct??"

NO_MEMORY = b"Not enough memory!"

# Two runs logged by the OS/2 build: CR LF entries, 0xFE marks.
OS2_LOG = crlf(
    b"Sat Apr 10 21:03:07 1993  VELKORN v1.11 OS/2 -- " + NOTICE + b"\n"
    b"Sat Apr 10 21:03:07 1993  \xfe No ECHOAREAs found in Squish.Cfg\n"
    b"Sat Apr 10 21:03:07 1993  VELKORN v1.11 OS/2 finished (ErrorLevel: 0)!\n"
    b"\n"
    b"Mon Apr 12 06:30:00 1993  VELKORN v1.11 OS/2 -- " + NOTICE + b"\n"
    b"Mon Apr 12 06:30:01 1993  Added 1 Areas in 1 different divisions.\n"
    b"Mon Apr 12 06:30:01 1993  VELKORN v1.11 OS/2 finished (ErrorLevel: 0)!\n"
    b"\n")

# --help: the usage alone, no banner and no run.
HELP = (b"Usage: velkorn [NoLog]\n"
        b"\n"
        b"Converts the echo areas of the Squish configuration or the "
        b"fidoconfig\n"
        b"file named in VELKORN.CFG into the Maximus message-area control "
        b"file\n"
        b"(CTL) named there, one message division per group.\n"
        b"\n"
        b"  NoLog       keep no log of this run (any letter case)\n"
        b"  --help      show this text and end\n"
        b"  --version   show the version and the licence and end\n"
        b"\n"
        b"VELKORN.CFG is read from the directory of the program file, or from "
        b"the\n"
        b"current directory when the program is started by its bare name;\n"
        b"VELKORN.LOG is appended to in the current directory.\n"
        b"\n"
        b"Exit codes (ErrorLevel):\n"
        b"  0   the run completed\n"
        b"  1   VELKORN.CFG or the Squish or fidoconfig file cannot be "
        b"opened or\n"
        b"      read\n"
        b"  3   the CTL file cannot be created or written; the old one stays\n"
        b"  5   not enough memory, or started under a name other than "
        b"velkorn\n"
        b"  10  VELKORN.CFG lacks its source, EchoAreaFile or every group, "
        b"or\n"
        b"      names two sources; a group block is incomplete, or "
        b"DefaultGroup\n"
        b"      names no group block; a fidoconfig file is included twice\n"
        b"\n"
        b"See velkorn(1).\n")
VERSION_TEXT = (b"VELKORN " + VERSION + b"\n"
                b"Copyright (c) 2026 VELKORN maintainers. MIT License: see "
                b"LICENSE.\n")


class RunTest(E2ETest):

    def setUp(self):
        super().setUp()
        self.write("VELKORN.CFG", crlf(CFG))
        self.write("Squish.Cfg", crlf(SQUISH))

    def assertResult(self, result, stdout, code=0, bels=0):
        # One comparison, so that a failure shows the exit code and stderr
        # beside the console text.
        self.assertEqual(result, Result(code, stdout, BEL * bels))

    def exists(self, name):
        return os.path.lexists(self.path(name))

    def test_good_run_shows_banner_messages_and_final_line(self):
        since = datetime.datetime.now()
        result = self.run_velkorn()
        self.assertResult(result, run_console(BODY))
        self.assertTrue(result.stdout.startswith(
            native(BANNER + b"\n\n" + READING)))
        self.assertLog(self.read("VELKORN.LOG"), run_log([ADDED]), since)
        self.assertEqual(self.read("Echo.Ctl"), CTL)

    def test_output_line_ends_are_native_whatever_the_input_has(self):
        # An area line without group mark has the console and the log quote
        # it: the quote too ends as the system's text does.
        squish = SQUISH + b"EchoArea nogroup Msg/N -$nx\n"
        body = (READING + opening(b"Squish.Cfg") + b"." +
                MISSING_GROUP + b"\n\n" + writing(b"Echo.Ctl") + ADDED +
                b"\n\n")
        cases = [
            ("LF", lambda text: text),
            ("CR LF", crlf),
            ("CR LF and a final Ctrl-Z", lambda text: crlf(text) + b"\x1a"),
        ]
        for name, form in cases:
            with self.subTest(input_form=name):
                self.write("VELKORN.CFG", form(CFG))
                self.write("Squish.Cfg", form(squish))
                since = datetime.datetime.now()
                self.assertResult(self.run_velkorn(), run_console(body))
                self.assertEqual(self.read("Echo.Ctl"), CTL)
                self.assertLog(self.read("VELKORN.LOG"),
                               run_log([MISSING_GROUP, ADDED]), since)
                os.remove(self.path("VELKORN.LOG"))

    def test_two_runs_append_to_the_log(self):
        since = datetime.datetime.now()
        for _ in range(2):
            self.assertResult(self.run_velkorn(), run_console(BODY))
        self.assertLog(self.read("VELKORN.LOG"), run_log([ADDED]) * 2, since)

    def test_existing_log_is_appended_to_without_its_final_ctrl_z(self):
        cases = [
            # old log, what stays of it
            (b"Old entry\r\n\r\n", b"Old entry\r\n\r\n"),
            (b"Old entry\r\n\r\n\x1a", b"Old entry\r\n\r\n"),
            (b"Old entry\x1a", b"Old entry"),
            (b"\x1a", b""),
            (b"Old\r\n\x1a\x1a", b"Old\r\n\x1a"),
            (b"A\x1aB\r\n", b"A\x1aB\r\n"),
            # The older entries stay as they are, CR LF and all; only the
            # new ones are in the system's form.
            (OS2_LOG + b"\x1a", OS2_LOG),
        ]
        for old, kept in cases:
            with self.subTest(old=old):
                self.write("VELKORN.LOG", old)
                since = datetime.datetime.now()
                self.assertResult(self.run_velkorn(), run_console(BODY))
                log = self.read("VELKORN.LOG")
                self.assertEqual(log[:len(kept)], kept)
                self.assertLog(log[len(kept):], run_log([ADDED]), since)

    def test_nolog_in_any_case_switches_the_log_off(self):
        for args in [("NoLog",), ("NOLOG",), ("nolog",), ("nOlOg", "NoLog")]:
            with self.subTest(args=args):
                self.assertResult(self.run_velkorn(*args), run_console(BODY))
                self.assertFalse(self.exists("VELKORN.LOG"))
                self.assertEqual(self.read("Echo.Ctl"), CTL)

    def test_nolog_leaves_an_existing_log_untouched(self):
        # A final Ctrl-Z would go if the log were opened at all.
        self.write("VELKORN.LOG", b"Old entry\r\n\x1a")
        self.assertResult(self.run_velkorn("NoLog"), run_console(BODY))
        self.assertEqual(self.read("VELKORN.LOG"), b"Old entry\r\n\x1a")

    def test_unknown_parameters_are_noted_and_ignored(self):
        cases = [
            # arguments, notices, whether the run logs
            (("-x",), b"Parameter -x not known!\n", True),
            (("NoLogs", "No Log", ""),
             b"Parameter NoLogs not known!\n"
             b"Parameter No Log not known!\n"
             b"Parameter  not known!\n", True),
            (("/NoLog", "nolog"), b"Parameter /NoLog not known!\n", False),
            (("NOLOG", "%s%i"), b"Parameter %s%i not known!\n", False),
            # Only the exact option words answer at once.
            (("--Help", "-help", "--version=1"),
             b"Parameter --Help not known!\n"
             b"Parameter -help not known!\n"
             b"Parameter --version=1 not known!\n", True),
        ]
        for args, notices, logs in cases:
            with self.subTest(args=args):
                if self.exists("VELKORN.LOG"):
                    os.remove(self.path("VELKORN.LOG"))
                since = datetime.datetime.now()
                result = self.run_velkorn(*args)
                self.assertResult(result, run_console(notices + BODY))
                self.assertEqual(self.exists("VELKORN.LOG"), logs)
                if logs:
                    # The notices themselves are not logged.
                    self.assertLog(self.read("VELKORN.LOG"), run_log([ADDED]),
                                   since)

    def test_help_and_version_answer_without_a_run(self):
        # Without VELKORN.CFG a run would fail: the exit code and the
        # untouched directory show that nothing was read, logged or written.
        os.remove(self.path("VELKORN.CFG"))
        cases = [
            (("--help",), HELP),
            (("--version",), VERSION_TEXT),
            (("NoLog", "--version"), VERSION_TEXT),
            # Other parameters go unreported; the first option answers.
            (("-x", "--help"), HELP),
            (("--version", "--help"), VERSION_TEXT),
        ]
        for args, text in cases:
            with self.subTest(args=args):
                self.assertResult(self.run_velkorn(*args), native(text))
                self.assertEqual(os.listdir(self.dir), ["Squish.Cfg"])

    def test_log_that_cannot_be_opened_beeps_and_the_run_goes_on(self):
        notice = b"Error opening log file (VELKORN.LOG)!\n\n"
        for blocker in ("directory", "locked"):
            for squish, body, code in [(True, BODY, 0),
                                       (False, MISSING_SQUISH_BODY, 1)]:
                with self.subTest(blocker=blocker, squish_found=squish):
                    with self.blocked_log(blocker):
                        if not squish:
                            os.remove(self.path("Squish.Cfg"))
                        result = self.run_velkorn("-x")
                    # The notice beeps; an error exit beeps once more.
                    self.assertResult(
                        result,
                        run_console(b"Parameter -x not known!\n" + notice +
                                    body, code),
                        code, bels=1 + (code != 0))
                    self.assertEqual(self.exists("Echo.Ctl"), squish)

    @contextlib.contextmanager
    def blocked_log(self, blocker):
        """A fresh setup whose VELKORN.LOG cannot be opened while inside."""
        for name in ("Echo.Ctl", "VELKORN.LOG"):
            if os.path.isdir(self.path(name)):
                os.rmdir(self.path(name))
            elif self.exists(name):
                os.remove(self.path(name))
        self.write("Squish.Cfg", crlf(SQUISH))
        if blocker == "directory":
            os.mkdir(self.path("VELKORN.LOG"))
            yield
            self.assertEqual(os.listdir(self.path("VELKORN.LOG")), [])
            return
        # Another process writing the log holds it locked.
        self.write("VELKORN.LOG", b"Held\r\n\x1a")
        with e2e_support.held_open(self.path("VELKORN.LOG")):
            yield
        self.assertEqual(self.read("VELKORN.LOG"), b"Held\r\n\x1a")

    def layout(self, case):
        """A program directory prog/ with the good setup and a start-up
        directory start/ whose own VELKORN.CFG would fail the run."""
        base = os.path.join(self.dir, case)
        self.write(os.path.join(case, "prog", "VELKORN.CFG"), crlf(CFG))
        self.write(os.path.join(case, "prog", "Squish.Cfg"), crlf(SQUISH))
        self.write(os.path.join(case, "start", "VELKORN.CFG"),
                   b"SquishCFG Missing.Cfg\nEchoAreaFile Wrong.Ctl\n")
        return os.path.join(base, "prog"), os.path.join(base, "start")

    def test_started_by_path_reads_from_the_program_directory(self):
        # Windows finds the program's folder from the file's own path, so
        # there the file lies in prog/; on Linux the name says it all.
        names = ["{prog}/velkorn", "../prog/VELKORN", "../prog/Velkorn.Exe",
                 "./../prog/velkorn.exe"]
        for i, name in enumerate(names):
            with self.subTest(name=name):
                prog, start = self.layout("case%d" % i)
                program = e2e_support.BINARY
                if e2e_support.WINDOWS:
                    program = os.path.join(prog, "VELKORN.EXE")
                    shutil.copy(e2e_support.BINARY, program)
                since = datetime.datetime.now()
                result = e2e_support.run(start, name=name.format(prog=prog),
                                         program=program)
                self.assertResult(result, run_console(BODY))
                # The log stays where the run started; the rest is the
                # program directory's.
                with open(os.path.join(start, "VELKORN.LOG"), "rb") as f:
                    self.assertLog(f.read(), run_log([ADDED]), since)
                with open(os.path.join(prog, "Echo.Ctl"), "rb") as f:
                    self.assertEqual(f.read(), CTL)
                self.assertEqual(
                    sorted(os.listdir(prog)),
                    ["Echo.Ctl", "Squish.Cfg", "VELKORN.CFG",
                     *(["VELKORN.EXE"] if e2e_support.WINDOWS else [])])
                self.assertEqual(sorted(os.listdir(start)),
                                 ["VELKORN.CFG", "VELKORN.LOG"])

    def test_unrecognised_program_name_ends_with_code_5(self):
        names = ["{prog}/vkn", "../prog/VELKORN.COM", "../prog/xvelkorn",
                 "../prog/velkorn.exe.old", "vkn", "{prog}/velkorn/"]
        for i, name in enumerate(names):
            with self.subTest(name=name):
                prog, start = self.layout("case%d" % i)
                since = datetime.datetime.now()
                result = e2e_support.run(start, name=name.format(prog=prog))
                self.assertResult(result,
                                  run_console(BAD_NAME + b"\n", 5), 5, bels=1)
                with open(os.path.join(start, "VELKORN.LOG"), "rb") as f:
                    self.assertLog(f.read(), run_log([BAD_NAME], 5), since)
                self.assertFalse(os.path.exists(os.path.join(prog,
                                                             "Echo.Ctl")))

    def test_bare_name_keeps_the_current_directory(self):
        # The binary lies elsewhere: only the current directory has a setup.
        # On Linux a program directory that cannot be made current goes
        # unnoticed (on Windows the folder is the program file's own).
        names = ["VELKORN", "velkorn", "Velkorn.EXE", "velkorn.exe"]
        if not e2e_support.WINDOWS:
            names.append("{dir}/missing/velkorn")
        for name in names:
            with self.subTest(name=name):
                result = self.run_velkorn("NoLog",
                                          name=name.format(dir=self.dir))
                self.assertResult(result, run_console(BODY))
                self.assertEqual(self.read("Echo.Ctl"), CTL)

    def test_closed_console_does_not_stop_the_run(self):
        for squish, code in [(True, 0), (False, 1)]:
            with self.subTest(squish_found=squish):
                for name in ("VELKORN.LOG", "Echo.Ctl", "Squish.Cfg"):
                    if self.exists(name):
                        os.remove(self.path(name))
                if squish:
                    self.write("Squish.Cfg", crlf(SQUISH))
                since = datetime.datetime.now()
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    result = self.run_velkorn(stdout=write_end, timeout=60)
                finally:
                    os.close(write_end)
                self.assertEqual(result.code, code)
                self.assertEqual(result.stderr, BEL * (code != 0))
                if squish:
                    self.assertEqual(self.read("Echo.Ctl"), CTL)
                    messages = [ADDED]
                else:
                    self.assertFalse(self.exists("Echo.Ctl"))
                    messages = [MISSING_SQUISH]
                self.assertLog(self.read("VELKORN.LOG"),
                               run_log(messages, code), since)

    @linux_only("an address-space limit (setrlimit)")
    def test_out_of_memory_ends_with_code_5(self):
        if e2e_support.SANITIZED:
            self.skipTest("sanitizers cannot run under an address-space limit")
        limit = 48 << 20

        def lower_limit():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))

        # The limit leaves room for a normal run.
        self.write("VELKORN.CFG", crlf(CFG + b"NoDots\n"))
        self.write("Squish.Cfg", SQUISH * 1000)
        result = self.run_velkorn("NoLog", preexec_fn=lower_limit)
        self.assertEqual(result.code, 0)

        cases = [
            # Two million areas, or half a million groups, need far more
            # memory than the limit allows.
            ("areas", CFG.replace(b"Squish.Cfg", b"Big.Cfg") + b"NoDots\n",
             b"EchoArea-$gA\n" * 2_000_000,
             READING + opening(b"Big.Cfg")),
            ("groups",
             b"GroupName\nGroupStyle\nGroupDivision\nGroupOrigin\n" * 500_000,
             b"", READING),
        ]
        for case, cfg, big, body in cases:
            with self.subTest(case=case):
                self.write("VELKORN.CFG", cfg)
                self.write("Big.Cfg", big)
                if self.exists("VELKORN.LOG"):
                    os.remove(self.path("VELKORN.LOG"))
                since = datetime.datetime.now()
                result = self.run_velkorn(preexec_fn=lower_limit)
                self.assertResult(
                    result, run_console(body + b"\n" + NO_MEMORY + b"\n", 5),
                    5, bels=1)
                self.assertLog(self.read("VELKORN.LOG"),
                               run_log([NO_MEMORY], 5), since)
                os.remove(self.path("Big.Cfg"))


if __name__ == "__main__":
    e2e_support.main()
