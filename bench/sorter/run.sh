#!/usr/bin/env bash
# Times itemsort, itemsort -c, the all-pairs reference filter and LC_ALL=C sort
# on the same files, interleaved and repeated, and prints a Markdown table of
# medians (also written to bench/out/results.md).
#
# Usage: bench/sorter/run.sh [--quick | --full] [--rounds N] [--bound SECONDS] [--no-build]
#   default  5 rounds; the reference gets 10 s a file, and is run again in later
#            rounds only where it took under 2 s
#   --quick  1 round, reference bound 2 s, no 1M-set input: checks the script
#   --full   also the 5M-set sparse input, reference bound 200 s
#   --bound  the reference's bound in seconds
#   --no-build  time the binaries already in build/bench
# Real files come from $ITEMSORT_DATA (default: ../shared/data beside the checkout).
set -euo pipefail
export LC_NUMERIC=C
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

rounds=5 ref_bound=10 tool_bound=120 ref_repeat_under=2 mode=default do_build=1
while (($#)); do
  case $1 in
    --quick) mode=quick rounds=1 ref_bound=2 ;;
    --full) mode=full ref_bound=200 ;;
    --rounds) rounds=$2; shift ;;
    --bound) ref_bound=$2; shift ;;
    --no-build) do_build= ;;
    *) sed -n '2,13s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
  shift
done

if [[ -n $do_build ]]; then build; else mkdir -p "$inputs"; fi
data=${ITEMSORT_DATA:-$root/../shared/data}
files=()
if [[ -d $data ]]; then
  files+=("$data"/*.dat "$data"/mined/*_fpg_*.dat)
else
  echo "no real data in $data: synthetic inputs only" >&2
fi
files+=("$(synthetic sparse 100000)")
[[ $mode == quick ]] || files+=("$(synthetic sparse 1000000)")
[[ $mode != full ]] || files+=("$(synthetic sparse 5000000)")
files+=("$(synthetic dense 20000)" "$(synthetic mined 200000)" "$(synthetic equal 200000)"
        "$(synthetic chains 100000)" "$(synthetic dups 500000)")

log=$out/run.tsv
: > "$log"
mkdir -p "$out/run"
labels=(itemsort "itemsort -c" "reference -c" sort)
declare -A skip=()       # "input|label" set: left out of the later rounds
declare -A status_of=()  # label -> status of its run on this input in this round

run_one() {  # run_one INPUT LABEL
  local input=$1 label=$2 bound=$tool_bound
  local output=$out/run/${label// /}.out
  case $label in
    itemsort) measure "$log" "$input" "$label" "$bound" "$output" "$itemsort" ;;
    "itemsort -c") measure "$log" "$input" "$label" "$bound" "$output" "$itemsort" -c ;;
    "reference -c") bound=$ref_bound
      measure "$log" "$input" "$label" "$bound" "$output" "$reference" -c ;;
    sort) measure "$log" "$input" "$label" "$bound" "$output" env LC_ALL=C sort --parallel=1 ;;
  esac
  local seconds status
  IFS=$'\t' read -r _ _ seconds _ status < <(tail -n 1 "$log")
  status_of[$label]=$status
  # A timed-out command is not tried again; the slow reference is timed once.
  if [[ $status != ok ]]; then
    skip[$input|$label]=1
  elif [[ $label == "reference -c" ]] && awk -v s="$seconds" -v u="$ref_repeat_under" 'BEGIN { exit !(s >= u) }'; then
    skip[$input|$label]=1
  fi
}

for ((round = 0; round < rounds; ++round)); do
  echo "round $((round + 1)) of $rounds..." >&2
  for f in "${!files[@]}"; do
    input=${files[f]}
    status_of=()
    for ((k = 0; k < ${#labels[@]}; ++k)); do
      label=${labels[(round + f + k) % ${#labels[@]}]}
      [[ -z ${skip[$input|$label]:-} ]] || continue
      run_one "$input" "$label"
    done
    # Where both filters finished in this round, their outputs must be the same bytes.
    if [[ ${status_of[reference -c]:-} == ok && ${status_of[itemsort -c]:-} == ok ]]; then
      verdict=same
      cmp -s "$out/run/itemsort-c.out" "$out/run/reference-c.out" || verdict=different
      printf '%s\tcheck\t0\t0\t%s\n' "$input" "$verdict" >> "$log"
    fi
  done
done

python3 "$(dirname "${BASH_SOURCE[0]}")/table.py" "$log" \
  --rounds "$rounds" --bound "$ref_bound" --tool-bound "$tool_bound" --commit "$(git -C "$root" rev-parse --short HEAD)" |
  tee "$out/results.md"
