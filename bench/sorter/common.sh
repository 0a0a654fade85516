# Shared by run.sh and scaling.sh (sourced, not run): the build, the inputs, the
# commands by label, one timed command and the interleaved rounds of a series.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$root/bench/out
inputs=$out/inputs
# The default thread count is what the tool picks itself; a setting from outside would hide it.
unset ITEMSORT_THREADS
# The real data: the folder the tests read too (tests/support/data_dirs.h), an empty value
# counting as unset.
data_dir=${ITEMSORT_DATA_DIR:-$root/../shared/data}

# use_tree SOURCE: the binaries are those of the bench preset in SOURCE.
use_tree() {
  source_dir=$1
  bin=$source_dir/build/bench
  itemsort=$bin/itemsort
  reference=$bin/itemsort-reference
}
use_tree "$root"

# The generator is always this tree's, built on its own (one file, no
# dependencies), so that inputs stay the same whichever binaries are timed.
gen=$out/gen-itemsets
make_generator() {
  local source=$root/bench/sorter/gen_itemsets.cpp
  mkdir -p "$out" "$inputs"
  if [[ ! -x $gen || $source -nt $gen ]]; then
    echo "building the input generator..." >&2
    "${CXX:-c++}" -std=c++20 -O2 -o "$gen" "$source" || exit 2
  fi
}

# at_commit REV: the binaries of commit REV, exported to bench/out/at-<hash> by
# `build` (so that half-done edits in the working tree stay out of the figures).
at_commit() {
  commit_rev=$(git -C "$root" rev-parse --short "$1^{commit}") || exit 2
  use_tree "$out/at-$commit_rev"
}

# build: builds the bench preset of the working tree, or of the commit chosen
# by at_commit.
build() {
  mkdir -p "$out" "$inputs"
  if [[ -n ${commit_rev:-} && ! -e $source_dir/CMakeLists.txt ]]; then
    echo "exporting $commit_rev to $source_dir..." >&2
    mkdir -p "$source_dir"
    git -C "$root" archive "$commit_rev" | tar -x -C "$source_dir"
  fi
  echo "building (cmake --preset bench in $source_dir)..." >&2
  if ! (cd "$source_dir" && cmake --preset bench > "$out/build.log" 2>&1 && cmake --build --preset bench >> "$out/build.log" 2>&1); then
    tail -n 20 "$out/build.log" >&2
    echo "the build failed (whole log: $out/build.log)" >&2
    exit 2
  fi
}

# describe: the commit the binaries were built from, marked when they come
# from a working tree whose sources differ from it.
describe() {
  if [[ -n ${commit_rev:-} ]]; then
    echo "$commit_rev"
  elif [[ -n $(git -C "$root" status --porcelain --untracked-files=no -- src CMakeLists.txt cmake) ]]; then
    echo "$(git -C "$root" rev-parse --short HEAD) + uncommitted changes"
  else
    git -C "$root" rev-parse --short HEAD
  fi
}

# synthetic KIND SETS: prints the path of that input, generating it when it is
# missing or when the generator's output for this kind has changed (checked on a
# small sample, so a rebuilt but equal generator keeps gigabytes of inputs). The
# seed is fixed so runs compare.
synthetic() {
  local file=$inputs/$1-$2.dat sample
  sample=$("$gen" "$1" -n 2000 -s 1 | md5sum | cut -d' ' -f1)
  if [[ ! -s $file || $(cat "$file.sample" 2> /dev/null) != "$sample" ]]; then
    echo "generating $1 with $2 sets..." >&2
    "$gen" "$1" -n "$2" -s 1 > "$file.tmp"
    mv "$file.tmp" "$file"
    echo "$sample" > "$file.sample"
  fi
  echo "$file"
}

# command_of LABEL: sets the array `cmd` to the command line of LABEL:
#   sort           LC_ALL=C sort --parallel=1
#   sort all       LC_ALL=C sort with its default threads
#   itemsort[ -c]  the tool with its default threads;  ... tN  with ITEMSORT_THREADS=N
#   reference -c   the all-pairs filter
command_of() {
  local label=$1 threads=()
  if [[ $label =~ ^(.*)\ t([0-9]+)$ ]]; then
    label=${BASH_REMATCH[1]}
    threads=(env "ITEMSORT_THREADS=${BASH_REMATCH[2]}")
  fi
  case $label in
    sort) cmd=(env LC_ALL=C sort --parallel=1) ;;
    "sort all") cmd=(env LC_ALL=C sort) ;;
    itemsort) cmd=("${threads[@]}" "$itemsort") ;;
    "itemsort -c") cmd=("${threads[@]}" "$itemsort" -c) ;;
    "reference -c") cmd=("$reference" -c) ;;
    *) echo "unknown command label: $1" >&2; exit 2 ;;
  esac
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

# run_series LOG ROUNDS BOUND: runs every label of the array `labels` on every
# input of the array `files`, ROUNDS times, appending to LOG. Each round runs the
# commands of one input in an order rotated by round and input, so that a noisy
# neighbour or a cold cache does not fall on one command alone. A command that
# runs out of time (BOUND seconds; `reference -c` gets `ref_bound`) or fails is
# left out of the later rounds; so is the reference once it took `ref_once`
# seconds or more. With `carry_timeouts` set, a command that ran out of time is
# also left out for every later input (list inputs by increasing size). The
# outputs of all commands of one mode (with and without -c) on one input, in
# every round, must be the same bytes: a `check` row records each comparison of
# their checksums.
run_series() {
  local log=$1 rounds=$2 bound=$3 round f k label limit status seconds mode sum
  local -A skip=() gave_up=() first_sum=()
  mkdir -p "$out/run"
  for ((round = 0; round < rounds; ++round)); do
    echo "round $((round + 1)) of $rounds..." >&2
    for f in "${!files[@]}"; do
      local input=${files[f]}
      for ((k = 0; k < ${#labels[@]}; ++k)); do
        label=${labels[(round + f + k) % ${#labels[@]}]}
        [[ -z ${skip[$input|$label]:-} && -z ${gave_up[$label]:-} ]] || continue
        limit=$bound
        [[ $label != "reference -c" ]] || limit=${ref_bound:-$bound}
        command_of "$label"
        measure "$log" "$input" "$label" "$limit" "$out/run/current.out" "${cmd[@]}"
        IFS=$'\t' read -r _ _ seconds _ status < <(tail -n 1 "$log")
        if [[ $status != ok ]]; then
          skip[$input|$label]=1
          [[ $status != timeout || -z ${carry_timeouts:-} ]] || gave_up[$label]=1
          continue
        fi
        if [[ $label == "reference -c" ]] && awk -v s="$seconds" -v u="${ref_once:-2}" 'BEGIN { exit !(s >= u) }'; then
          skip[$input|$label]=1
        fi
        [[ $label != sort* ]] || continue
        mode=plain
        [[ $label != *-c* ]] || mode=filter
        sum=$(md5sum < "$out/run/current.out")
        if [[ -n ${first_sum[$input|$mode]:-} ]]; then
          status=same
          [[ $sum == "${first_sum[$input|$mode]}" ]] || status=different
          printf '%s\tcheck %s\t0\t0\t%s\n' "$input" "$label" "$status" >> "$log"
          [[ $status == same ]] || echo "warning: $label on $input: output differs" >&2
        else
          first_sum[$input|$mode]=$sum
        fi
      done
    done
  done
  rm -f "$out/run/current.out"
}
