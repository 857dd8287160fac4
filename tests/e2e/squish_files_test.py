"""End-to-end tests of the files the Squish configuration names: its
includes, read in place, and its areas file, read after it; their order,
their messages and their errors."""

import os
import unittest

import e2e_support
from e2e_support import LINE_END, READING, WINDOWS, E2ETest, crlf

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")

# The Squish file lies in a folder of its own: relative names are taken from
# there, whatever file names them.
CFG = (b"SquishCFG etc/Squish.Cfg\n"
       b"EchoAreaFile Echo.Ctl\n"
       b"GroupName A\n"
       b"GroupStyle Pub Echo\n"
       b"GroupDivision Begin fido Transient\n"
       b"GroupOrigin Somewhere\n")
OLD_CTL = b"Old CTL\r\n"


def opening(path=b"etc/Squish.Cfg"):
    return e2e_support.opening(path)


def writing(areas):
    return (e2e_support.writing(b"Echo.Ctl") +
            b"Added %d Areas in 1 different divisions.\n\n" % areas)


def added(areas):
    return b"Added %d Areas in 1 different divisions." % areas


def missing_group(number, line, path=None):
    where = b"%d" % number if path is None else b"%d of %s" % (number, path)
    return b"Missing group in line %s!\n%s\nLine is beeing ignored!\n" % (
        where, line)


def no_group_block(group, number, line, path):
    return (b"No group block for group %s in line %d of %s!\n%s\n"
            b"Line is beeing ignored!\n" % (group, number, path, line))


def areas_of(ctl):
    """Each area of a CTL file as b"TAG path style", in file order."""
    found = []
    fields = {}
    for line in ctl.split(LINE_END):
        if line.startswith(b"        "):
            key, _, value = line.strip().partition(b" ")
            fields[key] = value.strip()
        elif line == b"End MsgArea":
            found.append(b"%s %s %s" % (fields[b"Tag"], fields[b"Path"],
                                        fields[b"Style"]))
    return found


class SquishFilesTest(E2ETest):

    def check(self, files, body, logged=(), level=0, beeps=0):
        """Writes VELKORN.CFG, an old Echo.Ctl and |files| (name: bytes),
        runs and checks console, beeps, exit code and log. Returns the areas
        of the CTL file; a failed run must leave the old one as it was."""
        self.write("VELKORN.CFG", CFG)
        self.write("Echo.Ctl", OLD_CTL)
        for name, data in files.items():
            self.write(name, data)
        ctl = self.run_checked(body, logged, level, beeps)
        if level:
            self.assertEqual(ctl, OLD_CTL)
            return None
        return areas_of(ctl)

    def test_includes_are_read_in_place_and_nest(self):
        # Every relative name is taken from the Squish file's folder, also
        # in a file that lies deeper.
        no_group = b"EchoArea nogroup msg/ng -$n\"x\"\n"
        files = {
            "etc/Squish.Cfg": crlf(b"EchoArea main.1 msg/m1 -$gA\n"   # 1
                                   b"include areas/one.cfg\n"          # 2
                                   b"EchoArea main.2 msg/m2 -$gA\n"    # 3
                                   + no_group),                        # 4
            "etc/areas/one.cfg": (b"EchoArea one.1 msg/o1 -$gA -f\n"   # 1
                                  + no_group +                         # 2
                                  b"INCLUDE areas/two.cfg  \n"         # 3
                                  b"  Include areas/missing.cfg\n"     # 4
                                  b"EchoArea one.2 msg/o2 -$gA"),      # 5
            "etc/areas/two.cfg": b"EchoArea two.1 msg/t1 -$gA -0\n"
                                 b"EchoArea two.2 msg/t2 -$gA\x1a",
        }
        messages = [missing_group(2, no_group, b"etc/areas/one.cfg"),
                    missing_group(4, no_group)]
        areas = self.check(
            files,
            READING + opening() + b"." + b"." + messages[0] + b"\n" +
            b"..." + messages[1] + b"\n" + b"\n" + writing(5),
            messages + [added(5)])
        self.assertEqual(areas, [
            b"MAIN.1 msg/m1 Pub Echo",
            b"ONE.1 msg/o1 Pub Echo *.MSG",
            b"TWO.2 msg/t2 Pub Echo",
            b"ONE.2 msg/o2 Pub Echo",
            b"MAIN.2 msg/m2 Pub Echo",
        ])

    def test_a_file_read_before_is_read_again(self):
        files = {
            "etc/Squish.Cfg": b"Include twice.cfg\nInclude ./twice.cfg\n",
            "etc/twice.cfg": b"EchoArea again msg/a -$gA\n",
        }
        areas = self.check(files, READING + opening() + b"..\n" + writing(2),
                           [added(2)])
        self.assertEqual(areas, [b"AGAIN msg/a Pub Echo"] * 2)

    def test_areas_file_comes_after_the_whole_configuration(self):
        # The last AreasBBS line counts, wherever it stands; the areas file
        # has an origin line, comments, marks and flags.
        areas_bbs = (b"; the areas of this system\n"                     # 1
                     b"The Lighthouse ! Joe Sysop\n"                     # 2
                     b"\n"                                               # 3
                     b"$msg/b1\tbbs.1 1:17/0 -$gA -$n\"First; one\"\n"   # 4
                     b"#$msg/pt  bbs.pass 1:17/0 -$gA\n"                 # 5
                     b"msg/b2 bbs.2 1:17/0 -$gA -f ; a comment\n"        # 6
                     b"msg/b3 bbs.nogroup 1:17/0\n"                      # 7
                     b"msg/lonely\n"                                     # 8
                     b"# $msg/b4 bbs.4 -0 -$gA\n"                        # 9
                     b"msg/b5 bbs.5 -$gA -$n\"Fifth\"")                  # 10
        files = {
            "etc/Squish.Cfg": (b"AreasBBS none.bbs\n"
                               b"Include inc.cfg\n"
                               b"EchoArea main msg/m -$gA\n"),
            "etc/inc.cfg": b"EchoArea inc msg/i -$gA\nAreasBbs areas.bbs\n",
            "etc/areas.bbs": crlf(areas_bbs),
        }
        message = missing_group(7, b"msg/b3 bbs.nogroup 1:17/0\n",
                                b"etc/areas.bbs")
        areas = self.check(
            files,
            READING + opening() + b"...." + message + b"\n" + b".\n" +
            writing(5), [message, added(5)])
        self.assertEqual(areas, [
            b"INC msg/i Pub Echo",
            b"MAIN msg/m Pub Echo",
            b"BBS.1 msg/b1 Pub Echo",
            b"BBS.2 msg/b2 Pub Echo *.MSG",
            b"BBS.5 msg/b5 Pub Echo",
        ])
        # Pass-through areas are read when asked for.
        self.write("VELKORN.CFG", CFG + b"IncludePassThrough\n")
        result = self.run_velkorn()
        self.assertEqual(result.code, 0)
        self.assertEqual(areas_of(self.read("Echo.Ctl"))[3:], [
            b"BBS.PASS msg/pt Pub Echo",
            b"BBS.2 msg/b2 Pub Echo *.MSG",
            b"BBS.4 msg/b4 Pub Echo",
            b"BBS.5 msg/b5 Pub Echo",
        ])

    def test_groups_in_other_files(self):
        # Included and areas files name themselves in the no-group-block
        # report too; the DefaultGroup takes their lines without a mark.
        files = {
            "etc/Squish.Cfg": (b"Include inc.cfg\nAreasBBS areas.bbs\n"
                               b"EchoArea main msg/m\n"),
            "etc/inc.cfg": b"EchoArea z.inc msg/z -$gZ\nEchoArea inc msg/i\n",
            "etc/areas.bbs": b"msg/b1 bbs.1 -$gQ\nmsg/b2 bbs.2\n",
        }
        self.write("VELKORN.CFG", CFG + b"DefaultGroup A\n")
        for name, data in files.items():
            self.write(name, data)
        no_z = no_group_block(b"Z", 1, b"EchoArea z.inc msg/z -$gZ\n",
                              b"etc/inc.cfg")
        no_q = no_group_block(b"Q", 1, b"msg/b1 bbs.1 -$gQ\n",
                              b"etc/areas.bbs")
        ctl = self.run_checked(
            READING + opening() + no_z + b"\n.." + no_q + b"\n.\n" +
            writing(3), [no_z, no_q, added(3)])
        self.assertEqual(areas_of(ctl), [
            b"INC msg/i Pub Echo *.MSG",
            b"MAIN msg/m Pub Echo *.MSG",
            b"BBS.2 msg/b2 Pub Echo *.MSG",
        ])

    def test_areas_bbs_without_a_name_switches_it_off(self):
        files = {
            "etc/Squish.Cfg": (b"AreasBBS missing.bbs\nAreasBBS\n"
                               b"EchoArea main msg/m -$gA\n"),
        }
        areas = self.check(files, READING + opening() + b".\n" + writing(1),
                           [added(1)])
        self.assertEqual(areas, [b"MAIN msg/m Pub Echo"])

    def test_errors_leave_the_ctl_file_untouched(self):
        area = b"EchoArea a msg/a -$gA\n"
        cases = [
            # files, message, exit code, dots before it
            ({"etc/Squish.Cfg": area + b"Include sub/none.cfg\n"},
             b"Squish config file etc/sub/none.cfg not found!", 1, 1),
            ({"etc/Squish.Cfg": area + b"Include\n"},
             b"Squish config file etc/ not found!", 1, 1),
            ({"etc/Squish.Cfg": area + b"Include loop.cfg\n",
              "etc/loop.cfg": area + b"Include ../etc/Squish.Cfg\n"},
             b"Squish config file etc/../etc/Squish.Cfg is included twice!",
             10, 2),
            ({"etc/Squish.Cfg": b"Include self.cfg\n",
              "etc/self.cfg": area + b"Include self.cfg\n"},
             b"Squish config file etc/self.cfg is included twice!", 10, 1),
            ({"etc/Squish.Cfg": area + b"AreasBBS gone.bbs\n"},
             b"Areas file etc/gone.bbs not found!", 1, 1),
        ]
        for files, message, level, dots in cases:
            with self.subTest(message=message):
                self.reset_dir()
                self.check(files,
                           READING + opening() + b"." * dots + b"\n" +
                           message + b"\n", [message], level=level)

    def test_includes_nest_a_thousand_deep(self):
        # The main file is depth 0; include n is depth n.
        def chain(depth):
            files = {"etc/Squish.Cfg": b"Include d1.cfg\n"}
            for n in range(1, depth + 1):
                files["etc/d%d.cfg" % n] = b"Include d%d.cfg\n" % (n + 1)
            files["etc/d%d.cfg" % depth] = b"EchoArea deep msg/d -$gA\n"
            return files

        areas = self.check(chain(1000),
                           READING + opening() + b".\n" + writing(1),
                           [added(1)])
        self.assertEqual(areas, [b"DEEP msg/d Pub Echo"])
        self.reset_dir()
        message = b"Squish config file etc/d1001.cfg: includes nested too deep!"
        files = chain(1001)
        self.check(files, READING + opening() + b"\n" + message + b"\n",
                   [message], level=10)

    @unittest.skipUnless(WINDOWS, "backslashes and drives name Windows files")
    def test_windows_names(self):
        # A backslash separates too, and a drive letter makes a name
        # absolute; the Squish file's folder is still the anchor.
        absolute = e2e_support.windows_path(self.path("abs.bbs")).encode()
        files = {
            "etc/Squish.Cfg": b"Include sub\\one.cfg\r\n",
            "etc/sub/one.cfg": (b"EchoArea one msg\\one -$gA\r\n"
                                b"AreasBBS " + absolute + b"\r\n"
                                b"Include sub/none.cfg\r\n"),
            "etc/sub/none.cfg": b"",
            "abs.bbs": b"msg\\abs ABS -$gA\r\n",
        }
        areas = self.check(files, READING + opening(b"etc/Squish.Cfg") +
                           b"..\n" + writing(2), [added(2)])
        self.assertEqual(areas, [b"ONE msg\\one Pub Echo",
                                 b"ABS msg\\abs Pub Echo"])

    def test_a_configuration_like_the_bbs_sample(self):
        # The BBS's own sample: no EchoArea line, its areas in the areas
        # file, here with group marks added.
        with open(os.path.join(FIXTURES, "maximus303-squish.cfg"), "rb") as f:
            sample = f.read()
        with open(os.path.join(FIXTURES, "maximus303-areas.bbs"), "rb") as f:
            areas_bbs = f.read()
        self.assertIn(b"\nAreasBBS        /var/max/etc/areas.bbs\n", sample)
        sample = sample.replace(b"/var/max/etc/areas.bbs", b"areas.bbs")
        areas_bbs = areas_bbs.replace(b"1:249/303\n", b"1:249/303 -$gA\n")
        areas = self.check(
            {"etc/Squish.Cfg": sample, "etc/areas.bbs": areas_bbs},
            READING + opening() + b"..\n" + writing(2), [added(2)])
        self.assertEqual(areas, [
            b"FIDO_SYSOP /var/max/spool/msgbase/fido_sysop Pub Echo",
            b"USERS249 /var/max/spool/msgbase/users249 Pub Echo",
        ])

    def reset_dir(self):
        for root, dirs, names in os.walk(self.dir, topdown=False):
            for name in names:
                os.remove(os.path.join(root, name))
            for name in dirs:
                os.rmdir(os.path.join(root, name))


if __name__ == "__main__":
    e2e_support.main()
