#!/usr/bin/env python3
"""The Markdown tables of run.sh and scaling.sh: medians, ratios and peak memory from a series' log.

Usage: table.py SERIES LOG --rounds N [--commit REV] [series options]
SERIES is default, full, threads, memory, hostile, classes, nearsort or scale.
"""
import argparse
import collections
import datetime
import math
import os
import re
import statistics

MB = 1024 * 1024
PER_THREAD = 4 * MB  # what each thread may add to the peak


def usable_cpus():
    return len(os.sched_getaffinity(0))


def count_lines(path):
    lines = 0
    with open(path, "rb") as f:
        while block := f.read(1 << 24):
            lines += block.count(b"\n")
    return lines


def synthetic(path):
    """(kind, sets) of a generated input (inputs/kind-sets.dat), else None."""
    if os.path.basename(os.path.dirname(path)) != "inputs":
        return None
    kind, sets = os.path.basename(path)[:-4].rsplit("-", 1)
    return kind, int(sets)


def short_count(n):
    if n % 1_000_000 == 0:
        return f"{n // 1_000_000}M"
    if n % 1000 == 0:
        return f"{n // 1000}k"
    return f"{n / 1e6:.1f}M"


def name_of(path):
    made = synthetic(path)
    if made:
        return f"{made[0]} {short_count(made[1])}"
    parent = os.path.basename(os.path.dirname(path))
    base = os.path.basename(path)
    return f"{parent}/{base}" if parent == "mined" else base


def shown_size(size):
    if size >= 10 * MB:
        return f"{size / MB:.0f} MB"
    if size >= MB / 10:
        return f"{size / MB:.1f} MB"
    return f"{size / 1024:.1f} KB" if size >= 1024 else f"{size} B"


def shown_memory(peak):
    return f"{peak / MB:.1f} MB" if peak < 10 * MB else f"{peak / MB:.0f} MB"


def threads_of(label):
    """The thread count a command runs with: its `tN`, or the default (all usable CPUs)."""
    m = re.search(r" t(\d+)$", label)
    return int(m.group(1)) if m else usable_cpus()


class Log:
    """The rows of one series: times and peaks of finished runs, runs out of time, output checks."""

    def __init__(self, path):
        self.times = collections.defaultdict(list)  # (input, label) -> seconds
        self.peaks = collections.defaultdict(list)  # (input, label) -> bytes
        self.unfinished = collections.Counter()  # (input, label) -> runs out of time or failed
        self.checks = collections.defaultdict(list)  # input -> (label, same|different)
        self.inputs = []
        with open(path) as f:
            for row in f:
                path_, label, seconds, peak, status = row.rstrip("\n").split("\t")
                if path_ not in self.inputs:
                    self.inputs.append(path_)
                if label.startswith("check "):
                    self.checks[path_].append((label[6:], status))
                elif status == "ok":
                    self.times[path_, label].append(float(seconds))
                    self.peaks[path_, label].append(int(peak) * 1024)
                else:
                    self.unfinished[path_, label] += 1

    def median(self, path, label):
        runs = self.times[path, label]
        return statistics.median(runs) if runs else None

    def cell(self, path, label, bound=None):
        t = self.median(path, label)
        if t is None:
            if not self.unfinished[path, label]:
                return "–"
            return f"> {bound:g}" if bound else "failed"
        return f"{t:.3f}" if t < 100 else f"{t:.1f}"

    def ratio(self, path, top, bottom):
        a, b = self.median(path, top), self.median(path, bottom)
        if a is None or b is None or b == 0:
            return None
        return a / b

    def agree(self, path):
        """yes / DIFFERENT / – for the output comparisons of one input."""
        verdicts = self.checks[path]
        if not verdicts:
            return "–"
        different = sorted({label for label, status in verdicts if status != "same"})
        return "DIFFERENT: " + ", ".join(different) if different else "yes"


def fmt(ratio, digits=2):
    return "–" if ratio is None else f"{ratio:.{digits}f}"


class Misses:
    def __init__(self):
        self.by_goal = collections.defaultdict(list)

    def add(self, goal, where):
        self.by_goal[goal].append(where)

    def print(self, all_met):
        if self.by_goal:
            print("\nShort of the goals:")
            for goal, where in self.by_goal.items():
                print(f"- {goal}: {', '.join(where)}")
        else:
            print(f"\n{all_met}")


def header(args, what):
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    print(f"{what}, {now}, commit {args.commit}, {usable_cpus()} CPUs (nproc), "
          f"medians of {args.rounds} round(s); times in seconds.\n")


def memory_cell(log, path, label, size, misses):
    """Peak RSS of any round against twice the input + 10 MB + 4 MB per thread."""
    if not log.peaks[path, label]:
        return "–"
    peak = max(log.peaks[path, label])
    allowed = 2 * size + 10 * MB + PER_THREAD * threads_of(label)
    text = shown_memory(peak)
    if size >= MB:  # below that the fixed allowance is all that matters
        text += f" = {peak / size:.2f}x"
    if peak > allowed:
        misses.add("peak over 2x input + 10 MB + 4 MB a thread", f"{name_of(path)} ({label})")
        text += " OVER"
    return text


def sort_goals(log, path, filter_label, misses):
    """Notes where itemsort is slower than sort, FILTER_LABEL over 2x sort or the outputs differ;
    returns the two ratios."""
    plain_ratio = log.ratio(path, "itemsort", "sort")
    c_ratio = log.ratio(path, filter_label, "sort")
    if plain_ratio and plain_ratio > 1:
        misses.add("itemsort slower than sort", f"{name_of(path)} ({plain_ratio:.2f}x)")
    if c_ratio and c_ratio > 2:
        misses.add(f"{filter_label} over 2x sort", f"{name_of(path)} ({c_ratio:.2f}x)")
    if log.agree(path).startswith("DIFFERENT"):
        misses.add("outputs differ", name_of(path))
    return plain_ratio, c_ratio


def default_table(log, args):
    header(args, "itemsort benchmark")
    misses = Misses()
    labels = ["sort", "sort all", "itemsort", "itemsort -c", "reference -c"]
    print("| input | size | lines | sort | sort all | itemsort | itemsort -c | reference -c "
          "| itemsort / sort | -c / sort | -c / sort all | reference / -c | outputs agree "
          "| peak itemsort | peak -c |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|:-:|--:|--:|")
    for path in log.inputs:
        size = os.path.getsize(path)
        c = log.median(path, "itemsort -c")
        if log.median(path, "reference -c") is None and c and log.unfinished[path, "reference -c"]:
            least = args.bound / c
            speedup = f"> {least:.0f}" if least >= 10 else f"> {least:.2f}"
        else:
            speedup = fmt(log.ratio(path, "reference -c", "itemsort -c"), 1)
        plain_ratio, c_ratio = sort_goals(log, path, "itemsort -c", misses)
        agree = log.agree(path)
        cells = [log.cell(path, label, args.bound if label == "reference -c" else args.tool_bound)
                 for label in labels]
        if len(log.times[path, "reference -c"]) == 1 and args.rounds > 1:
            cells[-1] += "*"
        print(f"| {name_of(path)} | {shown_size(size)} | {count_lines(path):,} | " + " | ".join(cells)
              + f" | {fmt(plain_ratio)} | {fmt(c_ratio)} | {fmt(log.ratio(path, 'itemsort -c', 'sort all'))}"
              f" | {speedup} | {agree} | {memory_cell(log, path, 'itemsort', size, misses)}"
              f" | {memory_cell(log, path, 'itemsort -c', size, misses)} |")
    print(f"\n`sort` is `LC_ALL=C sort --parallel=1`, `sort all` the same with its default threads; "
          f"itemsort runs with its default threads ({usable_cpus()}). `> N`: did not finish within N "
          "seconds; `*`: timed once, as it took too long to repeat. `outputs agree`: every output of "
          "the tool and of the reference filter compared byte for byte with the others of its mode. "
          "Peak memory is the largest RSS of any round, against the input's size.")
    misses.print("Every input meets the time and memory goals.")


def threads_table(log, args):
    header(args, "itemsort threads")
    cpus = usable_cpus()
    print("| input | lines | command | sort | sort all | 1 | 2 | 4 | 8 "
          f"| default ({cpus}) | 8 over 1 | default over 1 | outputs agree |")
    print("|---|--:|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|:-:|")
    misses = Misses()
    for path in log.inputs:
        lines = count_lines(path)
        for command in ["itemsort", "itemsort -c"]:
            cells = [log.cell(path, f"{command} t{t}", args.tool_bound) for t in (1, 2, 4, 8)]
            cells.append(log.cell(path, command, args.tool_bound))
            eight = log.ratio(path, f"{command} t1", f"{command} t8")
            default = log.ratio(path, f"{command} t1", command)
            if lines >= 1_000_000 and eight and eight < 5:
                misses.add(f"{command} with 8 threads under 5x one thread",
                           f"{name_of(path)} ({eight:.2f}x)")
            if lines < 100_000 and default and default < 0.95:
                misses.add("small input over 5% slower with the default threads than with one",
                           f"{name_of(path)} {command} ({default:.2f}x)")
            first = command == "itemsort"
            print(f"| {name_of(path) if first else ''} | {f'{lines:,}' if first else ''} | {command} | "
                  + (f"{log.cell(path, 'sort', args.tool_bound)} | {log.cell(path, 'sort all', args.tool_bound)}"
                     if first else " | ")
                  + " | " + " | ".join(cells) + f" | {fmt(eight)} | {fmt(default)} | "
                  + (log.agree(path) if first else "") + " |")
    print("\nThe columns 1 to 8 and default: ITEMSORT_THREADS=N and unset. `sort`: `LC_ALL=C sort "
          "--parallel=1`; `sort all`: its default threads. Speed-ups are ratios of medians. "
          "`outputs agree`: every thread count gave the same bytes, with and without -c.")
    misses.print("Every input meets the thread goals.")


def memory_table(log, args):
    header(args, "itemsort peak memory")
    misses = Misses()
    tools = ["itemsort", "itemsort -c", "itemsort t1", "itemsort -c t1"]
    print(f"| input | size | lines | allowed ({usable_cpus()} threads) | allowed (1 thread) | "
          + " | ".join(tools) + " | sort | most / sort | "
          + " | ".join(f"{label} s" for label in tools) + " | sort s | outputs agree |")
    print("|---|--:|--:|--:|--:|" + "--:|" * (2 * len(tools) + 3) + ":-:|")
    for path in log.inputs:
        size = os.path.getsize(path)
        allowed = [2 * size + 10 * MB + PER_THREAD * t for t in (usable_cpus(), 1)]
        sort_peak = max(log.peaks[path, "sort"], default=0)
        most = max((max(log.peaks[path, label], default=0) for label in tools), default=0)
        print(f"| {name_of(path)} | {shown_size(size)} | {count_lines(path):,} | "
              + " | ".join(shown_memory(a) for a in allowed) + " | "
              + " | ".join(memory_cell(log, path, label, size, misses) for label in tools)
              + f" | {shown_memory(sort_peak) if sort_peak else '–'}"
              + f" | {fmt(most / sort_peak) if sort_peak and most else '–'} | "
              + " | ".join(log.cell(path, label, args.tool_bound) for label in tools + ["sort"])
              + f" | {log.agree(path)} |")
    print("\nPeak RSS (GNU time %M, largest of the rounds), `= Nx` against the input's size; allowed: "
          "twice the input + 10 MB + 4 MB per thread (the default count, or one for `t1`, "
          "ITEMSORT_THREADS=1). `most / sort`: the largest peak of the tool over sort's. `sort` is "
          "`LC_ALL=C sort --parallel=1`.")
    misses.print("Every input stays within the allowance.")


def hostile_table(log, args):
    header(args, "itemsort on hostile and prefix-heavy inputs")
    misses = Misses()
    runs = collections.defaultdict(dict)  # kind -> sets -> path
    for path in log.inputs:
        kind, sets = synthetic(path)
        runs[kind][sets] = path
    # The classes series also times -c and sort on their default threads.
    all_threads = any(log.median(p, "itemsort -c") for p in log.inputs)
    print("| input | lines | sort | itemsort t1 | itemsort -c t1 | -c / sort | -c / itemsort "
          "| growth per doubling |" + (" -c / sort, default threads |" if all_threads else "")
          + " outputs agree | peak -c |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|" + ("--:|" if all_threads else "") + ":-:|--:|")
    # The hostile series shows its largest size (its half only for the growth); the classes
    # series, doubling from its smallest, every size.
    rows = [(kind, by_sets, sets) for kind, by_sets in runs.items()
            for sets in (sorted(by_sets) if args.series == "classes" else [max(by_sets)])]
    for kind, by_sets, sets in rows:
        path, half = by_sets[sets], by_sets.get(sets // 2)
        c_sort = log.ratio(path, "itemsort -c t1", "sort")
        c_plain = log.ratio(path, "itemsort -c t1", "itemsort t1")
        growth = None
        if half and log.median(half, "itemsort -c t1") and log.median(path, "itemsort -c t1"):
            growth = log.median(path, "itemsort -c t1") / log.median(half, "itemsort -c t1")
        prefix_heavy = kind in ("chains", "mined")
        if prefix_heavy:
            if c_plain is None or c_plain > 1.2:
                misses.add("-c over 1.2x itemsort", f"{name_of(path)} ({fmt(c_plain)})")
        else:
            if c_sort is None or c_sort > 5:
                misses.add("-c over 5x sort", f"{name_of(path)} ({fmt(c_sort)})")
            if growth is not None and growth > 2.2:
                misses.add("growth per doubling over 2.2", f"{name_of(path)} ({growth:.2f})")
        c_all = log.ratio(path, "itemsort -c", "sort all")
        if all_threads and not prefix_heavy and (c_all is None or c_all > 1):
            misses.add("-c over 1x sort, default threads", f"{name_of(path)} ({fmt(c_all)})")
        agree = [log.agree(p) for p in (by_sets.values() if args.series != "classes" else [path])]
        size = os.path.getsize(path)
        print(f"| {name_of(path)} | {count_lines(path):,} | "
              + " | ".join(log.cell(path, label, args.tool_bound) for label in ["sort", "itemsort t1", "itemsort -c t1"])
              + f" | {fmt(c_sort)} | {fmt(c_plain)} | {'–' if growth is None else f'x{growth:.2f}'}"
              + (f" | {fmt(c_all)}" if all_threads else "")
              + f" | {agree[0] if len(set(agree)) == 1 else ', '.join(agree)}"
              f" | {memory_cell(log, path, 'itemsort -c t1', size, misses)} |")
    print("\nGrowth per doubling: the -c time at these lines over the time at half as many. "
          "The goals: -c at most 5x `LC_ALL=C sort --parallel=1` with a growth of at most 2.2 per "
          "doubling; on the prefix-heavy chains and mined, -c at most 1.2x plain itemsort. "
          + ("In the classes series also -c on the default threads at most 1x `LC_ALL=C sort` on "
             "its default threads. " if all_threads else "")
          + "`t1`: ITEMSORT_THREADS=1.")
    misses.print("Every input meets its goal.")


def nearsort_table(log, args):
    header(args, "itemsort -c beside plain itemsort and sort")
    misses = Misses()
    print("| input | lines | sort | itemsort / sort | -c / sort | -c / itemsort | itemsort t1 / sort "
          "| -c t1 / sort | -c t1 / itemsort t1 | outputs agree |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|--:|:-:|")
    for path in log.inputs:
        name = name_of(path)
        ratios = [log.ratio(path, top, bottom) for top, bottom in [
            ("itemsort", "sort"), ("itemsort -c", "sort"), ("itemsort -c", "itemsort"),
            ("itemsort t1", "sort"), ("itemsort -c t1", "sort"), ("itemsort -c t1", "itemsort t1")]]
        plain, c_sort, c_plain, _, _, c_plain1 = ratios
        if ("closed" in name or "chains" in name or "_fpg_" in name) and not name.startswith("head"):
            for label, r in (("default threads", c_plain), ("one thread", c_plain1)):
                if r is None or r > 1.2:
                    misses.add(f"-c over 1.2x itemsort, {label}", f"{name} ({fmt(r)})")
        if synthetic(path) is None and not name.startswith("head"):
            if c_sort is None or c_sort > 1:
                misses.add("-c over 1x sort", f"{name} ({fmt(c_sort)})")
            if plain is None or plain > 0.8:
                misses.add("itemsort over 0.8x sort", f"{name} ({fmt(plain)})")
        print(f"| {name} | {count_lines(path):,} | {log.cell(path, 'sort', args.tool_bound)} | "
              + " | ".join(fmt(r) for r in ratios) + f" | {log.agree(path)} |")
    print("\nsort: `LC_ALL=C sort --parallel=1`; `t1`: ITEMSORT_THREADS=1, the others on the default "
          "threads. The goals: -c at most 1.2x plain itemsort on the same threads on downward-closed "
          "families, chains and the mined files; on the real files -c at most 1x sort and plain "
          "itemsort at most 0.8x.")
    misses.print("Every input meets its goal.")


def slope(points):
    """Least-squares slope of log y against log x."""
    xs = [math.log(x) for x, _ in points]
    ys = [math.log(y) for _, y in points]
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    return sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)


def scale_table(log, args):
    header(args, "itemsort scaling")
    labels = ["sort", "itemsort", "itemsort -c t1", "itemsort -c"]
    times = collections.defaultdict(dict)  # (kind, label) -> sets -> median
    for path in log.inputs:
        kind, sets = synthetic(path)
        for label in labels:
            t = log.median(path, label)
            if t is not None:
                times[kind, label][sets] = t
    kinds = list(dict.fromkeys(synthetic(p)[0] for p in log.inputs))
    print("| input | lines | sort | itemsort | itemsort -c t1 | itemsort -c | itemsort / sort "
          "| -c t1 / sort | -c / sort | outputs agree |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|--:|:-:|")
    misses = Misses()
    for path in log.inputs:
        sort_goals(log, path, "itemsort -c t1", misses)
        print(f"| {name_of(path)} | {synthetic(path)[1]:,} | "
              + " | ".join(log.cell(path, label, args.tool_bound) for label in labels)
              + f" | {fmt(log.ratio(path, 'itemsort', 'sort'))} | {fmt(log.ratio(path, 'itemsort -c t1', 'sort'))}"
              f" | {fmt(log.ratio(path, 'itemsort -c', 'sort'))} | {log.agree(path)} |")
    print(f"\n`sort`: `LC_ALL=C sort --parallel=1`; `-c t1`: ITEMSORT_THREADS=1; the others with "
          f"the default threads ({usable_cpus()}).\n")
    print(f"Slope of log time against log sets, {short_count(args.fit_from)} to the largest "
          "(least squares; 1 is linear, n log n shows as about 1.05):\n")
    print("| input | " + " | ".join(labels) + " |\n|---|--:|--:|--:|--:|")
    slopes = {}
    for kind in kinds:
        cells = []
        for label in labels:
            points = [(n, t) for n, t in sorted(times[kind, label].items()) if n >= args.fit_from]
            slopes[kind, label] = slope(points) if len(points) >= 2 else None
            cells.append(fmt(slopes[kind, label]))
        print(f"| {kind} | " + " | ".join(cells) + " |")
    misses.print("Every input meets the time goals.")
    if args.plot_data:
        # One block per line for gnuplot (separated by two blank lines), its title first.
        with open(args.plot_data, "w") as f:
            for kind in kinds:
                for label in labels:
                    if len(times[kind, label]) < 2:
                        continue
                    s = slopes[kind, label]
                    title = f"{kind}: {label}" + (f" (slope {s:.2f})" if s is not None else "")
                    f.write(f'"{title}"\n')
                    for n, t in sorted(times[kind, label].items()):
                        f.write(f"{n} {t:.6f}\n")
                    f.write("\n\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("series", choices=["default", "full", "threads", "memory", "hostile", "classes", "nearsort", "scale"])
    parser.add_argument("log")
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--commit", default="?")
    parser.add_argument("--bound", type=float, default=10, help="the reference's bound, seconds")
    parser.add_argument("--tool-bound", type=float, default=120, help="the other commands' bound")
    parser.add_argument("--fit-from", type=int, default=1_000_000, help="scale: smallest n of the fit")
    parser.add_argument("--plot-data", help="scale: write the plot's data here")
    args = parser.parse_args()
    log = Log(args.log)
    {"default": default_table, "full": default_table, "threads": threads_table, "memory": memory_table,
     "hostile": hostile_table, "classes": hostile_table, "nearsort": nearsort_table,
     "scale": scale_table}[args.series](log, args)


if __name__ == "__main__":
    main()
