"""End-to-end runs of the area sort and the CTL writer: console, CTL file and
log compared byte for byte."""

import contextlib
import os
import shutil
import sys
from dataclasses import dataclass

import e2e_support
from e2e_support import (BANNER, BEL, CTL_HEADER, DASHES, DIVISION_END,
                         READING, SORTING, VERSION, E2ETest, finished,
                         mask_log, native, no_areas, opening, writing)

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
FIXTURES = os.path.join(HERE, "fixtures")
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
import generate  # noqa: E402  (the benchmark's input generator)


@dataclass
class Group:
    letter: bytes
    style: bytes
    division: bytes
    origin: bytes
    acs: bytes  # what the CTL shows: the division's third word


GROUP_A = Group(b"A", b"Pub Echo",
                b"MsgDivisionBegin fido Transient . FidoNet echoes",
                b". . Somewhere in the net", b"Transient")
GROUP_B = Group(b"B", b"Pvt Echo HighBit",
                b"MsgDivisionBegin fsx Normal . fsxNet echoes",
                b"21:1/101 . Elsewhere", b"Normal")
GROUP_C = Group(b"C", b"Echo Pub",
                b"MsgDivisionBegin local Sysop . Local echoes",
                b"1:17/242 . At home", b"Sysop")


def velkorn_cfg(groups, *switches, ctl=b"OUT.CTL"):
    lines = [b"SquishCFG SQUISH.CFG", b"EchoAreaFile " + ctl, *switches]
    for group in groups:
        lines += [b"GroupName " + group.letter, b"GroupStyle " + group.style,
                  b"GroupDivision " + group.division,
                  b"GroupOrigin " + group.origin]
    return b"".join(line + b"\n" for line in lines)


def area_line(tag, group_letter, path=None):
    return b"EchoArea %s %s -$g%s\n" % (tag, path or b"msg/" + tag,
                                          group_letter)


def block(group, tag, path, desc=None, msg=False):
    """One message-area block as the CTL shows it (LF line ends)."""
    return (b"MsgArea " + tag.replace(b".", b"_") + b"\n"
            b"        ACS     " + group.acs + b"\n"
            b"        Desc    " + (tag if desc is None else desc) + b"\n"
            b"        Path    " + path + b"\n"
            b"        Origin  " + group.origin + b"\n"
            b"        Tag     " + tag + b"\n"
            b"        Style   " + group.style +
            (b" *.MSG\n" if msg else b"\n") +
            b"End MsgArea\n\n")


def division(group, *blocks):
    return DASHES + group.division + b"\n\n" + b"".join(blocks)


def added(areas, divisions):
    return b"Added %d Areas in %d different divisions." % (areas, divisions)


def console_ok(dots, areas, divisions, sort=False, ctl=b"OUT.CTL"):
    """The console of a run that writes the CTL file."""
    return native(BANNER + b"\n\n" + READING + opening(b"SQUISH.CFG") +
                  b"." * dots + b"\n" + (SORTING if sort else b"") +
                  writing(ctl) + added(areas, divisions) + b"\n\n" +
                  finished(0) + b"\n\n")


def log_ok(areas, divisions):
    return native(b"<stamp>  " + BANNER + b"\n"
                  b"<stamp>  " + added(areas, divisions) + b"\n"
                  b"<stamp>  " + finished(0) + b"\n"
                  b"\n")


class CtlTest(E2ETest):

    def convert(self, groups, squish, *switches, ctl=b"OUT.CTL"):
        self.write("VELKORN.CFG", velkorn_cfg(groups, *switches, ctl=ctl))
        self.write("SQUISH.CFG", squish)
        return self.run_velkorn()

    def reset(self):
        """Empties the directory between the cases of one table."""
        for name in os.listdir(self.dir):
            full = self.path(name)
            if os.path.isdir(full):
                shutil.rmtree(full)
            else:
                os.remove(full)

    def assertWritten(self, result, console, ctl, name="OUT.CTL"):
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout, console)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(self.read(name), native(ctl))

    def test_worked_example(self):
        self.write("VELKORN.CFG",
                   b"; area conversion settings\n"
                   b"SquishCFG     C:\\Squish\\Squish.Cfg\n"
                   b"EchoAreaFile  C:\\Max\\Echo.Ctl\n"
                   b"SortAreas\n"
                   b"GroupName A\n"
                   b"GroupStyle Pub Echo\n"
                   b"GroupDivision Begin fido Transient Echo areas of the net\n"
                   b"GroupOrigin Somewhere in the net\n")
        squish = (b"EchoArea fido.test D:\\Msg\\Test -$gA -$n\"Test area\"\n"
                  b"EchoArea chat D:\\Msg\\Chat -$gA\n")
        if e2e_support.WINDOWS:
            # The paths are drive C:'s, which lies in the Wine prefix.
            drive_c = os.path.join(e2e_support.wine_prefix(), "drive_c")
            for folder in ("Squish", "Max"):
                os.makedirs(os.path.join(drive_c, folder))
                self.addCleanup(shutil.rmtree, os.path.join(drive_c, folder))
            with open(os.path.join(drive_c, "Squish", "Squish.Cfg"),
                      "wb") as f:
                f.write(squish)
            ctl_file = os.path.join(drive_c, "Max", "Echo.Ctl")
        else:
            # Backslashes are plain characters in a file name here, so the
            # example's paths work as they stand.
            self.write("C:\\Squish\\Squish.Cfg", squish)
            ctl_file = self.path("C:\\Max\\Echo.Ctl")
        result = self.run_velkorn()
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout, native(
            b"VELKORN " + VERSION + b" -- "
            b"Squish echo areas to Maximus message areas\n"
            b"\n" +
            READING +
            opening(b"C:\\Squish\\Squish.Cfg") +
            b"..\n" +
            SORTING +
            writing(b"C:\\Max\\Echo.Ctl") +
            b"Added 2 Areas in 1 different divisions.\n"
            b"\n"
            b"VELKORN " + VERSION + b" finished (ErrorLevel: 0)!\n"
            b"\n"))
        self.assertEqual(result.stderr, b"")
        with open(ctl_file, "rb") as f:
            ctl = f.read()
        self.assertEqual(ctl, native(
            b"% File created by VELKORN " + VERSION + b" -- "
            b"Squish echo areas to Maximus message areas\n"
            b"\n"
            b"\n"
            b"% ------------------------------------------------------------"
            b"-------------\n"
            b"Begin fido Transient Echo areas of the net\n"
            b"\n"
            b"MsgArea CHAT\n"
            b"        ACS     Transient\n"
            b"        Desc    CHAT\n"
            b"        Path    D:\\Msg\\Chat\n"
            b"        Origin  Somewhere in the net\n"
            b"        Tag     CHAT\n"
            b"        Style   Pub Echo\n"
            b"End MsgArea\n"
            b"\n"
            b"MsgArea FIDO_TEST\n"
            b"        ACS     Transient\n"
            b"        Desc    Test area\n"
            b"        Path    D:\\Msg\\Test\n"
            b"        Origin  Somewhere in the net\n"
            b"        Tag     FIDO.TEST\n"
            b"        Style   Pub Echo\n"
            b"End MsgArea\n"
            b"\n"
            b"MsgDivisionEnd\n"
            b"% ------------------------------------------------------------"
            b"-------------\n"
            b"\n"))
        self.assertEqual(mask_log(self.read("VELKORN.LOG")), native(
            b"<stamp>  VELKORN " + VERSION + b" -- "
            b"Squish echo areas to Maximus message areas\n"
            b"<stamp>  Added 2 Areas in 1 different divisions.\n"
            b"<stamp>  VELKORN " + VERSION + b" finished (ErrorLevel: 0)!\n"
            b"\n"))

    def test_divisions(self):
        a2 = Group(b"A", b"Pub Echo ReadOnly",
                   b"MsgDivisionBegin mirror Normal . The same areas again",
                   b". . Mirrored", b"Normal")
        unused = Group(b"E", b"Echo", b"MsgDivisionBegin empty Sysop . None",
                       b". . Nobody", b"Sysop")
        cases = [
            # Group-list order decides, not area order; a group without
            # areas writes nothing. (Areas of a letter without a block:
            # readers_test.)
            ("group order, empty group",
             [unused, GROUP_C, GROUP_A],
             area_line(b"a.one", b"A") + area_line(b"c.one", b"C") +
             area_line(b"a.two", b"A"),
             3, 3, 2,
             division(GROUP_C, block(GROUP_C, b"C.ONE", b"msg/c.one")) +
             DIVISION_END +
             division(GROUP_A, block(GROUP_A, b"A.ONE", b"msg/a.one"),
                      block(GROUP_A, b"A.TWO", b"msg/a.two")) +
             DIVISION_END),
            # Both groups of one letter get all its areas, counted twice.
            ("two groups with one letter",
             [GROUP_A, GROUP_B, a2],
             area_line(b"a.one", b"A") + area_line(b"b.one", b"B") +
             area_line(b"a.two", b"A"),
             3, 5, 3,
             division(GROUP_A, block(GROUP_A, b"A.ONE", b"msg/a.one"),
                      block(GROUP_A, b"A.TWO", b"msg/a.two")) +
             DIVISION_END +
             division(GROUP_B, block(GROUP_B, b"B.ONE", b"msg/b.one")) +
             DIVISION_END +
             division(a2, block(a2, b"A.ONE", b"msg/a.one"),
                      block(a2, b"A.TWO", b"msg/a.two")) +
             DIVISION_END),
        ]
        for name, groups, squish, dots, areas, divisions, body in cases:
            with self.subTest(name):
                self.reset()
                result = self.convert(groups, squish)
                self.assertWritten(result, console_ok(dots, areas, divisions),
                                   CTL_HEADER + body)
                self.assertEqual(mask_log(self.read("VELKORN.LOG")),
                                 log_ok(areas, divisions))

    def test_empty_group_values(self):
        # A keyword given without a value sets an empty text: the block is
        # complete. (A block that lacks one stops the run: readers_test.)
        top = b"SquishCFG SQUISH.CFG\nEchoAreaFile OUT.CTL\n"
        cases = [
            ("division of two words: empty acs",
             b"GroupName A\nGroupOrigin . . Net\n"
             b"GroupDivision MsgDivisionBegin short\nGroupStyle Pub Echo\n",
             Group(b"A", b"Pub Echo", b"MsgDivisionBegin short", b". . Net",
                   b"")),
            ("keywords without values",
             b"GroupName A\nGroupStyle\nGroupDivision\nGroupOrigin\n",
             Group(b"A", b"", b"", b"", b"")),
        ]
        for name, groups, expected in cases:
            with self.subTest(name):
                self.reset()
                self.write("VELKORN.CFG", top + groups)
                self.write("SQUISH.CFG",
                           b"EchoArea fido.test D:\\Msg\\Test -$gA\n")
                result = self.run_velkorn()
                self.assertWritten(
                    result, console_ok(1, 1, 1),
                    CTL_HEADER + division(
                        expected,
                        block(expected, b"FIDO.TEST", b"D:\\Msg\\Test")) +
                    DIVISION_END)

    def test_style_and_path_lines(self):
        msg, squish = True, False
        # Each case: the area line, then its Path value, its storage format
        # and its description (None: the tag).
        cases = [
            # The storage format comes from the flag words after the path,
            # the last "-$..." or "-f..." word winning.
            ("-f after the last -$ word",
             b"EchoArea OLD.AREA D:\\Msg\\Old -$gA -f\n", b"D:\\Msg\\Old",
             msg, None),
            ("-f before the group mark",
             b"EchoArea OLD.AREA D:\\Msg\\Old -f -$gA\n", b"D:\\Msg\\Old",
             squish, None),
            ("-$m after -f",
             b"EchoArea OLD.AREA D:\\Msg\\Old -$gA -f -$m200 1:17/0\n",
             b"D:\\Msg\\Old", squish, None),
            ("-f inside the path",
             b"EchoArea OLD.AREA D:\\Msg\\-fOld -$gA\n", b"D:\\Msg\\-fOld",
             squish, None),
            ("-f inside a -$ word",
             b"EchoArea OLD.AREA D:\\Msg\\Old -$gA -$n\"Sci-fi chat\"\n",
             b"D:\\Msg\\Old", squish, b"Sci-fi chat"),
            # A path that ends its line keeps the line feed (so an empty
            # line follows it); no flag word follows it either.
            ("path as last word",
             b"EchoArea-$gA OLD.AREA D:\\Msg\\Old\n", b"D:\\Msg\\Old\n",
             msg, None),
            ("path as last word of a CR LF line",
             b"EchoArea-$gA OLD.AREA D:\\Msg\\Old\r\n", b"D:\\Msg\\Old\n",
             msg, None),
            ("path at the end of the file",
             b"EchoArea-$gA OLD.AREA D:\\Msg\\Old", b"D:\\Msg\\Old", msg,
             None),
        ]
        for name, line, path, is_msg, desc in cases:
            with self.subTest(name):
                self.reset()
                result = self.convert([GROUP_A], line)
                self.assertWritten(
                    result, console_ok(1, 1, 1),
                    CTL_HEADER + division(
                        GROUP_A, block(GROUP_A, b"OLD.AREA", path, desc=desc,
                                       msg=is_msg)) +
                    DIVISION_END)

    def test_area_order(self):
        # Each case: areas in file order as (group, tag, path), whether
        # SortAreas is given, and the expected order per group, as indexes.
        cases = [
            ("sorting off keeps file order",
             [(b"A", b"ZZ", b"p0"), (b"A", b"A", b"p1"),
              (b"A", b"FIDO_X", b"p2"), (b"A", b"FIDO.X", b"p3")],
             False, [[0, 1, 2, 3]]),
            ("'.' sorts before '_'",
             [(b"A", b"FIDO_X", b"p0"), (b"A", b"FIDO.X", b"p1")],
             True, [[1, 0]]),
            ("a prefix sorts first",
             [(b"A", b"CHAT.X", b"p0"), (b"A", b"CHAT", b"p1")],
             True, [[1, 0]]),
            ("bytes above 0x7F after ASCII",
             [(b"A", b"\x8eRGER", b"p0"), (b"A", b"\xe4", b"p1"),
              (b"A", b"~", b"p2"), (b"A", b"ZZ", b"p3"), (b"A", b"A", b"p4")],
             True, [[4, 3, 2, 0, 1]]),
            ("equal tags keep file order",
             [(b"A", b"chat", b"p0"), (b"A", b"BBS", b"p1"),
              (b"A", b"CHAT", b"p2"), (b"A", b"Chat", b"p3"),
              (b"A", b"chat", b"p4")],
             True, [[1, 0, 2, 3, 4]]),
            # Enough areas that a sort which is only stable for short
            # lists shows it.
            ("equal tags among many",
             [(b"A", b"B" if i % 3 else b"A", b"p%d" % i) for i in range(60)],
             True, [[i for i in range(60) if i % 3 == 0] +
                    [i for i in range(60) if i % 3]]),
            ("each division in tag order",
             [(b"B", b"Z", b"p0"), (b"A", b"Y", b"p1"), (b"B", b"A", b"p2"),
              (b"A", b"B", b"p3")],
             True, [[3, 1], [2, 0]]),
        ]
        for name, areas, sort, order in cases:
            with self.subTest(name):
                self.reset()
                squish = b"".join(area_line(tag, letter, path)
                                  for letter, tag, path in areas)
                switches = [b"SortAreas"] if sort else []
                result = self.convert([GROUP_A, GROUP_B], squish, *switches)
                body = b""
                for group, indexes in zip([GROUP_A, GROUP_B], order):
                    body += division(group, *(
                        block(group, areas[i][1].upper(), areas[i][2])
                        for i in indexes)) + DIVISION_END
                self.assertWritten(
                    result,
                    console_ok(len(areas), len(areas), len(order), sort=sort),
                    CTL_HEADER + body)

    def test_ctl_replaced_whole_without_leftovers(self):
        squish = area_line(b"chat", b"A")
        ctl = CTL_HEADER + division(
            GROUP_A, block(GROUP_A, b"CHAT", b"msg/chat")) + DIVISION_END
        old = b"% an older and much longer file\r\n" * 500
        # Each case: the EchoAreaFile value, the file it names, the text
        # there before the run (None: no file).
        cases = [
            ("new file", b"OUT.CTL", "OUT.CTL", None),
            ("longer file replaced", b"OUT.CTL", "OUT.CTL", old),
            ("blanks after the name", b"OUT.CTL \t", "OUT.CTL", old),
            ("in a subdirectory", b"sub/OUT.CTL", "sub/OUT.CTL", old),
        ]
        for name, value, target, before in cases:
            with self.subTest(name):
                self.reset()
                os.mkdir(self.path("sub"))
                if before is not None:
                    self.write(target, before)
                result = self.convert([GROUP_A], squish, ctl=value)
                self.assertWritten(result, console_ok(1, 1, 1, ctl=value), ctl,
                                   name=target)
                # Nothing but the inputs, the log and the CTL file remain.
                self.assertEqual(
                    sorted(os.listdir(self.dir)),
                    sorted(["VELKORN.CFG", "SQUISH.CFG", "VELKORN.LOG", "sub",
                            *([target] if "/" not in target else [])]))
                self.assertEqual(os.listdir(self.path("sub")),
                                 ["OUT.CTL"] if "/" in target else [])

    def test_no_areas_leaves_ctl_untouched(self):
        # Only lines that give no area: a comment, a pass-through area and
        # an area line after a blank.
        squish = (b"; nothing for the BBS\n"
                  b"EchoArea FSX_DAT msg/dat -$gA -0\n"
                  b" EchoArea CHAT msg/chat -$gA\n")
        old = b"% the previous CTL file\r\n"
        for name, before in [("existing file", old), ("no file", None)]:
            with self.subTest(name):
                self.reset()
                if before is not None:
                    self.write("OUT.CTL", before)
                    os.utime(self.path("OUT.CTL"), ns=(10**18, 10**18))
                result = self.convert([GROUP_A], squish, b"SortAreas")
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stdout, native(
                    BANNER + b"\n\n" + READING + opening(b"SQUISH.CFG") +
                    no_areas(b"SQUISH.CFG") + b"\n\n" +
                    finished(0) + b"\n\n"))
                self.assertEqual(result.stderr, b"")
                self.assertEqual(mask_log(self.read("VELKORN.LOG")), native(
                    b"<stamp>  " + BANNER + b"\n"
                    b"<stamp>  " + no_areas(b"SQUISH.CFG") + b"\n"
                    b"<stamp>  " + finished(0) + b"\n"
                    b"\n"))
                if before is None:
                    self.assertFalse(os.path.exists(self.path("OUT.CTL")))
                else:
                    self.assertEqual(self.read("OUT.CTL"), before)
                    self.assertEqual(os.stat(self.path("OUT.CTL")).st_mtime_ns,
                                     10**18)

    def test_ctl_that_cannot_be_created_ends_with_code_3(self):
        old = b"% kept as it was\r\n"
        cases = [
            ("missing directory", b"missing/OUT.CTL"),
            ("directory of that name", b"OUT.CTL"),
            ("locked by another process", b"OUT.CTL"),
            ("no write permission", b"OUT.CTL"),
        ]
        for name, value in cases:
            with self.subTest(name):
                if name == "no write permission" and os.geteuid() == 0:
                    self.skipTest("file permissions do not bind root")
                self.reset()
                with contextlib.ExitStack() as stack:
                    if name == "directory of that name":
                        os.mkdir(self.path("OUT.CTL"))
                    elif name == "no write permission":
                        self.write("OUT.CTL", old)
                        os.chmod(self.path("OUT.CTL"), 0o444)
                    elif name == "locked by another process":
                        self.write("OUT.CTL", old)
                        stack.enter_context(
                            e2e_support.held_open(self.path("OUT.CTL")))
                    result = self.convert([GROUP_A], area_line(b"chat", b"A"),
                                          ctl=value)
                self.assertEqual(result.code, 3)
                self.assertEqual(result.stdout, native(
                    BANNER + b"\n\n" + READING + opening(b"SQUISH.CFG") +
                    b".\n" + writing(value) +
                    b"\nError creating file " + value + b"\n"
                    b"\nExiting with error(s) ...\n" +
                    finished(3) + b"\n\n"))
                self.assertEqual(result.stderr, BEL)
                self.assertEqual(mask_log(self.read("VELKORN.LOG")), native(
                    b"<stamp>  " + BANNER + b"\n"
                    b"<stamp>  Error creating file " + value + b"\n\n"
                    b"<stamp>  " + finished(3) + b"\n"
                    b"\n"))
                if name in ("locked by another process",
                            "no write permission"):
                    self.assertEqual(self.read("OUT.CTL"), old)
                self.assertEqual(
                    sorted(os.listdir(self.dir)),
                    sorted(["VELKORN.CFG", "SQUISH.CFG", "VELKORN.LOG",
                            *(["OUT.CTL"] if value == b"OUT.CTL" else [])]))

    def copy_example(self):
        for name in ("VELKORN.CFG", "SQUISH.CFG", "fidonet.cfg", "areas.bbs"):
            shutil.copy(os.path.join(EXAMPLES, name), self.path(name))

    def test_bundled_example(self):
        self.copy_example()
        result = self.run_velkorn()
        self.assertEqual(result.code, 0)
        # Twelve areas written from three files: SQUISH.CFG, its include
        # and, after them, its areas file. BINKD has no group mark and is
        # reported, the pass-through FSX_DAT is left out without a word.
        ungrouped = (b"EchoArea BINKD          msgbase/fido/binkd    "
                     b"-$ -$m300 -$n\"The binkd mailer\" 1:17/0\n")
        missing = (b"Missing group in line 13 of fidonet.cfg!\n" +
                   ungrouped + b"\nLine is beeing ignored!\n")
        self.assertEqual(result.stdout, native(
            BANNER + b"\n\n" + READING + opening(b"SQUISH.CFG") +
            b"........" + missing + b"\n"
            b"....\n" + SORTING + writing(b"ECHOAREA.CTL") +
            b"Added 12 Areas in 3 different divisions.\n\n" +
            finished(0) + b"\n\n"))
        self.assertEqual(result.stderr, b"")
        # The fixture holds what follows the header, which names the system.
        with open(os.path.join(FIXTURES, "example-divisions.ctl"), "rb") as f:
            self.assertEqual(self.read("ECHOAREA.CTL"),
                             native(CTL_HEADER + f.read()))
        self.assertEqual(mask_log(self.read("VELKORN.LOG")), native(
            b"<stamp>  " + BANNER + b"\n"
            b"<stamp>  " + missing + b"\n"
            b"<stamp>  Added 12 Areas in 3 different divisions.\n"
            b"<stamp>  " + finished(0) + b"\n"
            b"\n"))

    def test_only_native_line_ends_where_the_input_values_hold_no_cr(self):
        # The bundled example's files have CR LF line ends; the generated
        # hub configuration, a few megabytes with the odd line quoted for a
        # missing group mark, comes in both forms.
        def generated(lf):
            return lambda: generate.generate(30_000, 1993, self.dir, lf=lf)

        cases = [
            ("bundled example", self.copy_example, "ECHOAREA.CTL"),
            ("generated, CR LF", generated(False), "MAX.CTL"),
            ("generated, LF", generated(True), "MAX.CTL"),
        ]
        for name, make_inputs, ctl in cases:
            with self.subTest(name):
                self.reset()
                make_inputs()
                result = self.run_velkorn()
                self.assertEqual(result.code, 0)
                self.assertNativeLineEnds(result.stdout, "console")
                self.assertNativeLineEnds(self.read(ctl), ctl)
                self.assertNativeLineEnds(self.read("VELKORN.LOG"), "log")


if __name__ == "__main__":
    e2e_support.main()
