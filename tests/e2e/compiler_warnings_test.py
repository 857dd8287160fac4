"""End-to-end runs with lines the BBS compiler would misread: the warnings
on the console and in the log, the CTL file as it is without them."""

import datetime

from ctl_test import Group, added, block, division
from e2e_support import (CTL_HEADER, DIVISION_END, READING, E2ETest,
                         linux_only, main, native, opening, run_console,
                         run_log, writing)

FIDO = Group(b"F", b"Pub Echo",
             b"MsgDivisionBegin fido.net Normal . FidoNet echoes",
             b"1:17/242 . The Lighthouse BBS; 50% off", b"Normal")
_LOCAL_DIVISION = b"MsgDivisionBegin local Sysop . Local echoes "
LOCAL = Group(b"L", b"Echo Pub",
              _LOCAL_DIVISION + b"x" * (255 - len(_LOCAL_DIVISION)),
              b"1:17/242 . At home", b"Sysop")
# Paths that make "        Path    ..." 120 and 119 characters long.
PATH_120 = b"/var/spool/fido/" + b"d" * (104 - 16)
PATH_119 = b"/var/spool/fido/" + b"e" * (103 - 16)

VELKORN_CFG = b"".join(line + b"\n" for line in [
    b"SquishCFG SQUISH.CFG",
    b"EchoAreaFile OUT.CTL",
    b"NoDots",
    # The warnings name a group by the first word of its GroupName.
    b"GroupName Fido net",
    b"GroupStyle " + FIDO.style,
    b"GroupDivision " + FIDO.division,
    b"GroupOrigin " + FIDO.origin,
    b"GroupName Local",
    b"GroupStyle " + LOCAL.style,
    b"GroupDivision " + LOCAL.division,
    b"GroupOrigin " + LOCAL.origin,
])
SQUISH_CFG = (
    b'EchoArea linux msgbase/linux -$gF -$n"Linux; Unix and 100% pure"\n'
    b"EchoArea deep " + PATH_120 + b" -$gF\n"
    b"EchoArea edge " + PATH_119 + b" -$gF\n"
    b"EchoArea local.chat msgbase/chat -$gL\n")

WARNINGS = [
    b"Group Fido: the BBS compiler refuses the '.' in division name fido.net!",
    b"Area LINUX: the BBS compiler ends its Desc line at ';'!",
    b"Group Fido: the BBS compiler ends its Origin line at ';'!",
    b"Area DEEP: the BBS compiler cuts its Path line after 119 characters!",
    b"Group Local: the BBS compiler cuts its MsgDivisionBegin line after 254 "
    b"characters!",
]


class CompilerWarningsTest(E2ETest):

    def setUp(self):
        super().setUp()
        self.write("VELKORN.CFG", VELKORN_CFG)
        self.write("SQUISH.CFG", SQUISH_CFG)

    def test_warnings_after_the_file_and_the_file_as_it_is(self):
        since = datetime.datetime.now()
        result = self.run_velkorn()
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stderr, b"")  # no beep
        self.assertEqual(result.stdout, run_console(
            READING + opening(b"SQUISH.CFG") + writing(b"OUT.CTL") +
            b"".join(warning + b"\n" for warning in WARNINGS) +
            added(4, 2) + b"\n\n"))
        self.assertLog(self.read("VELKORN.LOG"),
                       run_log([*WARNINGS, added(4, 2)]), since)
        # Only the line end of the platform follows a line of 119
        # characters: on Windows its CR is not counted.
        ctl = (CTL_HEADER +
               division(FIDO,
                        block(FIDO, b"LINUX", b"msgbase/linux",
                              b"Linux; Unix and 100% pure"),
                        block(FIDO, b"DEEP", PATH_120),
                        block(FIDO, b"EDGE", PATH_119)) +
               DIVISION_END +
               division(LOCAL, block(LOCAL, b"LOCAL.CHAT", b"msgbase/chat")) +
               DIVISION_END)
        self.assertEqual(self.read("OUT.CTL"), native(ctl))

    @linux_only("a device that fails every write (/dev/full)")
    def test_no_warning_when_the_write_fails(self):
        self.write("VELKORN.CFG",
                   VELKORN_CFG.replace(b"OUT.CTL", b"/dev/full"))
        result = self.run_velkorn("NoLog")
        self.assertEqual(result.code, 3)
        self.assertEqual(result.stdout, run_console(
            READING + opening(b"SQUISH.CFG") + writing(b"/dev/full") +
            b"\nError writing file /dev/full\n", 3))


if __name__ == "__main__":
    main()
