"""End-to-end tests of reading VELKORN.CFG and the Squish configuration:
every message with its console form, line number, beep and log entry, and
the text-mode details of both files."""

import contextlib
import os

import e2e_support
from e2e_support import (CTL_HEADER, DASHES, LINE_END, READING, SORTING,
                         E2ETest, crlf, native)

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "fixtures")

CFG = (b"SquishCFG Squish.Cfg\n"
       b"EchoAreaFile Echo.Ctl\n"
       b"GroupName A\n"
       b"GroupStyle Pub Echo\n"
       b"GroupDivision Begin fido Transient\n"
       b"GroupOrigin Somewhere\n")
# The group block alone, for configurations that vary the paths.
GROUP = CFG[CFG.index(b"GroupName"):]


def opening(path=b"Squish.Cfg"):
    return e2e_support.opening(path)


def added(areas, divisions=1):
    return b"Added %d Areas in %d different divisions." % (areas, divisions)


def writing(areas, divisions=1, path=b"Echo.Ctl"):
    """The console lines of writing the CTL file."""
    return e2e_support.writing(path) + added(areas, divisions) + b"\n\n"


def unknown(line, number, in_group=False):
    message = b"Unknown keyword '%s' in line %d" % (line, number)
    if in_group:
        message += b" (the group has to be completed first!)"
    return message


def missing_group(number, line):
    return b"Missing group in line %d!\n%s\nLine is beeing ignored!\n" % (
        number, line)


def no_block(group, number, line):
    return (b"No group block for group %s in line %d!\n%s\n"
            b"Line is beeing ignored!\n" % (group, number, line))


def no_areas(path=b"Squish.Cfg"):
    return e2e_support.no_areas(path)


def ctl_field(ctl, field):
    """The values of one area field of a CTL file, in file order."""
    prefix = b"        %-8s" % field
    return [line[len(prefix):] for line in ctl.split(LINE_END)
            if line.startswith(prefix)]


class ReadersTest(E2ETest):

    def check(self, cfg, squish, body, logged=(), level=0, beeps=0,
              old_ctl=None):
        """Runs with |cfg| and |squish| (None: leave as they are) and an
        Echo.Ctl of |old_ctl| (None: none), and checks the console, the beeps
        (|beeps| plus one for an error exit), the exit code and the log.
        Returns the CTL file's bytes or None."""
        for name in ("VELKORN.LOG", "Echo.Ctl"):
            if os.path.lexists(self.path(name)):
                os.remove(self.path(name))
        if old_ctl is not None:
            self.write("Echo.Ctl", old_ctl)
        if cfg is not None:
            self.write("VELKORN.CFG", cfg)
        if squish is not None:
            self.write("Squish.Cfg", squish)
        return self.run_checked(body, logged, level, beeps)

    def locked(self, name):
        """Holds |name| locked as another process writing it would."""
        return e2e_support.held_open(self.path(name))

    # VELKORN.CFG

    def test_config_file_not_found(self):
        self.write("Squish.Cfg", b"EchoArea a Msg/A -$gA\n")
        for case in ("missing", "directory", "locked by a writer"):
            with self.subTest(case=case), contextlib.ExitStack() as stack:
                message = b"Config file VELKORN.CFG not found!"
                if case == "directory":
                    message = b"File VELKORN.CFG is not a regular file!"
                    os.mkdir(self.path("VELKORN.CFG"))
                    stack.callback(os.rmdir, self.path("VELKORN.CFG"))
                if case == "locked by a writer":
                    self.write("VELKORN.CFG", CFG)
                    stack.callback(os.remove, self.path("VELKORN.CFG"))
                    stack.enter_context(self.locked("VELKORN.CFG"))
                self.check(None, None, READING + b"\n" + message + b"\n",
                           [message], level=1)
                self.assertFalse(os.path.exists(self.path("Echo.Ctl")))

    def test_unknown_keywords_are_reported_with_their_line(self):
        cfg = (b"; settings\n"                          # 1
               b"SquishCFG Squish.Cfg\n"                # 2
               b"\n"                                    # 3
               b"Bogus value here  \n"                  # 4
               b"EchoAreaFile Echo.Ctl\n"               # 5
               b"GroupName Alpha\n"                     # 6
               b"GroupStyle Pub Echo\n"                 # 7
               b"SortAreas\n"                           # 8
               b"  GroupOrigin indented\n"              # 9
               b"DefaultGroup A\n"                      # 10
               b"\tNoDots\n"                            # 11
               b"GroupDivision Begin fido Transient\n"  # 12
               b"% comment\n"                           # 13
               b"GroupOrigin Somewhere\n"               # 14
               b"GroupStyle Other\n")                   # 15
        squish = (b"EchoArea zulu Msg/Zulu -$gA\nEchoArea alpha Msg/A -$gA\n"
                  b"EchoArea none Msg/None\n")
        messages = [
            unknown(b"Bogus value here  ", 4),
            unknown(b"SortAreas", 8, in_group=True),
            unknown(b"DefaultGroup A", 10, in_group=True),
            unknown(b"GroupStyle Other", 15),
        ]
        missing = missing_group(3, b"EchoArea none Msg/None\n")
        ctl = self.check(
            cfg, squish,
            READING + b"".join(m + b"\n" for m in messages) + opening() +
            b".." + missing + b"\n\n" + writing(2),
            messages + [missing, added(2)], beeps=4)
        # SortAreas and DefaultGroup inside the block and GroupStyle outside
        # it did nothing.
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"ZULU", b"ALPHA"])
        self.assertEqual(ctl_field(ctl, b"Style"), [b"Pub Echo"] * 2)
        self.assertEqual(ctl_field(ctl, b"Origin"), [b"Somewhere"] * 2)

    def test_incomplete_group_block_stops_the_run(self):
        top = b"SquishCFG Squish.Cfg\nEchoAreaFile Echo.Ctl\n"
        style, division, origin = (b"GroupStyle Pub Echo\n",
                                   b"GroupDivision Begin fido Transient\n",
                                   b"GroupOrigin Somewhere\n")
        group_b = b"GroupName B\n" + style + division + origin
        cases = [
            # blocks, unknown-keyword messages, group, missing keywords
            # A misspelt keyword keeps block A open; the next GroupName
            # ends it without a word and starts block B.
            (b"GroupName A\n" + style + division + b"GroupOrign Somewhere\n" +
             group_b, [unknown(b"GroupOrign Somewhere", 6, in_group=True)],
             b"A", b"GroupOrigin"),
            # Indented block lines are never read: the file ends the block.
            (group_b + b"GroupName Fido net\n  " + style + b"  " + division +
             b"  " + origin, [], b"Fido", b"GroupStyle, GroupDivision, "
             b"GroupOrigin"),
            (b"GroupName A\n" + division + origin + group_b, [], b"A",
             b"GroupStyle"),
            (group_b + b"GroupName A\n" + origin + style, [], b"A",
             b"GroupDivision"),
            (b"GroupName A\n" + division, [], b"A",
             b"GroupStyle, GroupOrigin"),
            # The first incomplete block is named; a GroupName without a
            # value names the group by nothing.
            (b"GroupName\n" + style + b"GroupName C\n" + group_b, [], b"",
             b"GroupDivision, GroupOrigin"),
        ]
        squish = b"EchoArea a Msg/A -$gA\nEchoArea b Msg/B -$gB\n"
        for blocks, unknowns, name, missing in cases:
            with self.subTest(blocks=blocks):
                message = (b"Group %s is not complete: %s missing "
                           b"(correct VELKORN.CFG)!" % (name, missing))
                ctl = self.check(
                    top + blocks, squish,
                    READING + b"".join(u + b"\n" for u in unknowns) +
                    b"\n" + message + b"\n", unknowns + [message],
                    level=10, beeps=len(unknowns), old_ctl=b"Old CTL\n")
                self.assertEqual(ctl, b"Old CTL\n")
        # The required keywords are checked first; an incomplete block still
        # counts as a group for them.
        no_ctl = b"Keyword EchoAreaFile isn't set (correct VELKORN.CFG)!"
        self.check(b"SquishCFG S\nGroupName A\n", None,
                   READING + b"\n" + no_ctl + b"\n", [no_ctl], level=10)

    def test_missing_keywords_are_checked_in_order(self):
        squish_cfg = b"Keyword SquishCFG isn't set (correct VELKORN.CFG)!"
        echo_area_file = (
            b"Keyword EchoAreaFile isn't set (correct VELKORN.CFG)!")
        group = b"Keyword(s) Group* isn't set (correct VELKORN.CFG)!"
        cases = [
            # configuration, unknown-keyword messages, the missing keyword
            (b"", [], squish_cfg),
            (GROUP, [], squish_cfg),
            (b"EchoAreaFile E\n" + GROUP, [], squish_cfg),
            (b"SquishCFG S\n", [], echo_area_file),
            (b"SquishCFG S\n" + GROUP, [], echo_area_file),
            (b"SquishCFG S\nEchoAreaFile E\n", [], group),
            # An indented block is never read.
            (b"SquishCFG S\nEchoAreaFile E\n  GroupName A\n", [], group),
            # A block keyword at top level starts no block.
            (b"GroupStyle s\nSquishCFG S\nEchoAreaFile E\n",
             [unknown(b"GroupStyle s", 1)], group),
            # Keywords with nothing after them still set their values.
            (b"SquishCFG\nEchoAreaFile\n", [], group),
        ]
        for cfg, unknowns, missing in cases:
            with self.subTest(cfg=cfg):
                self.check(
                    cfg, None,
                    READING + b"".join(u + b"\n" for u in unknowns) + b"\n" +
                    missing + b"\n", unknowns + [missing], level=10,
                    beeps=len(unknowns))

    # The Squish configuration file

    def test_squish_file_not_found(self):
        cases = [
            # SquishCFG line, what is done to Squish.Cfg, the path shown
            (b"SquishCFG Missing.Cfg\n", None, b"Missing.Cfg"),
            (b"SquishCFG Missing/Squish.Cfg\n", None, b"Missing/Squish.Cfg"),
            (b"SquishCFG Missing.Cfg \t\n", None, b"Missing.Cfg \t"),
            (b"SquishCFG\n", None, b""),
            (b"SquishCFG Squish.Cfg\n", "directory", b"Squish.Cfg"),
            (b"SquishCFG Squish.Cfg\n", "locked", b"Squish.Cfg"),
        ]
        for line, blocker, path in cases:
            with self.subTest(line=line, blocker=blocker):
                message = b"Squish config file %s not found!" % path
                with contextlib.ExitStack() as stack:
                    if blocker == "directory":
                        message = b"File %s is not a regular file!" % path
                        os.mkdir(self.path("Squish.Cfg"))
                        stack.callback(os.rmdir, self.path("Squish.Cfg"))
                    if blocker == "locked":
                        self.write("Squish.Cfg", b"EchoArea a a -$gA\n")
                        stack.callback(os.remove, self.path("Squish.Cfg"))
                        stack.enter_context(self.locked("Squish.Cfg"))
                    self.check(
                        line + b"EchoAreaFile Echo.Ctl\n" + GROUP, None,
                        READING + opening(path) + b"\n" + message + b"\n",
                        [message], level=1)
                self.assertFalse(os.path.exists(self.path("Echo.Ctl")))

    def test_white_space_ending_a_file_name_is_ignored(self):
        cfg = (b"SquishCFG Squish.Cfg \t\n"
               b"EchoAreaFile Echo.Ctl  \n" + GROUP)
        ctl = self.check(cfg, b"EchoArea a Msg/A -$gA\n",
                         READING + opening(b"Squish.Cfg \t") + b".\n" +
                         writing(1, path=b"Echo.Ctl  "), [added(1)])
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"A"])

    def test_no_area_lines_leave_the_ctl_file_untouched(self):
        with open(os.path.join(FIXTURES, "maximus303-squish.cfg"), "rb") as f:
            # The Squish sample configuration: its two EchoArea examples are
            # commented out, and neither carries a group. Its areas file is
            # switched off here (a test of its own reads it).
            sample = f.read().replace(b"\nAreasBBS ", b"\n;AreasBBS ")
        uncommented = sample.replace(b"\n;EchoArea", b"\nEchoArea")
        self.assertEqual(len(uncommented), len(sample) - 2)
        cases = [
            # Squish file, messages before the result
            (sample, []),
            (uncommented, [
                missing_group(907, b"EchoArea        TUB             "
                              b"C:\\Max\\Msg\\Tub          1:123/99\n"),
                missing_group(913, b"EchoArea        MUFFIN          "
                              b"C:\\Max\\Msg\\Muffin  -$   1:123/99\n"),
            ]),
            (b"", []),
            (b"EchoArea P Msg/P -0 -$gA\r\nechoarea Q Msg/Q -$gA -0\r\n", []),
            (b" EchoArea X Msg/X -$gA\n\tEchoArea Y Msg/Y -$gA\n"
             b";EchoArea Z Msg/Z -$gA\nEchoAre Z Msg/Z -$gA\n", []),
        ]
        for squish, messages in cases:
            with self.subTest(squish=squish[:60]):
                ctl = self.check(
                    CFG, squish,
                    READING + opening() +
                    b"".join(m + b"\n" for m in messages) + no_areas() +
                    b"\n\n", messages + [no_areas()], old_ctl=b"Old CTL\r\n")
                self.assertEqual(ctl, b"Old CTL\r\n")
                self.assertEqual(sorted(os.listdir(self.dir)), [
                    "Echo.Ctl", "Squish.Cfg", "VELKORN.CFG", "VELKORN.LOG"])

    def test_missing_group_is_reported_between_the_dots(self):
        squish = (b"; comment\n"                          # 1
                  b"EchoArea good Msg/Good -$gA\n"        # 2
                  b"EchoArea nogroup Msg/N -$ -$nx\n"     # 3
                  b"EchoArea pass Msg/P -0\n"             # 4
                  b"EchoArea last Msg/L")                 # 5
        messages = [
            missing_group(3, b"EchoArea nogroup Msg/N -$ -$nx\n"),
            missing_group(5, b"EchoArea last Msg/L"),
        ]
        ctl = self.check(
            CFG, squish,
            READING + opening() + b"." + messages[0] + b"\n" + messages[1] +
            b"\n" + b"\n" + writing(1),
            messages + [added(1)])
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"GOOD"])

    def test_area_whose_group_has_no_block_is_reported(self):
        squish = (b"EchoArea good Msg/Good -$gA\n"        # 1
                  b"EchoArea lower Msg/L -$ga\n"          # 2: case counts
                  b"EchoArea pass Msg/P -$gZ -0\n"        # 3: silent
                  b"EchoArea zed Msg/Z -$gZ -$gA\n"       # 4: first mark
                  b"EchoArea nl Msg/N -$g\n"              # 5: the line feed
                  b"EchoArea end Msg/E -$g")              # 6: nothing
        lines = squish.splitlines(keepends=True)
        messages = [no_block(b"a", 2, lines[1]), no_block(b"Z", 4, lines[3]),
                    no_block(b"\n", 5, lines[4]), no_block(b"", 6, lines[5])]
        ctl = self.check(
            CFG, squish,
            READING + opening() + b"." +
            b"".join(m + b"\n" for m in messages) + b"\n" + writing(1),
            messages + [added(1)])
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"GOOD"])
        # With no area left, nothing is written, as for no areas at all.
        messages = [no_block(b"a", 1, lines[1]), no_block(b"Z", 3, lines[3])]
        self.assertEqual(self.check(
            CFG, b"".join(lines[1:4]),
            READING + opening() + b"".join(m + b"\n" for m in messages) +
            no_areas() + b"\n\n", messages + [no_areas()],
            old_ctl=b"Old CTL\n"), b"Old CTL\n")

    def test_default_group(self):
        group_b = (b"GroupName B\nGroupStyle Echo\n"
                   b"GroupDivision Begin b Normal\nGroupOrigin There\n")
        squish = (b"EchoArea own Msg/Own -$gB\n"      # 1
                  b"EchoArea none Msg/None\n"         # 2
                  b"EchoArea pass Msg/P -0\n"         # 3: silent still
                  b"EchoArea zed Msg/Z -$gZ\n")       # 4: a group of its own
        zed = no_block(b"Z", 4, b"EchoArea zed Msg/Z -$gZ\n")
        none = missing_group(2, b"EchoArea none Msg/None\n")
        cases = [
            # default lines, messages in order, areas, divisions, tags
            # The first character of the first word, as GroupName takes it.
            (b"DefaultGroup Apple pie\n", [zed], 2, 2, [b"NONE", b"OWN"]),
            # A later line replaces an earlier one.
            (b"DefaultGroup B\nDefaultGroup A\n", [zed], 2, 2,
             [b"NONE", b"OWN"]),
            (b"defaultgroup\tBx\n", [zed], 2, 1, [b"OWN", b"NONE"]),
            # A line without a value cancels it.
            (b"DefaultGroup A\nDefaultGroup\n", [none, zed], 1, 1, [b"OWN"]),
        ]
        for defaults, messages, areas, divisions, tags in cases:
            with self.subTest(defaults=defaults):
                dots = b"." * (4 - len(messages) - 1)
                ctl = self.check(
                    CFG + group_b + defaults, squish,
                    READING + opening() + dots[:1] +
                    b"".join(m + b"\n" for m in messages[:-1]) + dots[1:] +
                    messages[-1] + b"\n\n" + writing(areas, divisions),
                    messages + [added(areas, divisions)])
                self.assertEqual(ctl_field(ctl, b"Tag"), tags)

    def test_default_group_without_block_stops_the_run(self):
        message = b"DefaultGroup a has no group block (correct VELKORN.CFG)!"
        incomplete = (b"Group B is not complete: GroupStyle, GroupDivision, "
                      b"GroupOrigin missing (correct VELKORN.CFG)!")
        cases = [
            # Letter case counts; the letter is what the message names.
            (b"DefaultGroup apple\n", message),
            # An incomplete block is reported first.
            (b"DefaultGroup apple\nGroupName B\n", incomplete),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertEqual(self.check(
                    CFG + lines, b"EchoArea a Msg/A\n",
                    READING + b"\n" + expected + b"\n", [expected],
                    level=10, old_ctl=b"Old CTL\n"), b"Old CTL\n")

    # Text-mode reading

    def test_long_lines_arrive_in_pieces(self):
        # At most 2,047 characters come in one read; every read is a line.
        cfg = (b"Bogus" + b"x" * 2042 + b"SortAreas\n"   # 1 and 2
               b"SquishCFG Squish.Cfg\n"                 # 3
               b"EchoAreaFile Echo.Ctl\n"                # 4
               b"Junk" + b"y" * 2042 + b"\n"             # 5: fits whole
               b"Junk" + b"z" * 2043 + b"\n"             # 6 and 7 (bare LF)
               b"Oops\n" + GROUP)                        # 8
        head = b"EchoArea long Msg/Long -$gA "
        squish = (head + b"-" * (2047 - len(head)) +      # 1
                  b"EchoArea piece Msg/Piece\n"           # 2
                  b"EchoArea nogroup Msg/N\n"             # 3
                  b"EchoArea short Msg/Short -$gA\n")     # 4
        config_messages = [
            unknown(b"Bogus" + b"x" * 2042, 1),
            unknown(b"Junk" + b"y" * 2042, 5),
            unknown(b"Junk" + b"z" * 2043, 6),
            unknown(b"Oops", 8),
        ]
        squish_messages = [
            missing_group(2, b"EchoArea piece Msg/Piece\n"),
            missing_group(3, b"EchoArea nogroup Msg/N\n"),
        ]
        # A CR LF pair is one character once read.
        for name, convert in [("LF", bytes), ("CR LF", crlf)]:
            with self.subTest(line_ends=name):
                ctl = self.check(
                    convert(cfg), convert(squish),
                    READING + b"".join(m + b"\n" for m in config_messages) +
                    opening() + b"." + squish_messages[0] + b"\n" +
                    squish_messages[1] + b"\n" + b".\n" + SORTING +
                    writing(2),
                    config_messages + squish_messages + [added(2)], beeps=4)
                self.assertEqual(ctl_field(ctl, b"Tag"), [b"LONG", b"SHORT"])

    def test_config_line_ends(self):
        cfg = (b"SquishCFG Squish.Cfg\r\n"       # 1
               b"EchoAreaFile Echo.Ctl\r\n"      # 2
               b"SortAreas\rNoDots\n"            # 3: one line, SortAreas
               b"Bogus\rline\r\n"                # 4
               b"\r\n"                           # 5
               + crlf(GROUP))                    # 6 to 9
        message = unknown(b"Bogus\rline", 4)
        self.check(cfg, b"EchoArea b Msg/B -$gA\nEchoArea a Msg/A -$gA\n",
                   READING + message + b"\n" + opening() + b"..\n" + SORTING +
                   writing(2), [message, added(2)], beeps=1)

    def test_nodots_and_the_characters_that_hide_a_line(self):
        squish = b"EchoArea b Msg/B -$gA\nEchoArea a Msg/A -$gA\n"
        cases = [
            # line, whether the dots still show
            (b"NoDots\n", False),
            (b"nodots\r\n", False),
            (b"NODOTS with a value  \n", False),
            (b"\rNoDots\n", False),
            (b"\vNoDots\n", False),
            (b"\fNoDots\n", False),
            (b"NoDots", False),
            (b" NoDots\n", True),
            (b"\tNoDots\n", True),
            (b"\0NoDots\n", True),
            (b"%NoDots\n", True),
            (b";NoDots\n", True),
        ]
        for line, dots in cases:
            with self.subTest(line=line):
                self.check(CFG + line, squish,
                           READING + opening() + (b"..\n" if dots else b"") +
                           writing(2), [added(2)])

    def test_squish_line_ends(self):
        squish = (b"EchoArea a Msg/A -$gA\r\n"                      # 1
                  b"EchoArea b Msg/B\r\n"                           # 2
                  b"EchoArea c Msg/C -$gA\rEchoArea d Msg/D\r\n"    # 3
                  b"EchoArea e Msg/E\r")                            # 4
        messages = [
            missing_group(2, b"EchoArea b Msg/B\n"),
            missing_group(4, b"EchoArea e Msg/E\r"),
        ]
        ctl = self.check(
            CFG, squish,
            READING + opening() + b"." + messages[0] + b"\n" + b"." +
            messages[1] + b"\n" + b"\n" + writing(2),
            messages + [added(2)])
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"A", b"C"])
        self.assertEqual(ctl_field(ctl, b"Path"), [b"Msg/A", b"Msg/C"])

    def test_cr_at_the_edge_of_a_read_block(self):
        # Area lines whose CR falls on the last byte of common block sizes,
        # so that the reader must look at the next block to decide on it.
        for lone in (False, True):
            with self.subTest(lone_cr=lone):
                squish = b""
                paths = []
                for i, edge in enumerate([4095, 8191, 65535, 131071,
                                          1048575]):
                    # The path is the last word and keeps the line feed.
                    line = b"EchoArea-$gA edge%d Msg/Edge%d" % (i, i)
                    pad = edge - len(squish) - len(line)
                    squish += b";" + b"-" * (pad - 3) + b"\r\n" + line
                    self.assertEqual(len(squish), edge)
                    squish += b"\rX\r\n" if lone else b"\r\n"
                    paths.append(line[-9:] + (b"\rX" if lone else b""))
                ctl = self.check(CFG, squish,
                                 READING + opening() + b"....." + b"\n" +
                                 writing(5), [added(5)])
                for path in paths:
                    self.assertIn(b"        Path    " + path +
                                  native(b"\n\n        Origin"), ctl)

    def test_final_ctrl_z_is_dropped(self):
        area = b"EchoArea a Msg/A -$gA"
        cases = [
            # VELKORN.CFG, Squish file, messages, accepted areas, origin
            (CFG + b"\x1a", area + b"\n\x1a", [], 1, b"Somewhere"),
            (CFG[:-1] + b"\x1a", area + b"\x1a", [], 1, b"Somewhere"),
            (CFG + b"\x1a\x1a", area + b"\n", [unknown(b"\x1a", 7)], 1,
             b"Somewhere"),
            (b"\x1aBogus\n" + CFG[:-1] + b"\x1a\n", area + b"\n",
             [unknown(b"\x1aBogus", 1)], 1, b"Somewhere\x1a"),
            (CFG, b"EchoArea b Msg/B\x1a",
             [missing_group(1, b"EchoArea b Msg/B")], 0, None),
            (CFG, area + b"\nEchoArea b Msg/B\n\x1a\x1a",
             [missing_group(2, b"EchoArea b Msg/B\n")], 1, b"Somewhere"),
        ]
        for cfg, squish, messages, areas, origin in cases:
            with self.subTest(cfg=cfg[-12:], squish=squish):
                config_messages = [m for m in messages
                                   if m.startswith(b"Unknown")]
                squish_messages = [m for m in messages
                                   if m.startswith(b"Missing")]
                body = (READING +
                        b"".join(m + b"\n" for m in config_messages) +
                        opening() + b"." * areas +
                        b"".join(m + b"\n" for m in squish_messages))
                logged = list(messages)
                if areas:
                    body += b"\n" + writing(areas)
                    logged.append(added(areas))
                else:
                    body += no_areas() + b"\n\n"
                    logged.append(no_areas())
                ctl = self.check(cfg, squish, body, logged,
                                 beeps=len(config_messages))
                if areas:
                    self.assertEqual(ctl_field(ctl, b"Origin"), [origin])
                    self.assertEqual(ctl_field(ctl, b"Path"), [b"Msg/A"])

    def test_nul_ends_the_text_of_a_line(self):
        cfg = (b"SortAreas\0NoDots\n"       # 1: SortAreas only
               b"\0NoDots\n"                # 2: ignored
               b"Bogus\0more\n"             # 3
               + CFG)                       # 4 to 9
        squish = (b"EchoArea b Msg/B -$gA\0tail\n"     # 1
                  b"EchoArea n Msg/N\0 -$gA\n"         # 2
                  b"\0EchoArea x Msg/X -$gA\n"         # 3
                  b"EchoArea a Msg/A\0\n")             # 4
        config_message = unknown(b"Bogus", 3)
        squish_messages = [
            missing_group(2, b"EchoArea n Msg/N"),
            missing_group(4, b"EchoArea a Msg/A"),
        ]
        ctl = self.check(
            cfg, squish,
            READING + config_message + b"\n" + opening() + b"." +
            squish_messages[0] + b"\n" + squish_messages[1] + b"\n" + b"\n" +
            SORTING + writing(1),
            [config_message] + squish_messages + [added(1)], beeps=1)
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"B"])

    def test_input_bytes_are_quoted_as_they_are(self):
        # Code-page bytes, 0xFE (the OS/2 build's progress mark) among them,
        # go to the console, the log and the CTL file unchanged, never
        # re-encoded.
        cfg = CFG + b"\xfe Reading \xe4\n"  # line 7
        squish = (b"EchoArea \xfe.chat Msg/\xfe\xe4 -$gA -$n\"\xfe Caf\xe9\"\n"
                  b"EchoArea nogroup Msg/\xfe\r\n")
        config_message = unknown(b"\xfe Reading \xe4", 7)
        squish_message = missing_group(2, b"EchoArea nogroup Msg/\xfe\n")
        ctl = self.check(
            cfg, squish,
            READING + config_message + b"\n" + opening() + b"." +
            squish_message + b"\n\n" + writing(1),
            [config_message, squish_message, added(1)], beeps=1)
        self.assertEqual(ctl_field(ctl, b"Tag"), [b"\xfe.CHAT"])
        self.assertEqual(ctl_field(ctl, b"Path"), [b"Msg/\xfe\xe4"])
        self.assertEqual(ctl_field(ctl, b"Desc"), [b"\xfe Caf\xe9"])

    # Progress and the choice of areas

    def test_300_areas_show_300_dots_on_one_line(self):
        squish = b"".join(b"EchoArea area.%03d Msg/Area%03d -$gA\r\n" % (i, i)
                          for i in range(300))
        for nodots, dots in [(b"", b"." * 300 + b"\n"), (b"NoDots\n", b"")]:
            with self.subTest(nodots=nodots):
                ctl = self.check(CFG + nodots, squish,
                                 READING + opening() + dots + writing(300),
                                 [added(300)])
                self.assertEqual(len(ctl_field(ctl, b"Tag")), 300)

    def test_pass_through_is_the_word_minus_zero(self):
        squish = (b"EchoArea p1 Msg/P1 -0 -$gA\n"                    # 1
                  b"EchoArea p2 Msg/P2 -$gA -0\n"                    # 2
                  b"EchoArea n1 D:\\Msg\\Net-01 -$gA\n"              # 3
                  b"EchoArea n2 Msg/N2 -$gA -$n\"Region-0 chat\"\n"  # 4
                  b"EchoArea n3 Msg/N3 -$gA -01 1:2/3-0 -0x\n"       # 5
                  b"EchoArea p3 Msg/P3 -0\n"                         # 6
                  b"EchoArea p4 Msg/P4 -$gA\t-0\r\n"                 # 7
                  b"EchoArea p5 -0 -$gA\n"                           # 8
                  b"EchoArea p6 Msg/P6 -$gA -0")                     # 9
        message = missing_group(6, b"EchoArea p3 Msg/P3 -0\n")
        cases = [
            # switch line, console between opening and writing, logged,
            # accepted tags
            (b"", b"...\n", [], [b"N1", b"N2", b"N3"]),
            (b"IncludePassThrough\n",
             b"....." + message + b"\n" + b"...\n", [message],
             [b"P1", b"P2", b"N1", b"N2", b"N3", b"P4", b"P5", b"P6"]),
        ]
        for switch, dots, messages, tags in cases:
            with self.subTest(switch=switch):
                ctl = self.check(
                    CFG + switch, squish,
                    READING + opening() + dots + writing(len(tags)),
                    messages + [added(len(tags))])
                self.assertEqual(ctl_field(ctl, b"Tag"), tags)
        self.assertEqual(ctl_field(ctl, b"Path")[2], b"D:\\Msg\\Net-01")
        self.assertEqual(ctl_field(ctl, b"Desc")[3], b"Region-0 chat")


if __name__ == "__main__":
    e2e_support.main()
