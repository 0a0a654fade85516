"""itemsort.dask.maximal on a LocalCluster of 1, 2, 4 and 8 worker processes, against what a
Dask user does without it (itemsort.maximal(bag.compute())) and against the tool's -c.

    PYTHONPATH=build/bench/python /usr/bin/python3 bench/python/bench_dask.py \
        --tool build/bench/itemsort FILE...

The bag is the file read as text by the workers (blocks of --blocksize bytes), each line
parsed into a list of ints there. Every call's threads are the CPUs shared out among the
workers. Rounds are interleaved; medians, as ratios to the tool's -c on the file.
"""
import argparse
import os
import statistics
import subprocess
import time

import dask.bag as db
import distributed

import itemsort
import itemsort.dask


def parse(line):
    return [int(x) for x in line.split()]


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--workers", default="1,2,4,8")
    ap.add_argument("--blocksize", type=int, default=4 << 20)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    cpus = len(os.sched_getaffinity(0))
    print(f"| input | workers | tool -c | dask.maximal | maximal(bag.compute()) | "
          f"bag.count() |  (nproc {cpus})")
    print("|---|---|---|---|---|---|")
    for path in args.files:
        with open(path, "rb") as f:
            expected = subprocess.run([args.tool, "-c"], stdin=f, capture_output=True,
                                      check=True).stdout

        def tool():
            with open(path, "rb") as f:
                subprocess.run([args.tool, "-c"], stdin=f, stdout=subprocess.DEVNULL, check=True)

        for workers in [int(w) for w in args.workers.split(",")]:
            threads = max(1, cpus // workers)
            with distributed.LocalCluster(n_workers=workers, threads_per_worker=1,
                                          processes=True, dashboard_address=None,
                                          silence_logs=40) as cluster, \
                    distributed.Client(cluster):
                bag = db.read_text(path, blocksize=args.blocksize).map(parse)
                reduced = itemsort.dask.maximal(bag, threads=threads)
                got = reduced.compute()
                text = "".join("".join(f"{x} " for x in s) + "\n" for s in got).encode()
                assert text == expected, path
                calls = {
                    "tool": tool,
                    "dask": lambda: reduced.compute(),
                    "plain": lambda: itemsort.maximal(bag.compute()),
                    "bag": lambda: bag.count().compute(),  # reading and parsing alone
                }
                times = {k: [] for k in calls}
                for _ in range(args.rounds):
                    for k, fn in calls.items():
                        times[k].append(timed(fn))
                med = {k: statistics.median(v) for k, v in times.items()}
                name = path.rsplit("/", 1)[-1]
                print(f"| {name} ({bag.npartitions} partitions) | {workers} | 1 | "
                      f"{med['dask'] / med['tool']:.1f} | {med['plain'] / med['tool']:.1f} | "
                      f"{med['bag'] / med['tool']:.1f} |",
                      flush=True)


if __name__ == "__main__":
    main()
