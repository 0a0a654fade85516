#!/usr/bin/env bash
# Bounded memory against `LC_ALL=C sort -S` at the same budget: time, peak RSS
# and temporary bytes written, medians of interleaved rounds.
# Usage: bench/sorter/spill.sh [--budget 100M] [--sets 10000000] [--kind sparse] [--rounds 3]
#        [--threads "default 1"] [--commands "sort itemsort itemsort-c"] [--no-build]
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/common.sh"
budget=100M sets=10000000 kind=sparse rounds=3 thread_list="default 1" do_build=1
commands="sort itemsort itemsort-c"
while (($#)); do
  case $1 in
    --budget) budget=$2; shift 2 ;;
    --sets) sets=$2; shift 2 ;;
    --kind) kind=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --threads) thread_list=$2; shift 2 ;;
    --commands) commands=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
((do_build)) && build
make_generator
input=$inputs/$kind-$sets.txt
[[ -s $input ]] || "$gen" "$kind" -n "$sets" > "$input"
out_bytes=$("$itemsort" < "$input" | wc -c)
out_c_bytes=$("$itemsort" -c < "$input" | wc -c)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# measure LABEL OUTPUT_BYTES COMMAND...: prints "seconds peak_kb temp_bytes" for one run;
# the temporary bytes are the characters written less the output's.
measure() {
  local printed=$1; shift
  bash -c '/usr/bin/time -f "%e %M" -o "$0" "$@" < "'"$input"'" > /dev/null; grep wchar /proc/$$/io' \
    "$tmp/time" "$@" > "$tmp/io"
  echo "$(cat "$tmp/time") $(( $(awk '{print $2}' "$tmp/io") - printed ))"
}

echo "input $input ($(stat -L -c %s "$input") bytes), budget $budget, $(nproc) cores, $rounds rounds"
for threads in $thread_list; do
  if [[ $threads == default ]]; then unset ITEMSORT_THREADS; par=$(nproc); else export ITEMSORT_THREADS=$threads; par=$threads; fi
  declare -A results=()
  for ((r = 0; r < rounds; ++r)); do
    for cmd in $commands; do
      case $cmd in
        sort) run=(env LC_ALL=C sort -S "$budget" --parallel="$par" -T "$tmp") printed=$out_bytes ;;
        itemsort) run=(env ITEMSORT_MEMORY="$budget" "$itemsort") printed=$out_bytes ;;
        itemsort-c) run=(env ITEMSORT_MEMORY="$budget" "$itemsort" -c) printed=$out_c_bytes ;;
      esac
      results[$cmd]+="$(TMPDIR=$tmp measure "$printed" "${run[@]}")"$'\n'
    done
  done
  echo "threads $threads: command | median s | median peak MB | temp MB | time / sort"
  sort_s=$(printf '%s' "${results[sort]}" | awk '{print $1}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')
  for cmd in $commands; do
    printf '%s' "${results[$cmd]}" | sort -n -k1 | awk -v c="$cmd" -v s="$sort_s" '
      {t[NR]=$1; m[NR]=$2; w[NR]=$3} END {
        k=int((NR+1)/2); printf "%s | %.2f | %.0f | %.0f | %.2f\n", c, t[k], m[k]/1024, w[k]/1048576, t[k]/s }'
  done
done
