#!/usr/bin/env bash
# Time against the number of sets: itemsort, itemsort -c and LC_ALL=C sort on
# sparse inputs of 10k to 5M sets, medians of a few interleaved rounds, drawn
# log-log into docs/scaling.png; prints the slope of log time against log n
# between 100k and 5M sets for each command (1 is linear; n log n over that
# range shows as about 1.05 to 1.1).
#
# Usage: bench/sorter/scaling.sh [--rounds N] [--no-build]   (default 3 rounds)
set -euo pipefail
export LC_NUMERIC=C
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rounds=3 bound=120 do_build=1
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift ;;
    --no-build) do_build= ;;
    *) sed -n '2,8s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done
if [[ -n $do_build ]]; then build; else mkdir -p "$inputs"; fi
command -v gnuplot > /dev/null || { echo "gnuplot is needed (Debian: gnuplot-nox)" >&2; exit 2; }

sizes=(10000 30000 100000 300000 1000000 3000000 5000000)
labels=(sort itemsort "itemsort -c")
log=$out/scaling.tsv
: > "$log"
declare -A gave_up=()  # label -> set once it ran out of time: larger inputs are left out
for ((round = 0; round < rounds; ++round)); do
  echo "round $((round + 1)) of $rounds..." >&2
  for s in "${!sizes[@]}"; do
    input=$(synthetic sparse "${sizes[s]}")
    for ((k = 0; k < ${#labels[@]}; ++k)); do
      label=${labels[(round + s + k) % ${#labels[@]}]}
      [[ -z ${gave_up[$label]:-} ]] || continue
      case $label in
        sort) measure "$log" "$input" "$label" "$bound" "$out/scaling.out" env LC_ALL=C sort --parallel=1 ;;
        itemsort) measure "$log" "$input" "$label" "$bound" "$out/scaling.out" "$itemsort" ;;
        *) measure "$log" "$input" "$label" "$bound" "$out/scaling.out" "$itemsort" -c ;;
      esac
      [[ $(tail -n 1 "$log" | cut -f 5) == ok ]] || gave_up[$label]=1
    done
  done
done

# Medians per size, one column a command, for gnuplot; then the fitted slopes.
python3 - "$log" "$out/scaling.dat" <<'EOF'
import collections, math, re, statistics, sys
labels = ["sort", "itemsort", "itemsort -c"]
runs = collections.defaultdict(list)
for row in open(sys.argv[1]):
    path, label, seconds, _, status = row.rstrip("\n").split("\t")
    if status == "ok":
        runs[int(re.search(r"-(\d+)\.dat$", path).group(1)), label].append(float(seconds))
sizes = sorted({n for n, _ in runs})
median = {key: statistics.median(v) for key, v in runs.items()}
with open(sys.argv[2], "w") as f:
    f.write("# sets " + " ".join(f'"{l}"' for l in labels) + "\n")
    for n in sizes:
        f.write(f"{n} " + " ".join(f"{median[n, l]:.6f}" if (n, l) in median else "NaN" for l in labels) + "\n")
print("| sets | " + " | ".join(labels) + " |\n|--:|--:|--:|--:|")
for n in sizes:
    print(f"| {n} | " + " | ".join(f"{median[n, l]:.3f}" if (n, l) in median else "–" for l in labels) + " |")
print("\nslope of log time against log sets, 100k to 5M (least squares):")
for label in labels:
    points = [(math.log(n), math.log(median[n, label])) for n in sizes
              if 100_000 <= n <= 5_000_000 and (n, label) in median]
    if len(points) < 2:
        print(f"- {label}: too few points")
        continue
    mx = sum(x for x, _ in points) / len(points)
    my = sum(y for _, y in points) / len(points)
    slope = sum((x - mx) * (y - my) for x, y in points) / sum((x - mx) ** 2 for x, _ in points)
    print(f"- {label}: {slope:.2f} over {len(points)} sizes")
EOF

mkdir -p "$root/docs"
gnuplot <<EOF
set terminal pngcairo size 900,600 noenhanced font ",11"
set output "$root/docs/scaling.png"
set title "Time against input size, sparse baskets (medians of $rounds runs)"
set xlabel "sets (lines)"
set ylabel "wall time (s)"
set logscale xy
set grid
set key top left
set format x "%.0s%c"
plot "$out/scaling.dat" using 1:2 with linespoints lw 2 pt 7 title "LC_ALL=C sort --parallel=1", \
     "" using 1:3 with linespoints lw 2 pt 5 title "itemsort", \
     "" using 1:4 with linespoints lw 2 pt 9 title "itemsort -c"
EOF
echo "plot: $root/docs/scaling.png" >&2
