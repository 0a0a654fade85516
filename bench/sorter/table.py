#!/usr/bin/env python3
"""The Markdown table of run.sh: medians, ratios and peak memory from its log."""
import argparse
import collections
import datetime
import os
import statistics

LABELS = ["sort", "itemsort", "itemsort -c", "reference -c"]
MB = 1024 * 1024


def count_lines(path):
    lines = 0
    with open(path, "rb") as f:
        while block := f.read(1 << 24):
            lines += block.count(b"\n")
    return lines


def name_of(path):
    parent = os.path.basename(os.path.dirname(path))
    base = os.path.basename(path)
    if parent == "inputs":  # synthetic: kind-sets.dat
        kind, sets = base[:-4].rsplit("-", 1)
        n = int(sets)
        short = f"{n // 1000000}M" if n % 1000000 == 0 else f"{n // 1000}k"
        return f"{kind} {short} (synthetic)"
    return f"{parent}/{base}" if parent == "mined" else base


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("log")
    parser.add_argument("--rounds", type=int, required=True)
    parser.add_argument("--bound", type=float, required=True, help="the reference's bound, seconds")
    parser.add_argument("--tool-bound", type=float, required=True, help="the other commands' bound")
    parser.add_argument("--commit", default="?")
    args = parser.parse_args()

    times = collections.defaultdict(list)  # (input, label) -> seconds of finished runs
    peaks = collections.defaultdict(list)  # (input, label) -> KiB
    timeouts = collections.Counter()
    checks = collections.defaultdict(set)
    inputs = []
    with open(args.log) as f:
        for row in f:
            path, label, seconds, peak, status = row.rstrip("\n").split("\t")
            if path not in inputs:
                inputs.append(path)
            if label == "check":
                checks[path].add(status)
            elif status == "ok":
                times[path, label].append(float(seconds))
                peaks[path, label].append(int(peak) * 1024)
            else:
                timeouts[path, label] += 1

    def median(path, label):
        runs = times[path, label]
        return statistics.median(runs) if runs else None

    def cell(path, label):
        t = median(path, label)
        if t is None:
            bound = args.bound if label == "reference -c" else args.tool_bound
            return f"> {bound:g}" if timeouts[path, label] else "failed"
        single = "*" if label == "reference -c" and len(times[path, label]) == 1 and args.rounds > 1 else ""
        return f"{t:.3f}{single}"

    def ratio(path, top, bottom):
        a, b = median(path, top), median(path, bottom)
        if a is None or b is None or b == 0:
            return "–"
        return f"{a / b:.2f}"

    misses = collections.defaultdict(list)

    def memory(path, label, size):
        if not peaks[path, label]:
            return "–"
        peak = max(peaks[path, label])
        within = peak <= 2 * size + 10 * MB
        if not within:
            misses["peak memory over 2x input + 10 MB"].append(f"{name_of(path)} ({label})")
        text = f"{peak / MB:.1f} MB" if peak < 10 * MB else f"{peak / MB:.0f} MB"
        if size >= MB:  # below that the 10 MB allowance is all that matters
            text += f" = {peak / size:.2f}x"
        return text + ("" if within else " OVER")

    print(f"itemsort benchmark, {datetime.date.today()}, commit {args.commit}, "
          f"{os.cpu_count()} CPUs seen, medians of {args.rounds} round(s); times in seconds.\n")
    print("| input | size | lines | sort | itemsort | itemsort -c | reference -c "
          "| itemsort / sort | -c / sort | reference / -c | -c = reference | peak itemsort | peak -c |")
    print("|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|:-:|--:|--:|")
    for path in inputs:
        size = os.path.getsize(path)
        sort, plain, c, ref = (median(path, label) for label in LABELS)
        if ref is None and c and timeouts[path, "reference -c"]:
            least = args.bound / c
            speedup = f"> {least:.0f}" if least >= 10 else f"> {least:.2f}"
        else:
            speedup = ratio(path, "reference -c", "itemsort -c")
        if sort and plain and plain > sort:
            misses["itemsort slower than sort"].append(f"{name_of(path)} ({plain / sort:.2f}x)")
        if sort and c and c > 2 * sort:
            misses["itemsort -c over 2x sort"].append(f"{name_of(path)} ({c / sort:.2f}x)")
        check = "DIFFERENT" if "different" in checks[path] else "yes" if checks[path] else "–"
        if check == "DIFFERENT":
            misses["-c output differs from the reference"].append(name_of(path))
        shown = f"{size / MB:.1f} MB" if size >= MB / 10 else f"{size / 1024:.1f} KB" if size >= 1024 else f"{size} B"
        print(f"| {name_of(path)} | {shown} | {count_lines(path)} "
              + "".join(f"| {cell(path, label)} " for label in LABELS)
              + f"| {ratio(path, 'itemsort', 'sort')} | {ratio(path, 'itemsort -c', 'sort')} "
              f"| {speedup} | {check} | {memory(path, 'itemsort', size)} | {memory(path, 'itemsort -c', size)} |")
    print(f"\n`> N`: did not finish within its bound of N seconds; `*`: timed once, "
          "as it took too long to repeat. `-c = reference`: the two filters' outputs compared byte for byte "
          "wherever both finished. Peak memory is the largest RSS of any round, against the input's size.")
    if misses:
        print("\nShort of the goals:")
        for what, where in misses.items():
            print(f"- {what}: {', '.join(where)}")
    else:
        print("\nEvery input meets the time and memory goals.")


if __name__ == "__main__":
    main()
