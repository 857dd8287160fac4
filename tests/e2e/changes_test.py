"""End-to-end runs with ReportChanges: what the new CTL file adds to the old
one and drops from it, and an old file whose text is the new one left
exactly as it is."""

import os
import pwd
import shutil

import e2e_support
from ctl_test import GROUP_A, GROUP_B, added, area_line, velkorn_cfg
from e2e_support import (LINE_END, READING, WINDOWS, E2ETest, linux_only,
                         main, mask_log, opening, progress, run_console,
                         run_log, writing)

SWITCHES = (b"NoDots", b"ReportChanges whatever follows")
BODY = READING + opening(b"SQUISH.CFG") + writing(b"OUT.CTL")
# The areas of the night before, and the CTL file a run wrote for them.
BEFORE = (area_line(b"chat", b"A") + area_line(b"dev", b"A") +
          area_line(b"fsx.gen", b"B"))


class ChangesTest(E2ETest):

    def setUp(self):
        super().setUp()
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A, GROUP_B], *SWITCHES))

    def ctl_of(self, squish):
        """The CTL file a run writes for |squish| (with no old file)."""
        self.write("SQUISH.CFG", squish)
        if os.path.exists(self.path("OUT.CTL")):
            os.remove(self.path("OUT.CTL"))
        self.assertEqual(self.run_velkorn("NoLog").code, 0)
        ctl = self.read("OUT.CTL")
        os.remove(self.path("OUT.CTL"))
        return ctl

    def assertReported(self, lines, areas, divisions):
        """A run that writes the CTL file and reports |lines| before
        "Added …", on the console and in the log, with code 0."""
        result = self.run_velkorn()
        report = b"".join(line + b"\n" for line in lines)
        self.assertEqual(result.stdout, run_console(
            BODY + report + added(areas, divisions) + b"\n\n"))
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.code, 0)
        self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                         run_log([*lines, added(areas, divisions)]))
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG",
                          "VELKORN.LOG"])

    def test_change_report(self):
        written = self.ctl_of(BEFORE)
        by_hand = (b"; kept by hand\n"
                   b"MsgArea chat\n"
                   b"  Tag chat\n"          # letter case differs: no change
                   b"\ttAg\t dev  extra\n"  # indented, tabs, any case
                   b"   TAG\n"              # no second word: no tag
                   b"Tagline gone.1\n"      # a longer first word
                   b"% Tag gone.2\n"        # a comment
                   b"Tag old.one\r\n"       # DOS line end
                   b"Tag dev\n"             # twice: counts once
                   b"Tag old.two")          # no line end at all
        cases = [
            # The old CTL file, the new areas, the lines reported.
            ("area added and one dropped", written,
             BEFORE.replace(b"dev", b"news"),
             [b"New area NEWS", b"Area DEV is gone", b"1 areas new, 1 gone"]),
            ("descriptions and paths only", written,
             BEFORE.replace(b"msg/", b"base/").replace(
                 b"-$gA", b'-$gA -$n"About it"'),
             [b"0 areas new, 0 gone"]),
            ("order only", written,
             b"".join(reversed(BEFORE.splitlines(True))),
             [b"0 areas new, 0 gone"]),
            ("written by hand", by_hand,
             area_line(b"CHAT", b"A") + area_line(b"Dev", b"A") +
             area_line(b"new.two", b"B") + area_line(b"new.one", b"A") +
             area_line(b"new.two", b"A"),
             [b"New area NEW.ONE", b"New area NEW.TWO",
              b"Area old.one is gone", b"Area old.two is gone",
              b"2 areas new, 2 gone"]),
            ("old file in the other line ends", crlf_swapped(written),
             BEFORE, [b"0 areas new, 0 gone"]),
            ("no tag in the old file", b"% nothing here\n", BEFORE,
             [b"New area CHAT", b"New area DEV", b"New area FSX.GEN",
              b"3 areas new, 0 gone"]),
            ("empty old file", b"", BEFORE,
             [b"New area CHAT", b"New area DEV", b"New area FSX.GEN",
              b"3 areas new, 0 gone"]),
            ("old file with a byte-order mark",
             b"\xef\xbb\xbfTag chat\nTag dev\nTag fsx.gen\n", BEFORE,
             [b"0 areas new, 0 gone"]),
            ("old Macintosh text", b"Tag chat\rTag dev\rTag fsx.gen\r",
             BEFORE, [b"0 areas new, 0 gone"]),
            ("no old file", None, BEFORE, []),
        ]
        for name, old, squish, lines in cases:
            with self.subTest(name):
                new = self.ctl_of(squish)
                if old is not None:
                    self.write("OUT.CTL", old)
                self.write("VELKORN.LOG", b"")
                groups = 2 if b"$gB" in squish else 1
                self.assertReported(lines, squish.count(b"\n"), groups)
                self.assertEqual(self.read("OUT.CTL"), new)

    def test_old_file_in_utf16(self):
        # Text the readers refuse gives no change report; the file is
        # still replaced.
        new = self.ctl_of(BEFORE)
        self.write("OUT.CTL", "Tag chat\n".encode("utf-16"))
        self.write("VELKORN.LOG", b"")
        self.assertReported(
            [b"Cannot read the old CTL file OUT.CTL; no change report!"], 3, 2)
        self.assertEqual(self.read("OUT.CTL"), new)

    def test_same_text_left_alone(self):
        new = self.ctl_of(BEFORE)
        # Nearly the same: each is written anew, and reported as unchanged
        # in its areas.
        for name, old in [("longer", new + b"\n"), ("shorter", new[:-1]),
                          ("one byte differs", new.replace(b"DEV", b"DEW")),
                          ("other line ends", crlf_swapped(new))]:
            with self.subTest(name):
                self.write("OUT.CTL", old)
                self.write("VELKORN.LOG", b"")
                lines = [b"0 areas new, 0 gone"]
                if name == "one byte differs":
                    lines = [b"New area DEV", b"Area DEW is gone",
                             b"1 areas new, 1 gone"]
                self.assertReported(lines, 3, 2)
                self.assertEqual(self.read("OUT.CTL"), new)
        # The same text: the file keeps its time stamp, its number and its
        # second name; nothing but the message shows the run.
        self.write("OUT.CTL", new)
        os.utime(self.path("OUT.CTL"), ns=(10**18, 10**18))
        if not WINDOWS:
            os.link(self.path("OUT.CTL"), self.path("LINK.CTL"))
        before = os.stat(self.path("OUT.CTL"))
        self.write("VELKORN.LOG", b"")
        result = self.run_velkorn()
        unchanged = b"CTL file OUT.CTL is unchanged"
        self.assertEqual(result.stdout, run_console(
            BODY + unchanged + b"\n" + added(3, 2) + b"\n\n"))
        self.assertEqual(result.code, 0)
        self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                         run_log([unchanged, added(3, 2)]))
        after = os.stat(self.path("OUT.CTL"))
        self.assertEqual(after.st_mtime_ns, 10**18)
        self.assertEqual(after.st_ino, before.st_ino)
        self.assertEqual(after.st_nlink, before.st_nlink)
        self.assertEqual(self.read("OUT.CTL"), new)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["OUT.CTL", "SQUISH.CFG", "VELKORN.CFG",
                                 "VELKORN.LOG"] +
                                ([] if WINDOWS else ["LINK.CTL"])))

    def test_large_files_compared_in_pieces(self):
        # Far more than one read of the old file and one block of the new:
        # the comparison spans their seams.
        many = b"".join(area_line(b"area.%d" % i, b"AB"[i % 2:i % 2 + 1])
                        for i in range(20_000))
        new = self.ctl_of(many)
        self.assertGreater(len(new), 3 << 20)
        self.write("OUT.CTL", new)
        os.utime(self.path("OUT.CTL"), ns=(10**18, 10**18))
        result = self.run_velkorn("NoLog")
        self.assertIn(b"\nCTL file OUT.CTL is unchanged\n",
                      result.stdout.replace(LINE_END, b"\n"))
        self.assertEqual(os.stat(self.path("OUT.CTL")).st_mtime_ns, 10**18)
        # The last byte differs: the whole was compared.
        last = len(new) - len(LINE_END) - 1
        self.write("OUT.CTL", new[:last] + b"!" + new[last + 1:])
        result = self.run_velkorn("NoLog")
        self.assertIn(b"\n0 areas new, 0 gone\n",
                      result.stdout.replace(LINE_END, b"\n"))
        self.assertEqual(self.read("OUT.CTL"), new)

    def test_warnings_come_first(self):
        squish = area_line(b"chat", b"A") + (
            b'EchoArea odd msg/odd -$gA -$n"50% off"\n')
        new = self.ctl_of(squish)
        self.write("OUT.CTL", new.replace(b"CHAT", b"TALK"))
        warning = b"Area ODD: the BBS compiler ends its Desc line at '%'!"
        self.assertReported([warning, b"New area CHAT", b"Area TALK is gone",
                             b"1 areas new, 1 gone"], 2, 1)

    def test_fidoconfig_areas(self):
        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], *SWITCHES).replace(
            b"SquishCFG SQUISH.CFG", b"FidoConfig FIDO.CFG"))
        self.write("FIDO.CFG", b"EchoArea chat msg/chat Squish -g A\n"
                               b"EchoArea news msg/news Squish -g A\n")
        self.write("OUT.CTL", b"Tag CHAT\nTag dev\n")
        result = self.run_velkorn("NoLog")
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout, run_console(
            READING + progress(b"Opening fidoconfig file FIDO.CFG") +
            writing(b"OUT.CTL") + b"New area NEWS\nArea dev is gone\n"
            b"1 areas new, 1 gone\n" + added(2, 1) + b"\n\n"))

    def test_device_is_never_read(self):
        device = b"NUL" if WINDOWS else b"/dev/null"
        self.write("VELKORN.CFG",
                   velkorn_cfg([GROUP_A], *SWITCHES, ctl=device))
        self.write("SQUISH.CFG", area_line(b"chat", b"A"))
        result = self.run_velkorn("NoLog")
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout, run_console(
            READING + opening(b"SQUISH.CFG") + writing(device) +
            added(1, 1) + b"\n\n"))


@linux_only("permissions, running as nobody")
class UnreadableOldTest(E2ETest):

    def test_old_file_that_cannot_be_read(self):
        program = e2e_support.BINARY
        as_user = None
        if os.geteuid() == 0:
            # Permissions do not bind root: the run is nobody's, with a
            # copy of the program in a folder nobody may enter.
            try:
                as_user = pwd.getpwnam("nobody").pw_uid
            except KeyError:
                self.skipTest("no user nobody to run as")
            os.chmod(self.dir, 0o777)
            os.mkdir(self.path("bin"))
            os.chmod(self.path("bin"), 0o755)
            program = self.path("bin/velkorn")
            shutil.copy(e2e_support.BINARY, program)
            os.chmod(program, 0o755)

        def drop_root():
            if as_user is not None:
                os.setgroups([])
                os.setgid(as_user)
                os.setuid(as_user)

        self.write("VELKORN.CFG", velkorn_cfg([GROUP_A], *SWITCHES))
        self.write("SQUISH.CFG", area_line(b"chat", b"A"))
        self.write("OUT.CTL", b"Tag chat\n")
        self.write("VELKORN.LOG", b"")
        for name in ("VELKORN.CFG", "SQUISH.CFG", "VELKORN.LOG"):
            os.chmod(self.path(name), 0o666)
        os.chmod(self.path("OUT.CTL"), 0o222)  # may be written, not read
        result = self.run_velkorn(preexec_fn=drop_root, program=program)
        message = b"Cannot read the old CTL file OUT.CTL; no change report!"
        self.assertEqual(result.stdout, run_console(
            BODY + message + b"\n" + added(1, 1) + b"\n\n"))
        self.assertEqual(result.code, 0)
        self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                         run_log([message, added(1, 1)]))
        self.assertIn(b"Tag     CHAT\n", self.read("OUT.CTL"))


def crlf_swapped(text):
    """|text| with the line ends the build under test does not write."""
    if WINDOWS:
        return text.replace(b"\r\n", b"\n")
    return text.replace(b"\n", b"\r\n")


if __name__ == "__main__":
    main()
