# Shared by run.sh and scaling.sh (sourced, not run): the build, the inputs and
# one timed command.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$root/bench/out
inputs=$out/inputs
bin=$root/build/bench
gen=$bin/bench/sorter/gen-itemsets
itemsort=$bin/itemsort
reference=$bin/itemsort-reference

# The optimised tool, the reference and the generator, as the bench preset builds them.
build() {
  mkdir -p "$out"
  echo "building (cmake --preset bench)..." >&2
  if ! (cd "$root" && cmake --preset bench > "$out/build.log" 2>&1 && cmake --build --preset bench >> "$out/build.log" 2>&1); then
    tail -n 20 "$out/build.log" >&2
    echo "the build failed (whole log: $out/build.log)" >&2
    exit 2
  fi
  mkdir -p "$inputs"
}

# synthetic KIND SETS: prints the path of that input, generating it when it is
# missing or older than the generator. The seed is fixed so runs compare.
synthetic() {
  local file=$inputs/$1-$2.dat
  if [[ ! -s $file || $gen -nt $file ]]; then
    echo "generating $1 with $2 sets..." >&2
    "$gen" "$1" -n "$2" -s 1 > "$file.tmp"
    mv "$file.tmp" "$file"
  fi
  echo "$file"
}

# measure LOG INPUT LABEL BOUND OUTPUT COMMAND...: runs COMMAND on INPUT, writing
# to OUTPUT, at most BOUND seconds, and appends
#   input <tab> label <tab> seconds <tab> peak-KiB <tab> ok|timeout|failed
# to LOG. Wall time is taken around GNU time, in microseconds; peak RSS is GNU
# time's %M (of the command, not of timeout or time themselves).
measure() {
  local log=$1 input=$2 label=$3 bound=$4 output=$5
  shift 5
  local start status=ok rc=0 seconds peak
  start=$EPOCHREALTIME
  timeout "$bound" /usr/bin/time -f '%M' -o "$out/time.txt" "$@" < "$input" > "$output" 2> "$out/stderr.txt" || rc=$?
  seconds=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f", b - a }')
  if ((rc == 124)); then
    status=timeout
  elif ((rc != 0)); then
    status=failed
    echo "warning: $label on $input exited with $rc: $(head -c 300 "$out/stderr.txt")" >&2
  fi
  peak=$(tail -n 1 "$out/time.txt" 2> /dev/null | grep -E '^[0-9]+$' || echo 0)
  printf '%s\t%s\t%s\t%s\t%s\n' "$input" "$label" "$seconds" "$peak" "$status" >> "$log"
}
