"""Checks what a sysop gets: the manual page, the installed tree and the
Debian package. Run one class at a time, as CTest does:
packaging_test.py ManPageTest | InstallTest | DebianPackageTest"""

import gzip
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import zipfile

SOURCE_DIR = os.environ.get("VELKORN_SOURCE_DIR", "")
BUILD_DIR = os.environ.get("VELKORN_BUILD_DIR", "")
CMAKE = os.environ.get("VELKORN_CMAKE", "cmake")
CPACK = os.environ.get("VELKORN_CPACK", "cpack")
SANITIZED = os.environ.get("VELKORN_SANITIZED", "0") in ("1", "ON", "TRUE")

MAN_PAGE = os.path.join(SOURCE_DIR, "man", "velkorn.1")
LICENSE = os.path.join(SOURCE_DIR, "LICENSE")
EXAMPLES = ("VELKORN.CFG", "SQUISH.CFG", "fidonet.cfg", "areas.bbs",
            "fidoconfig/VELKORN.CFG", "fidoconfig/config", "fidoconfig/areas")
NOTICE = b"Squish echo areas to Maximus message areas"


def need_tool(test, name):
    """The project installs its own tools (tools/setup.sh): a missing one is
    a broken setup, so the test fails rather than skips."""
    path = shutil.which(name)
    if path is None:
        test.fail(f"{name} not found; run tools/setup.sh first")
    return path


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, stdin=subprocess.DEVNULL,
                          timeout=300, **kwargs)


def checked(test, args, **kwargs):
    proc = run(args, **kwargs)
    test.assertEqual(proc.returncode, 0,
                     f"{args} failed:\n{proc.stdout.decode(errors='replace')}"
                     f"{proc.stderr.decode(errors='replace')}")
    return proc


def deb822_paragraphs(text):
    """The paragraphs of a Debian control-style file as dicts. A field that
    goes on over continuation lines keeps them, each without its leading
    space and with a lone "." read as the empty line it stands for."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = {}
        name = None
        for line in block.split("\n"):
            if line.startswith((" ", "\t")):
                fields[name] += "\n" + ("" if line.strip() == "." else line[1:])
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        paragraphs.append(fields)
    return paragraphs


def unroff(line):
    """The text a reader types for a line of an .EX block."""
    return line.replace("\\-", "-").replace("\\(dq", '"').replace("\\e", "\\")


def man_example(section_title):
    """The lines of the first .EX block after the .SS line |section_title|."""
    with open(MAN_PAGE, encoding="utf-8") as f:
        lines = f.read().split("\n")
    start = lines.index(".SS " + section_title)
    begin = lines.index(".EX", start) + 1
    return [unroff(line) for line in lines[begin:lines.index(".EE", begin)]]


def cpack(test_class, generator):
    """Packs the build tree with |generator| into the class's tmp folder."""
    proc = run([CPACK, "-G", generator, "--config",
                os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                "-B", test_class.tmp.name])
    if proc.returncode != 0:
        raise AssertionError("cpack failed:\n" +
                             proc.stdout.decode(errors="replace") +
                             proc.stderr.decode(errors="replace"))


class ManPageTest(unittest.TestCase):

    def test_renders_without_warnings(self):
        for args in ([need_tool(self, "groff"), "-man", "-ww", "-z"],
                     [need_tool(self, "mandoc"), "-T", "lint", "-W", "style"]):
            with self.subTest(tool=args[0]):
                proc = run(args + [MAN_PAGE])
                said = (proc.stdout + proc.stderr).decode(errors="replace")
                self.assertEqual(proc.returncode, 0, said)
                self.assertEqual(said, "")

    def test_documents_every_keyword(self):
        # The keyword table of the reader is the list a sysop may write.
        with open(os.path.join(SOURCE_DIR, "src", "input", "config_file.cc"),
                  encoding="utf-8") as f:
            keywords = re.findall(r'\{"(\w+)", Key\w+\}', f.read())
        self.assertGreater(len(keywords), 5, "keyword table not found")
        with open(MAN_PAGE, encoding="utf-8") as f:
            page = f.read()
        undocumented = [k for k in keywords
                        if not re.search(rf"(?m)^\.BI? {k}\b", page)]
        self.assertEqual(undocumented, [])

    def test_configuration_example_is_the_bundled_one(self):
        # The page shows the example that is installed beside it: a change
        # to one has to reach the other.
        with open(os.path.join(SOURCE_DIR, "examples", "VELKORN.CFG"),
                  "rb") as f:
            bundled = f.read().decode("latin-1").replace("\r\n", "\n")
        shown = man_example("Example")
        bundled_lines = [line for line in bundled.split("\n")
                         if line and not line.startswith((";", "%"))]
        shown_lines = [line for line in shown
                       if line and not line.startswith((";", "%"))]
        self.assertEqual(shown_lines, bundled_lines)


class InstallTest(unittest.TestCase):
    """Installs into a DESTDIR under a temporary directory."""

    PREFIX = "/usr"

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name
        self.root = os.path.join(self.tmp, "root")
        env = dict(os.environ, DESTDIR=self.root)
        checked(self, [CMAKE, "--install", BUILD_DIR, "--prefix", self.PREFIX],
                env=env)
        self.prefix = self.root + self.PREFIX
        self.bin_dir = os.path.join(self.prefix, "bin")

    def test_installs_program_page_and_examples_with_their_modes(self):
        expected = {"bin/velkorn": 0o755,
                    "share/man/man1/velkorn.1": 0o644}
        for name in EXAMPLES:
            expected["share/doc/velkorn/examples/" + name] = 0o644
        installed = {}
        for dirpath, dirnames, filenames in os.walk(self.prefix):
            for d in dirnames:
                mode = stat.S_IMODE(os.stat(os.path.join(dirpath, d)).st_mode)
                self.assertEqual(mode, 0o755, os.path.join(dirpath, d))
            for name in filenames:
                path = os.path.join(dirpath, name)
                installed[os.path.relpath(path, self.prefix)] = \
                    stat.S_IMODE(os.lstat(path).st_mode)
        self.assertEqual(installed, expected)
        # Copied byte for byte: the examples keep their CR LF line ends.
        for source, target in [("man/velkorn.1", "share/man/man1/velkorn.1")] + \
                [("examples/" + n, "share/doc/velkorn/examples/" + n)
                 for n in EXAMPLES]:
            with open(os.path.join(SOURCE_DIR, source), "rb") as a, \
                    open(os.path.join(self.prefix, target), "rb") as b:
                self.assertEqual(a.read(), b.read(), target)

    def copy_examples(self):
        work = os.path.join(self.tmp, "fido")
        shutil.copytree(os.path.join(self.prefix, "share/doc/velkorn/examples"),
                        work)
        return work

    def test_installed_program_converts_installed_example(self):
        # As the nightly job does it: change to the directory holding
        # VELKORN.CFG and start the program by its bare name from PATH.
        work = self.copy_examples()
        env = dict(os.environ,
                   PATH=self.bin_dir + os.pathsep + os.environ["PATH"])
        proc = run(["velkorn"], cwd=work, env=env)
        said = proc.stdout.decode("latin-1")
        self.assertEqual(proc.returncode, 0, said)
        # The version text names the system the program was built for; the
        # banner, the closing line and the CTL file's first line agree on it.
        banner = re.match(rb"VELKORN (v1\.11 \S+) -- " + re.escape(NOTICE) +
                          rb"\r?\n\r?\n", proc.stdout)
        self.assertIsNotNone(banner, said)
        version = banner.group(1)
        self.assertRegex(proc.stdout, rb"VELKORN " + re.escape(version) +
                         rb" finished \(ErrorLevel: 0\)!\r?\n\r?\n\Z")

        with open(os.path.join(work, "VELKORN.CFG"), "rb") as f:
            ctl_name = re.search(rb"(?mi)^EchoAreaFile[ \t]+(\S+)",
                                 f.read()).group(1).decode("latin-1")
        with open(os.path.join(work, ctl_name), "rb") as f:
            ctl = f.read()
        self.assertRegex(ctl, rb"\A% File created by VELKORN " +
                         re.escape(version) + rb" -- " + re.escape(NOTICE) +
                         rb"(\r?\n){3}")
        self.assertIn(ctl.count(b"\r\n"), (0, ctl.count(b"\n")),
                      "CR LF and LF line ends mixed")
        added = re.search(rb"Added (\d+) Areas in (\d+) different divisions",
                          proc.stdout)
        self.assertIsNotNone(added, proc.stdout.decode("latin-1"))
        self.assertGreater(int(added.group(1)), 0)
        self.assertEqual(int(added.group(1)),
                         len(re.findall(rb"(?m)^MsgArea ", ctl)))
        self.assertEqual(int(added.group(2)),
                         len(re.findall(rb"(?m)^MsgDivisionBegin ", ctl)))
        leftovers = [n for n in os.listdir(work) if n.startswith(ctl_name + ".")]
        self.assertEqual(leftovers, [], "a temporary CTL file was left")
        with open(os.path.join(work, "VELKORN.LOG"), "rb") as f:
            self.assertIn(b"finished (ErrorLevel: 0)!", f.read())

    def test_started_by_installed_path_reads_config_beside_program(self):
        # The pitfall the manual page warns of: by its full path the
        # program looks in bin/, not in the directory it was started from,
        # while the log still goes to the starting directory.
        work = self.copy_examples()
        proc = run([os.path.join(self.bin_dir, "velkorn")], cwd=work)
        self.assertEqual(proc.returncode, 1)
        self.assertIn(b"Config file VELKORN.CFG not found!", proc.stdout)
        self.assertTrue(os.path.exists(os.path.join(work, "VELKORN.LOG")))


class DebianPackageTest(unittest.TestCase):
    """Builds the package once with CPack and looks inside."""

    DOC_DIR = "usr/share/doc/velkorn"
    # Info tags only, so lintian does not fail on them; the build is set up
    # to avoid them all the same (hardening flags, sections left by strip).
    AVOIDED_TAGS = ("hardening-", "binary-has-unneeded-section")

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        for tool in ("dpkg-deb", "dpkg-shlibdeps", "dpkg",
                     "dpkg-parsechangelog", "lintian"):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} not found; run tools/setup.sh "
                                     "first")
        cpack(cls, "DEB")
        cls.arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        cls.debs = [n for n in os.listdir(cls.tmp.name) if n.endswith(".deb")]
        cls.deb = os.path.join(cls.tmp.name, cls.debs[0]) if cls.debs else ""
        cls.root = os.path.join(cls.tmp.name, "unpacked")
        if cls.deb:
            proc = run(["dpkg-deb", "-x", cls.deb, cls.root])
            if proc.returncode != 0:
                raise AssertionError("dpkg-deb -x failed:\n" +
                                     proc.stderr.decode(errors="replace"))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_file_name(self):
        self.assertEqual(self.debs, [f"velkorn_1.11-1_{self.arch}.deb"])

    def field(self, name):
        return checked(self, ["dpkg-deb", "-f", self.deb, name]) \
            .stdout.decode().strip()

    def test_control_fields(self):
        field = self.field
        self.assertEqual(field("Package"), "velkorn")
        self.assertEqual(field("Version"), "1.11-1")
        self.assertEqual(field("Architecture"), self.arch)
        self.assertEqual(field("Section"), "net")
        self.assertRegex(field("Maintainer"), r"^VELKORN maintainers <\S+@\S+>$")
        # Computed from the binary, so the C and C++ runtimes are named.
        depends = [d.split()[0] for d in field("Depends").split(", ")]
        self.assertIn("libc6", depends)
        self.assertIn("libstdc++6", depends)
        summary, _, long_text = field("Description").partition("\n")
        self.assertEqual(summary, NOTICE.decode())
        self.assertIn("Squish tosser configuration", long_text)
        self.assertNotIn(";", long_text, "a CMake list, not one text")
        for line in long_text.split("\n"):
            self.assertLess(len(line), 80, line)

    def test_contents_and_modes(self):
        listing = checked(self, ["dpkg-deb", "-c", self.deb]).stdout.decode()
        entries = {}
        for line in listing.splitlines():
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", path)
            entries[path.rstrip("/")] = mode
        files = {p: m for p, m in entries.items() if not m.startswith("d")}
        dirs = {p: m for p, m in entries.items() if m.startswith("d")}
        expected = {"./usr/bin/velkorn": "-rwxr-xr-x",
                    "./usr/share/man/man1/velkorn.1.gz": "-rw-r--r--"}
        for name in EXAMPLES:
            expected["./usr/share/doc/velkorn/examples/" + name] = "-rw-r--r--"
        for name in ("copyright", "changelog.Debian.gz"):
            expected["./usr/share/doc/velkorn/" + name] = "-rw-r--r--"
        expected["./usr/share/lintian/overrides/velkorn"] = "-rw-r--r--"
        self.assertEqual(files, expected)
        for path, mode in dirs.items():
            self.assertEqual(mode, "drwxr-xr-x", path)

    def test_unpacked_files(self):
        root = self.root
        with gzip.open(os.path.join(root, "usr/share/man/man1/velkorn.1.gz")) \
                as packed, open(MAN_PAGE, "rb") as source:
            self.assertEqual(packed.read(), source.read())
        proc = run([os.path.join(root, "usr/bin/velkorn"), "NoLog"],
                   cwd=self.tmp.name)
        # Started by its path, it looks for VELKORN.CFG beside itself and
        # finds none: the binary runs, links and reaches its configuration.
        self.assertEqual(proc.returncode, 1)
        self.assertIn(b"Config file VELKORN.CFG not found!", proc.stdout)

    def test_lintian_finds_nothing_to_fix(self):
        # Info tags shown as well, for the whole picture in a failure.
        proc = run(["lintian", "--fail-on", "error,warning", "--display-info",
                    self.deb])
        said = (proc.stdout + proc.stderr).decode(errors="replace")
        self.assertEqual(proc.returncode, 0, said)
        tags = re.findall(r"(?m)^([A-Z]): velkorn: (\S+)",
                          proc.stdout.decode(errors="replace"))
        self.assertEqual([tag for level, tag in tags if level in "EW"], [],
                         said)
        # A sanitizer build leaves glibc's checked calls out on purpose (they
        # would hide the accesses the sanitizers watch); it is never shipped.
        avoided = self.AVOIDED_TAGS
        if SANITIZED:
            avoided = tuple(t for t in avoided if t != "hardening-") + (
                "hardening-no-relro", "hardening-no-bindnow", "hardening-no-pie")
        self.assertEqual([tag for _, tag in tags
                          if tag.startswith(avoided)], [], said)

    def test_copyright_is_machine_readable_and_carries_the_licence(self):
        with open(os.path.join(self.root, self.DOC_DIR, "copyright"),
                  encoding="utf-8") as f:
            header, *paragraphs = deb822_paragraphs(f.read())
        self.assertEqual(header.get("Format"), "https://www.debian.org/doc/"
                         "packaging-manuals/copyright-format/1.0/")
        self.assertEqual(header.get("Upstream-Name"), "VELKORN")
        files = [p for p in paragraphs if "Files" in p]
        self.assertEqual([p["Files"] for p in files], ["*"])
        self.assertEqual(files[0].get("License"), "Expat")

        # Notice and terms are those of LICENSE, word for word.
        with open(LICENSE, encoding="utf-8") as f:
            licence = f.read()
        notice = re.search(r"(?m)^Copyright \(c\) (.+)\n", licence)
        self.assertIsNotNone(notice, "no copyright line in LICENSE")
        self.assertEqual(files[0].get("Copyright"), notice.group(1))
        terms = licence[notice.end():].strip("\n")
        licences = [p["License"] for p in paragraphs if "Files" not in p]
        self.assertEqual(licences, ["Expat\n" + terms])

    def test_changelog_entry_is_the_packaged_version(self):
        with gzip.open(os.path.join(self.root, self.DOC_DIR,
                                    "changelog.Debian.gz")) as f:
            text = f.read()
        changelog = os.path.join(self.tmp.name, "changelog")
        with open(changelog, "wb") as f:
            f.write(text)
        proc = checked(self, ["dpkg-parsechangelog", "-l", changelog])
        self.assertEqual(proc.stderr.decode(errors="replace"), "")
        entry = deb822_paragraphs(proc.stdout.decode())[0]
        self.assertEqual(entry["Source"], "velkorn")
        self.assertEqual(entry["Version"], "1.11-1")
        self.assertEqual(entry["Version"], self.field("Version"))
        self.assertEqual(entry["Distribution"], "unstable")
        self.assertEqual(entry["Urgency"], "medium")
        self.assertEqual(entry["Maintainer"], self.field("Maintainer"))

    def test_gzipped_files_are_reproducible(self):
        # gzip -9n, as Debian wants them: no stored name or time stamp, so
        # the same text always packs to the same bytes, best compression.
        for name in ("usr/share/man/man1/velkorn.1.gz",
                     self.DOC_DIR + "/changelog.Debian.gz"):
            with self.subTest(name=name), \
                    open(os.path.join(self.root, name), "rb") as f:
                header = f.read(10)
                self.assertEqual(header[:3], b"\x1f\x8b\x08", "not gzip")
                self.assertEqual(header[3] & 0x08, 0, "file name stored")
                self.assertEqual(header[4:8], bytes(4), "time stamp stored")
                self.assertEqual(header[8], 2, "not best compression")


class ZipPackageTest(unittest.TestCase):
    """The Windows build's ZIP file: what a sysop unpacks on a bare
    Windows, every text in CR LF."""

    TOP = "velkorn-1.11-win64/"

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cpack(cls, "ZIP")
        cls.zips = sorted(n for n in os.listdir(cls.tmp.name)
                          if n.endswith(".zip"))
        cls.files = {}
        if cls.zips:
            with zipfile.ZipFile(os.path.join(cls.tmp.name, cls.zips[0])) as z:
                cls.files = {info.filename: z.read(info)
                             for info in z.infolist() if not info.is_dir()}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_name_and_contents(self):
        self.assertEqual(self.zips, ["velkorn-1.11-win64.zip"])
        self.assertEqual(sorted(self.files), sorted(
            self.TOP + name for name in (
                "VELKORN.EXE", "README.TXT", "LICENSE.TXT", "VELKORN.HTM",
                *("examples/" + e for e in EXAMPLES))))

    def test_texts_in_crlf_as_the_tree_has_them(self):
        for name, source in (("README.TXT", "README.md"),
                             ("LICENSE.TXT", "LICENSE"),
                             *(("examples/" + e,) * 2 for e in EXAMPLES)):
            with self.subTest(name=name):
                with open(os.path.join(SOURCE_DIR, source), "rb") as f:
                    lf = f.read().replace(b"\r\n", b"\n")
                self.assertEqual(self.files[self.TOP + name],
                                 lf.replace(b"\n", b"\r\n"))

    def test_manual_as_html(self):
        page = self.files[self.TOP + "VELKORN.HTM"]
        self.assertTrue(page.startswith(b"<!DOCTYPE html>"), page[:60])
        self.assertIn(b"EchoAreaFile", page)

    def test_program_needs_no_extra_dll(self):
        # Linked statically: only what every Windows has.
        objdump = need_tool(self, "x86_64-w64-mingw32-objdump")
        exe = os.path.join(self.tmp.name, "VELKORN.EXE")
        with open(exe, "wb") as f:
            f.write(self.files[self.TOP + "VELKORN.EXE"])
        dlls = re.findall(r"DLL Name: (\S+)",
                          checked(self, [objdump, "-p", exe]).stdout.decode())
        self.assertEqual(sorted(d.upper() for d in dlls),
                         ["KERNEL32.DLL", "MSVCRT.DLL"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[1:]])
