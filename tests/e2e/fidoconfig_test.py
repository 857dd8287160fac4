"""End-to-end tests of reading a Husky fidoconfig file: the choice of the
source, the file's syntax (includes, variables, conditions, continuation,
comments, defaults), the areas it yields and every new message."""

import os
import shutil

import e2e_support
from e2e_support import (DASHES, LINE_END, READING, WINDOWS, E2ETest, crlf,
                         native, progress, run_console)

SEP = "\\" if WINDOWS else "/"
HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "..", "examples", "fidoconfig")
FIXTURES = os.path.join(HERE, "fixtures")


def group(name, division):
    return (b"GroupName %s\nGroupStyle Pub Echo\n"
            b"GroupDivision MsgDivisionBegin %s Normal . %s areas\n"
            b"GroupOrigin 1:17/242\n" % (name, division, division))


# Groups of several letters beside one of a single letter: each serves only
# the areas whose -g word is its first word exactly.
GROUPS = group(b"Fido", b"fido") + group(b"F", b"f") + group(b"L", b"local")
CFG = b"FidoConfig config\nEchoAreaFile Echo.Ctl\n" + GROUPS


def opening(path=b"config"):
    return progress(b"Opening fidoconfig file " + path)


def writing(areas, divisions, path=b"Echo.Ctl"):
    return (e2e_support.writing(path) +
            b"Added %d Areas in %d different divisions.\n\n" %
            (areas, divisions))


def missing_group(number, path, line):
    return b"Missing group in line %d of %s!\n%s\nLine is beeing ignored!\n" % (
        number, path, line)


def no_block(group, number, path, line):
    return (b"No group block for group %s in line %d of %s!\n%s\n"
            b"Line is beeing ignored!\n" % (group, number, path, line))


def command(number, path=b"config"):
    return b"Command in line %d of %s not run!" % (number, path)


def jam(tag):
    return b"Area %s is a Jam area, which the BBS cannot read; it is left out!" % tag


def areas_of(ctl):
    """Each area of a CTL file as "division: TAG desc|path|style"."""
    found = []
    division = b""
    fields = {}
    for line in ctl.split(LINE_END):
        if line.startswith(b"MsgDivisionBegin "):
            division = line.split()[1]
        elif line.startswith(b"        "):
            key, _, value = line.strip().partition(b" ")
            fields[key] = value.strip()
        elif line == b"End MsgArea":
            found.append(b"%s: %s %s|%s|%s" % (
                division, fields[b"Tag"], fields[b"Desc"], fields[b"Path"],
                fields[b"Style"]))
    return found


def environment(**values):
    """This process's environment without FIDOCONFIG, plus |values|."""
    env = {k: v for k, v in os.environ.items() if k != "FIDOCONFIG"}
    env.update(values)
    return env


class FidoConfigTest(E2ETest):

    def check(self, files, body, logged=(), level=0, cfg=CFG, env=None):
        """Writes |files| (name: bytes) and VELKORN.CFG, runs, and checks the
        console, the beeps (one for an error exit), the exit code and the
        log. Returns the CTL file's bytes or None."""
        for name in ("VELKORN.LOG", "Echo.Ctl"):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        self.write("VELKORN.CFG", cfg)
        for name, data in files.items():
            self.write(name, data)
        return self.run_checked(body, logged, level,
                                env=environment(**(env or {})))

    def convert(self, config, console, areas, divisions, logged=(),
                files=None, env=None, cfg=CFG):
        """Converts |config| (and the |files| beside it): |console| is what
        is printed between the opening line and the writing lines, |logged|
        the messages among it. Returns the areas written."""
        files = dict(files or {})
        files["config"] = config
        added = b"Added %d Areas in %d different divisions." % (areas,
                                                                 divisions)
        ctl = self.check(files, READING + opening() + console +
                         writing(areas, divisions), [*logged, added],
                         cfg=cfg, env=env)
        return areas_of(ctl)

    def fails(self, files, message, level, cfg=CFG, env=None, opened=True):
        """A run that ends with |message| (console form "\n%s\n")."""
        body = READING + (opening() if opened else b"")
        self.check(files, body + b"\n" + message + b"\n", [message], level,
                   cfg=cfg, env=env)
        self.assertFalse(os.path.exists(self.path("Echo.Ctl")))

    # Choosing the source

    def test_exactly_one_source(self):
        top = b"EchoAreaFile Echo.Ctl\n"
        config = {"config": b"EchoArea a /a -g F\n"}
        both = b"Keywords SquishCFG and FidoConfig exclude each other (correct VELKORN.CFG)!"
        needs = (b"Keyword FidoConfig needs a file name when FIDOCONFIG is "
                 b"not set (correct VELKORN.CFG)!")
        neither = b"Keyword SquishCFG isn't set (correct VELKORN.CFG)!"
        cases = [
            (b"SquishCFG Squish.Cfg\nFidoConfig config\n", {}, both),
            # The source is checked first, and both given beat an empty one.
            (b"FidoConfig\nSquishCFG Squish.Cfg\n", {}, both),
            (b"", {}, neither),
            (b"FidoConfig   \n", {}, needs),
            (b"FidoConfig\n", {"FIDOCONFIG": ""}, needs),
        ]
        for keywords, env, message in cases:
            with self.subTest(keywords=keywords, env=env):
                self.fails(config, message, 10, cfg=keywords + top + GROUPS,
                           env=env, opened=False)
        # Then EchoAreaFile, then the groups.
        self.fails(config, b"Keyword EchoAreaFile isn't set (correct VELKORN.CFG)!",
                   10, cfg=b"FidoConfig config\n" + GROUPS, opened=False)
        self.fails(config, b"Keyword(s) Group* isn't set (correct VELKORN.CFG)!",
                   10, cfg=b"FidoConfig config\n" + top, opened=False)

    def test_fidoconfig_environment_variable(self):
        self.write("fido/main", b"EchoArea a /a -g F\n")
        name = "fido" + SEP + "main"
        # An empty value takes FIDOCONFIG's file; a later line replaces an
        # earlier one.
        cfg = b"FidoConfig other\nFidoConfig\nEchoAreaFile Echo.Ctl\n" + GROUPS
        self.check({}, READING + opening(name.encode()) + b".\n" +
                   writing(1, 1),
                   [b"Added 1 Areas in 1 different divisions."], cfg=cfg,
                   env={"FIDOCONFIG": name})
        # A named file is read, whatever FIDOCONFIG says.
        self.assertEqual(
            self.convert(b"EchoArea b /b -g F\n", b".\n", 1, 1,
                         env={"FIDOCONFIG": name}),
            [b"f: B B|/b|Pub Echo"])

    def test_files_not_found(self):
        message = b"Fidoconfig file config not found!"
        self.fails({}, message, 1)
        os.mkdir(self.path("config"))
        self.fails({}, b"File config is not a regular file!", 1)
        os.rmdir(self.path("config"))
        # An include, named joined to the main file's directory.
        self.write("fido/main", b"EchoArea a /a -g F\ninclude areas\n")
        name = "fido" + SEP + "main"
        missing = ("fido" + SEP + "areas").encode()
        self.check({}, READING + opening(name.encode()) + b".\n" +
                   b"Fidoconfig file " + missing + b" not found!\n",
                   [b"Fidoconfig file " + missing + b" not found!"], 1,
                   cfg=CFG.replace(b"config", name.encode()))
        self.assertFalse(os.path.exists(self.path("Echo.Ctl")))

    def test_no_areas(self):
        message = progress(b"No ECHOAREAs found in config").rstrip(b"\n")
        self.check({"config": b"# nothing\nNetmailArea n /n -g F\n"},
                   READING + opening() + message + b"\n\n", [message])

    # The file

    def test_nested_include_through_configdir(self):
        root = os.path.realpath(self.dir)
        if WINDOWS:
            root = e2e_support.windows_path(self.dir)
        configdir = (root + SEP + "fido" + SEP).encode()
        files = {
            "fido/config": b"EchoArea first /1 -g F\n"
                           b"include [configdir]sub/areas\n"
                           b"EchoArea last /4 -g F\n",
            # Relative includes are taken from the main file's directory,
            # also inside an include.
            "fido/sub/areas": b"EchoArea second [configdir]2 -g F\n"
                              b"include more\n",
            "fido/more": b"EchoArea third /3 -g F\n",
        }
        name = ("fido" + SEP + "config").encode()
        cfg = CFG.replace(b"config", name)
        for path, data in files.items():
            self.write(path, data)
        ctl = self.check({}, READING + opening(name) + b"....\n" +
                         writing(4, 1),
                         [b"Added 4 Areas in 1 different divisions."], cfg=cfg)
        self.assertEqual(areas_of(ctl), [
            b"f: FIRST FIRST|/1|Pub Echo",
            b"f: SECOND SECOND|" + configdir + b"2|Pub Echo",
            b"f: THIRD THIRD|/3|Pub Echo",
            b"f: LAST LAST|/4|Pub Echo"])

    def test_include_loop(self):
        # The same file however its path is written, while it is read.
        config = b"EchoArea a /a -g F\ninclude ./areas\n"
        areas = b"EchoArea b /b -g F\ninclude [configdir]config\n"
        self.write("config", config)
        self.write("areas", areas)
        root = os.path.realpath(self.dir)
        if WINDOWS:
            root = e2e_support.windows_path(self.dir)
        message = b"Fidoconfig file " + (root + SEP).encode() + b"config is included twice!"
        self.check({}, READING + opening() + b"..\n" + message + b"\n",
                   [message], 10)
        # Also once it is closed: the tosser refuses a file read twice.
        message = b"Fidoconfig file areas is included twice!"
        self.check({"config": b"include areas\ninclude areas\n",
                    "areas": b"EchoArea b /b -g F\n"},
                   READING + opening() + b".\n" + message + b"\n",
                   [message], 10)

    def test_include_depth(self):
        # Includes nest 1,000 deep below the main file, not deeper.
        self.write("config", b"include i1\n")
        for n in range(1, 1000):
            self.write("i%d" % n, b"include i%d\n" % (n + 1))
        self.write("i1000", b"EchoArea deep /d -g F\n")
        self.assertEqual(self.convert(b"include i1\n", b".\n", 1, 1),
                         [b"f: DEEP DEEP|/d|Pub Echo"])
        message = b"Fidoconfig file i1001: includes nested too deep!"
        self.fails({"i1000": b"include i1001\n", "i1001": b""}, message, 10)

    def test_set_and_the_environment(self):
        config = (b"set base=/var/spool/fido\n"
                  b"set Desc = \"Quoted value\"\n"
                  b"EchoArea a [BASE]/a -g F -d \"[desc]\"\n"
                  b"EchoArea b [HOME_OF_FIDO]/b -g [GROUP_WORD]\n"
                  b"set base=\n"
                  b"EchoArea c [base]/c -g F\n"
                  b"set home_of_fido=/mine\n"
                  b"EchoArea d [HOME_OF_FIDO]/d -g [undefined]F\n"
                  b"EchoArea e /e[x -g F\n")
        self.assertEqual(
            self.convert(config, b".....\n", 5, 2,
                         env={"HOME_OF_FIDO": "/env", "GROUP_WORD": "Fido"}),
            [b"fido: B B|/env/b|Pub Echo",
             b"f: A Quoted value|/var/spool/fido/a|Pub Echo",
             b"f: C C|/c|Pub Echo",
             b"f: D D|/mine/d|Pub Echo",
             b"f: E E|/e[x|Pub Echo"])

    def test_conditions(self):
        config = (b"if [OS]==%s\n"
                  b"EchoArea os /os -g F\n"
                  b"else\n"
                  b"EchoArea notos /x -g F\n"
                  b"endif\n"
                  b"ifdef FIDO_TEST_FLAG\n"
                  b"  if not [FIDO_TEST_FLAG]=~y*\n"
                  b"EchoArea wrong /x -g F\n"
                  b"  elseif [FIDO_TEST_FLAG]==no\n"
                  b"EchoArea wrong2 /x -g F\n"
                  b"  elif [FIDO_TEST_FLAG]!=no\n"
                  b"EchoArea flag /flag -g F\n"
                  b"  else\n"
                  b"EchoArea wrong3 /x -g F\n"
                  b"  endif\n"
                  b"endif\n"
                  b"ifndef FIDO_TEST_FLAG\n"
                  b"EchoArea unflagged /x -g F\n"
                  b"ifdef OS\n"
                  b"EchoArea nested /x -g F\n"
                  b"endif\n"
                  b"else\n"
                  b"EchoArea flagged /flagged -g F\n"
                  b"endif\n"
                  b"endif\n"
                  # The tosser's areas, as it names itself.
                  b"if [module]==hpt\n"
                  b"EchoArea hpt /hpt -g F\n"
                  b"endif\n") % (b"WIN" if WINDOWS else b"UNIX")
        self.assertEqual(
            self.convert(config, b"....\n", 4, 1,
                         env={"FIDO_TEST_FLAG": "yes"}),
            [b"f: OS OS|/os|Pub Echo", b"f: FLAG FLAG|/flag|Pub Echo",
             b"f: FLAGGED FLAGGED|/flagged|Pub Echo",
             b"f: HPT HPT|/hpt|Pub Echo"])

    def test_continuation_and_comments(self):
        config = (b"# a comment line\n"                           # 1
                  b"EchoArea a /a \\\n"                          # 2
                  b"   -g F \\\n"                                # 3
                  b"   -d one # two\n"                            # 4
                  b"EchoArea c# /c#  -g F   # links follow\n"     # 5
                  b"EchoArea x /x -g F #y\n"                      # 6
                  b"CommentChar ;\n"                              # 7
                  b"EchoArea hash /h -g F # not a comment ; it is\n"  # 8
                  b"; EchoArea gone /g -g F\n"                    # 9
                  b"EchoArea cut /d -g F -d \"C ; sharp\"\n"      # 10
                  b"EchoArea nogroup /n ; -g F \\\n"             # 11
                  b"  2:5020/1\n"                                 # 12
                  b"EchoArea trailing /t -g F \\ \n"              # 13
                  b"EchoArea tab /tab -g F\t\\\n"                 # 14
                  b"EchoArea next /n -g F\n"                     # 15
                  b"EchoArea last /l -g F \\")                    # 16
        line = b"EchoArea nogroup /n ; -g F   2:5020/1\n"
        self.assertEqual(
            self.convert(crlf(config),
                         b"....." + missing_group(11, b"config", line) +
                         b"\n....\n", 9, 1,
                         [missing_group(11, b"config", line)]),
            [b"f: A one|/a|Pub Echo", b"f: C# C#|/c#|Pub Echo",
             b"f: X X|/x|Pub Echo", b"f: HASH HASH|/h|Pub Echo",
             b"f: CUT C|/d|Pub Echo", b"f: TRAILING TRAILING|/t|Pub Echo",
             # A tab before the backslash continues nothing.
             b"f: TAB TAB|/tab|Pub Echo", b"f: NEXT NEXT|/n|Pub Echo",
             b"f: LAST LAST|/l|Pub Echo"])

    def test_descriptions(self):
        config = (b"EchoArea a /a -g F -d Word\n"
                  b"EchoArea b /b -g F -d \"Two   words\t here\"\n"
                  b"EchoArea c /c -g F -d \"\"\n"
                  b"EchoArea d /d -g F -d \"\n"
                  b"EchoArea e /e -d \"Unclosed  quote -g F\n"
                  b"EchoArea f /f -d \"Closed\" -g F 2:5020/1\n"
                  b"EchoArea g /g -d -g F\n")
        unclosed = missing_group(5, b"config", config.split(b"\n")[4] + b"\n")
        word = missing_group(7, b"config", config.split(b"\n")[6] + b"\n")
        self.assertEqual(
            self.convert(config, b"...." + unclosed + b"\n." + word + b"\n\n",
                         5,
                         1, [unclosed, word]),
            [b"f: A Word|/a|Pub Echo", b"f: B Two words here|/b|Pub Echo",
             b"f: C |/c|Pub Echo", b"f: D |/d|Pub Echo",
             b"f: F Closed|/f|Pub Echo"])

    # Areas

    def test_defaults_and_their_reset(self):
        config = (b"EchoArea before /b -g F\n"
                  b"EchoAreaDefaults -b Squish -g Fido -d \"Default  text\"\n"
                  b"EchoArea a /a\n"
                  b"EchoArea b /b -g F -b msg -d Own\n"
                  b"LocalArea l /l -g L\n"
                  b"EchoAreaDefaults -g F -a 2:5020/1\n"
                  b"EchoArea c /c 2:5020/1\n"
                  b"EchoAreaDefaults off\n"
                  b"EchoArea d /d\n"
                  b"EchoArea e /e -g F\n"
                  b"EchoAreaDefaults -pass\n"
                  b"EchoArea p /p -g F\n"
                  b"EchoAreaDefaults\n"
                  b"EchoArea f /f -g F -b squish\n")
        nogroup = missing_group(9, b"config", b"EchoArea d /d\n")
        self.assertEqual(
            self.convert(config, b"....." + nogroup + b"\n..\n", 7, 3,
                         [nogroup]),
            # Once any defaults line is read, an area without -b is *.MSG.
            [b"fido: A Default text|/a|Pub Echo",
             b"f: BEFORE BEFORE|/b|Pub Echo",
             b"f: B Own|/b|Pub Echo *.MSG",
             b"f: C C|/c|Pub Echo *.MSG",
             b"f: E E|/e|Pub Echo *.MSG",
             b"f: F F|/f|Pub Echo",
             b"local: L L|/l|Pub Echo"])

    def test_area_group_defaults(self):
        config = (b"EchoAreaDefaults -g F -b squish\n"
                  b"AreaGroup Fidonet fido.*, su.*\n"
                  b"AreaGroup Other fido.ger other\n"
                  b"AreaGroup Plain plain\n"
                  b"AreaGroupDefaults Plain -b msg\n"
                  b"EchoArea fido.early /1\n"
                  b"AreaGroupDefaults Fidonet -g Fido -b msg\n"
                  b"AreaGroupDefaults Other -g L\n"
                  b"EchoArea FIDO.GER /2\n"
                  b"EchoArea su.chat /3 -b squish\n"
                  b"EchoArea other /4\n"
                  b"EchoArea plain /5\n"
                  b"LocalArea fido.local /6 -g F\n")
        self.assertEqual(self.convert(config, b"......\n", 6, 3), [
            b"fido: FIDO.GER FIDO.GER|/2|Pub Echo *.MSG",
            b"fido: SU.CHAT SU.CHAT|/3|Pub Echo",
            b"f: FIDO.EARLY FIDO.EARLY|/1|Pub Echo",
            # Group defaults start from the EchoAreaDefaults in force.
            b"f: PLAIN PLAIN|/5|Pub Echo *.MSG",
            b"f: FIDO.LOCAL FIDO.LOCAL|/6|Pub Echo",
            b"local: OTHER OTHER|/4|Pub Echo"])

    def test_area_group_patterns(self):
        # "#" takes a digit, "[...]" one character of a set (its "[" written
        # as "[[]", since "[" opens a variable); sets keep the case of letters.
        config = (b"EchoAreaDefaults -g F -b squish\n"
                  b"AreaGroup Digits fido.##,fido.#-#\n"
                  b"AreaGroup Sets [[]a-m]x.*\tnet.[[]!0-9]*\n"
                  b"AreaGroupDefaults Digits -g Fido -b squish\n"
                  b"AreaGroupDefaults Sets -g L -b squish\n"
                  b"EchoArea FIDO.12 /1\n"
                  b"EchoArea fido.1-2 /2\n"
                  b"EchoArea fido.1x /3\n"
                  b"EchoArea fido.123 /4\n"
                  b"EchoArea bx.chat /5\n"
                  b"EchoArea BX.talk /6\n"
                  b"EchoArea net.z1 /7\n"
                  b"EchoArea net.1z /8\n")
        self.assertEqual(self.convert(config, b"........\n", 8, 3), [
            b"fido: FIDO.12 FIDO.12|/1|Pub Echo",
            b"fido: FIDO.1-2 FIDO.1-2|/2|Pub Echo",
            b"f: FIDO.1X FIDO.1X|/3|Pub Echo",
            b"f: FIDO.123 FIDO.123|/4|Pub Echo",
            b"f: BX.TALK BX.TALK|/6|Pub Echo",
            b"f: NET.1Z NET.1Z|/8|Pub Echo",
            b"local: BX.CHAT BX.CHAT|/5|Pub Echo",
            b"local: NET.Z1 NET.Z1|/7|Pub Echo"])

    def test_area_kinds(self):
        # Pass-through areas are never written, IncludePassThrough or not;
        # Jam areas are left out with a message; only EchoArea and
        # LocalArea lines are areas.
        config = (b"NetmailArea NetMail /m/netmail -b msg -g F\n"
                  b"BadArea BadMail /m/bad -g F\n"
                  b"DupeArea Dupes /m/dupes -g F\n"
                  b"NetArea other /m/other -g F\n"
                  b"EchoArea fido.pass passthrough -g F\n"
                  b"EchoArea fido.pass2 /m/p -pass -b squish\n"
                  b"EchoArea fido.jam /m/jam -b JAM -g F\n"
                  b"EchoArea fido.jamnogroup /m/jam -b jam\n"
                  b"LocalArea sysop.jam /m/sj -b jam -g L\n"
                  b"EchoArea fido.msg /m/msg -b Msg -g F -d \"A *.MSG area\"\n"
                  b"LocalArea sysop /m/sysop -g L -b hudson\n")
        messages = [jam(b"FIDO.JAM"), jam(b"FIDO.JAMNOGROUP"),
                    jam(b"SYSOP.JAM")]
        cfg = CFG + b"IncludePassThrough\nSortAreas\n"
        files = {"config": config}
        body = (READING + opening() + b"".join(m + b"\n" for m in messages) +
                b"..\n" + progress(b"Sorting the areas now") + writing(2, 2))
        ctl = self.check(files, body, [*messages, b"Added 2 Areas in 2 different divisions."],
                         cfg=cfg)
        self.assertEqual(ctl, native(
            e2e_support.CTL_HEADER +
            DASHES + b"MsgDivisionBegin f Normal . f areas\n\n"
            b"MsgArea FIDO_MSG\n"
            b"        ACS     Normal\n"
            b"        Desc    A *.MSG area\n"
            b"        Path    /m/msg\n"
            b"        Origin  1:17/242\n"
            b"        Tag     FIDO.MSG\n"
            b"        Style   Pub Echo *.MSG\n"
            b"End MsgArea\n\n" + e2e_support.DIVISION_END +
            DASHES + b"MsgDivisionBegin local Normal . local areas\n\n"
            b"MsgArea SYSOP\n"
            b"        ACS     Normal\n"
            b"        Desc    SYSOP\n"
            b"        Path    /m/sysop\n"
            b"        Origin  1:17/242\n"
            b"        Tag     SYSOP\n"
            b"        Style   Pub Echo\n"
            b"End MsgArea\n\n" + e2e_support.DIVISION_END))

    def test_areas_defined_again(self):
        config = (b"EchoArea fido.a /a -g F\n"          # 1
                  b"EchoArea FIDO.A /a2 -g F\n"         # 2 again
                  b"EchoArea p passthrough\n"          # 3 counts
                  b"EchoArea P /p -g F\n"               # 4 again
                  b"EchoArea np\n"                     # 5 no path: not counted
                  b"EchoArea np /np -g F\n"             # 6
                  b"if 1==2\n"                         # 7
                  b"EchoArea skip /x -g F\n"            # 8 skipped
                  b"endif\n"                           # 9
                  b"EchoArea skip /s -g F\n"            # 10
                  b"EchoArea j /j -b jam\n"             # 11
                  b"include areas\n")                  # 12
        # A line left out for a control character still defines its tag.
        control_line = b"EchoArea ctl /c -g F -d \"x\x01\"\n"
        areas = (b"EchoArea J /j2 -g F\nEchoArea Fido.A /x -g F\n" +
                 control_line + b"EchoArea CTL /c2 -g F\n")

        def again(tag, number, path=b"config"):
            return (b"Area %s is defined again in line %d of %s; it is left "
                    b"out!" % (tag, number, path))
        nopath = (b"Missing path in line 5 of config!\nEchoArea np\n\n"
                  b"Line is beeing ignored!\n")
        control = (b"Control character in line 3 of areas!\n" + control_line +
                   b"\nLine is beeing ignored!\n")
        messages = [again(b"FIDO.A", 2), again(b"P", 4), nopath, jam(b"J"),
                    again(b"J", 1, b"areas"), again(b"FIDO.A", 2, b"areas"),
                    control, again(b"CTL", 4, b"areas")]
        self.assertEqual(
            self.convert(config, b"." + messages[0] + b"\n" + messages[1] +
                         b"\n" + nopath + b"\n.." +
                         b"".join(m + b"\n" for m in messages[3:]) + b"\n",
                         3, 1, messages, files={"areas": areas}),
            [b"f: FIDO.A FIDO.A|/a|Pub Echo", b"f: NP NP|/np|Pub Echo",
             b"f: SKIP SKIP|/s|Pub Echo"])

    def test_lines_that_cannot_be_areas(self):
        # A missing path comes before the group; a control character that
        # comes in by a variable or as written leaves the line out; a tab
        # and a CR inside a line do not.
        lines = [b"EchoArea a\n",
                 b"EchoArea b -g F -d x\n",
                 b"EchoArea c [P] -g F\n",
                 b"EchoArea d /d -g F -d \"x\x01y\"\n",
                 b"EchoArea e /e -g F -d \"tab\there\"\n",
                 b"EchoArea f /f -g F -d \"one\rtwo\"\r\n"]

        def ignored(what, number):
            return b"%s in line %d of config!\n%s\nLine is beeing ignored!\n" % (
                what, number, lines[number - 1])
        messages = [ignored(b"Missing path", 1), ignored(b"Missing path", 2),
                    ignored(b"Control character", 3),
                    ignored(b"Control character", 4)]
        self.assertEqual(
            self.convert(b"".join(lines),
                         b"".join(m + b"\n" for m in messages) + b"..\n",
                         2, 1, messages, env={"P": "/x\ny"}),
            [b"f: E tab here|/e|Pub Echo", b"f: F onetwo|/f|Pub Echo"])

    def test_groups_by_whole_word(self):
        # GroupName Fido serves -g Fido only, GroupName F -g F only; case
        # counts, and a second group of a name gets the same areas. An area
        # whose group no block names is reported and left out.
        cfg = CFG + group(b"Fido second", b"again")
        config = (b"EchoArea a /a -g Fido\n"
                  b"EchoArea b /b -g F\n"
                  b"EchoArea c /c -g fido\n"
                  b"EchoArea d /d -g Fidonet\n"
                  b"EchoArea e /e -g L\n")
        lines = config.split(b"\n")
        messages = [no_block(b"fido", 3, b"config", lines[2] + b"\n"),
                    no_block(b"Fidonet", 4, b"config", lines[3] + b"\n")]
        console = (b".." + messages[0] + b"\n" + messages[1] + b"\n" +
                   b".\n")
        self.assertEqual(self.convert(config, console, 4, 4, messages,
                                      cfg=cfg), [
            b"fido: A A|/a|Pub Echo", b"f: B B|/b|Pub Echo",
            b"local: E E|/e|Pub Echo", b"again: A A|/a|Pub Echo"])

    def test_default_group_and_groups_without_block(self):
        # DefaultGroup serves areas left without -g by the line and its
        # defaults, after the pass-through and Jam checks; a group from the
        # defaults that no block has is reported like one of the line's own.
        config = (b"EchoArea a /a\n"                   # 1
                  b"EchoArea b /b -g Fido\n"           # 2
                  b"EchoArea j /j -b Jam\n"            # 3
                  b"EchoArea p passthrough\n"          # 4
                  b"EchoAreaDefaults -g Nowhere\n"     # 5
                  b"EchoArea c /c\n"                   # 6
                  b"EchoAreaDefaults off\n"            # 7
                  b"include areas\n")                  # 8
        areas = b"EchoArea d /d\nEchoArea e /e -g fidonet\n"
        messages = [jam(b"J"), no_block(b"Nowhere", 6, b"config",
                                         b"EchoArea c /c\n"),
                    no_block(b"fidonet", 2, b"areas",
                             b"EchoArea e /e -g fidonet\n")]
        self.assertEqual(
            self.convert(config, b".." + messages[0] + b"\n" + messages[1] +
                         b"\n." + messages[2] + b"\n\n", 3, 2, messages,
                         files={"areas": areas},
                         cfg=CFG + b"DefaultGroup  L local\n"),
            [b"fido: B B|/b|Pub Echo", b"local: A A|/a|Pub Echo",
             b"local: D D|/d|Pub Echo *.MSG"])  # after a defaults line
        # A whole word, letter case kept, names the group.
        for name in (b"Fidonet", b"fido"):
            with self.subTest(name=name):
                self.fails({"config": b"EchoArea a /a\n"},
                           b"DefaultGroup %s has no group block (correct "
                           b"VELKORN.CFG)!" % name, 10,
                           cfg=CFG + b"DefaultGroup " + name + b"\n",
                           opened=False)
        # With no area left, the old CTL file stays.
        message = no_block(b"Zed", 1, b"config", b"EchoArea x /x -g Zed\n")
        no_areas = progress(b"No ECHOAREAs found in config").rstrip(b"\n")
        self.check({"config": b"EchoArea x /x -g Zed\n",
                    "Echo.Ctl": b"Old CTL\n"},
                   READING + opening() + message + b"\n" + no_areas +
                   b"\n\n", [message, no_areas])
        self.assertEqual(self.read("Echo.Ctl"), b"Old CTL\n")

    def test_backquotes(self):
        config = (b"set x=`touch made-by-a-command`\n"           # 1
                  b"# EchoArea q /q -g F `in a comment`\n"      # 2
                  b"EchoArea a /a`one``two` -g F\n"             # 3
                  b"if 1==2\n"                                 # 4
                  b"EchoArea b /b -g F `skipped`\n"             # 5
                  b"endif\n"                                   # 6
                  b"EchoArea c /c`unpaired -g F\n"              # 7
                  b"include areas\n")                          # 8
        areas = b"\n\nEchoArea d /d -g F -d \"`date`\"\n"
        messages = [command(1), command(3), command(3, b"areas")]
        self.assertEqual(
            self.convert(config, messages[0] + b"\n" + messages[1] + b"\n." +
                         b"." + messages[2] + b"\n.\n", 3, 1,
                         messages, files={"areas": areas}),
            [b"f: A A|/a|Pub Echo", b"f: C C|/c`unpaired|Pub Echo",
             b"f: D |/d|Pub Echo"])
        self.assertFalse(os.path.exists(self.path("made-by-a-command")))

    def test_bundled_example(self):
        # The same system as the Squish example, so the same CTL file.
        for name in ("VELKORN.CFG", "config", "areas"):
            shutil.copy(os.path.join(EXAMPLE, name), self.path(name))
        ungrouped = (b"EchoArea BINKD          [base]/fido/binkd    -$m 300 "
                     b"-d \"The binkd mailer\" 1:17/0\n")
        missing = missing_group(20, b"areas", ungrouped)
        body = (READING + opening() + b"........" + missing + b"\n....\n" +
                progress(b"Sorting the areas now") +
                writing(12, 3, b"ECHOAREA.CTL"))
        result = self.run_velkorn()
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stdout, run_console(body))
        with open(os.path.join(FIXTURES, "example-divisions.ctl"), "rb") as f:
            self.assertEqual(self.read("ECHOAREA.CTL"),
                             native(e2e_support.CTL_HEADER + f.read()))

    def test_real_areas_file(self):
        # A sysop's real areas file: Jam bases by default, groups on a few
        # areas, descriptions in UTF-8, which are copied as they are.
        with open(os.path.join(FIXTURES, "fidoconfig-areas-mithgol.cfg"),
                  "rb") as f:
            real = f.read()
        lines = real.split(b"\n")
        fghi = missing_group(27, b"areas", lines[26] + b"\n")
        jam_tags = [b"CARBON.COPIES", b"GANJANET.LOCAL", b"RU.BLOG.MITHGOL",
                    b"SUNNY.NIGHT", b"RU.FTN.DEVELOP", b"RU.FTN.WINSOFT",
                    b"SU.FIDOTECH", b"SYNCHRONET"]
        messages = [jam(jam_tags[0]), fghi] + [jam(t) for t in jam_tags[1:]]
        no_areas = progress(b"No ECHOAREAs found in config").rstrip(b"\n")
        self.check({"config": b"include areas\n", "areas": real},
                   READING + opening() +
                   b"".join(m + b"\n" for m in messages) + no_areas +
                   b"\n\n", [*messages, no_areas])
        # Switched to Squish bases, the areas with a group are written.
        # Sunny.Night's group I has no block: reported and left out.
        squish = real.replace(b"-b Jam -tinysb", b"-b Squish -tinysb")
        ungrouped = {n: missing_group(n, b"areas", lines[n - 1] + b"\n")
                     for n in (34, 36, 37, 38)}
        sunny = no_block(b"I", 35, b"areas", lines[34] + b"\n")
        self.assertEqual(
            self.convert(b"include areas\n",
                         jam(b"CARBON.COPIES") + b"\n" + fghi + b"\n." +
                         ungrouped[34] + b"\n" + sunny + b"\n" +
                         ungrouped[36] + b"\n" + ungrouped[37] + b"\n" +
                         ungrouped[38] + b"\n.\n",
                         2, 1,
                         [jam(b"CARBON.COPIES"), fghi, ungrouped[34], sunny,
                          ungrouped[36], ungrouped[37], ungrouped[38]],
                         files={"areas": squish},
                         cfg=CFG + group(b"G", b"ganja")),
            [b"ganja: GANJANET.LOCAL Local ganja of FGHI gate author|"
             b"\\FIDO\\MAIL\\JAM\\GanjaLoc|Pub Echo",
             b"ganja: SYNCHRONET SYNCHRONET|\\Fido\\Mail\\JAM\\Synchro|"
             b"Pub Echo"])


if __name__ == "__main__":
    e2e_support.main()
