#!/usr/bin/env bash
# Soak run: about 1 GB of generated item sets through `itemsort -c`, the output read back and
# checked (every line as printed and ascending, lines in the tool's order, none contained in
# an earlier one), the unfiltered run's line count against the input's, and the filter
# against the plain all-pairs reference on a sample of the lines. Not part of CTest.
#
# Usage: scripts/soak.sh [MEGABYTES]   (default 1024; files go to build/soak)
set -euo pipefail
cd "$(dirname "$0")/.."

megabytes=${1:-1024}
dir=build/soak
bin=$dir/build
mkdir -p "$dir"

cmake --preset release -B "$bin" -DITEMSORT_BUILD_FUZZ=ON -DITEMSORT_BUILD_BENCH=ON > /dev/null
cmake --build "$bin" --target itemsort itemsort-reference check_output gen-itemsets > /dev/null
gen=$bin/bench/sorter/gen-itemsets

# Baskets with repeats, nested chains and heavy duplicates, so that the filter drops many
# sets and keeps many: 70%, 15% and 15% of the bytes. Each kind's set count comes from the
# size of a small sample of it.
input=$dir/input.txt
: > "$input"
for mix in sparse:70 chains:15 dups:15; do
  kind=${mix%:*} share=${mix#*:}
  sample_bytes=$("$gen" "$kind" -n 20000 -s 1 | wc -c)
  per_set=$((sample_bytes / 20000 + 1))
  sets=$((megabytes * 1048576 / 100 * share / per_set))
  "$gen" "$kind" -n "$sets" -s 11 >> "$input"
done
input_lines=$(wc -l < "$input")
echo "input: $(du -h "$input" | cut -f1), $input_lines lines"

# Runs the tool with time and peak memory on stderr's last line; any other stderr fails.
run() {
  local out=$1 err=$dir/stderr.txt
  shift
  /usr/bin/time -f '%e s, %M KB peak' -o "$dir/time.txt" "$@" < "$input" > "$out" 2> "$err"
  if [[ -s $err ]]; then
    echo "unexpected standard error:" >&2
    cat "$err" >&2
    exit 1
  fi
  echo "  $* : $(cat "$dir/time.txt")"
}

echo "itemsort -c:"
run "$dir/kept.txt" "$bin/itemsort" -c
"$bin/tools/check_output" -c < "$dir/kept.txt"

echo "itemsort:"
run "$dir/all.txt" "$bin/itemsort"
all_lines=$(wc -l < "$dir/all.txt")
if ((all_lines != input_lines)); then
  echo "unfiltered output has $all_lines lines, the input $input_lines" >&2
  exit 1
fi
"$bin/tools/check_output" < "$dir/all.txt"
rm -f "$dir/all.txt"

# The plain filter is quadratic: compare on every k-th line, about 40,000 lines in all.
step=$((input_lines / 40000 + 1))
awk -v k="$step" 'NR % k == 0' "$input" > "$dir/sample.txt"
"$bin/itemsort" -c < "$dir/sample.txt" > "$dir/sample-fast.txt"
"$bin/itemsort-reference" -c < "$dir/sample.txt" > "$dir/sample-plain.txt"
cmp "$dir/sample-fast.txt" "$dir/sample-plain.txt"
echo "sample of $(wc -l < "$dir/sample.txt") lines: $(wc -l < "$dir/sample-fast.txt") kept by" \
  "itemsort -c and by the reference filter, byte for byte the same"
echo "soak passed: $(wc -l < "$dir/kept.txt") of $input_lines sets kept"
