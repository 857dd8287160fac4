#!/usr/bin/env python3
"""Writes a reproducible VELKORN.CFG and SQUISH.CFG with N echo areas.

    generate.py N SEED OUTDIR [--sort] [--no-dots] [--lf] [--fidoconfig]

The Squish file looks like the ones hubs keep: a keyword header, sections
with comment lines, aligned and tab-separated columns, mixed-case dotted
tags, DOS and Unix paths, the usual flags and node lists, commented-out
areas, a few pass-through areas, a few lines without a group mark and the
odd line longer than one 2,047-character read. The same N and SEED always
give the same bytes.

With --fidoconfig the same areas go into a Husky fidoconfig file FIDO.CFG
beside it, in that file's syntax (EchoAreaDefaults, -g, -d "...", -b msg,
-pass, links, the odd line continued by a backslash), and VELKORN.CFG names
that file: both files give the same CTL file.
"""

import argparse
import os
import random
import sys

# Group letters of VELKORN.CFG, and how often areas use them: most sit in
# a few big groups, every letter has some.
LETTERS = ("ABCDEFGHIJKLMNOPQRSTUVWXYZ" "abcdefghijklmnopqrstuvwxyz"
           "0123456789")
LETTER_WEIGHTS = [40, 25, 15, 10] + [4] * 22 + [2] * 26 + [1] * 10

NETWORKS = ["FIDO", "Fido", "R24", "R50", "NET", "ALT", "ger", "SU", "RU",
            "ZA", "AUS", "UK", "EUR", "dk", "NL", "FR", "IT", "PL", "Z1",
            "Z2", "AMIGA", "LINUX", "Os2", "BBS", "FN", "WWB", "ES", "CZ"]
TOPICS = ["SYSOP", "Test", "chat", "Bbs", "DOS", "os2", "Linux", "UNIX",
          "Amiga", "Atari", "Ham", "RADIO", "Music", "Film", "Books", "SciFi",
          "Games", "COOKING", "Garden", "Cars", "Trains", "Planes", "Politics",
          "Religion", "Humor", "Jokes", "News", "Weather", "Health", "Pets",
          "Sport", "Soccer", "Chess", "Go", "Math", "Physics", "Astro",
          "Hardware", "Software", "Prog", "C", "Pascal", "Basic", "Asm",
          "Modem", "Fax", "Net", "Internet", "Mail", "Squish", "Maximus",
          "Pointlist", "Nodelist", "Files", "Sale", "Jobs", "Help", "Admin",
          "Coord", "Elist", "Announce", "Local", "Region", "Zone", "Talk"]
SUBTOPICS = ["General", "Tech", "Misc", "Ot", "Help", "Announce", "Local",
             "Old", "New", "Discuss", "Int", "Ger", "EN", "Moderated"]
WORDS = ["the", "and", "of", "for", "area", "echo", "talk", "about", "all",
         "things", "general", "technical", "discussion", "news", "help",
         "questions", "answers", "international", "national", "regional",
         "conference", "forum", "users", "sysops", "points", "Region-0",
         "R-02", "(moderated)", "-", "&", "Fidonet", "net", "BBS", "mail"]
UPLINKS = ["2:246/1000", "2:246/1001", "2:2490/2", "1:229/426", "3:633/280",
           "2:5020/52", "2:280/464", "1:106/2000", "2:2433/1200"]


def eol_bytes(lf):
    return "\n" if lf else "\r\n"


def velkorn_cfg(sort, no_dots, fidoconfig=False):
    """The program's own configuration: both paths and a group per letter."""
    lines = ["; VELKORN benchmark configuration",
             "FidoConfig    FIDO.CFG" if fidoconfig else
             "SquishCFG     SQUISH.CFG",
             "EchoAreaFile  MAX.CTL"]
    if sort:
        lines.append("SortAreas")
    if no_dots:
        lines.append("NoDots")
    for letter in LETTERS:
        lines += [
            "",
            "GroupName %s" % letter,
            "GroupStyle Pub Echo Hibit",
            "GroupDivision MsgDivisionBegin echo_%s Transient Echo areas "
            "of group %s" % (letter, letter),
            "GroupOrigin Benchmark BBS, group %s (2:246/1000)" % letter,
        ]
    return "\n".join(lines) + "\n"


def write_velkorn_cfg(outdir, sort, no_dots, lf=False, fidoconfig=False):
    data = velkorn_cfg(sort, no_dots, fidoconfig).replace("\n", eol_bytes(lf))
    with open(os.path.join(outdir, "VELKORN.CFG"), "wb") as f:
        f.write(data.encode("latin-1"))


def header_lines(rng):
    lines = [
        ";",
        "; Squish configuration of the benchmark hub",
        ";",
        "Address      2:246/1000",
        "Address      2:246/1000.0@fidonet",
        "Address      21:1/101@fsxnet",
        "NetFile      C:\\Squish\\Inbound",
        "NetFile      C:\\Squish\\InSecure NoPkt",
        "Outbound     C:\\Squish\\Outbound",
        "Compress     C:\\Squish\\Compress.Cfg",
        "Routing      C:\\Squish\\Route.Cfg",
        "LogFile      C:\\Squish\\Squish.Log",
        "LogLevel     6",
        "Duplicates   2000",
        "DupeLongHeader",
        "ArcmailAttach",
        "Track        C:\\Squish\\Track.Log",
        "Buffer       Large",
        "MaxPkt       512",
        "Swap",
        "Statistics   C:\\Squish\\Squish.Stt",
        "Origin       Benchmark BBS (2:246/1000)",
        "",
        "NetArea      NETMAIL       C:\\Msg\\Net\\",
        "BadArea      BAD_MSGS      C:\\Msg\\Bad   -$",
        "DupeArea     DUPES         C:\\Msg\\Dupes -$",
        "LocalArea    LOCAL.SYSOP   C:\\Msg\\Local -$ -$gA",
        "",
    ]
    for _ in range(rng.randint(2, 6)):
        lines.append("Pack         Zip 2:%d/*" % rng.randint(200, 5100))
    lines.append("")
    return lines


def fido_header_lines():
    """The start of FIDO.CFG: what a hub's fidoconfig holds before its areas.
    Only the defaults matter: a Squish base unless an area says *.MSG."""
    return [
        "#",
        "# fidoconfig of the benchmark hub",
        "#",
        "Name         Benchmark BBS",
        "Sysop        Bench Marker",
        "Address      2:246/1000",
        "Address      21:1/101",
        "set ftn=/var/spool/ftn",
        "if [OS]==UNIX",
        "Inbound      [ftn]/inbound",
        "Outbound     [ftn]/outbound",
        "LogFileDir   /var/log/ftn",
        "else",
        "Inbound      C:\\FTN\\INBOUND",
        "Outbound     C:\\FTN\\OUTBOUND",
        "endif",
        "",
        "Link         Benchmark uplink",
        "Aka          2:246/1",
        "OurAka       2:246/1000",
        "Password     secret",
        "",
        "NetmailArea  NETMAIL       C:\\Msg\\Net -b msg",
        "BadArea      BAD_MSGS      C:\\Msg\\Bad -b squish",
        "DupeArea     DUPES         C:\\Msg\\Dupes -b squish",
        "",
        "EchoAreaDefaults -b squish -dupeCheck move -dupeHistory 11",
        "",
    ]


def make_tag(rng, used):
    parts = [rng.choice(NETWORKS), rng.choice(TOPICS)]
    if rng.random() < 0.45:
        parts.append(rng.choice(SUBTOPICS))
    sep = "." if rng.random() < 0.8 else "_"
    tag = sep.join(parts)
    key = tag.upper()
    count = used.get(key, 0)
    used[key] = count + 1
    if count:
        tag += "%s%d" % (sep, count)  # the numbered copies stay unique
    return tag


def make_path(rng, tag, style):
    if style == "dos":
        name = tag.replace(".", "")[:8].upper()
        return "%s:\\Msg\\Echo\\%s%d" % (rng.choice("CDEF"), name,
                                         rng.randint(0, 999))
    if style == "long":
        return "D:\\Squish\\Areas\\%s" % tag.replace(".", "_")
    return "/var/spool/squish/echo/%s" % tag.lower()


def make_description(rng):
    words = [rng.choice(WORDS) for _ in range(rng.randint(2, 8))]
    words[0] = words[0].capitalize()
    return " ".join(words)


def make_nodes(rng, count):
    nodes = []
    zone, net = 2, 246
    for _ in range(count):
        roll = rng.random()
        if roll < 0.3 or not nodes:
            zone, net = rng.choice([(2, 246), (2, 2490), (1, 229), (2, 5020)])
            nodes.append("%d:%d/%d" % (zone, net, rng.randint(1, 9999)))
        elif roll < 0.6:
            nodes.append(str(rng.randint(1, 9999)))
        elif roll < 0.8:
            net = rng.randint(100, 5100)
            nodes.append("%d/%d" % (net, rng.randint(1, 9999)))
        else:
            nodes.append("%d.%d" % (rng.randint(1, 9999), rng.randint(1, 99)))
    return nodes


def area_line(rng, tag, fmt, path_style, letter):
    """One echo-area line, the same area as a fidoconfig line, and whether
    the program accepts it. The fidoconfig line takes no random draws of its
    own, so the Squish file stays what it was."""
    keyword = rng.choices(["EchoArea", "ECHOAREA", "echoarea"],
                          [90, 7, 3])[0]
    flags = []
    fido = []
    if rng.random() < 0.5:
        flags.append("-$")
    if rng.random() < 0.3:
        size = rng.choice([100, 200, 500, 1000, 5000])
        flags.append("-$m%d" % size)
        fido += ["-$m", str(size)]
    if rng.random() < 0.1:
        uplink = rng.choice(UPLINKS)
        flags.append("-p" + uplink)
        fido += ["-a", uplink]
    pass_through = rng.random() < 0.02
    if pass_through:
        flags.append("-0")
        fido.append("-pass")
    grouped = rng.random() >= 0.0005
    if grouped:
        flags.append("-$g" + letter)
        fido += ["-g", letter]
    if rng.random() < 0.8:
        description = make_description(rng)
        flags.append('-$n"%s"' % description)
        fido += ["-d", '"%s"' % description]
    if rng.random() < 0.03:
        flags.append("-f")  # after the Squish marks: a *.MSG area
        fido += ["-b", "msg"]
    if rng.random() < 0.02:
        flags.append("-x")
        fido.append("-x")
    node_count = 1 + int(rng.expovariate(0.4))
    if rng.random() < 0.00002:
        node_count = 900  # a hub's feed list, longer than one read
    nodes = make_nodes(rng, node_count)
    path = make_path(rng, tag, path_style)
    if fmt == "aligned":
        head = "%-8s %-32s %-44s" % (keyword, tag, path)
        line = head + " " + " ".join(flags + nodes)
        fido_line = head + " " + " ".join(fido + nodes)
    elif fmt == "tabs":
        line = "\t".join([keyword, tag, path] + flags + nodes)
        fido_line = "\t".join([keyword, tag, path] + fido + nodes)
    else:
        line = " ".join([keyword, tag, path] + flags + nodes)
        fido_line = " ".join([keyword, tag, path] + fido + nodes)
    if len(nodes) > 8:
        # A long feed list goes on in the next line.
        fido_line = fido_line.replace(" " + nodes[4] + " ",
                                      " \\\n        " + nodes[4] + " ", 1)
    return line, fido_line, grouped and not pass_through


def generate(n, seed, outdir, sort=True, no_dots=False, lf=False,
             fidoconfig=False):
    """Writes both files (and FIDO.CFG with the same areas when asked);
    returns (accepted areas, Squish file size, accepted areas of FIDO.CFG).
    The fidoconfig reader leaves out an area given a second time, as the
    tosser would not start on it."""
    rng = random.Random(seed)
    os.makedirs(outdir, exist_ok=True)
    write_velkorn_cfg(outdir, sort, no_dots, lf, fidoconfig)
    eol = eol_bytes(lf)
    used = {}
    tags = []
    accepted = 0
    repeated = 0  # accepted from Squish, left out from fidoconfig
    written = 0
    path = os.path.join(outdir, "SQUISH.CFG")
    fido_out = None
    if fidoconfig:
        fido_out = open(os.path.join(outdir, "FIDO.CFG"), "wb")
    with open(path, "wb") as out:
        chunk = header_lines(rng)
        fido_chunk = fido_header_lines()
        while written < n:
            # A section: one column style and one path style, a comment
            # heading, then its areas, now and then a commented-out one.
            fmt = rng.choices(["aligned", "tabs", "plain"], [60, 25, 15])[0]
            path_style = rng.choices(["dos", "long", "unix"], [45, 35, 20])[0]
            section = min(n - written, rng.randint(20, 400))
            chunk.append("")
            heading = "----- %s areas -----" % rng.choice(NETWORKS)
            chunk.append("; " + heading)
            fido_chunk += ["", "# " + heading]
            for _ in range(section):
                if rng.random() < 0.01:
                    old = "EchoArea OLD.%s C:\\Msg\\Old" % rng.choice(
                        TOPICS).upper()
                    chunk.append(";" + old + " -$ -$gZ")
                    fido_chunk.append("#" + old + " -g Z")
                again = bool(tags) and rng.random() < 0.001
                if again:
                    tag = rng.choice(tags).lower()  # the same area twice
                else:
                    tag = make_tag(rng, used)
                    if len(tags) < 10000:
                        tags.append(tag)
                letter = rng.choices(LETTERS, LETTER_WEIGHTS)[0]
                line, fido_line, ok = area_line(rng, tag, fmt, path_style,
                                                letter)
                chunk.append(line)
                fido_chunk.append(fido_line)
                accepted += ok
                repeated += ok and again
            written += section
            if len(chunk) > 5000:
                out.write((eol.join(chunk) + eol).encode("latin-1"))
                chunk = []
                if fido_out:
                    fido_out.write(("\n".join(fido_chunk) + "\n").replace(
                        "\n", eol).encode("latin-1"))
                fido_chunk = []
        chunk += ["", "; end of areas", "Kill in-transit"]
        out.write((eol.join(chunk) + eol).encode("latin-1"))
        size = out.tell()
        if fido_out:
            fido_chunk += ["", "# end of areas"]
            fido_out.write(("\n".join(fido_chunk) + "\n").replace(
                "\n", eol).encode("latin-1"))
            fido_out.close()
    return accepted, size, accepted - repeated


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("n", type=int, help="number of echo-area lines")
    parser.add_argument("seed", type=int)
    parser.add_argument("outdir")
    parser.add_argument("--sort", action="store_true",
                        help="put SortAreas into VELKORN.CFG")
    parser.add_argument("--no-dots", action="store_true",
                        help="put NoDots into VELKORN.CFG")
    parser.add_argument("--lf", action="store_true",
                        help="Unix line ends instead of CR LF")
    parser.add_argument("--fidoconfig", action="store_true",
                        help="also FIDO.CFG with the same areas, and "
                             "VELKORN.CFG naming it")
    args = parser.parse_args(argv)
    accepted, size, _ = generate(args.n, args.seed, args.outdir, args.sort,
                                 args.no_dots, args.lf, args.fidoconfig)
    print("%d area lines, %d accepted, SQUISH.CFG %d bytes"
          % (args.n, accepted, size))


if __name__ == "__main__":
    main(sys.argv[1:])
