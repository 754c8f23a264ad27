#!/usr/bin/env python3
"""The CPU and memory of the Wine processes of one prefix, for
scripts/windows/hostile-window.sh.

  prefix-usage.py sample PREFIX STOPFILE LIFETIME
      Every 100 ms, until the file STOPFILE exists or LIFETIME seconds have
      passed, prints one line: Unix time; RSS in KB of kelpo.exe, of its
      drawing children (kelpo.exe --draw-svg) together, and of the prefix's
      other Wine processes together; the CPU ticks used so far by kelpo.exe
      and its children; the number of drawing children; the CPU ticks used
      so far by every Wine process of the prefix. A process counts when its
      environment names the prefix and it is Wine's (its program is a
      Windows one or Wine's own): X servers and samplers started with the
      same environment do not. Ended processes keep their last ticks; RSS
      is summed over processes, so pages they share count in each.

  prefix-usage.py summary SAMPLES LISTED CLICK ANSWERED IDLE_FROM IDLE_TO [NAME]
      Sums up the samples; the other arguments are Unix times ("-" for
      none): the listing, the click on another page, the first frame of
      that page, and the stretch whose CPU share is reported as idle.
      NAME is what LISTED is called in the lines ("the listing"): the CPU
      is looked at from that moment on.
"""
import os
import sys
import time

HZ = os.sysconf("SC_CLK_TCK")


def read(path, binary=False):
    try:
        with open(path, "rb" if binary else "r") as f:
            return f.read()
    except OSError:
        return b"" if binary else ""


def kind(pid, wanted):
    """What a process is to the sampler: None (not a Wine process of the
    prefix), "main" (kelpo.exe), "kid" (a drawing child) or "other"."""
    if wanted not in read(f"/proc/{pid}/environ", True).split(b"\0"):
        return None
    args = read(f"/proc/{pid}/cmdline", True).split(b"\0")
    comm = read(f"/proc/{pid}/comm").strip()
    if not (comm.startswith("wine") or args[0].lower().endswith(b".exe")):
        return None
    command = b" ".join(args)
    if b"kelpo.exe" not in command:
        return "other"
    return "kid" if b"--draw-svg" in command else "main"


def sample(prefix, stop, lifetime):
    wanted = b"WINEPREFIX=" + prefix.encode()
    # A process's kind is read again only when its name or start changes:
    # a fork keeps its parent's name until it runs its own program, and Wine
    # renames a process after the Windows program it runs.
    kinds = {}  # pid -> (name and start time, kind)
    kelpo_ticks, wine_ticks = {}, {}  # (pid, start) -> last ticks seen
    end = time.time() + lifetime
    while not os.path.exists(stop) and time.time() < end:
        rss = {"main": 0, "kid": 0, "other": 0}
        mains = []  # (start, RSS) of each kelpo.exe that is no drawing child
        count = 0
        for name in os.listdir("/proc"):
            if not name.isdigit():
                continue
            pid = int(name)
            stat = read(f"/proc/{pid}/stat")
            fields = stat[stat.rfind(")") + 2:].split()
            if len(fields) < 20 or fields[0] == "Z":
                continue
            start = int(fields[19])
            identity = (stat[stat.find("(") + 1:stat.rfind(")")], start)
            if kinds.get(pid, (None,))[0] != identity:
                kinds[pid] = (identity, kind(pid, wanted))
            what = kinds[pid][1]
            if what is None:
                continue
            size = 0
            for line in read(f"/proc/{pid}/status").splitlines():
                if line.startswith("VmRSS:"):
                    size = int(line.split()[1])
            ticks = int(fields[11]) + int(fields[12])
            wine_ticks[(pid, start)] = ticks
            if what == "other":
                rss["other"] += size
                continue
            kelpo_ticks[(pid, start)] = ticks
            if what == "main":
                mains.append((start, size))
            else:
                rss["kid"] += size
                count += 1
        # kelpo.exe is the first started; a later one is a fork that has not
        # yet run its own program and shares kelpo.exe's pages.
        rss["main"] = min(mains)[1] if mains else 0
        print(f"{time.time():.3f} {rss['main']} {rss['kid']} {rss['other']} {sum(kelpo_ticks.values())} {count} "
              f"{sum(wine_ticks.values())}", flush=True)
        time.sleep(0.1)


def share(rows, a, b, column):
    """Share of one core from row a to row b, in percent."""
    return 100 * (rows[b][column] - rows[a][column]) / HZ / (rows[b][0] - rows[a][0])


def first_at(rows, when):
    return next((i for i, row in enumerate(rows) if row[0] >= when), None)


def summary(path, listed, click, answered, idle_from, idle_to, name="the listing"):
    rows = []
    with open(path) as f:
        for line in f:
            t, main, kids, other, ticks, count, wine = line.split()
            rows.append((float(t), int(main), int(kids), int(other), int(ticks), int(count), int(wine)))
    end = idle_to if idle_to is not None else rows[-1][0]

    seconds = {}
    for i, row in enumerate(rows):
        if listed <= row[0] <= end:
            seconds.setdefault(int(row[0] - listed), []).append(i)
    shares = [f"{share(rows, s[0], s[-1], 4):.0f}%" for s in seconds.values() if len(s) > 1]
    print("CPU of kelpo.exe and its drawing children, share of one core, second by second "
          f"after {name}: " + " ".join(shares))

    busy = None
    for i, row in enumerate(rows):
        j = first_at(rows, row[0] + 1)
        if j is None or rows[j][0] > end:
            break
        if row[0] >= listed and share(rows, i, j, 4) > 25:
            busy = rows[j][0]
    print("CPU last over 25% of a core (1 s windows): "
          + (f"{busy - listed:.1f} s after {name}" if busy else f"never after {name}"))

    if idle_from is not None and idle_to is not None:
        a, b = first_at(rows, idle_from), first_at(rows, idle_to)
        b = len(rows) - 1 if b is None else b
        if a is not None and b > a:
            print(f"idle CPU from {idle_from - listed:.0f} to {idle_to - listed:.0f} s after {name}: "
                  f"kelpo.exe and its children {share(rows, a, b, 4):.1f} %, every Wine process of the "
                  f"prefix {share(rows, a, b, 6):.1f} % of one core")

    if click is not None:
        before = [row for row in rows if row[0] < click]
        counts = [f"{before[-1][5] if before else 0} at the click"]
        for label, when in (("when the page answered", answered), ("0.5 s after", click + 0.5),
                            ("1 s after", click + 1)):
            i = first_at(rows, when) if when is not None else None
            if i is not None:
                counts.append(f"{rows[i][5]} {label}")
        print("drawing children running: " + ", ".join(counts))

    peak = lambda f: max(f(row) for row in rows) / 1024
    print(f"peak RSS: kelpo.exe {peak(lambda r: r[1]):.0f} MB, its drawing children together "
          f"{peak(lambda r: r[2]):.0f} MB (at most {max(r[5] for r in rows)} at once), both "
          f"{peak(lambda r: r[1] + r[2]):.0f} MB, with the prefix's other Wine processes "
          f"{peak(lambda r: r[1] + r[2] + r[3]):.0f} MB")


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "sample":
        return sample(sys.argv[2], sys.argv[3], float(sys.argv[4]))
    if len(sys.argv) in (8, 9) and sys.argv[1] == "summary":
        times = [None if v == "-" else float(v) for v in sys.argv[3:8]]
        return summary(sys.argv[2], *times, *sys.argv[8:])
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
