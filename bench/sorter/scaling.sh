#!/usr/bin/env bash
# Time against the number of sets, 1M to 20M, on three catalogues of baskets:
# uniform (1 to 20 of 50,000 items), sparse (Zipf-popular among 50,000) and
# growing (Zipf over n / 20 items). Times LC_ALL=C sort --parallel=1, itemsort,
# itemsort -c on one thread and with the default threads, medians of a few
# interleaved rounds; prints the table and the least-squares slope of log time
# against log n per line, and draws docs/scaling.png (gnuplot) with the slopes
# in the legend, an n log n guide, and the date, commit and core count.
#
# Usage: bench/sorter/scaling.sh [--rounds N] [--sizes "N ..."] [--limit S] [--quick] [--commit REV] [--no-build]
#   --rounds N   default 3;  --sizes  default "1000000 2000000 5000000 10000000 20000000"
#   --limit S    a command's bound in seconds (default 300); larger sizes are left
#                out for a command once it ran out of time
#   --quick      1 round of 20k to 200k sets, the plot to bench/out/scaling.png
#   --commit REV time commit REV, built in bench/out/at-<hash> (see run.sh)
#   --no-build   time the binaries already built
set -euo pipefail
export LC_NUMERIC=C
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/common.sh"

rounds=3 bound=300 do_build=1 quick=
sizes=(1000000 2000000 5000000 10000000 20000000)
while (($#)); do
  case $1 in
    --rounds) rounds=$2; shift ;;
    --sizes) read -r -a sizes <<< "$2"; shift ;;
    --limit) bound=$2; shift ;;
    --quick) quick=1 rounds=1 sizes=(20000 50000 100000 200000) ;;
    --commit) at_commit "$2"; shift ;;
    --no-build) do_build= ;;
    *) sed -n '2,17s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done
command -v gnuplot > /dev/null || { echo "gnuplot is needed for the plot (Debian: gnuplot-nox)" >&2; exit 2; }
mkdir -p "$inputs"
[[ -z $do_build ]] || build
make_generator
commit=$(describe)

files=()
for n in "${sizes[@]}"; do
  for kind in uniform sparse growing; do files+=("$(synthetic "$kind" "$n")"); done
done
labels=(sort itemsort "itemsort -c t1" "itemsort -c")
log=$out/scale.tsv
: > "$log"
# A command that ran out of time on one size is not tried on larger ones.
carry_timeouts=1 run_series "$log" "$rounds" "$bound"

python3 "$here/table.py" scale "$log" --rounds "$rounds" --commit "$commit" --tool-bound "$bound" \
  --fit-from "${sizes[0]}" --plot-data "$out/scaling.dat" | tee "$out/scale.md"

plot=$root/docs/scaling.png
[[ -z $quick ]] || plot=$out/scaling.png
caption="$(date -u '+%Y-%m-%d %H:%M UTC'), commit $commit, $(nproc) cores; medians of $rounds round(s)"
# The guide: c n log n through the first point of sort, so slopes read against it.
read -r first_n first_t < <(awk 'NR == 2 { print $1, $2; exit }' "$out/scaling.dat")
blocks=$(grep -c '^"' "$out/scaling.dat")
gnuplot <<EOF
set terminal pngcairo size 1000,700 noenhanced font ",11"
set output "$plot"
set title "Time against input size: baskets over three catalogues\n$caption"
set xlabel "sets (lines)"
set ylabel "wall time (s)"
set logscale xy
set grid
set key outside right top box
set format x "%.0s%c"
nlogn(x) = $first_t * x * log(x) / ($first_n * log($first_n))
plot for [i=0:$((blocks - 1))] "$out/scaling.dat" index i using 1:2 with linespoints lw 2 \
       pt (i / 4 == 0 ? 7 : i / 4 == 1 ? 5 : 9) lc (i % 4 + 1) dt i / 4 + 1 title columnheader(1), \
     nlogn(x) with lines lw 1 dt 2 lc rgb "gray40" title "n log n (guide)"
EOF
echo "plot: $plot" >&2
