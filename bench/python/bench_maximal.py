"""itemsort.maximal against the tool's -c on the same sets, and where the time goes.

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/python/bench_maximal.py \
        --tool build/bench/itemsort FILE...

Each round times, interleaved: the tool (`itemsort -c < FILE > /dev/null`), the flat form
(maximal_flat, maximal_indices_flat), the nested form (maximal on lists of lists), and the
pieces of the nested call on their own: reading the lists into the flat form (to_flat) and
building lists of lists back (from_flat). Medians of the rounds, as ratios to the tool.
"""
import argparse
import statistics
import subprocess
import time

import numpy as np

import itemsort


def load(path):
    with open(path) as f:
        sets = [[int(x) for x in line.split()] for line in f]
    return sets, itemsort.to_flat(sets)


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def tool_run(tool, path):
    with open(path, "rb") as f:
        subprocess.run([tool, "-c"], stdin=f, stdout=subprocess.DEVNULL, check=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    print("| input | sets | kept | tool -c | maximal_flat | maximal_indices_flat | "
          "maximal (lists) | to_flat | from_flat (kept) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for path in args.files:
        sets, (items, offsets) = load(path)
        kept_flat = itemsort.maximal_flat(items, offsets)
        tool_out = subprocess.run([args.tool, "-c"], stdin=open(path, "rb"),
                                  capture_output=True, check=True).stdout
        mine = "".join("".join(f"{x} " for x in s) + "\n" for s in itemsort.from_flat(*kept_flat))
        assert mine.encode() == tool_out, path
        calls = {
            "tool": lambda: tool_run(args.tool, path),
            "flat": lambda: itemsort.maximal_flat(items, offsets),
            "indices": lambda: itemsort.maximal_indices_flat(items, offsets),
            "lists": lambda: itemsort.maximal(sets),
            "to_flat": lambda: itemsort.to_flat(sets),
            "from_flat": lambda: itemsort.from_flat(*kept_flat),
        }
        times = {k: [] for k in calls}
        for _ in range(args.rounds):
            for k, fn in calls.items():
                times[k].append(timed(fn))
        med = {k: statistics.median(v) for k, v in times.items()}
        r = {k: med[k] / med["tool"] for k in med}
        name = path.rsplit("/", 1)[-1]
        print(f"| {name} | {len(offsets) - 1} | {len(kept_flat[1]) - 1} | 1 | "
              f"{r['flat']:.2f} | {r['indices']:.2f} | {r['lists']:.2f} | "
              f"{r['to_flat']:.2f} | {r['from_flat']:.2f} |", flush=True)


if __name__ == "__main__":
    main()
