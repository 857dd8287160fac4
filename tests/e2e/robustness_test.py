"""Robustness runs: seeded, reproducible hostile VELKORN.CFG and Squish files
(random bytes, NULs, lone CRs, Ctrl-Z, 10,000-character lines, bare
keywords, open group blocks, thousands of groups, hundreds of thousands of
areas, odd group marks, quotes and tags), mixed with valid lines so that
many runs get as far as writing the CTL file.

Every run must end by itself with a known exit code, say nothing on stderr
but beeps (a sanitizer report fails), leave no stray file, and, when it
writes the CTL file, write it whole: complete area blocks and the counts
the console reports.

    VELKORN_ROBUST_SEED=<n>     another seed (the default is fixed)
    VELKORN_ROBUST_CASE=<id>    only the case of that id, as a failure names it
    VELKORN_ROBUST_KEEP=<dir>   keep the inputs of failing cases in <dir>/<id>
"""

import os
import random
import re
import subprocess
import tempfile
from dataclasses import dataclass, field

import e2e_support
from e2e_support import (BANNER, CTL_HEADER, DASHES, LINE_END, SANITIZED,
                         SORTING, E2ETest, finished, native, no_areas, writing)

SEED = int(os.environ.get("VELKORN_ROBUST_SEED", "19930412"))
ONLY_CASE = os.environ.get("VELKORN_ROBUST_CASE")
KEEP_DIR = os.environ.get("VELKORN_ROBUST_KEEP")

SMALL_CASES = 240
EXIT_CODES = (0, 1, 3, 5, 10)
# Per run: far above the slowest run's time, so only a hang reaches it.
TIMEOUT = 120 if SANITIZED else 30

# What each small case may draw, with the chance it does.
FEATURES = {
    "random-bytes-cfg": .04,     # VELKORN.CFG is nothing but random bytes
    "random-bytes-squish": .05,  # the Squish file likewise
    "random-lines": .25,         # random-byte lines among the others
    "nul": .25,
    "lone-cr": .25,
    "cr-line-ends": .05,         # lines ended by CR alone
    "ctrl-z-mid": .2,
    "ctrl-z-end": .25,
    "long-lines": .2,            # 10,000 characters
    "bare-keywords": .2,         # keywords without values
    "open-block": .15,           # a group block that never ends
    "mark-last": .3,             # "-$g" as the line's last word
    "no-final-lf": .3,
    "quotes": .3,                # unbalanced, missing and empty -$n quotes
    "empty-tags": .2,
    "tabs": .3,
    "odd-names": .15,            # file names that cannot be opened
    "odd-letters": .3,           # group letters beyond A to Z
}

SQUISH_NAMES = [b"SQUISH.CFG", b"SQUISH.CFG \t", b"squish.cfg", b"",
                b"VELKORN.CFG", b"sub"]
CTL_NAMES = [b"OUT.CTL", b"OUT.CTL\t ", b"sub/OUT.CTL", b"nodir/OUT.CTL", b"",
             b"sub"]
TAG_PARTS = [b"FIDO", b"Sysop", b"chat", b"R50", b"os2", b"Z1", b"Test",
             b"linux", b"MUFFIN", b"fsx", b"Gen"]
ODD_TAG_BITS = [b"\xe4", b"\x8e\xfe", b'"q', b"-$gZ", b"..", b"_", b"\x1a",
                b"\r", b"-0", b"-f", b"-$n", b"\x7f"]
WORDS = [b"Chat", b"about", b"the", b"BBS", b"Sysops", b"of", b"Zone", b"1",
         b"-", b"(moderated)", b"\xfe", b"Echo"]
ODD_LETTERS = [b"a", b"z", b"0", b"9", b"\xfe", b"\x80", b"\xff", b'"', b"-",
               b"$", b"%", b";", b"Apple", b"\x01", b"\x1a"]


def maybe(rng, chance):
    return rng.random() < chance


def insert(rng, line, piece):
    at = rng.randrange(len(line) + 1)
    return line[:at] + piece + line[at:]


def any_case(rng, word):
    return rng.choice([word, word, word.upper(), word.lower()])


def blanks(rng, tabs):
    if tabs and maybe(rng, .4):
        return rng.choice([b"\t", b"\t\t", b" \t", b"\t "])
    return rng.choice([b" ", b" ", b"  ", b"     "])


def phrase(rng):
    return b" ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 5)))


def to_length(rng, line, size):
    """|line| made |size| bytes long; sometimes a keyword or area line sits
    where a 2,047-byte read of the long line starts a new piece."""
    pad = rng.choice([b" ", b"x", b"-$", b"\t", b'"'])
    line = (line + pad * size)[:size]
    if maybe(rng, .5):
        at = 2047 * rng.randint(1, size // 2047 - 1)
        inner = rng.choice([b"EchoArea HIDDEN msg/hidden -$gA", b"NoDots",
                            b"GroupName B", b"SortAreas", b"EchoArea-$g"])
        line = line[:at] + inner + line[at + len(inner):]
    return line


class Generator:
    """Draws the hostile parts of one case from its own random source."""

    def __init__(self, rng, features):
        self.rng = rng
        self.features = features

    def has(self, feature):
        return feature in self.features

    def random_line(self):
        return self.rng.randbytes(self.rng.randint(0, 120))

    def damage(self, line, chance):
        """|line| with the line-level features applied now and then."""
        rng = self.rng
        if not maybe(rng, chance):
            return line
        if self.has("random-lines") and maybe(rng, .2):
            return self.random_line()
        if self.has("nul") and maybe(rng, .4):
            line = insert(rng, line, b"\x00")
        if self.has("lone-cr") and maybe(rng, .4):
            line = insert(rng, line, b"\r")
        if self.has("ctrl-z-mid") and maybe(rng, .3):
            line = insert(rng, line, b"\x1a")
        if self.has("long-lines") and maybe(rng, .2):
            line = to_length(rng, line, 10_000)
        return line

    def join(self, lines, cr_ends=.5):
        """The file's bytes: line ends (|cr_ends|: the share of CR alone
        where the case has them), final line feed and Ctrl-Z."""
        rng = self.rng
        style = b"\r\n" if self.has("crlf") else rng.choice(
            [b"\n", b"\r\n", None])
        ends = []
        for _ in lines:
            if self.has("cr-line-ends") and maybe(rng, cr_ends):
                ends.append(b"\r")
            else:
                ends.append(style or rng.choice([b"\n", b"\r\n"]))
        data = b"".join(line + end for line, end in zip(lines, ends))
        if lines and self.has("no-final-lf"):
            data = data[:-len(ends[-1])]
        if self.has("ctrl-z-mid") and maybe(rng, .3):
            data = insert(rng, data, b"\x1a")
        if self.has("ctrl-z-end"):
            data += rng.choice([b"\x1a", b"\x1a", b"\x1a\x1a", b"\r\x1a"])
        return data

    # VELKORN.CFG

    def group_value(self, words):
        rng = self.rng
        if self.has("bare-keywords") and maybe(rng, .15):
            return b""
        if self.has("long-lines") and maybe(rng, .1):
            return to_length(rng, words, 10_000)
        return words

    def group_block(self, letter, complete):
        rng = self.rng
        name = b"GroupName" if letter is None else b"GroupName " + letter
        keys = [
            (b"GroupStyle", rng.choice([b"Pub Echo", b"Echo Pvt HighBit",
                                        b"Echo"])),
            (b"GroupDivision", b"MsgDivisionBegin " + rng.choice(
                [b"fido Normal . ", b"local Transient . ", b"x ",
                 b"net\tSysop\t.\t"]) + phrase(rng)),
            (b"GroupOrigin", rng.choice([b". . ", b"1:17/242 . "]) +
             phrase(rng)),
        ]
        rng.shuffle(keys)
        if not complete:
            keys.pop(rng.randrange(3))
        lines = [any_case(rng, name)]
        for key, value in keys:
            if maybe(rng, .1):
                lines.append(rng.choice([b"; within the block", b"NoDots",
                                         b"SquishCFG SQUISH.CFG"]))
            value = self.group_value(value)
            lines.append(any_case(rng, key) +
                         (b" " + value if value else b""))
        return lines

    def letter(self):
        rng = self.rng
        if self.has("odd-letters") and maybe(rng, .3):
            return rng.choice(ODD_LETTERS)
        return rng.choice([b"A", b"A", b"B", b"C", b"F", b"L", b"X"])

    def velkorn_cfg(self, group_count):
        """The file and the group letters it gives (None: GroupName without
        value)."""
        rng = self.rng
        squish, ctl = b"SQUISH.CFG", b"OUT.CTL"
        if self.has("odd-names"):
            squish, ctl = rng.choice(SQUISH_NAMES), rng.choice(CTL_NAMES)
        top = [b"SquishCFG " + squish, b"EchoAreaFile " + ctl,
               b"; hostile configuration"]
        for switch, chance in ((b"SortAreas", .5), (b"NoDots", .5),
                               (b"IncludePassThrough", .3)):
            if maybe(rng, chance):
                top.append(switch)
        if maybe(rng, .2):
            top.append(rng.choice([b"Unknown Keyword", b"GroupStyle Echo",
                                   b"%comment", b"\tSquishCFG nowhere"]))
        if self.has("bare-keywords"):
            top.append(rng.choice([b"SquishCFG", b"EchoAreaFile",
                                   b"SortAreas  ", b"NoDots\t", b"GroupOrigin",
                                   b"IncludePassThrough"]))
        rng.shuffle(top)
        groups = []
        letters = []
        for i in range(group_count):
            letter = self.letter()
            if self.has("bare-keywords") and maybe(rng, .1):
                letter = None
            complete = not (self.has("open-block") and
                            (i == group_count - 1 or maybe(rng, .1)))
            groups += self.group_block(letter, complete)
            letters.append(letter)
        if self.has("open-block") and maybe(rng, .2):
            lines = groups + top  # the settings end up inside a block
        else:
            lines = top + groups
        lines = [self.damage(line, .15) for line in lines]
        # Few CR ends here: one in the settings already hides the rest.
        return self.join(lines, cr_ends=.03), letters

    # The Squish file

    def tag(self):
        rng = self.rng
        tag = b".".join(rng.sample(TAG_PARTS, rng.randint(1, 3)))
        if maybe(rng, .15):
            tag = insert(rng, tag, rng.choice(ODD_TAG_BITS))
        return tag

    def area_line(self, letters):
        rng = self.rng
        tabs = self.has("tabs")
        letter = rng.choice(letters) if maybe(rng, .95) else b"Q"
        tag = self.tag()
        path = rng.choice([b"msg/", b"D:\\MSG\\", b"/var/spool/"]) + \
            tag.lower().replace(b".", b"/")
        group = b"-$g" + (letter or b"")
        flags = [group]
        if maybe(rng, .4):
            flags.append(b"-$m%d" % rng.randrange(1000))
        if maybe(rng, .7):
            desc = phrase(rng)
            if self.has("quotes") and maybe(rng, .4):
                flags.append(rng.choice([b'-$n"' + desc, b"-$n" + desc,
                                         b'-$n""', b'-$n"' + desc + b'" "x',
                                         b'"' + desc + b'"']))
            else:
                flags.append(b'-$n"' + desc + b'"')
        for flag, chance in ((b"-0", .1), (b"-f", .15), (b"-$", .1),
                             (b"1:17/0", .4), (b"2:246/1000 21:1/100", .2)):
            if maybe(rng, chance):
                flags.append(flag)
        rng.shuffle(flags)
        if self.has("mark-last") and maybe(rng, .3):
            flags.remove(group)
            flags.append(rng.choice([group, group, b"-$g"]))
        keyword = any_case(rng, b"EchoArea")
        if self.has("empty-tags") and maybe(rng, .25):
            # Keyword and flags run together: no tag, or the tag or path as
            # the line's last word.
            head = keyword + b"".join(flags)
            words = [head, *rng.choice([[], [tag], [tag, path]])]
        elif maybe(rng, .05):
            words = [keyword, tag]  # neither path nor group mark
        else:
            words = [keyword, tag, path, *flags]
        line = b""
        for word in words:
            line += word + blanks(rng, tabs)
        if maybe(rng, .6):
            line = line.rstrip(b" \t")
        return line

    def squish_cfg(self, letters, areas):
        rng = self.rng
        # A GroupName without value has the letter NUL, which only a mark
        # that its line's NUL cuts short gives.
        marks = [b"\x00" if letter is None else letter
                 for letter in letters] or [b"A"]
        lines = [b"; tosser configuration", b"Address 1:17/242",
                 b"NetArea NETMAIL msgbase/netmail -$"]
        for _ in range(areas):
            roll = rng.random()
            if roll < .05:
                lines.append(rng.choice([b"; comment", b"", b"EchoArea",
                                         b" EchoArea SKIP msg/skip -$gA",
                                         b";EchoArea OLD msg/old -$gA"]))
            lines.append(self.area_line(marks))
        if self.has("mark-last"):
            lines.append(b"EchoArea LAST msg/last -$n\"Last\" -$g" +
                         rng.choice([*marks, b""]))
        lines = [self.damage(line, .1) for line in lines]
        return self.join(lines)


@dataclass
class Case:
    id: str
    features: list
    cfg: bytes
    squish: bytes
    args: list = field(default_factory=list)

    def where(self):
        return ("seed %d, case %s [%s]; rerun with VELKORN_ROBUST_SEED=%d "
                "VELKORN_ROBUST_CASE=%s" % (SEED, self.id,
                                            " ".join(self.features), SEED,
                                            self.id))


def random_args(rng):
    return rng.choice([[], [], [], ["NoLog"], ["nolog"], ["NOLOG", "extra"],
                       ["bogus"]])


def small_case(number):
    rng = random.Random("%d/%d" % (SEED, number))
    features = [name for name, chance in FEATURES.items()
                if maybe(rng, chance)]
    gen = Generator(rng, features)
    group_count = rng.choice([1, 1, 2, 3, 5, 8])
    cfg, letters = gen.velkorn_cfg(group_count)
    squish = gen.squish_cfg(letters, rng.choice([0, 1, 3, 10, 40, 150]))
    if gen.has("random-bytes-cfg"):
        cfg = rng.randbytes(rng.randint(0, 3000))
    if gen.has("random-bytes-squish"):
        squish = rng.randbytes(rng.randint(0, 20000))
    return Case(str(number), features, cfg, squish, random_args(rng))


def many_groups_case():
    """Thousands of group blocks over every byte as a letter, and areas
    spread over them. (An open block would end the run before the areas
    are read: the small cases have those.)"""
    rng = random.Random("%d/many-groups" % SEED)
    features = ["odd-letters", "open-block", "tabs", "nul", "lone-cr"]
    gen = Generator(rng, features)
    lines = [b"SquishCFG SQUISH.CFG", b"EchoAreaFile OUT.CTL", b"NoDots",
             b"SortAreas"]
    letters = []
    for i in range(4000):
        letter = bytes([rng.choice([c for c in range(1, 256)
                                    if c not in b" \t\n\r"])])
        letters.append(letter)
        lines += gen.group_block(letter, complete=True)
    cfg = Generator(rng, []).join(lines)
    squish = gen.squish_cfg(letters, 20_000)
    return Case("many-groups", features, cfg, squish, random_args(rng))


def many_areas_case(name, count, features):
    """|count| areas in a few groups; one line in a hundred hostile."""
    rng = random.Random("%d/%s" % (SEED, name))
    gen = Generator(rng, features)
    letters = [b"A", b"B", b"C", b"F", b"L", b"X"]
    lines = [b"SquishCFG SQUISH.CFG", b"EchoAreaFile OUT.CTL"]
    if "sorted" in features:
        lines.append(b"SortAreas")
    if maybe(rng, .5):
        lines.append(b"NoDots")
    for letter in letters:
        lines += gen.group_block(letter, complete=True)
    cfg = Generator(rng, []).join(lines)  # the damage goes to the areas only
    areas = []
    for i in range(count):
        if i % 100 == 0:
            areas.append(gen.damage(gen.area_line(letters), .5))
        else:
            tag = b"%s.%d" % (rng.choice(TAG_PARTS), rng.randrange(10**6))
            areas.append(b"EchoArea %s msg/%d -$g%s -$m300 -$n\"Area %d\" "
                         b"1:17/0" % (tag, i, rng.choice(letters), i))
    return Case(name, features, cfg, gen.join(areas), random_args(rng))


# Checking a run.

ADDED = re.compile(rb"Added (-?\d+) Areas in (-?\d+) different divisions\.")
# Progress lines up to where their paths start.
WRITING = writing(b"")[:-1]
NO_AREAS = no_areas(b"")
HEADER = native(CTL_HEADER)
DASHES_LINE = DASHES.rstrip(b"\n")
MSG_STYLE = b" *.MSG"
BLANKS = re.compile(rb"[ \t]+")


def files_under(top):
    names = set()
    for root, _, files in os.walk(top):
        for name in files:
            names.add(os.path.relpath(os.path.join(root, name), top))
    return names


class CtlLines:
    """The lines of a CTL file (without their line ends) read one at a
    time."""

    def __init__(self, lines):
        self.lines = lines
        self.at = 0

    def fail(self, what):
        raise AssertionError("CTL line %d: %s, found %r" % (
            self.at + 4, what, self.peek()))  # after the 3 header lines

    def peek(self):
        return self.lines[self.at] if self.at < len(self.lines) else None

    def expect(self, line):
        if self.peek() != line:
            self.fail("expected %r" % line)
        self.at += 1

    def value(self, prefix):
        line = self.peek()
        if line is None or not line.startswith(prefix):
            self.fail("expected a line starting %r" % prefix)
        self.at += 1
        return line[len(prefix):]

    def line_feed_kept(self):
        """Whether an empty line follows: the value ended in its input line's
        line feed."""
        if self.peek() == b"":
            self.at += 1
            return True
        return False


def check_area_block(ctl):
    """Reads one area block; returns its tag (with the line feed it kept)
    and the group values it shows."""
    name = ctl.value(b"MsgArea ")
    name_lf = ctl.line_feed_kept()
    acs = ctl.value(b"        ACS     ")
    desc = ctl.value(b"        Desc    ")
    desc_lf = ctl.line_feed_kept()
    path = ctl.value(b"        Path    ")
    path_lf = ctl.line_feed_kept()
    origin = ctl.value(b"        Origin  ")
    tag = ctl.value(b"        Tag     ")
    tag_lf = ctl.line_feed_kept()
    style = ctl.value(b"        Style   ")
    ctl.expect(b"End MsgArea")
    ctl.expect(b"")
    where = "area block of tag %r ending at CTL line %d" % (tag, ctl.at + 3)
    # Tag and path are single words of the area line, upper-case tag and
    # name alike; only the line's last word can end in its line feed, and a
    # description (between quotes) never does.
    if BLANKS.search(tag + name + path):
        raise AssertionError("%s: blank inside tag, name or path" % where)
    if tag != tag.upper() or name != tag.replace(b".", b"_"):
        raise AssertionError("%s: name %r does not match the tag" %
                             (where, name))
    if name_lf != tag_lf:
        raise AssertionError("%s: line feed after the name but not the tag, "
                             "or the reverse" % where)
    if tag_lf and (path or path_lf):
        raise AssertionError("%s: a path after the line's last word" % where)
    if desc_lf and not (tag_lf and desc == tag):
        raise AssertionError("%s: a line feed after a description" % where)
    # No "-$" flag can follow the line's last word: such an area is *.MSG.
    if (tag_lf or path_lf) and not style.endswith(MSG_STYLE):
        raise AssertionError("%s: tag or path ended its line, yet the style "
                             "is not *.MSG" % where)
    return tag + (b"\n" if tag_lf else b""), (acs, origin, style)


def check_division(ctl, sort):
    """Reads one division; returns its number of area blocks."""
    ctl.expect(DASHES_LINE)
    division = ctl.value(b"")
    ctl.expect(b"")
    tags = []
    values = set()
    while ctl.peek() != b"MsgDivisionEnd":
        tag, group_values = check_area_block(ctl)
        tags.append(tag)
        values.add(group_values)
    ctl.expect(b"MsgDivisionEnd")
    ctl.expect(DASHES_LINE)
    ctl.expect(b"")
    where = "division %r" % division
    if not tags:
        raise AssertionError("%s: written without areas" % where)
    # One group makes the division: one ACS, one origin, one style with or
    # without the *.MSG mark.
    if len({acs for acs, _, _ in values}) != 1 or \
            len({origin for _, origin, _ in values}) != 1:
        raise AssertionError("%s: blocks differ in ACS or origin: %r" %
                             (where, values))
    styles = sorted({style for _, _, style in values}, key=len)
    if styles[1:] and styles != [styles[0], styles[0] + MSG_STYLE]:
        raise AssertionError("%s: blocks differ in style: %r" %
                             (where, styles))
    acs = values.pop()[0]
    words = [word for word in BLANKS.split(division) if word]
    third = words[2] if len(words) > 2 else b""
    if acs != third and not (division == acs == b"(null)"):
        raise AssertionError("%s: ACS %r is not its third word" %
                             (where, acs))
    if sort and tags != sorted(tags):
        raise AssertionError("%s: areas not in tag order" % where)
    return len(tags)


def check_ctl(data, sort):
    """Checks a whole CTL file; returns its numbers of area blocks and of
    divisions."""
    if not data.startswith(HEADER):
        raise AssertionError("CTL file starts %r" % data[:200])
    if b"\x00" in data:
        raise AssertionError("NUL byte in the CTL file at %d" %
                             data.index(b"\x00"))
    lines = data[len(HEADER):].split(LINE_END)
    if lines.pop() != b"":
        raise AssertionError("CTL file does not end in %r: %r" %
                             (LINE_END, data[-200:]))
    for number, line in enumerate(lines):
        if b"\n" in line:
            raise AssertionError("CTL line %d: line feed outside a line "
                                 "end: %r" % (number + 4, line))
    ctl = CtlLines(lines)
    areas = divisions = 0
    while ctl.peek() is not None:
        areas += check_division(ctl, sort)
        divisions += 1
    return areas, divisions


class RobustnessTest(E2ETest):

    def run_case(self, case):
        """Runs |case| in a fresh directory and checks the run; returns the
        exit code and whether a CTL file was written."""
        try:
            return self.check_case(case)
        except AssertionError as error:
            kept = ""
            if KEEP_DIR:
                keep = os.path.join(KEEP_DIR, case.id)
                os.makedirs(keep, exist_ok=True)
                for name, data in (("VELKORN.CFG", case.cfg),
                                   ("SQUISH.CFG", case.squish)):
                    with open(os.path.join(keep, name), "wb") as f:
                        f.write(data)
                kept = "\ninputs kept in %s" % keep
            raise AssertionError("%s (args %r): %s%s" % (
                case.where(), case.args, error, kept)) from None

    def check_case(self, case):
        with tempfile.TemporaryDirectory(dir=self.dir) as work:
            os.mkdir(os.path.join(work, "sub"))
            for name, data in (("VELKORN.CFG", case.cfg),
                               ("SQUISH.CFG", case.squish)):
                with open(os.path.join(work, name), "wb") as f:
                    f.write(data)
            before = files_under(work)
            try:
                result = e2e_support.run(work, case.args, timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                raise AssertionError("no exit within %d s" % TIMEOUT)
            if result.code < 0:
                raise AssertionError("killed by signal %d; stderr %r" % (
                    -result.code, result.stderr[-3000:]))
            # Beeps only: a sanitizer report fails even where the exit code
            # it leaves looks like one of ours.
            if result.stderr.strip(b"\a"):
                raise AssertionError("stderr %r" % result.stderr[-3000:])
            if result.code not in EXIT_CODES:
                raise AssertionError("exit code %d" % result.code)
            out = result.stdout
            if not out.startswith(native(BANNER + b"\n\n")) or \
                    not out.endswith(native(finished(result.code) + b"\n\n")):
                raise AssertionError("console %r ... %r" % (out[:300],
                                                            out[-300:]))
            logging = not any(arg.lower() == "nolog" for arg in case.args)
            expected = before | ({"VELKORN.LOG"} if logging else set())

            written = None
            if result.code == 0:
                ending = native(b"\n\n" + finished(0) + b"\n\n")
                added = ADDED.search(out, max(0, len(out) - 200))
                if added and out.endswith(added.group(0) + ending):
                    start = out.rindex(WRITING) + len(WRITING)
                    written = out[start:out.index(LINE_END, start)]
                    written = os.fsdecode(written.rstrip(b" \t\r\n\v\f"))
                    expected.add(os.path.normpath(written))
                elif NO_AREAS not in out:
                    raise AssertionError(
                        "ErrorLevel 0 without a count or 'No ECHOAREAs': "
                        "console ends %r" % out[-300:])
            # No stand-in or other stray file remains, whatever the outcome.
            after = files_under(work)
            if after != expected:
                raise AssertionError("files after the run %r, expected %r" %
                                     (sorted(after), sorted(expected)))
            if logging:
                with open(os.path.join(work, "VELKORN.LOG"), "rb") as f:
                    log = f.read()
                if not log.endswith(native(b"  " + finished(result.code) +
                                           b"\n\n")):
                    raise AssertionError("log ends %r" % log[-300:])
            if written is not None:
                with open(os.path.join(work, written), "rb") as f:
                    counts = check_ctl(f.read(), native(SORTING) in out)
                reported = tuple(int(n) for n in added.groups())
                if counts != reported:
                    raise AssertionError(
                        "console reports %d areas in %d divisions, the CTL "
                        "file holds %d in %d" % (*reported, *counts))
            return result.code, written is not None

    def test_hostile_inputs(self):
        codes = {}
        written = 0
        numbers = [n for n in range(SMALL_CASES)
                   if ONLY_CASE in (None, str(n))]
        for number in numbers:
            case = small_case(number)
            with self.subTest(case=case.id):
                code, has_ctl = self.run_case(case)
                codes[code] = codes.get(code, 0) + 1
                written += has_ctl
        if ONLY_CASE is None:
            # The generator must reach the writer often and every error
            # path now and then, or the runs above prove little.
            self.assertGreaterEqual(written, SMALL_CASES // 4, codes)
            self.assertTrue({0, 1, 3, 10} <= set(codes), codes)

    def test_large_inputs(self):
        cases = [
            many_groups_case(),
            many_areas_case("many-areas-sorted", 250_000,
                            ["sorted", "mark-last", "quotes", "empty-tags",
                             "nul", "lone-cr", "tabs"]),
            many_areas_case("many-areas-crlf", 200_000,
                            ["crlf", "long-lines", "ctrl-z-mid", "ctrl-z-end",
                             "no-final-lf", "mark-last", "random-lines"]),
        ]
        for case in cases:
            if ONLY_CASE not in (None, case.id):
                continue
            with self.subTest(case=case.id):
                code, has_ctl = self.run_case(case)
                # Built to be written: a refusal here hides the checks.
                self.assertEqual((code, has_ctl), (0, True), case.where())


if __name__ == "__main__":
    e2e_support.main()
