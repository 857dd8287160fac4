#!/usr/bin/env python3
"""Times VELKORN on generated Squish files against the I/O floor.

    run_bench.py [--binary PATH] [--quick] [--sizes N,N,...] [--runs K]

For every size the generator writes one input on a tmpfs (/dev/shm), and
the program runs there in four set-ups: plain, SortAreas, NoLog + NoDots,
and all three; then twice more on a fidoconfig file with the same areas
(plain, and NoLog + NoDots), for the cost per area of either reader; then
three more on the shortest realistic lines (`EchoArea A.B x -$gA`, about
20 bytes), from either reader, for the memory an area costs beside its
line. Each row gives the median wall time of K runs (at most 3 from
5,000,000 areas on) and the peak resident memory of the run, also divided
by the input's size, next to the I/O floor measured in the same session:
reading the input (cat > /dev/null) plus writing a file of the CTL's size
(dd). Then the growth of the time from one size to the next.

ReportChanges is timed against NoLog + NoDots, with an old CTL file of the
same size in place before each run: the one the run writes (every byte
compared, the old file kept) and the same with its last area's tag
changed (every byte compared but the last ones, the new file written);
next to what the switch adds, the time of reading the old file once
(cat > /dev/null) and its size.

Inputs of 5,000,000 areas and more are generated once into a cache on the
tmpfs (--cache) and kept for later runs; a size whose inputs the machine
has too little free memory for (8 GB at 10,000,000 areas) is skipped with
a message. --quick is a smoke run at a small size for CI; nothing here
asserts a time, but every run must end with code 0 and write every
accepted area.
"""

import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import generate  # noqa: E402

SETUPS = [
    # name, SortAreas, NoDots, NoLog, from the fidoconfig file
    ("plain", False, False, False, False),
    ("SortAreas", True, False, False, False),
    ("NoLog NoDots", False, True, True, False),
    ("SortAreas NoLog NoDots", True, True, True, False),
    ("fidoconfig", False, False, False, True),
    ("fidoconfig NoLog NoDots", False, True, True, True),
    ("short NoLog NoDots", False, True, True, False),
    ("short SortAreas NoLog NoDots", True, True, True, False),
    ("short fidoconfig NoLog NoDots", False, True, True, True),
]
# From this size on the inputs are kept in the cache, and fewer runs made.
BIG = 5_000_000
# Free memory a size needs, per area: the inputs on the tmpfs (about 150
# bytes a line in each of the three files, the short ones included) and the
# program's peak, with room to spare.
FREE_PER_AREA = 800
# Each fidoconfig set-up and the Squish set-up it is compared with.
FIDO_PAIRS = [("plain", "fidoconfig"),
              ("NoLog NoDots", "fidoconfig NoLog NoDots")]
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
DEFAULT_BINARY = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                              "..", "build-bench", "velkorn")


def timed(args, cwd, env=None):
    """Runs one child; returns (seconds, peak RSS in bytes, exit code)."""
    command = list(args)
    report = None
    if GNU_TIME:
        # GNU time is a small process: the peak it reports is the child's
        # own. A child forked from this runner would also count the
        # runner's memory, which Linux carries over into the child's
        # peak when it starts the new program.
        fd, report = tempfile.mkstemp(prefix="rss-", dir=cwd)
        os.close(fd)
        command = [GNU_TIME, "-f", "%M", "-o", report] + command
    start = time.perf_counter()
    child = subprocess.Popen(command, cwd=cwd, env=env,
                             stdin=subprocess.DEVNULL,
                             stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    kib = usage.ru_maxrss
    if report:
        with open(report) as f:
            kib = int(f.read().split()[-1])
        os.remove(report)
    return seconds, kib * 1024, child.returncode


def short_tag(i, width):
    """A tag of |width| characters in two dotted parts, one for each |i|
    below 36 ** width, in no order."""
    span = 36 ** width
    i = (i * 1000003) % span  # scattered, yet one to one: 1000003 is prime
    digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    text = ""
    for _ in range(width):
        text += digits[i % 36]
        i //= 36
    return text[:2] + "." + text[2:]


def generate_short(n, outdir):
    """The shortest realistic lines, as either reader reads them: tag, a
    one-letter path and the group. Returns (areas, Squish file size)."""
    os.makedirs(outdir, exist_ok=True)
    squish = os.path.join(outdir, "SHORT.CFG")
    fido = os.path.join(outdir, "SHORTFIDO.CFG")
    width = 3
    while 36 ** width < n:
        width += 1
    with open(squish, "wb") as out, open(fido, "wb") as fido_out:
        for start in range(0, n, 100_000):
            tags = [short_tag(i, width)
                    for i in range(start, min(n, start + 100_000))]
            out.write("".join("EchoArea %s x -$gA\n" % t
                              for t in tags).encode())
            fido_out.write("".join("EchoArea %s x -g A\n" % t
                                   for t in tags).encode())
        return n, out.tell()


def write_short_cfg(workdir, sort, fido):
    """VELKORN.CFG for the short lines: one group, A."""
    source = ("FidoConfig SHORTFIDO.CFG" if fido else "SquishCFG SHORT.CFG")
    text = (source + "\nEchoAreaFile MAX.CTL\nNoDots\n" +
            ("SortAreas\n" if sort else "") +
            "GroupName A\nGroupStyle Pub Echo\n"
            "GroupDivision MsgDivisionBegin a Transient . Short lines\n"
            "GroupOrigin . . Short lines\n")
    with open(os.path.join(workdir, "VELKORN.CFG"), "w") as f:
        f.write(text)


def free_memory():
    """The memory the kernel counts as available, in bytes, or None."""
    try:
        with open("/proc/meminfo") as f:
            for line in f:
                if line.startswith("MemAvailable:"):
                    return int(line.split()[1]) * 1024
    except (OSError, ValueError, IndexError):
        pass
    return None


def inputs(n, seed, workdir):
    """Writes (or, in a finished cache directory, finds) the inputs of n
    areas; returns (accepted, Squish size, short areas, short size,
    accepted from the fidoconfig file)."""
    done = os.path.join(workdir, "inputs-complete")
    if os.path.exists(done):
        with open(done) as f:
            values = tuple(int(v) for v in f.read().split())
        if len(values) == 5:  # else a cache of an older layout: made anew
            return values
    accepted, squish_size, fido_accepted = generate.generate(
        n, seed, workdir, fidoconfig=True)
    short, short_size = generate_short(n, workdir)
    with open(done, "w") as f:
        f.write("%d %d %d %d %d\n" % (accepted, squish_size, short,
                                      short_size, fido_accepted))
    return accepted, squish_size, short, short_size, fido_accepted


def remove(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


def run_program(program_env, workdir, no_log, old_ctl=None):
    # The old outputs go first, so that no run pays for freeing them; an
    # old CTL file to compare with is put in their place, untimed.
    remove(os.path.join(workdir, "MAX.CTL"))
    remove(os.path.join(workdir, "VELKORN.LOG"))
    if old_ctl:
        shutil.copyfile(old_ctl, os.path.join(workdir, "MAX.CTL"))
    # Started by its bare name (found on PATH), the program stays in the
    # current directory and reads VELKORN.CFG from there.
    args = ["VELKORN"] + (["NoLog"] if no_log else [])
    seconds, rss, code = timed(args, workdir, env=program_env)
    if code != 0:
        sys.exit("VELKORN ended with code %d in %s" % (code, workdir))
    return seconds, rss


def run_floor(workdir, ctl_size, input_name):
    """One measurement of the floor: read the input, write the output."""
    squish = os.path.join(workdir, input_name)
    target = os.path.join(workdir, "FLOOR.OUT")
    remove(target)
    read_s, read_rss, _ = timed(["cat", squish], workdir)
    write_s, write_rss, code = timed(
        ["dd", "if=/dev/zero", "of=" + target, "bs=1M",
         "count=%d" % ctl_size, "iflag=count_bytes", "status=none"], workdir)
    if code != 0:
        sys.exit("dd failed")
    remove(target)
    return read_s + write_s, max(read_rss, write_rss)


def time_report_changes(program_env, workdir, n, runs):
    """Times ReportChanges against NoLog + NoDots. Returns (areas, old CTL
    size, seconds to read it, (base seconds, base peak), [(set-up,
    seconds, peak)])."""
    generate.write_velkorn_cfg(workdir, False, True)
    run_program(program_env, workdir, True)  # warm-up, and the CTL file
    same = os.path.join(workdir, "SAME.CTL")
    changed = os.path.join(workdir, "CHANGED.CTL")
    os.replace(os.path.join(workdir, "MAX.CTL"), same)
    with open(same, "rb") as f:
        text = f.read()
    tag = text.rfind(b"Tag     ") + len(b"Tag     ")
    with open(changed, "wb") as f:
        f.write(text[:tag] + b"!" + text[tag + 1:])
    old_size = len(text)
    del text

    def median_of(old_ctl):
        samples = [run_program(program_env, workdir, True, old_ctl)
                   for _ in range(runs)]
        return (statistics.median(s for s, _ in samples),
                max(r for _, r in samples))

    base = median_of(same)
    read_s = statistics.median(timed(["cat", same], workdir)[0]
                               for _ in range(runs))
    with open(os.path.join(workdir, "VELKORN.CFG"), "ab") as f:
        f.write(b"ReportChanges\n")
    cases = []
    for name, old_ctl in (("ReportChanges, same text", same),
                          ("ReportChanges, last tag changed", changed)):
        run_program(program_env, workdir, True, old_ctl)  # warm-up
        cases.append((name, *median_of(old_ctl)))
    for path in (same, changed):
        remove(path)
    return n, old_size, read_s, base, cases


def count_areas(ctl_path):
    with open(ctl_path, "rb") as f:
        data = f.read()
    return data.count(b"\nMsgArea ")  # either line end


def machine_text():
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d cores, %s %s" % (cpu, os.cpu_count() or 0,
                                    platform.system(), platform.release())


def mb(size):
    return size / 1e6


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", default=DEFAULT_BINARY)
    parser.add_argument("--quick", action="store_true",
                        help="one small size, few runs (CI smoke run)")
    parser.add_argument("--sizes", default="10000,100000,1000000,10000000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--seed", type=int, default=6)
    parser.add_argument("--workdir", default="/dev/shm",
                        help="where the inputs go (a tmpfs)")
    parser.add_argument("--cache", default="/dev/shm/velkorn-bench-cache",
                        help="where the inputs of the big sizes are kept")
    args = parser.parse_args(argv)
    sizes = [2000] if args.quick else [int(s) for s in args.sizes.split(",")]
    runs = 3 if args.quick else args.runs
    binary = os.path.abspath(args.binary)
    if not os.access(binary, os.X_OK):
        sys.exit("no program at %s (build it, or give --binary)" % binary)

    print("Machine: %s" % machine_text())
    print("Binary:  %s" % binary)
    print("Runs:    median of %d, one warm-up run first; inputs in %s"
          % (runs, args.workdir))
    print("Peak:    %s\n" % ("GNU time (%M)" if GNU_TIME else
                             "wait4, which includes this runner's memory"))
    rows = []
    times = {}
    root = tempfile.mkdtemp(prefix="velkorn-bench-", dir=args.workdir)
    try:
        bindir = os.path.join(root, "bin")
        os.mkdir(bindir)
        os.symlink(binary, os.path.join(bindir, "VELKORN"))
        program_env = dict(os.environ)
        program_env["PATH"] = bindir + os.pathsep + os.environ.get("PATH", "")
        measured = []
        changes = []
        for n in sizes:
            big = n >= BIG
            if big:
                workdir = os.path.join(args.cache, "%d-%d" % (n, args.seed))
                free = free_memory()
                need = n * FREE_PER_AREA
                if free is not None and free < need:
                    print("Skipping %d areas: %.1f GB of memory free, %.1f GB "
                          "needed\n" % (n, free / 1e9, need / 1e9))
                    continue
            else:
                workdir = os.path.join(root, str(n))
            accepted, squish_size, short, short_size, fido_accepted = inputs(
                n, args.seed, workdir)
            measured.append(n)
            fido_size = os.path.getsize(os.path.join(workdir, "FIDO.CFG"))
            short_fido_size = os.path.getsize(
                os.path.join(workdir, "SHORTFIDO.CFG"))
            size_runs = min(runs, 3) if big else runs
            floors = {}
            for name, sort, no_dots, no_log, fido in SETUPS:
                is_short = name.startswith("short")
                if is_short:
                    write_short_cfg(workdir, sort, fido)
                    expected = short
                    input_size = short_fido_size if fido else short_size
                    input_name = "SHORTFIDO.CFG" if fido else "SHORT.CFG"
                else:
                    generate.write_velkorn_cfg(workdir, sort, no_dots,
                                               fidoconfig=fido)
                    expected = fido_accepted if fido else accepted
                    input_size = fido_size if fido else squish_size
                    input_name = "FIDO.CFG" if fido else "SQUISH.CFG"
                run_program(program_env, workdir, no_log)  # warm-up
                ctl = os.path.join(workdir, "MAX.CTL")
                written = count_areas(ctl)
                if written != expected:
                    sys.exit("%d areas written, %d expected (N=%d, %s)"
                             % (written, expected, n, name))
                ctl_size = os.path.getsize(ctl)
                # The floor of each input: the Squish file's serves the
                # plain set-ups, the short file's the short ones.
                floor_key = (input_name, ctl_size)
                if floor_key not in floors:
                    samples = [run_floor(workdir, ctl_size, input_name)
                               for _ in range(size_runs)]
                    floors[floor_key] = (
                        statistics.median(s for s, _ in samples),
                        max(r for _, r in samples))
                floor = floors[floor_key]
                if name == SETUPS[0][0]:
                    times[(n, "floor")] = floor[0]
                samples = [run_program(program_env, workdir, no_log)
                           for _ in range(size_runs)]
                seconds = statistics.median(s for s, _ in samples)
                best = min(s for s, _ in samples)
                rss = max(r for _, r in samples)
                times[(n, name)] = seconds
                rows.append((n, name, input_size, ctl_size, seconds, best,
                             rss, floor[0], floor[1]))
                times[(n, name, "areas")] = expected
            changes.append(time_report_changes(program_env, workdir, n,
                                               size_runs))
            remove(os.path.join(workdir, "MAX.CTL"))
            remove(os.path.join(workdir, "VELKORN.LOG"))
            if not big:
                shutil.rmtree(workdir)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    sizes = measured

    print("| Areas | Set-up | Input MB | CTL MB | VELKORN s | best s "
          "| Peak MB | Floor s | Floor peak MB | Time / floor "
          "| Peak / input |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n, name, squish, ctl, seconds, best, rss, floor_s, floor_rss in rows:
        print("| %d | %s | %.1f | %.1f | %.3f | %.3f | %.1f | %.3f | %.1f "
              "| %.2f | %.2f |" % (n, name, mb(squish), mb(ctl), seconds,
                                   best, mb(rss), floor_s, mb(floor_rss),
                                   seconds / floor_s, rss / squish))
    if not sizes:
        return
    if len(sizes) > 1:
        print("\n| Set-up | " + " | ".join(
            "%d -> %d" % (a, b) for a, b in zip(sizes, sizes[1:])) + " |")
        print("|---|" + "---:|" * (len(sizes) - 1))
        for name in ["floor"] + [s[0] for s in SETUPS]:
            growth = ["%.2fx" % (times[(b, name)] / times[(a, name)])
                      for a, b in zip(sizes, sizes[1:])]
            print("| %s | %s |" % (name, " | ".join(growth)))
    print("\n| Areas | Old CTL MB | Set-up | VELKORN s | added s "
          "| reading the old file s | Peak MB | added MB |")
    print("|---:|---:|---|---:|---:|---:|---:|---:|")
    for n, old_size, read_s, base, cases in changes:
        for name, seconds, rss in cases:
            print("| %d | %.1f | %s | %.3f | %+.3f | %.3f | %.1f | %+.1f |"
                  % (n, mb(old_size), name, seconds, seconds - base[0],
                     read_s, mb(rss), mb(rss - base[1])))
    # The same areas from either reader: the time per written area.
    print("\n| Areas | Squish set-up | Squish us/area | fidoconfig us/area "
          "| fidoconfig / Squish |")
    print("|---:|---|---:|---:|---:|")
    for n in sizes:
        for squish, fido in FIDO_PAIRS:
            areas = times[(n, squish, "areas")]
            a = times[(n, squish)] / areas * 1e6
            b = times[(n, fido)] / areas * 1e6
            print("| %d | %s | %.3f | %.3f | %.2f |" % (n, squish, a, b,
                                                         b / a))


if __name__ == "__main__":
    main(sys.argv[1:])
