#!/usr/bin/env python3
"""Runs bitmap_bench with interleaved repetitions and prints the Markdown table of
docs/bitmap.md: Bitmap's median time per operation and length, and how many times faster it
is than boost::dynamic_bitset ("b") and CRoaring ("r") at the matching operation (above 1:
Bitmap wins). A build without Boost or CRoaring has no such column; a line above the table
says which is missing.

Usage: bench/bitmap/table.py BUILD_DIR [REPETITIONS]   (a Release build with the benchmarks;
11 repetitions unless given)
"""
import json
import subprocess
import sys

SIZES = [1 << 10, 1 << 16, 1 << 20, 1 << 24]
LABELS = {1 << 10: "1 Kbit", 1 << 16: "64 Kbit", 1 << 20: "1 Mbit", 1 << 24: "16 Mbit"}
# Bitmap's operation -> (boost's, CRoaring's) matching benchmark; None where there is none.
# The measures meet the one count that both give towards them, and CountOnesAfter the
# whole count.
OPS = [
    ("CountOnes", "CountOnes_Boost", None),
    ("CountOnesAfter", "CountOnes_Boost", None),
    ("OrAssign", "OrAssign_Boost", "OrAssign_Roaring"),
    ("AndAssign", "AndAssign_Boost", "AndAssign_Roaring"),
    ("Or", "Or_Boost", "Or_Roaring"),
    ("And", "And_Boost", "And_Roaring"),
    ("Equal", "Equal_Boost", "Equal_Roaring"),
    ("ContainedIn", "ContainedIn_Boost", "ContainedIn_Roaring"),
    ("Cosine", "AndCount_Boost", "AndCount_Roaring"),
    ("Correlation", "AndCount_Boost", "AndCount_Roaring"),
    ("Jaccard", "AndCount_Boost", "Jaccard_Roaring"),
]
# A | inside a table cell must be escaped, even in code.
NAMES = {"OrAssign": "`\\|=`", "AndAssign": "`&=`", "Or": "`\\|`", "And": "`&`", "Equal": "`==`"}


def duration(ns):
    return f"{ns:.3g} ns" if ns < 1000 else f"{ns / 1000:.3g} µs"


def main():
    build = sys.argv[1]
    reps = sys.argv[2] if len(sys.argv) > 2 else "11"
    sizes = "|".join(str(s) for s in SIZES)
    cmd = [
        f"{build}/bench/bitmap/bitmap_bench",
        f"--benchmark_filter=_(Bitmap|Boost|Roaring)/({sizes})$",
        f"--benchmark_repetitions={reps}",
        "--benchmark_enable_random_interleaving=true",
        "--benchmark_report_aggregates_only=true",
        "--benchmark_min_time=0.05",
        "--benchmark_format=json",
    ]
    run = json.loads(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout)
    median = {}
    rate = {}
    for b in run["benchmarks"]:
        if b.get("aggregate_name") == "median":
            median[b["run_name"]] = b["real_time"]
            rate[b["run_name"]] = b.get("bytes_per_second", 0.0)
    ctx = run["context"]
    print(f"{ctx.get('num_cpus')} cores, kernels: {ctx.get('bitmap_kernels')}, "
          f"{reps} interleaved repetitions, medians")
    for key, name in (("boost", "boost::dynamic_bitset (b)"), ("croaring", "CRoaring (r)")):
        if ctx.get(key) != "built":
            print(f"{name}: missing, not in this build of bitmap_bench")
    print()
    print("| operation | " + " | ".join(LABELS[s] for s in SIZES) + " |")
    print("|---|" + "--:|" * len(SIZES))
    for op, boost, roaring in OPS:
        cells = []
        for size in SIZES:
            ours = median.get(f"{op}_Bitmap/{size}")
            if ours is None:
                cells.append("")
                continue
            cell = duration(ours)
            if boost and f"{boost}/{size}" in median:
                cell += f", {median[f'{boost}/{size}'] / ours:.2f}x b"
            if roaring and f"{roaring}/{size}" in median:
                cell += f", {median[f'{roaring}/{size}'] / ours:.2f}x r"
            cells.append(cell)
        print(f"| {NAMES.get(op, op)} | " + " | ".join(cells) + " |")
    print()
    big = SIZES[-1]
    speeds = [f"{NAMES.get(op, op).replace(chr(92), '')} {rate[f'{op}_Bitmap/{big}'] / 1e9:.1f}"
              for op, _, _ in OPS if f"{op}_Bitmap/{big}" in rate]
    print(f"GB/s of one operand at {LABELS[big]}: " + ", ".join(speeds))


if __name__ == "__main__":
    main()
